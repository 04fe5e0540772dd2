// SPDX-License-Identifier: Apache-2.0
// The aarch64 backend: NEON with the AES instructions of the ARMv8
// cryptography extension. The state matrix lives in four 128-bit registers
// by rows: register k holds row k in its low and row k + 4 in its high 64
// bits, column c in byte c.
//
// AESE XORs its key into the register, applies the AES row shift to it seen
// as a 4 x 4 matrix and substitutes every byte with S. A table lookup (TBL)
// before it both undoes that shift and performs Orvexer's own row rotation,
// so the instruction returns S of the rotated rows; the key operand takes
// the counter's share of the injection, moved the same way.
//
// New row r is sum over d of R[d] * S(row r + d), R = (2, 1, 1, 5, 7, 8, 6,
// 1). "Row r + d" is a register renamed, or its halves swapped. The
// products are gathered by the bits of the coefficients into Q1, Q2, Q4 and
// Q8, and P = Q1 + x Q2 + x^2 Q4 + x^3 Q8 is formed as a polynomial of up
// to eleven bits: its low byte by shifts and XORs, its three high bits
// reduced modulo 0x14d all at once by a lookup (see reduction_index).
#include <arm_neon.h>

#include <bit>
#include <cstdint>

#include "orvexer_aes_rows.h"
#include "orvexer_backend.h"
#include "orvexer_mode.h"

#if defined(__AARCH64EB__)
#error "backend_neon_aes.cpp is written for little-endian aarch64"
#endif

namespace orvexer {
namespace {

template <unsigned N>
struct byte_index {
    alignas(16) std::uint8_t at[N];
};
using index16 = byte_index<16>;
using index64 = byte_index<64>;

constexpr std::uint8_t none = 0xff; // TBL gives zero for an index out of range

constexpr index16 from_moves(const aes_byte_moves &moves) {
    index16 x{};
    for (unsigned i = 0; i < 16; ++i) x.at[i] = moves[i];
    return x;
}

// The counter's share of the injection into register k, in the positions
// where the row rotation's lookup puts it, so that it can be AESE's key.
consteval index16 make_key_lookup(unsigned k) {
    const aes_byte_moves share = aes_counter_share(k, none), moved = aes_row_rotation(k);
    index16 x{};
    for (unsigned i = 0; i < 16; ++i) x.at[i] = share[moved[i]];
    return x;
}

// The record's column words lie in memory least significant byte first, so
// byte 8c + 7 - r is row r of column c. Register k takes rows k and k + 4.
consteval index16 make_load_lookup(unsigned k) {
    index16 x{};
    for (unsigned c = 0; c < 8; ++c) {
        x.at[c] = static_cast<std::uint8_t>(8 * c + 7 - k);
        x.at[8 + c] = static_cast<std::uint8_t>(8 * c + 3 - k);
    }
    return x;
}

// The inverse, over the four registers as one 64-byte table: byte p of the
// record's columns is row 7 - p % 8 of column p / 8.
consteval index16 make_store_lookup(unsigned i) {
    index16 x{};
    for (unsigned q = 0; q < 16; ++q) {
        const unsigned p = 16 * i + q, c = p / 8, r = 7 - p % 8;
        x.at[q] = static_cast<std::uint8_t>(16 * (r % 4) + 8 * (r / 4) + c);
    }
    return x;
}

// Column 0 as a 64-bit word: row r goes to byte 7 - r, so that row 0 is the
// most significant.
consteval index16 make_column0_lookup() {
    index16 x{};
    for (unsigned b = 0; b < 16; ++b) {
        const unsigned r = 7 - b % 8;
        x.at[b] = b < 8 ? static_cast<std::uint8_t>(16 * (r % 4) + 8 * (r / 4)) : none;
    }
    return x;
}

// Polynomials over GF(2) reduced modulo x^8 + x^6 + x^3 + x^2 + 1.
consteval std::uint8_t reduce(unsigned v) {
    for (unsigned bit = 15; bit >= 8; --bit)
        if (v & (1u << bit)) v ^= 0x14du << (bit - 8);
    return static_cast<std::uint8_t>(v);
}

// P's bits 8 to 10 come from the top bit of Q2, the top two of Q4 and the
// top three of Q8. Shifts with insertion pack these six bits into one index
// (bit 5: Q2.7; bits 4-3: Q4.7-6; bits 2-0: Q8.7-5); entry i is what they
// add to P's low byte once reduced.
consteval index64 make_reduction_table() {
    index64 t{};
    for (unsigned i = 0; i < 64; ++i) {
        const unsigned q2 = ((i >> 5) & 1) << 7, q4 = ((i >> 3) & 3) << 6, q8 = (i & 7) << 5;
        t.at[i] = reduce((q2 << 1) ^ (q4 << 2) ^ (q8 << 3));
    }
    return t;
}

constexpr index16 substitution_lookup[4] = {from_moves(aes_row_rotation(0)), from_moves(aes_row_rotation(1)),
                                            from_moves(aes_row_rotation(2)), from_moves(aes_row_rotation(3))};
constexpr index16 key_lookup[4] = {make_key_lookup(0), make_key_lookup(1), make_key_lookup(2),
                                   make_key_lookup(3)};
constexpr index16 load_lookup[4] = {make_load_lookup(0), make_load_lookup(1), make_load_lookup(2),
                                    make_load_lookup(3)};
constexpr index16 store_lookup[4] = {make_store_lookup(0), make_store_lookup(1), make_store_lookup(2),
                                     make_store_lookup(3)};
constexpr index16 column0_lookup = make_column0_lookup();
constexpr index64 reduction_table = make_reduction_table();

static_assert(reduce(0x100) == 0x4d && reduce(0x200) == 0x9a && reduce(0x400) == 0x79);
static_assert(reduction_table.at[0b100000] == 0x4d); // Q2.7 alone: x * x^7
static_assert(reduction_table.at[0b000100] == 0x79); // Q8.7 alone: x^3 * x^7
static_assert(reduction_table.at[0b101000] == 0x00); // Q2.7 and Q4.6: x^8 twice, cancelled

ORVEXER_INLINE uint8x16_t load(const index16 &x) noexcept { return vld1q_u8(x.at); }
ORVEXER_INLINE uint8x16x4_t load(const index64 &x) noexcept { return vld1q_u8_x4(x.at); }

ORVEXER_INLINE uint8x16_t swap_halves(uint8x16_t x) noexcept { return vextq_u8(x, x, 8); }

struct neon_engine {
    struct snapshot {
        uint8x16x4_t x;
    };

