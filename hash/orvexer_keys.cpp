// SPDX-License-Identifier: Apache-2.0
// Keyed hashing on the shared mode logic: HMAC over Orvexer and HKDF on top
// of it. Like the hash calls, these allocate nothing, throw nothing and call
// no exported function, so that a symbol of the same name elsewhere in a
// program cannot be put in their place.
#include <cstring>

#include <orvexer/orvexer.h>

#include "orvexer_backend.h"
#include "orvexer_keys.h"
#include "orvexer_record.h"

namespace orvexer {
namespace {

// The size check leaves no room for anything beside the two records, inner and outer, so each
// orvexer_state is 256 bytes. A member added to either type changes the size that callers
// allocate.
static_assert(sizeof(orvexer_hmac_state) == 2 * sizeof(orvexer_state),
              "orvexer_hmac_state is 512 bytes in the 0.2 series");
static_assert(alignof(orvexer_hmac_state) == alignof(std::uint64_t));

// The two pads turn one key block into two different first blocks: 0x36 ^ 0x5c is 0x6a, so the
// inner and outer blocks differ in every byte whatever the key is.
constexpr std::uint8_t ipad = 0x36;
constexpr std::uint8_t opad = 0x5c;

// HKDF gives at most 255 blocks of output: the block number is one byte.
constexpr std::size_t hkdf_max_blocks = 255;

// One record of h prepared and past the key's block XORed with pad.
void start_keyed(const backend &b, orvexer_state &s, unsigned digest_bits,
                 const std::uint8_t (&key_block)[hmac_block_bytes], std::uint8_t pad) noexcept {
    std::uint8_t block[hmac_block_bytes];
    for (std::size_t i = 0; i < hmac_block_bytes; ++i)
        block[i] = static_cast<std::uint8_t>(key_block[i] ^ pad);
    // The fields must be initialised before the compression, which continues from the state it
    // finds. The single block brings processed_bits to 512, the count that hmac_usable expects of
    // a freshly keyed record.
    init_fields(s.fields_, digest_bits);
    b.compress(s.fields_, block, 1);
    mark_live(&s);
    // The pad is a known constant, so this block gives away the key as readily as key_block does.
    secure_wipe(block, sizeof block);
}

} // namespace

bool hmac_usable(const orvexer_hmac_state *h) noexcept {
    // Both records are tested before their fields are compared. The inner count may exceed 512
    // bits because message data goes there, while the outer record must stay at exactly 512 with
    // an empty buffer until hmac_final_with feeds it the inner digest.
    return usable(&h->inner_) && usable(&h->outer_) &&
           h->inner_.fields_.digest_bits == h->outer_.fields_.digest_bits &&
           h->inner_.fields_.processed_bits >= 8 * hmac_block_bytes &&
           h->outer_.fields_.processed_bits == 8 * hmac_block_bytes &&
           h->outer_.fields_.buffer_bits == 0;
}

int hmac_init_with(const backend &b, orvexer_hmac_state *h, unsigned digest_bits, const void *key,
                   std::size_t key_bytes) noexcept {
    if (h == nullptr || (key == nullptr && key_bytes != 0)) return ORVEXER_ERR_ARGUMENT;
    if (!valid_digest_bits(digest_bits)) {
        // A refused digest size still writes to h, zeroing both check_ fields; the other refusals
        // return with h untouched.
        h->inner_.check_ = 0;
        h->outer_.check_ = 0;
        return ORVEXER_ERR_DIGEST_SIZE;
    }
    if (too_long(key_bytes)) return ORVEXER_ERR_LENGTH;
    // The key is read into a block of its own before h is written, so it
    // may lie inside h.
    std::uint8_t key_block[hmac_block_bytes] = {};
    // Only a key longer than the block is hashed; one of exactly 64 bytes is copied as it stands.
    // With 256-bit digests a 100-byte key becomes its 32-byte digest followed by the 32 zeros
    // already in key_block. An empty key skips both branches, as key may then be null, and leaves
    // the block all zeros.
    if (key_bytes > hmac_block_bytes)
        hash_with(b, digest_bits, key, 8 * std::uint64_t{key_bytes}, key_block);
    else if (key_bytes != 0)
        std::memcpy(key_block, key, key_bytes);
    start_keyed(b, h->inner_, digest_bits, key_block, ipad);
    start_keyed(b, h->outer_, digest_bits, key_block, opad);
    secure_wipe(key_block, sizeof key_block);
    return ORVEXER_OK;
}

int hmac_update_with(const backend &b, orvexer_hmac_state *h, const void *data,
                     std::size_t bytes) noexcept {
    if (h == nullptr || (data == nullptr && bytes != 0)) return ORVEXER_ERR_ARGUMENT;
    if (!hmac_usable(h)) return ORVEXER_ERR_CALL_ORDER;
    if (too_long(bytes)) return ORVEXER_ERR_LENGTH;
    // Data goes into the inner record alone. The address and size of the whole of h go along,
    // since the inner record's own extent would leave out the outer one.
    return update_with(b, &h->inner_.fields_, data, 8 * std::uint64_t{bytes}, h, sizeof *h);
}

// Computes the outer hash over the inner digest: the inner record is closed first, its digest
// becomes the only message of the outer record, and the outer digest is the MAC. Both records are
// used up by this, so h needs a new init before another message.
int hmac_final_with(const backend &b, orvexer_hmac_state *h, void *mac) noexcept {
    if (h == nullptr || mac == nullptr) return ORVEXER_ERR_ARGUMENT;
    if (!hmac_usable(h)) return ORVEXER_ERR_CALL_ORDER;
    // Read before final_with works on the record, so that the later steps do not depend on what it
    // leaves in the fields.
    const std::size_t mac_bytes = h->inner_.fields_.digest_bits / 8;
    std::uint8_t inner[64], out[64];
    final_with(b, &h->inner_.fields_, inner);
    update_with(b, &h->outer_.fields_, inner, 8 * std::uint64_t{mac_bytes});
    final_with(b, &h->outer_.fields_, out);
    mark_spent(&h->inner_);
    mark_spent(&h->outer_);
    std::memcpy(mac, out, mac_bytes);
    secure_wipe(inner, sizeof inner);
    secure_wipe(out, sizeof out);
    return ORVEXER_OK;
}

// The salt takes the place of the HMAC key and the input keying material that of the message; prk
// receives digest_bits / 8 bytes. It is written last, after both inputs have been read.
int hkdf_extract_with(const backend &b, unsigned digest_bits, const void *salt,
                      std::size_t salt_bytes, const void *ikm, std::size_t ikm_bytes,
                      void *prk) noexcept {
    if (!valid_digest_bits(digest_bits)) return ORVEXER_ERR_DIGEST_SIZE;
    if (prk == nullptr || (salt == nullptr && salt_bytes != 0) || (ikm == nullptr && ikm_bytes != 0))
        return ORVEXER_ERR_ARGUMENT;
    if (too_long(ikm_bytes) || too_long(salt_bytes)) return ORVEXER_ERR_LENGTH;
    // No salt is a salt of one digest's length of zeros (which, padded to
    // the block as every short key is, is the empty key as well).
    static constexpr std::uint8_t zeros[64] = {};
    if (salt_bytes == 0) {
        salt = zeros;
        salt_bytes = digest_bits / 8;
    }
    orvexer_hmac_state h;
    // The results of the three calls are not looked at, because the checks above already cover the
    // digest size, pointers and lengths they would refuse. A condition added to those calls has to
    // be added above too.
    hmac_init_with(b, &h, digest_bits, salt, salt_bytes);
    hmac_update_with(b, &h, ikm, ikm_bytes);
    hmac_final_with(b, &h, prk);
    return ORVEXER_OK;
}

// Each output block is the HMAC, under the PRK, of the previous block, info and a one-byte block
// number counted from 1. The blocks are joined and the last one is cut to fit okm_bytes.
int hkdf_expand_with(const backend &b, unsigned digest_bits, const void *prk,
                     std::size_t prk_bytes, const void *info, std::size_t info_bytes, void *okm,
                     std::size_t okm_bytes) noexcept {
    if (!valid_digest_bits(digest_bits)) return ORVEXER_ERR_DIGEST_SIZE;
    const std::size_t hash_bytes = digest_bits / 8;
    // The PRK must be at least one digest long, and 256-bit digests allow at most 255 * 32 = 8160
    // bytes of output. Overlap of okm with info is refused because info is read again for every
    // block, after earlier output has been written.
    if (prk == nullptr || prk_bytes < hash_bytes || (info == nullptr && info_bytes != 0) ||
        (okm == nullptr && okm_bytes != 0) || okm_bytes > hkdf_max_blocks * hash_bytes ||
        overlap(okm, okm_bytes, info, info_bytes))
        return ORVEXER_ERR_ARGUMENT;
    if (too_long(prk_bytes) || too_long(info_bytes)) return ORVEXER_ERR_LENGTH;

    // The PRK is read once, into the keyed records; every block starts from
    // a copy of them, so okm may lie over the PRK.
    orvexer_hmac_state keyed, h;
    hmac_init_with(b, &keyed, digest_bits, prk, prk_bytes);
    auto *out = static_cast<std::uint8_t *>(okm);
    std::uint8_t t[64];
    // The first block has no predecessor, so t goes in with length zero and its unset bytes are
    // not read.
    std::size_t t_bytes = 0;
    for (std::size_t done = 0, i = 1; done < okm_bytes; ++i) {
        // hmac_final_with uses up h, so each pass needs a fresh copy; copying also saves
        // compressing the two key blocks again.
        std::memcpy(&h, &keyed, sizeof h);
        // The limit on okm_bytes keeps i at 255 or below inside the loop, so the cast loses
        // nothing.
        const auto counter = static_cast<std::uint8_t>(i);
        hmac_update_with(b, &h, t, t_bytes);
        hmac_update_with(b, &h, info, info_bytes);
        hmac_update_with(b, &h, &counter, 1);
        hmac_final_with(b, &h, t);
        t_bytes = hash_bytes;
        // For 70 bytes of output with 256-bit digests the passes take 32, 32 and 6 bytes.
        const std::size_t take = okm_bytes - done < hash_bytes ? okm_bytes - done : hash_bytes;
        std::memcpy(out + done, t, take);
        done += take;
    }
    // Unlike h, keyed is never finalised and still holds state derived from the PRK. The last t
    // may also contain bytes that were not handed out.
    secure_wipe(&keyed, sizeof keyed);
    secure_wipe(t, sizeof t);
    return ORVEXER_OK;
}

} // namespace orvexer

