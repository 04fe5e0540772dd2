// The hash API: initialisation, message intake with its buffering, padding
// and the one-shot call. The compression itself is the active backend's.
#include "orvexer_o32_nist.h"

#include <cstdio>
#include <cstring>

#include "orvexer_backend.h"
#include "orvexer_internal.h"

namespace orvexer {

HashResult update_with(const backend &b, HashState *s, const BitSequence *data,
                       DataLength data_bits) noexcept {
    // After a piece that ended inside a byte only Final may follow.
    if (s->buffer_bits % 8 != 0) return HASH_FAIL;

    std::uint64_t remaining = data_bits;
    if (s->buffer_bits != 0) {
        const std::uint64_t room = 512 - s->buffer_bits;
        const std::uint64_t take = remaining < room ? remaining : room;
        if (take != 0) std::memcpy(s->buffer + s->buffer_bits / 8, data, (take + 7) / 8);
        s->buffer_bits += static_cast<std::uint32_t>(take);
        if (s->buffer_bits < 512) return HASH_OK;
        // The block is complete, so take was a whole number of bytes.
        b.compress(*s, s->buffer, 1);
        s->buffer_bits = 0;
        data += take / 8;
        remaining -= take;
    }
    // Whole blocks are compressed where they lie, without copying.
    const std::uint64_t blocks = remaining / 512;
    if (blocks != 0) {
        b.compress(*s, data, static_cast<std::size_t>(blocks));
        data += 64 * blocks;
        remaining -= 512 * blocks;
    }
    if (remaining != 0) {
        std::memcpy(s->buffer, data, (remaining + 7) / 8);
        s->buffer_bits = static_cast<std::uint32_t>(remaining);
    }
    return HASH_OK;
}

HashResult final_with(const backend &b, HashState *s, BitSequence *digest) noexcept {
    const std::uint64_t length_bits = s->processed_bits + s->buffer_bits;

    // The last message bits are followed by a single 1 bit and zeros to the
    // end of the block; the length goes in separately, by word injection.
    const unsigned p = s->buffer_bits / 8;
    const unsigned r = s->buffer_bits % 8;
    s->buffer[p] = static_cast<std::uint8_t>((s->buffer[p] & (0xff00u >> r)) | (0x80u >> r));
    std::memset(s->buffer + p + 1, 0, 63 - p);

    b.finish(*s, length_bits, digest);
    return HASH_OK;
}

HashResult hash_with(const backend &b, int digest_bits, const BitSequence *data,
                     DataLength data_bits, BitSequence *digest) noexcept {
    HashState s;
    const HashResult r = Init(&s, digest_bits);
    if (r != HASH_OK) return r;
    update_with(b, &s, data, data_bits);
    final_with(b, &s, digest);
    return HASH_OK;
}

void print_state(const HashState *s) noexcept {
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

extern "C" {

HashResult Init(HashState *state, int digest_bits) noexcept {
    if (digest_bits < 32 || digest_bits > 512 || digest_bits % 32 != 0) return HASH_BAD_SIZE;
    // The whole record is cleared, padding included, so that a reused record
    // ends up byte for byte like a fresh one.
    std::memset(state, 0, sizeof *state);
    state->state[7] = static_cast<std::uint64_t>(digest_bits) << 48;
    state->round_counter = ~std::uint64_t{0};
    state->digest_bits = static_cast<std::uint32_t>(digest_bits);
    return HASH_OK;
}

HashResult Update(HashState *state, const BitSequence *data, DataLength data_bits) noexcept {
    return orvexer::update_with(orvexer::active_backend(), state, data, data_bits);
}

HashResult Final(HashState *state, BitSequence *digest) noexcept {
    return orvexer::final_with(orvexer::active_backend(), state, digest);
}

HashResult Hash(int digest_bits, const BitSequence *data, DataLength data_bits,
                BitSequence *digest) noexcept {
    return orvexer::hash_with(orvexer::active_backend(), digest_bits, data, data_bits, digest);
}

} // extern "C"
