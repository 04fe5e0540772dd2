// The SSSE3 backend with AES-NI, for processors without GFNI. The state
// matrix lives in four 128-bit registers by rows: register k holds row k in
// its low and row k + 4 in its high 64 bits, column c in byte c.
//
// AESENCLAST with a zero round key substitutes every byte with S and then
// applies the AES row shift to the register seen as a 4 x 4 matrix. One byte
// shuffle before it both undoes that shift and performs Orvexer's own row
// rotation, so the instruction returns S of the rotated rows in place.
//
// New row r is sum over d of R[d] * S(row r + d), R = (2, 1, 1, 5, 7, 8, 6,
// 1). "Row r + d" is a register renamed, or its halves swapped; the products
// are gathered by the bits of the coefficients, Q1 + 2 (Q2 + 2 (Q4 + 2 Q8)),
// so that three doublings modulo 0x14d per register make all of them.
#include <emmintrin.h>
#include <tmmintrin.h>
#include <wmmintrin.h>

#include <cstdint>

#include "orvexer_backend.h"
#include "orvexer_byte_transpose.h"
#include "orvexer_mode.h"
#include "orvexer_tables.h"

namespace orvexer {
namespace {

#define ORVEXER_INLINE inline __attribute__((always_inline))

struct byte_index {
    alignas(16) std::uint8_t at[16];
};

// Byte i = 4c + r of AESENCLAST's result comes from byte 4 ((c + r) mod 4)
// + r of its input. The shuffle puts there the byte that Orvexer's rotation
// of row k (low half) or k + 4 (high half) wants at position i.
constexpr byte_index make_substitution_shuffle(unsigned k) {
    byte_index x{};
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned half = i / 8, j = i % 8;
        const unsigned want = 8 * half + (j + k + 4 * half) % 8;
        const unsigned c = i / 4, r = i % 4;
        x.at[4 * ((c + r) % 4) + r] = static_cast<std::uint8_t>(want);
    }
    return x;
}

// The injection vector of register k, shuffled out of the pair (counter,
// word): byte 1 of row r takes counter byte 7 - r (column 1, row 0 the most
// significant byte); row 7 takes the word, its most significant byte into
// column 0. Row 7 of column 1 receives both, so the word's byte for column 1
// is XORed into the counter's low byte beforehand.
constexpr byte_index make_injection_shuffle(unsigned k) {
    byte_index x{};
    for (unsigned half = 0; half < 2; ++half)
        for (unsigned c = 0; c < 8; ++c) {
            const unsigned row = k + 4 * half;
            std::uint8_t from = 0x80; // zero
            if (c == 1)
                from = static_cast<std::uint8_t>(7 - row);
            else if (row == 7)
                from = static_cast<std::uint8_t>(8 + 7 - c);
            x.at[8 * half + c] = from;
        }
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

constexpr byte_index substitution_shuffle[4] = {
    make_substitution_shuffle(0), make_substitution_shuffle(1), make_substitution_shuffle(2),
    make_substitution_shuffle(3)};
constexpr byte_index injection_shuffle[4] = {make_injection_shuffle(0), make_injection_shuffle(1),
                                             make_injection_shuffle(2), make_injection_shuffle(3)};
constexpr byte_index column0_gather[4] = {make_column0_gather(0), make_column0_gather(1),
                                          make_column0_gather(2), make_column0_gather(3)};

ORVEXER_INLINE __m128i load(const byte_index &x) noexcept {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(x.at));
}

// 2 * x in GF(2^8) modulo 0x14d, in every byte.
ORVEXER_INLINE __m128i twice(__m128i x) noexcept {
    const __m128i carries = _mm_cmpgt_epi8(_mm_setzero_si128(), x);
    return _mm_xor_si128(_mm_add_epi8(x, x), _mm_and_si128(carries, _mm_set1_epi8(0x4d)));
}

ORVEXER_INLINE __m128i swap_halves(__m128i x) noexcept { return _mm_shuffle_epi32(x, 0x4e); }

struct ssse3_engine {
    struct snapshot {
        __m128i x[4];
    };

    __m128i x[4];
    std::uint64_t counter;

    explicit ssse3_engine(const HashState &s) noexcept : counter(s.round_counter) {
        __m128i r[4]; // rows 7 and 6, 5 and 4, 3 and 2, 1 and 0
        load_rows_reversed(s.state, r);
        x[0] = _mm_unpackhi_epi64(r[3], r[1]);
        x[1] = _mm_unpacklo_epi64(r[3], r[1]);
        x[2] = _mm_unpackhi_epi64(r[2], r[0]);
        x[3] = _mm_unpacklo_epi64(r[2], r[0]);
    }

    void store(HashState &s) const noexcept {
        const __m128i r[4] = {_mm_unpackhi_epi64(x[3], x[2]), _mm_unpackhi_epi64(x[1], x[0]),
                              _mm_unpacklo_epi64(x[3], x[2]), _mm_unpacklo_epi64(x[1], x[0])};
        store_rows_reversed(r, s.state);
        s.round_counter = counter;
    }

    ORVEXER_INLINE void mini_round(std::uint64_t word) noexcept {
        const std::uint64_t ctr = counter ^ ((word >> 48) & 0xff);
        counter -= 1;
        const __m128i pair = _mm_set_epi64x(static_cast<long long>(word), static_cast<long long>(ctr));

        // sub[k] holds S of rows k and k + 4, rotated; swapped[k] the same
        // with its halves exchanged, rows k + 4 and k. Term d of output
        // register k (rows k + d and k + 4 + d) is then t(k + d), a
        // register chosen at compile time.
        __m128i sub[4], swapped[4];
#pragma GCC unroll 4
        for (unsigned k = 0; k < 4; ++k) {
            const __m128i in = _mm_xor_si128(x[k], _mm_shuffle_epi8(pair, load(injection_shuffle[k])));
            sub[k] = _mm_aesenclast_si128(_mm_shuffle_epi8(in, load(substitution_shuffle[k])),
                                          _mm_setzero_si128());
            swapped[k] = swap_halves(sub[k]);
        }
        const auto t = [&](unsigned m) { return (m / 4) % 2 == 0 ? sub[m % 4] : swapped[m % 4]; };

        // One output register at a time, Horner's rule over the coefficient
        // bits, so that few registers are live at once.
#pragma GCC unroll 4
        for (unsigned k = 0; k < 4; ++k) {
            const __m128i shared = _mm_xor_si128(t(k + 4), t(k + 6));
            const __m128i q4 = _mm_xor_si128(shared, t(k + 3));
            const __m128i q2 = _mm_xor_si128(shared, t(k));
            const __m128i q1 = _mm_xor_si128(_mm_xor_si128(t(k + 1), t(k + 2)),
                                             _mm_xor_si128(_mm_xor_si128(t(k + 3), t(k + 4)), t(k + 7)));
            x[k] = _mm_xor_si128(q1, twice(_mm_xor_si128(q2, twice(_mm_xor_si128(q4, twice(t(k + 5)))))));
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

} // namespace

namespace backends {
const backend ssse3_aesni = {"ssse3_aesni", &compress_blocks<ssse3_engine>,
                             &finish<ssse3_engine>};
} // namespace backends

} // namespace orvexer