using namespace orvexer;

extern "C" {

int orvexer_hmac_init(orvexer_hmac_state *h, unsigned digest_bits, const void *key,
                      std::size_t key_bytes) noexcept {
    return hmac_init_with(active_backend(), h, digest_bits, key, key_bytes);
}

int orvexer_hmac_update(orvexer_hmac_state *h, const void *data, std::size_t bytes) noexcept {
    return hmac_update_with(active_backend(), h, data, bytes);
}

int orvexer_hmac_final(orvexer_hmac_state *h, void *mac) noexcept {
    return hmac_final_with(active_backend(), h, mac);
}

int orvexer_hmac(unsigned digest_bits, const void *key, std::size_t key_bytes, const void *data,
                 std::size_t bytes, void *mac) noexcept {
    if (!valid_digest_bits(digest_bits)) return ORVEXER_ERR_DIGEST_SIZE;
    if (mac == nullptr || (data == nullptr && bytes != 0)) return ORVEXER_ERR_ARGUMENT;
    // Fetched once, so that init, update and final all run on the same backend.
    const backend &b = active_backend();
    orvexer_hmac_state h;
    const int r = hmac_init_with(b, &h, digest_bits, key, key_bytes);
    if (r != ORVEXER_OK) return r;
    // Checked only after init, so a key error is reported ahead of an overlong message. By now h
    // is keyed, hence the wipe before returning.
    if (too_long(bytes)) {
        secure_wipe(&h, sizeof h);
        return ORVEXER_ERR_LENGTH;
    }
    hmac_update_with(b, &h, data, bytes);
    return hmac_final_with(b, &h, mac);
}

int orvexer_hkdf_extract(unsigned digest_bits, const void *salt, std::size_t salt_bytes,
                         const void *ikm, std::size_t ikm_bytes, void *prk) noexcept {
    return hkdf_extract_with(active_backend(), digest_bits, salt, salt_bytes, ikm, ikm_bytes, prk);
}

int orvexer_hkdf_expand(unsigned digest_bits, const void *prk, std::size_t prk_bytes,
                        const void *info, std::size_t info_bytes, void *okm,
                        std::size_t okm_bytes) noexcept {
    return hkdf_expand_with(active_backend(), digest_bits, prk, prk_bytes, info, info_bytes, okm,
                            okm_bytes);
}

int orvexer_hkdf(unsigned digest_bits, const void *salt, std::size_t salt_bytes, const void *ikm,
                 std::size_t ikm_bytes, const void *info, std::size_t info_bytes, void *okm,
                 std::size_t okm_bytes) noexcept {
    if (!valid_digest_bits(digest_bits)) return ORVEXER_ERR_DIGEST_SIZE;
    const std::size_t hash_bytes = digest_bits / 8;
    // Everything that expand would refuse is refused before extract runs.
    if ((info == nullptr && info_bytes != 0) || (okm == nullptr && okm_bytes != 0) ||
        okm_bytes > hkdf_max_blocks * hash_bytes || overlap(okm, okm_bytes, info, info_bytes))
        return ORVEXER_ERR_ARGUMENT;
    if (too_long(info_bytes)) return ORVEXER_ERR_LENGTH;
    const backend &b = active_backend();
    std::uint8_t prk[64];
    int r = hkdf_extract_with(b, digest_bits, salt, salt_bytes, ikm, ikm_bytes, prk);
    // Extract has finished with salt and ikm before expand writes any output, so okm may lie over
    // either of them. Passing hash_bytes as the PRK length just meets expand's minimum.
    if (r == ORVEXER_OK) r = hkdf_expand_with(b, digest_bits, prk, hash_bytes, info, info_bytes, okm, okm_bytes);
    // Reached whether or not the two steps succeeded, so the PRK does not stay on the stack in
    // either case.
    secure_wipe(prk, sizeof prk);
    return r;
}

} // extern "C"
