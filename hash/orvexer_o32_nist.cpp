// SPDX-License-Identifier: Apache-2.0
// The competition API, as the hash defines it, over the shared mode logic.
// A record whose fields are out of range is refused before anything is
// written, so that neither the record nor the caller's digest can be
// overrun whatever the record holds. A record spent by Final is such a
// record.
#include <cstring>

#include <orvexer/orvexer_o32_nist.h>

#include "orvexer_backend.h"

using namespace orvexer;

extern "C" {

HashResult Init(HashState *state, int digest_bits) noexcept {
    if (digest_bits < 0 || !valid_digest_bits(static_cast<unsigned>(digest_bits))) return HASH_BAD_SIZE;
    if (state == nullptr) return HASH_FAIL;
    init_fields(*state, static_cast<unsigned>(digest_bits));
    return HASH_OK;
}

HashResult Update(HashState *state, const BitSequence *data, DataLength data_bits) noexcept {
    if (state == nullptr || !fields_in_range(*state)) return HASH_FAIL;
    return update_with(active_backend(), state, data, data_bits) == ORVEXER_OK ? HASH_OK : HASH_FAIL;
}

// Final ends the computation: the record is wiped as orvexer_final wipes
// its own, so that neither the state nor the padded last block stays in it.
// The wipe leaves a digest size of 0, which the range check refuses, so a
// second Final or a late Update gives HASH_FAIL instead of carrying on from
// the spent state. The digest is copied last: it may lie over the record.
HashResult Final(HashState *state, BitSequence *digest) noexcept {
    if (state == nullptr || digest == nullptr || !fields_in_range(*state)) return HASH_FAIL;
    std::uint8_t out[64];
    const std::size_t digest_bytes = state->digest_bits / 8;
    final_with(active_backend(), state, out);
    secure_wipe(state, sizeof *state);
    std::memcpy(digest, out, digest_bytes);
    return HASH_OK;
}

HashResult Hash(int digest_bits, const BitSequence *data, DataLength data_bits,
                BitSequence *digest) noexcept {
    if (digest_bits < 0) return HASH_BAD_SIZE;
    switch (hash_with(active_backend(), static_cast<unsigned>(digest_bits), data, data_bits, digest)) {
    case ORVEXER_OK: return HASH_OK;
    case ORVEXER_ERR_DIGEST_SIZE: return HASH_BAD_SIZE;
    default: return HASH_FAIL;
    }
}

} // extern "C"