    uint8x16x4_t x;
    std::uint64_t counter;

    explicit neon_engine(const core_state &s) noexcept : counter(s.round_counter) {
        const uint8x16x4_t columns = vld1q_u8_x4(reinterpret_cast<const std::uint8_t *>(s.state));
        for (unsigned k = 0; k < 4; ++k) x.val[k] = vqtbl4q_u8(columns, load(load_lookup[k]));
    }

    void store(core_state &s) const noexcept {
        uint8x16x4_t columns;
        for (unsigned i = 0; i < 4; ++i) columns.val[i] = vqtbl4q_u8(x, load(store_lookup[i]));
        vst1q_u8_x4(reinterpret_cast<std::uint8_t *>(s.state), columns);
        s.round_counter = counter;
    }

    // The counter's bytes above its lowest change once in 256 rounds. Their
    // share of the injection is kept, as AESE keys, and rebuilt only when
    // they change; what changes every round is row 7 alone (the word and
    // the counter's low byte), the high half of register 3, which a scalar
    // byte reversal builds.
    uint8x16_t key[4] = {};
    std::uint64_t key_of = 0;
    bool key_valid = false;

    ORVEXER_INLINE void mini_round(std::uint64_t word) noexcept {
        const std::uint64_t ctr = counter;
        counter -= 1;
        if (__builtin_expect(!key_valid || (ctr >> 8) != key_of, 0)) {
            key_of = ctr >> 8;
            key_valid = true;
            const uint8x16_t alone = vreinterpretq_u8_u64(vcombine_u64(vcreate_u64(ctr), vcreate_u64(0)));
            for (unsigned k = 0; k < 4; ++k) key[k] = vqtbl1q_u8(alone, load(key_lookup[k]));
        }
        // Row 7, column c takes the word's byte 7 - c; column 1 also takes
        // the counter's low byte.
        const std::uint64_t row7 = __builtin_bswap64(word) ^ ((ctr & 0xff) << 8);
        const uint8x16_t injected7 = vreinterpretq_u8_u64(vcombine_u64(vcreate_u64(0), vcreate_u64(row7)));

        // sub[k] holds S of rows k and k + 4, rotated; swapped[k] the same
        // with its halves exchanged, rows k + 4 and k. Term d of output
        // register k (rows k + d and k + 4 + d) is then t(k + d), a
        // register chosen at compile time.
        uint8x16_t sub[4], swapped[4];
#pragma GCC unroll 4
        for (unsigned k = 0; k < 4; ++k) {
            const uint8x16_t in = k == 3 ? veorq_u8(x.val[3], injected7) : x.val[k];
            sub[k] = vaeseq_u8(vqtbl1q_u8(in, load(substitution_lookup[k])), key[k]);
            swapped[k] = swap_halves(sub[k]);
        }
        const auto t = [&](unsigned m) { return (m / 4) % 2 == 0 ? sub[m % 4] : swapped[m % 4]; };

        const uint8x16x4_t reduction = load(reduction_table);
#pragma GCC unroll 4
        for (unsigned k = 0; k < 4; ++k) {
            const uint8x16_t shared = veorq_u8(t(k + 4), t(k + 6));
            const uint8x16_t q8 = t(k + 5);
            const uint8x16_t q4 = veorq_u8(shared, t(k + 3));
            const uint8x16_t q2 = veorq_u8(shared, t(k));
            const uint8x16_t q1 = veorq_u8(veorq_u8(t(k + 1), t(k + 2)),
                                           veorq_u8(veorq_u8(t(k + 3), t(k + 4)), t(k + 7)));
            // Low byte of P by Horner's rule, the bits shifted out dropped.
            uint8x16_t low = veorq_u8(vshlq_n_u8(q8, 1), q4);
            low = veorq_u8(vshlq_n_u8(low, 1), q2);
            low = veorq_u8(vshlq_n_u8(low, 1), q1);
            // The six bits that were dropped, packed into a table index.
            uint8x16_t reduction_index = vshrq_n_u8(q2, 2);
            reduction_index = vsriq_n_u8(reduction_index, q4, 3);
            reduction_index = vsriq_n_u8(reduction_index, q8, 5);
            x.val[k] = veorq_u8(low, vqtbl4q_u8(reduction, reduction_index));
        }
    }

