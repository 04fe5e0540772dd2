// SPDX-License-Identifier: Apache-2.0
// HMAC and HKDF on an explicit backend, shared by the exported calls (which
// use the active backend) and by the tests that run a given one.
#ifndef ORVEXER_KEYS_H
#define ORVEXER_KEYS_H

#include <cstddef>
#include <cstdint>

#include <orvexer/orvexer.h>

#include "orvexer_backend.h"

namespace orvexer {

// The block of the hash, and so the size of HMAC's key block.
inline constexpr std::size_t hmac_block_bytes = 64;

// The calls of orvexer.h on backend b, with their checks and results.
int hmac_init_with(const backend &b, orvexer_hmac_state *h, unsigned digest_bits,
                   const void *key, std::size_t key_bytes) noexcept;
int hmac_update_with(const backend &b, orvexer_hmac_state *h, const void *data,
                     std::size_t bytes) noexcept;
int hmac_final_with(const backend &b, orvexer_hmac_state *h, void *mac) noexcept;
int hkdf_extract_with(const backend &b, unsigned digest_bits, const void *salt,
                      std::size_t salt_bytes, const void *ikm, std::size_t ikm_bytes,
                      void *prk) noexcept;
int hkdf_expand_with(const backend &b, unsigned digest_bits, const void *prk,
                     std::size_t prk_bytes, const void *info, std::size_t info_bytes, void *okm,
                     std::size_t okm_bytes) noexcept;

// True when h holds a MAC computation that can go on: both records live,
// of one digest size, the outer one exactly past the key's block.
bool hmac_usable(const orvexer_hmac_state *h) noexcept;

} // namespace orvexer

#endif // ORVEXER_KEYS_H
