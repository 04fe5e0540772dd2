// SPDX-License-Identifier: Apache-2.0
// The mode logic that both APIs share: initialisation, message intake with
// its buffering, the padding, the one-shot call and the grouping of many
// messages. The compression itself is the backend's.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "orvexer_backend.h"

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
        if (take != 0) std::memcpy(s.buffer + s.buffer_bits / 8, data, static_cast<std::size_t>((take + 7) / 8));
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
        std::memcpy(s.buffer, data, static_cast<std::size_t>((remaining + 7) / 8));
        s.buffer_bits = static_cast<std::uint32_t>(remaining);
    }
    return ORVEXER_OK;
}

// Address arithmetic on integers: the message and the record are distinct
// objects as far as the language goes.
std::uintptr_t address(const void *p) noexcept { return reinterpret_cast<std::uintptr_t>(p); }


} // namespace

// Differences of addresses modulo the word size, so that no end address can
// wrap.
bool overlap(const void *a, std::size_t a_bytes, const void *b, std::size_t b_bytes) noexcept {
    if (a_bytes == 0 || b_bytes == 0) return false;
    return address(a) - address(b) < b_bytes || address(b) - address(a) < a_bytes;
}

void secure_wipe(void *p, std::size_t n) noexcept {
    std::memset(p, 0, n);
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

void pad_last_block(std::uint8_t *block, unsigned buffer_bits) noexcept {
    // The last message bits are followed by a single 1 bit and zeros to the
    // end of the block; the length goes in separately, by word injection.
    const unsigned p = buffer_bits / 8;
    const unsigned r = buffer_bits % 8;
    block[p] = static_cast<std::uint8_t>((block[p] & (0xff00u >> r)) | (0x80u >> r));
    std::memset(block + p + 1, 0, 63 - p);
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

    pad_last_block(s->buffer, s->buffer_bits);

    // The digest is drawn out into a buffer of its own, so that a caller's
    // digest that overlaps the record cannot disturb the steps.
    std::uint8_t out[64];
    const std::size_t digest_bytes = s->digest_bits / 8;
    b.finish(*s, length_bits, out);
    std::memcpy(digest, out, digest_bytes);
    return ORVEXER_OK;
}

int check_hash_arguments(unsigned digest_bits, const void *data, bool has_data,
                         const void *digest) noexcept {
    if (!valid_digest_bits(digest_bits)) return ORVEXER_ERR_DIGEST_SIZE;
    if (digest == nullptr || (data == nullptr && has_data)) return ORVEXER_ERR_ARGUMENT;
    return ORVEXER_OK;
}

int hash_with(const backend &b, unsigned digest_bits, const void *data, std::uint64_t data_bits,
              void *digest) noexcept {
    if (const int r = check_hash_arguments(digest_bits, data, data_bits != 0, digest); r != ORVEXER_OK)
        return r;
    if (b.hash_message != nullptr) {
        // The whole blocks where they lie, the rest padded here; the digest
        // goes through a buffer of its own, so that it may overlap the
        // message.
        const auto *bytes = static_cast<const std::uint8_t *>(data);
        const std::uint64_t blocks = data_bits / 512;
        const auto rest_bits = static_cast<unsigned>(data_bits % 512);
        std::uint8_t last[64];
        if (rest_bits != 0) std::memcpy(last, bytes + 64 * blocks, (rest_bits + 7) / 8);
        pad_last_block(last, rest_bits);
        std::uint8_t out[64];
        b.hash_message(digest_bits, bytes, static_cast<std::size_t>(blocks), last, data_bits, out);
        std::memcpy(digest, out, digest_bits / 8);
        secure_wipe(last, sizeof last);
        return ORVEXER_OK;
    }
    core_state s;
    init_fields(s, digest_bits);
    absorb(b, s, static_cast<const std::uint8_t *>(data), data_bits);
    final_with(b, &s, digest);
    secure_wipe(&s, sizeof s);
    return ORVEXER_OK;
}

namespace {

// Messages are grouped within windows of this many: sorted there by their
// number of whole blocks, so that the messages of a group need few blocks
// that some of them do not have.
constexpr std::size_t many_window = 256;

struct pending {
    std::uint64_t blocks;
    std::size_t index;
};

// True when the digests overlap some message. Such calls are served one
// message at a time in order, as a loop over orvexer_hash would.
bool digests_overlap_messages(const void *const *messages, const std::size_t *byte_lengths,
                              std::size_t count, const void *digests, std::size_t total_bytes) noexcept {
    for (std::size_t i = 0; i < count; ++i)
        if (overlap(messages[i], byte_lengths[i], digests, total_bytes)) return true;
    return false;
}

} // namespace

int hash_many_with(const backend &b, unsigned digest_bits, const void *const *messages,
                   const std::size_t *byte_lengths, std::size_t count, void *digests) noexcept {
    if (!valid_digest_bits(digest_bits)) return ORVEXER_ERR_DIGEST_SIZE;
    if (count == 0) return ORVEXER_OK;
    if (messages == nullptr || byte_lengths == nullptr || digests == nullptr)
        return ORVEXER_ERR_ARGUMENT;
    for (std::size_t i = 0; i < count; ++i) {
        if (messages[i] == nullptr && byte_lengths[i] != 0) return ORVEXER_ERR_ARGUMENT;
        if (too_long(byte_lengths[i])) return ORVEXER_ERR_LENGTH;
    }

    // The arrays are read again while digests are written (the lengths of
    // each group, the messages one at a time), so digests over them would
    // change what is read next: refused before anything is written. Digests
    // that do not fit in memory cannot exist either.
    const std::size_t digest_bytes = digest_bits / 8;
    if (count > SIZE_MAX / digest_bytes) return ORVEXER_ERR_ARGUMENT;
    const std::size_t total_bytes = count * digest_bytes;
    if (overlap(digests, total_bytes, messages, count * sizeof *messages) ||
        overlap(digests, total_bytes, byte_lengths, count * sizeof *byte_lengths))
        return ORVEXER_ERR_ARGUMENT;

    auto *out = static_cast<std::uint8_t *>(digests);
    auto one = [&](std::size_t i) {
        hash_with(b, digest_bits, messages[i], 8 * static_cast<std::uint64_t>(byte_lengths[i]),
                  out + i * digest_bytes);
    };
    constexpr std::size_t max_lanes = 16;
    const std::size_t lanes = b.hash_lanes != nullptr && b.lanes <= max_lanes ? b.lanes : 0;
    if (lanes < 2 || digests_overlap_messages(messages, byte_lengths, count, digests, total_bytes)) {
        for (std::size_t i = 0; i < count; ++i) one(i);
        return ORVEXER_OK;
    }

    // Longest first within each window, groups of `lanes` to the kernel. A
    // group that would be less than half full is left to the single path;
    // otherwise its free lanes hash empty messages into a scratch digest.
    pending order[many_window];
    static constexpr std::uint8_t nothing[1] = {};
    std::uint8_t scratch[64];
    for (std::size_t first = 0; first < count; first += many_window) {
        const std::size_t n = std::min(many_window, count - first);
        for (std::size_t k = 0; k < n; ++k) order[k] = {byte_lengths[first + k] / 64, first + k};
        std::sort(order, order + n, [](const pending &x, const pending &y) { return x.blocks > y.blocks; });
        for (std::size_t k = 0; k < n; k += lanes) {
            const std::size_t filled = std::min(lanes, n - k);
            if (2 * filled <= lanes) {
                for (std::size_t m = 0; m < filled; ++m) one(order[k + m].index);
                break;
            }
            const std::uint8_t *group[max_lanes];
            std::size_t lengths[max_lanes];
            std::uint8_t *group_digests[max_lanes];
            for (std::size_t m = 0; m < lanes; ++m) {
                const std::size_t i = m < filled ? order[k + m].index : 0;
                group[m] = m < filled ? static_cast<const std::uint8_t *>(messages[i]) : nothing;
                lengths[m] = m < filled ? byte_lengths[i] : 0;
                group_digests[m] = m < filled ? out + i * digest_bytes : scratch;
            }
            b.hash_lanes(digest_bits, group, lengths, group_digests);
        }
    }
    return ORVEXER_OK;
}

} // namespace orvexer
