// SPDX-License-Identifier: Apache-2.0
// The saved form of a computation in progress: a byte string with
// little-endian fields that any processor reads the same way, checked in
// full before a record is written from it. docs/saved-record.md describes
// the format for other implementations; the layout below is that page's.
//
//   record   0   4  magic "ORVX"
//            4   2  format version, 1
//            6   2  kind: 1 a hash computation, 2 an HMAC computation
//            8      one body (kind 1), or two: the inner hash, the outer
//                   one (kind 2)
//          end-8 8  integrity word: the 64-bit Orvexer digest of all the
//                   bytes before it
//   body     0   2  digest size in bits
//            2   2  bits in the partial block, 0 to 511
//            4   1  flags: bit 0 set when a piece ended inside a byte
//            5   3  zero
//            8   8  bits compressed as whole blocks
//           16   8  round counter
//           24  64  state, column words 0 to 7
//           88  64  checksum words 0 to 7 (zero for digests up to 256 bits)
//          152  64  partial block; every bit after the partial bits is zero
#include <cstring>

#include <orvexer/orvexer.h>

#include "orvexer_backend.h"
#include "orvexer_keys.h"
#include "orvexer_record.h"

namespace orvexer {
namespace {

constexpr std::uint8_t magic[4] = {'O', 'R', 'V', 'X'};
constexpr unsigned format_version = 1;
constexpr unsigned kind_hash = 1;
constexpr unsigned kind_hmac = 2;

constexpr std::size_t header_bytes = 8;
constexpr std::size_t body_bytes = 216;
constexpr std::size_t integrity_bytes = 8;
static_assert(ORVEXER_SAVED_BYTES == header_bytes + body_bytes + integrity_bytes);
static_assert(ORVEXER_HMAC_SAVED_BYTES == header_bytes + 2 * body_bytes + integrity_bytes);

constexpr std::uint8_t flag_ended_in_byte = 1;

// Mini-rounds per compressed block: the round counter falls by this much
// for every block, so a live record's counter follows from its block count.
constexpr std::uint64_t rounds_per_block(std::uint32_t digest_bits) noexcept {
    return digest_bits <= 256 ? 9 : 10;
}

void put_le(std::uint8_t *p, std::uint64_t v, std::size_t bytes) noexcept {
    for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t get_le(const std::uint8_t *p, std::size_t bytes) noexcept {
    std::uint64_t v = 0;
    for (std::size_t i = bytes; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

void put_header(std::uint8_t *p, unsigned kind) noexcept {
    std::memcpy(p, magic, sizeof magic);
    put_le(p + 4, format_version, 2);
    put_le(p + 6, kind, 2);
}

bool header_is(const std::uint8_t *p, unsigned kind) noexcept {
    return std::memcmp(p, magic, sizeof magic) == 0 && get_le(p + 4, 2) == format_version &&
           get_le(p + 6, 2) == kind;
}

// The integrity word of the n bytes at p.
void integrity(const std::uint8_t *p, std::size_t n, std::uint8_t (&out)[integrity_bytes]) noexcept {
    hash_with(active_backend(), 8 * integrity_bytes, p, 8 * std::uint64_t{n}, out);
}

void seal(std::uint8_t *record, std::size_t record_bytes) noexcept {
    std::uint8_t word[integrity_bytes];
    integrity(record, record_bytes - integrity_bytes, word);
    std::memcpy(record + record_bytes - integrity_bytes, word, integrity_bytes);
}

bool sealed(const std::uint8_t *record, std::size_t record_bytes) noexcept {
    std::uint8_t word[integrity_bytes];
    integrity(record, record_bytes - integrity_bytes, word);
    return std::memcmp(record + record_bytes - integrity_bytes, word, integrity_bytes) == 0;
}

// Bytes of the partial block that hold message bits, and the mask of the
// bits that do in the last of them.
std::size_t partial_bytes(std::uint32_t buffer_bits) noexcept { return (buffer_bits + 7) / 8; }
std::uint8_t last_byte_mask(std::uint32_t buffer_bits) noexcept {
    return static_cast<std::uint8_t>(buffer_bits % 8 == 0 ? 0xffu : 0xff00u >> (buffer_bits % 8));
}

// The fields of a usable record as a body. The buffer's bytes beyond the
// message bits (leftovers of earlier blocks) and the low bits of a partial
// last byte carry no meaning; they are written as zeros, so that one state
// has one saved form.
void put_body(std::uint8_t *p, const core_state &s) noexcept {
    std::memset(p, 0, body_bytes);
    put_le(p + 0, s.digest_bits, 2);
    put_le(p + 2, s.buffer_bits, 2);
    p[4] = s.buffer_bits % 8 != 0 ? flag_ended_in_byte : 0;
    put_le(p + 8, s.processed_bits, 8);
    put_le(p + 16, s.round_counter, 8);
    for (int j = 0; j < 8; ++j) put_le(p + 24 + 8 * j, s.state[j], 8);
    for (int j = 0; j < 8; ++j) put_le(p + 88 + 8 * j, s.checksum[j], 8);
    const std::size_t n = partial_bytes(s.buffer_bits);
    std::memcpy(p + 152, s.buffer, n);
    if (n != 0) p[152 + n - 1] &= last_byte_mask(s.buffer_bits);
}

// Reads a body into s when every field is one that a computation can have;
// false, leaving s in an unspecified state, otherwise.
bool get_body(const std::uint8_t *p, core_state &s) noexcept {
    init_fields(s, 32);
    const std::uint64_t digest_bits = get_le(p + 0, 2);
    const std::uint64_t buffer_bits = get_le(p + 2, 2);
    if (!valid_digest_bits(digest_bits) || buffer_bits >= 512) return false;
    s.digest_bits = static_cast<std::uint32_t>(digest_bits);
    s.buffer_bits = static_cast<std::uint32_t>(buffer_bits);
    const std::uint8_t expected_flags = buffer_bits % 8 != 0 ? flag_ended_in_byte : 0;
    if (p[4] != expected_flags || p[5] != 0 || p[6] != 0 || p[7] != 0) return false;

    s.processed_bits = get_le(p + 8, 8);
    s.round_counter = get_le(p + 16, 8);
    if (s.processed_bits % 512 != 0 ||
        s.round_counter != ~std::uint64_t{0} - s.processed_bits / 512 * rounds_per_block(s.digest_bits))
        return false;
    for (int j = 0; j < 8; ++j) s.state[j] = get_le(p + 24 + 8 * j, 8);
    // Bits that must be zero, ORed together.
    std::uint64_t unused = 0;
    for (int j = 0; j < 8; ++j) {
        s.checksum[j] = get_le(p + 88 + 8 * j, 8);
        if (s.digest_bits <= 256) unused |= s.checksum[j];
    }
    const std::size_t n = partial_bytes(s.buffer_bits);
    std::memcpy(s.buffer, p + 152, 64);
    if (n != 0) unused |= static_cast<std::uint8_t>(s.buffer[n - 1] & ~last_byte_mask(s.buffer_bits));
    for (std::size_t i = n; i < 64; ++i) unused |= s.buffer[i];
    return unused == 0;
}

} // namespace
} // namespace orvexer

using namespace orvexer;

extern "C" {

int orvexer_save(const orvexer_state *s, void *saved, std::size_t saved_bytes) noexcept {
    if (s == nullptr || saved == nullptr || saved_bytes < ORVEXER_SAVED_BYTES)
        return ORVEXER_ERR_ARGUMENT;
    if (!usable(s)) return ORVEXER_ERR_CALL_ORDER;
    std::uint8_t record[ORVEXER_SAVED_BYTES];
    put_header(record, kind_hash);
    put_body(record + header_bytes, s->fields_);
    seal(record, sizeof record);
    std::memcpy(saved, record, sizeof record);
    secure_wipe(record, sizeof record);
    return ORVEXER_OK;
}

int orvexer_restore(orvexer_state *s, const void *saved, std::size_t saved_bytes) noexcept {
    if (s == nullptr || saved == nullptr) return ORVEXER_ERR_ARGUMENT;
    if (saved_bytes != ORVEXER_SAVED_BYTES) return ORVEXER_ERR_SAVED_STATE;
    // Read into a record of our own first: s is written only once all of it
    // has been checked, and saved may lie anywhere, inside s included.
    const auto *p = static_cast<const std::uint8_t *>(saved);
    orvexer_state t;
    const bool ok = header_is(p, kind_hash) && sealed(p, ORVEXER_SAVED_BYTES) &&
                    get_body(p + header_bytes, t.fields_);
    if (ok) {
        mark_live(&t);
        std::memcpy(s, &t, sizeof t);
    }
    secure_wipe(&t, sizeof t);
    return ok ? ORVEXER_OK : ORVEXER_ERR_SAVED_STATE;
}

int orvexer_hmac_save(const orvexer_hmac_state *h, void *saved, std::size_t saved_bytes) noexcept {
    if (h == nullptr || saved == nullptr || saved_bytes < ORVEXER_HMAC_SAVED_BYTES)
        return ORVEXER_ERR_ARGUMENT;
    if (!hmac_usable(h)) return ORVEXER_ERR_CALL_ORDER;
    std::uint8_t record[ORVEXER_HMAC_SAVED_BYTES];
    put_header(record, kind_hmac);
    put_body(record + header_bytes, h->inner_.fields_);
    put_body(record + header_bytes + body_bytes, h->outer_.fields_);
    seal(record, sizeof record);
    std::memcpy(saved, record, sizeof record);
    secure_wipe(record, sizeof record);
    return ORVEXER_OK;
}

int orvexer_hmac_restore(orvexer_hmac_state *h, const void *saved, std::size_t saved_bytes) noexcept {
    if (h == nullptr || saved == nullptr) return ORVEXER_ERR_ARGUMENT;
    if (saved_bytes != ORVEXER_HMAC_SAVED_BYTES) return ORVEXER_ERR_SAVED_STATE;
    const auto *p = static_cast<const std::uint8_t *>(saved);
    orvexer_hmac_state t;
    bool ok = header_is(p, kind_hmac) && sealed(p, ORVEXER_HMAC_SAVED_BYTES) &&
              get_body(p + header_bytes, t.inner_.fields_) &&
              get_body(p + header_bytes + body_bytes, t.outer_.fields_);
    if (ok) {
        mark_live(&t.inner_);
        mark_live(&t.outer_);
        ok = hmac_usable(&t);
    }
    if (ok) std::memcpy(h, &t, sizeof t);
    secure_wipe(&t, sizeof t);
    return ok ? ORVEXER_OK : ORVEXER_ERR_SAVED_STATE;
}

} // extern "C"
