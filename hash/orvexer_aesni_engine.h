// SPDX-License-Identifier: Apache-2.0
// The single-message engine with AES-NI, shared by the backends that have
// AES-NI: compiled with SSSE3 in one, with AVX2 (VEX encodings) in another.
// All internal linkage, like orvexer_mode.h.
//
// The state matrix lives in four 128-bit registers by rows: register k
// holds row k in its low and row k + 4 in its high 64 bits, column c in
// byte c.
//
// AESENCLAST substitutes every byte with S, applies the AES row shift to
// the register seen as a 4 x 4 matrix and adds its round key. One byte
// shuffle before it both undoes that shift and performs Orvexer's own row
// rotation, so the instruction returns S of the rotated rows in place (plus
// a constant key that cancels the one the doublings leave, see
// substitution_key).
//
// New row r is sum over d of R[d] * S(row r + d), R = (2, 1, 1, 5, 7, 8, 6,
// 1). "Row r + d" is a register renamed, or its halves swapped; the products
// are gathered by the bits of the coefficients, Q1 + 2 (Q2 + 2 (Q4 + 2 Q8)),
// so that three doublings modulo 0x14d per register make all of them. Each
// doubling is an addition, a byte shuffle and an XOR.
#ifndef ORVEXER_AESNI_ENGINE_H
#define ORVEXER_AESNI_ENGINE_H

#include <emmintrin.h>
#include <tmmintrin.h>
#include <wmmintrin.h>

#include <cstdint>

#include "orvexer_aes_rows.h"
#include "orvexer_backend.h"
#include "orvexer_byte_transpose.h"
#include "orvexer_mode.h"
#include "orvexer_tables.h"

namespace orvexer {
namespace {

struct byte_index {
    alignas(16) std::uint8_t at[16];
};

constexpr byte_index from_moves(const aes_byte_moves &moves) {
    byte_index x{};
    for (unsigned i = 0; i < 16; ++i) x.at[i] = moves[i];
    return x;
}

// Column 0: row r goes to byte 7 - r, so that row 0 is the most significant.
constexpr byte_index make_column0_gather(unsigned k) {
    byte_index x{};
    for (unsigned i = 0; i < 16; ++i) x.at[i] = 0x80;
    x.at[7 - k] = 0;
    x.at[3 - k] = 8;
    return x;
}

// AESENCLAST returns S of the rotated rows after this shuffle; the counter's
// share of the injection is shuffled out of the counter in the low half
// (0x80: a zero byte).
constexpr byte_index substitution_shuffle[4] = {from_moves(aes_row_rotation(0)), from_moves(aes_row_rotation(1)),
                                                from_moves(aes_row_rotation(2)), from_moves(aes_row_rotation(3))};
constexpr byte_index counter_shuffle[4] = {
    from_moves(aes_counter_share(0, 0x80)), from_moves(aes_counter_share(1, 0x80)),
    from_moves(aes_counter_share(2, 0x80)), from_moves(aes_counter_share(3, 0x80))};
constexpr byte_index column0_gather[4] = {make_column0_gather(0), make_column0_gather(1),
                                          make_column0_gather(2), make_column0_gather(3)};

ORVEXER_INLINE __m128i load(const byte_index &x) noexcept {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(x.at));
}

// Products in Orvexer's field of any two bytes, for the constant below.
constexpr std::uint8_t field_product(std::uint8_t a, std::uint8_t b) {
    unsigned product = 0, x = a;
    for (unsigned y = b; y != 0; y >>= 1) {
        if (y & 1) product ^= x;
        x <<= 1;
        if (x & 0x100) x ^= 0x14d;
    }
    return static_cast<std::uint8_t>(product);
}

// 2 * x XOR 0x4d in every byte, modulo 0x14d: a byte shuffle that reads
// 0x4d wherever the top bit of x is clear (the shuffle gives zero where it
// is set) stands in for the comparison and the mask of an exact doubling.
// The map is 2 * x plus a constant, and Horner's rule over three of them
// leaves the constant 7 * 0x4d in every byte of the result.
ORVEXER_INLINE __m128i twice_plus_4d(__m128i x) noexcept {
    return _mm_xor_si128(_mm_add_epi8(x, x), _mm_shuffle_epi8(_mm_set1_epi8(0x4d), x));
}

// That constant is cancelled where it costs nothing: AESENCLAST adds its
// round key to every substituted byte, and a constant c added to all of
// them adds 0x0f * c to every mixed byte (the coefficients of a row of the
// mixing matrix sum to 0x0f). The key is the c with 0x0f * c = 7 * 0x4d.
constexpr std::uint8_t make_substitution_key() {
    const std::uint8_t error = field_product(7, 0x4d);
    for (unsigned c = 0; c < 256; ++c)
        if (field_product(0x0f, static_cast<std::uint8_t>(c)) == error) return static_cast<std::uint8_t>(c);
    return 0;
}
constexpr std::uint8_t substitution_key = make_substitution_key();
static_assert(field_product(0x0f, substitution_key) == field_product(7, 0x4d));

ORVEXER_INLINE __m128i swap_halves(__m128i x) noexcept { return _mm_shuffle_epi32(x, 0x4e); }

struct aesni_engine {
    struct snapshot {
        __m128i x[4];
    };

    __m128i x[4];
    std::uint64_t counter;

