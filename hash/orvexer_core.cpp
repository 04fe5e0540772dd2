// The mode logic that both APIs share: initialisation, message intake with
// its buffering, the padding and the one-shot call. The compression itself
// is the backend's.
#include <cstdio>
#include <cstring>

#include "orvexer_backend.h"
#include "orvexer_internal.h"

namespace orvexer {
namespace {

// Adds data that does not lie inside the record. Only the last piece of a
// message may end inside a byte.
int absorb(const backend &b, core_state &s, const std::uint8_t *data,
           std::uint64_t data_bits) noexcept {
    if (s.buffer_bits % 8 != 0) return ORVEXER_ERR_CALL_ORDER;

    std::uint64_t remaining = data_bits;
    if (s.buffer_bits != 0) {
        const std::uint64_t room = 512 - s.buffer_bits;
        const std::uint64_t take = remaining < room ? remaining : room;
        if (take != 0) std::memcpy(s.buffer + s.buffer_bits / 8, data, (take + 7) / 8);
        s.buffer_bits += static_cast<std::uint32_t>(take);
        if (s.buffer_bits < 512) return ORVEXER_OK;
        // The block is complete, so take was a whole number of bytes.
        b.compress(s, s.buffer, 1);
        s.buffer_bits = 0;
        data += take / 8;
        remaining -= take;
    }
    // Whole blocks are compressed where they lie, without copying.
    const std::uint64_t blocks = remaining / 512;
    if (blocks != 0) {
        b.compress(s, data, static_cast<std::size_t>(blocks));
        data += 64 * blocks;
        remaining -= 512 * blocks;
    }
    if (remaining != 0) {
        std::memcpy(s.buffer, data, (remaining + 7) / 8);
        s.buffer_bits = static_cast<std::uint32_t>(remaining);
    }
    return ORVEXER_OK;
}

// Address arithmetic on integers: the message and the record are distinct
// objects as far as the language goes.
std::uintptr_t address(const void *p) noexcept { return reinterpret_cast<std::uintptr_t>(p); }

} // namespace

void secure_wipe(void *p, std::size_t n) noexcept {
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

void init_fields(core_state &s, unsigned digest_bits) noexcept {
    // The whole record is cleared, padding included, so that a reused record
    // ends up byte for byte like a fresh one.
    std::memset(&s, 0, sizeof s);
    s.state[7] = static_cast<std::uint64_t>(digest_bits) << 48;
    s.round_counter = ~std::uint64_t{0};
    s.digest_bits = digest_bits;
}

int update_with(const backend &b, core_state *s, const void *data, std::uint64_t data_bits,
                const void *record, std::size_t record_bytes) noexcept {
    if (data_bits == 0) return s->buffer_bits % 8 != 0 ? ORVEXER_ERR_CALL_ORDER : ORVEXER_OK;
    if (data == nullptr) return ORVEXER_ERR_ARGUMENT;
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    const std::uint64_t data_bytes = data_bits / 8 + (data_bits % 8 != 0);

    // Input that overlaps the record is read as it stood when the call
    // began: that part is copied first, then the message goes in as three
    // pieces, the one in the middle from the copy.
    const std::uintptr_t begin = address(bytes), rec = address(record);
    const std::uint64_t lo = rec > begin ? rec - begin : 0;
    const std::uint64_t hi_end = rec + record_bytes - begin;
    if (rec + record_bytes <= begin || lo >= data_bytes) return absorb(b, *s, bytes, data_bits);
    const std::uint64_t hi = hi_end < data_bytes ? hi_end : data_bytes;

    std::uint8_t copy[sizeof(orvexer_state)];
    static_assert(sizeof copy >= sizeof(core_state));
    if (hi - lo > sizeof copy) return ORVEXER_ERR_ARGUMENT; // a record larger than it can be
    std::memcpy(copy, bytes + lo, static_cast<std::size_t>(hi - lo));
    const std::uint64_t mid_end_bits = 8 * hi < data_bits ? 8 * hi : data_bits;

    int r = lo == 0 ? ORVEXER_OK : absorb(b, *s, bytes, 8 * lo);
    if (r == ORVEXER_OK) r = absorb(b, *s, copy, mid_end_bits - 8 * lo);
    if (r == ORVEXER_OK && mid_end_bits < data_bits)
        r = absorb(b, *s, bytes + hi, data_bits - mid_end_bits);
    return r;
}

int update_with(const backend &b, core_state *s, const void *data,
                std::uint64_t data_bits) noexcept {
    return update_with(b, s, data, data_bits, s, sizeof *s);
}

int final_with(const backend &b, core_state *s, void *digest) noexcept {
    if (digest == nullptr) return ORVEXER_ERR_ARGUMENT;
    const std::uint64_t length_bits = s->processed_bits + s->buffer_bits;

    // The last message bits are followed by a single 1 bit and zeros to the
    // end of the block; the length goes in separately, by word injection.
    const unsigned p = s->buffer_bits / 8;
    const unsigned r = s->buffer_bits % 8;
    s->buffer[p] = static_cast<std::uint8_t>((s->buffer[p] & (0xff00u >> r)) | (0x80u >> r));
    std::memset(s->buffer + p + 1, 0, 63 - p);

    // The digest is drawn out into a buffer of its own, so that a caller's
    // digest that overlaps the record cannot disturb the steps.
    std::uint8_t out[64];
    const std::size_t digest_bytes = s->digest_bits / 8;
    b.finish(*s, length_bits, out);
    std::memcpy(digest, out, digest_bytes);
    return ORVEXER_OK;
}

int hash_with(const backend &b, unsigned digest_bits, const void *data, std::uint64_t data_bits,
              void *digest) noexcept {
    if (!valid_digest_bits(digest_bits)) return ORVEXER_ERR_DIGEST_SIZE;
    if (digest == nullptr || (data == nullptr && data_bits != 0)) return ORVEXER_ERR_ARGUMENT;
    core_state s;
    init_fields(s, digest_bits);
    absorb(b, s, static_cast<const std::uint8_t *>(data), data_bits);
    final_with(b, &s, digest);
    secure_wipe(&s, sizeof s);
    return ORVEXER_OK;
}

void print_state(const core_state *s) noexcept {
    for (unsigned row = 0; row < 8; ++row) {
        unsigned long long bytes[8];
        for (unsigned j = 0; j < 8; ++j) bytes[j] = (s->state[j] >> (56 - 8 * row)) & 0xff;
        std::printf(row < 7 ? "%02llx %02llx %02llx %02llx %02llx %02llx %02llx %02llx\n"
                            : "%02llx %02llx %02llx %02llx %02llx %02llx %02llx %02llx\n\n",
                    bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6],
                    bytes[7]);
    }
}

} // namespace orvexer