    ORVEXER_INLINE void inject_round(std::uint64_t word) noexcept { mini_round(word); }
    ORVEXER_INLINE void round() noexcept { mini_round(0); }

    ORVEXER_INLINE snapshot save() const noexcept { return {x}; }
    ORVEXER_INLINE void feed_forward(const snapshot &s) noexcept {
#pragma GCC unroll 4
        for (unsigned k = 0; k < 4; ++k) x.val[k] = veorq_u8(x.val[k], s.x.val[k]);
    }

    static ORVEXER_INLINE std::uint64_t column_word0(const uint8x16x4_t &v) noexcept {
        return vgetq_lane_u64(vreinterpretq_u64_u8(vqtbl4q_u8(v, load(column0_lookup))), 0);
    }
    ORVEXER_INLINE std::uint64_t column0() const noexcept { return column_word0(x); }
    static ORVEXER_INLINE std::uint64_t column0(const snapshot &s) noexcept {
        return column_word0(s.x);
    }
};
static_assert(engine<neon_engine>);

} // namespace

namespace backends {
const backend neon_aes = {.name = "neon_aes",
                          .compress = &compress_blocks<neon_engine>,
                          .finish = &finish<neon_engine>,
                          .hash_message = &hash_message<neon_engine>};
} // namespace backends

} // namespace orvexer