    explicit aesni_engine(const core_state &s) noexcept : counter(s.round_counter) {
        __m128i r[4]; // rows 7 and 6, 5 and 4, 3 and 2, 1 and 0
        load_rows_reversed(s.state, r);
        x[0] = _mm_unpackhi_epi64(r[3], r[1]);
        x[1] = _mm_unpacklo_epi64(r[3], r[1]);
        x[2] = _mm_unpackhi_epi64(r[2], r[0]);
        x[3] = _mm_unpacklo_epi64(r[2], r[0]);
    }

    void store(core_state &s) const noexcept {
        const __m128i r[4] = {_mm_unpackhi_epi64(x[3], x[2]), _mm_unpackhi_epi64(x[1], x[0]),
                              _mm_unpacklo_epi64(x[3], x[2]), _mm_unpacklo_epi64(x[1], x[0])};
        store_rows_reversed(r, s.state);
        s.round_counter = counter;
    }

    // The counter's bytes above its lowest change once in 256 rounds. Their
    // share of the injection vectors is kept and rebuilt only when they
    // change; what changes every round is row 7 alone (the word and the
    // counter's low byte), the high half of register 3, which a scalar byte
    // swap builds.
    __m128i counter_share[4] = {};
    std::uint64_t counter_share_of = 0;
    bool counter_share_valid = false;

    ORVEXER_INLINE void mini_round(std::uint64_t word) noexcept {
        const std::uint64_t ctr = counter;
        counter -= 1;
        if (__builtin_expect(!counter_share_valid || (ctr >> 8) != counter_share_of, 0)) {
            counter_share_of = ctr >> 8;
            counter_share_valid = true;
            const __m128i alone = _mm_cvtsi64_si128(static_cast<long long>(ctr));
            for (unsigned k = 0; k < 4; ++k)
                counter_share[k] = _mm_shuffle_epi8(alone, load(counter_shuffle[k]));
        }
        // Row 7, column c takes the word's byte 7 - c; column 1 also takes
        // the counter's low byte. Row 3 keeps its counter share.
        const std::uint64_t row7 = __builtin_bswap64(word) ^ ((ctr & 0xff) << 8);
        const __m128i injected[4] = {
            counter_share[0], counter_share[1], counter_share[2],
            _mm_unpacklo_epi64(counter_share[3], _mm_cvtsi64_si128(static_cast<long long>(row7)))};

        // sub[k] holds S of rows k and k + 4, rotated; swapped[k] the same
        // with its halves exchanged, rows k + 4 and k. Term d of output
        // register k (rows k + d and k + 4 + d) is then t(k + d), a
        // register chosen at compile time.
        __m128i sub[4], swapped[4];
#pragma GCC unroll 4
        for (unsigned k = 0; k < 4; ++k) {
            const __m128i in = _mm_xor_si128(x[k], injected[k]);
            sub[k] = _mm_aesenclast_si128(_mm_shuffle_epi8(in, load(substitution_shuffle[k])),
                                          _mm_set1_epi8(static_cast<char>(substitution_key)));
            swapped[k] = swap_halves(sub[k]);
        }
        const auto t = [&](unsigned m) ORVEXER_INLINE_LAMBDA { return (m / 4) % 2 == 0 ? sub[m % 4] : swapped[m % 4]; };

        // One output register at a time, Horner's rule over the coefficient
        // bits, so that few registers are live at once.
#pragma GCC unroll 4
        for (unsigned k = 0; k < 4; ++k) {
            const __m128i shared = _mm_xor_si128(t(k + 4), t(k + 6));
            const __m128i q4 = _mm_xor_si128(shared, t(k + 3));
            const __m128i q2 = _mm_xor_si128(shared, t(k));
            const __m128i q1 = _mm_xor_si128(_mm_xor_si128(t(k + 1), t(k + 2)),
                                             _mm_xor_si128(_mm_xor_si128(t(k + 3), t(k + 4)), t(k + 7)));
            x[k] = _mm_xor_si128(
                q1, twice_plus_4d(_mm_xor_si128(q2, twice_plus_4d(_mm_xor_si128(q4, twice_plus_4d(t(k + 5)))))));
        }
    }

    ORVEXER_INLINE void inject_round(std::uint64_t word) noexcept { mini_round(word); }
    ORVEXER_INLINE void round() noexcept { mini_round(0); }

    ORVEXER_INLINE snapshot save() const noexcept { return {{x[0], x[1], x[2], x[3]}}; }
    ORVEXER_INLINE void feed_forward(const snapshot &s) noexcept {
#pragma GCC unroll 4
        for (unsigned k = 0; k < 4; ++k) x[k] = _mm_xor_si128(x[k], s.x[k]);
    }

    static ORVEXER_INLINE std::uint64_t column_word0(const __m128i (&v)[4]) noexcept {
        const __m128i g = _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(v[0], load(column0_gather[0])),
                         _mm_shuffle_epi8(v[1], load(column0_gather[1]))),
            _mm_or_si128(_mm_shuffle_epi8(v[2], load(column0_gather[2])),
                         _mm_shuffle_epi8(v[3], load(column0_gather[3]))));
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(g));
    }
    ORVEXER_INLINE std::uint64_t column0() const noexcept { return column_word0(x); }
    static ORVEXER_INLINE std::uint64_t column0(const snapshot &s) noexcept {
        return column_word0(s.x);
    }
};
static_assert(engine<aesni_engine>);

} // namespace
} // namespace orvexer

#endif // ORVEXER_AESNI_ENGINE_H
