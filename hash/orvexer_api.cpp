// SPDX-License-Identifier: Apache-2.0
// The prefixed C API: checks on the caller's record and pointers around the
// shared mode logic of orvexer_core.cpp.
//
// Every call checks the caller's record first (orvexer_record.h). None of
// these calls calls another exported one, so a symbol of the same name
// elsewhere in a program cannot be substituted for them.
#include <cstring>

#include <orvexer/orvexer.h>

#include "orvexer_backend.h"
#include "orvexer_record.h"

using namespace orvexer;

extern "C" {

// Must come before the other calls on a record. Only a null pointer and the digest size are
// checked, not the record's earlier contents, so raw memory is accepted.
int orvexer_init(orvexer_state *s, unsigned digest_bits) noexcept {
    if (s == nullptr) return ORVEXER_ERR_ARGUMENT;
    if (!valid_digest_bits(digest_bits)) {
        // The fields stay as they were; zeroing the check value keeps a record that was live
        // before from passing as live after a failed call.
        s->check_ = 0;
        return ORVEXER_ERR_DIGEST_SIZE;
    }
    init_fields(s->fields_, digest_bits);
    mark_live(s);
    return ORVEXER_OK;
}

int orvexer_update_bits(orvexer_state *s, const void *data, std::uint64_t bits) noexcept {
    // Null data is accepted with a zero length, so an empty piece needs no buffer.
    if (s == nullptr || (data == nullptr && bits != 0)) return ORVEXER_ERR_ARGUMENT;
    if (!usable(s)) return ORVEXER_ERR_CALL_ORDER;
    return update_with(active_backend(), &s->fields_, data, bits, s, sizeof *s);
}

int orvexer_update(orvexer_state *s, const void *data, std::size_t bytes) noexcept {
    if (s == nullptr || (data == nullptr && bytes != 0)) return ORVEXER_ERR_ARGUMENT;
    if (!usable(s)) return ORVEXER_ERR_CALL_ORDER;
    // Must precede the multiplication by 8: 2^61 bytes would give 2^64 bits, which wraps to 0 in
    // 64 bits.
    if (too_long(bytes)) return ORVEXER_ERR_LENGTH;
    // Widened before multiplying, since with a 32-bit size_t 2^29 bytes times 8 would already
    // wrap.
    return update_with(active_backend(), &s->fields_, data, 8 * std::uint64_t{bytes}, s, sizeof *s);
}

int orvexer_final(orvexer_state *s, void *digest) noexcept {
    if (s == nullptr || digest == nullptr) return ORVEXER_ERR_ARGUMENT;
    if (!usable(s)) return ORVEXER_ERR_CALL_ORDER;
    // Room for the largest digest, 512 bits; the caller's buffer needs only digest_bits / 8 bytes,
    // for example 28 for 224.
    std::uint8_t out[64];
    // Read before the record is finalised and marked spent, so the copy below does not depend on
    // what those steps leave in it.
    const std::size_t digest_bytes = s->fields_.digest_bits / 8;
    final_with(active_backend(), &s->fields_, out);
    mark_spent(s);
    std::memcpy(digest, out, digest_bytes);
    return ORVEXER_OK;
}

int orvexer_hash_bits(unsigned digest_bits, const void *data, std::uint64_t bits,
                      void *digest) noexcept {
    return hash_with(active_backend(), digest_bits, data, bits, digest);
}

int orvexer_hash(unsigned digest_bits, const void *data, std::size_t bytes, void *digest) noexcept {
    if (too_long(bytes)) {
        // The bit count cannot be formed here, so hash_with is not reached; checking the other
        // arguments first lets their errors take precedence over the length error.
        const int r = check_hash_arguments(digest_bits, data, true, digest);
        return r != ORVEXER_OK ? r : ORVEXER_ERR_LENGTH;
    }
    return hash_with(active_backend(), digest_bits, data, 8 * std::uint64_t{bytes}, digest);
}

int orvexer_hash_many(unsigned digest_bits, const void *const *messages,
                      const std::size_t *byte_lengths, std::size_t count, void *digests) noexcept {
    return hash_many_with(active_many_backend(), digest_bits, messages, byte_lengths, count, digests);
}

// Returns string literals, which the caller must not free; an unknown code also gets a text, not
// null.
const char *orvexer_strerror(int code) noexcept {
    switch (code) {
    case ORVEXER_OK: return "success";
    case ORVEXER_ERR_DIGEST_SIZE: return "digest size must be a multiple of 32 from 32 to 512 bits";
    case ORVEXER_ERR_ARGUMENT:
        return "null pointer where data must be read or written, a length out of range, or "
               "digests over the arrays of messages and lengths";
    case ORVEXER_ERR_CALL_ORDER:
        return "call out of order: record not initialised, already finalised, or a piece "
               "ended inside a byte";
    case ORVEXER_ERR_LENGTH: return "message longer than 2^64 - 1 bits";
    case ORVEXER_ERR_MISMATCH: return "the values differ";
    case ORVEXER_ERR_SAVED_STATE:
        return "not a saved record of this kind: wrong length, damaged, or of another format";
    default: return "unknown result code";
    }
}

const char *orvexer_version(void) noexcept { return ORVEXER_VERSION_STRING; }

// Names the backend used for single messages; orvexer_hash_many picks its own through
// active_many_backend.
const char *orvexer_backend_name(void) noexcept { return active_backend().name; }

const char *orvexer_backend_available(std::size_t index) noexcept {
    const backend_list list = available_backends();
    // Null past the end lets a caller count up from 0 until it appears: with two backends, index 2
    // gives null.
    return index < list.count ? list.items[index]->name : nullptr;
}

} // extern "C"
