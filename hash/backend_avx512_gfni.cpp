// The AVX-512 backend with GFNI. The state matrix lives in one 512-bit
// register: row r in 64-bit lane r, column c in byte c of that lane.
//
// A mini-round computes new row r as the XOR over d of R[d] * S(row r + d,
// rotated), R = (2, 1, 1, 5, 7, 8, 6, 1) being the first row of the mixing
// matrix. For each d one byte permutation brings every byte to where its
// product is needed: the row rotation and the move by d rows in one step,
// before substitution, which is allowed because substitution and the
// multiplications act on each byte alone. GF2P8AFFINEINVQB then gives
// R[d] * S(x) in one instruction: its inverse is taken in the AES field,
// which is what S needs, and the multiplication by R[d] in Orvexer's field is
// linear over GF(2), so it folds into the affine matrix (see
// affine_matrix_of_product). Eight permutes, eight affine steps and a tree of
// three-input XORs make the round; nothing but XORs follows the affine steps.
//
// The state is kept as the XOR of four registers between rounds, so that the
// counter and the next message word join the XOR tree of the round before
// instead of adding a step of their own to the dependency chain.
#include <immintrin.h>

// GCC 12's AVX-512 intrinsics pass _mm*_undefined_* values as the unused
// merge operand, which its own flow analysis reports as uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cstdint>

#include "orvexer_backend.h"
#include "orvexer_mode.h"
#include "orvexer_tables.h"

namespace orvexer {
namespace {

#define ORVEXER_INLINE inline __attribute__((always_inline))

struct byte_index {
    alignas(64) std::uint8_t at[64];
};

constexpr unsigned mix_row0[8] = {2, 1, 1, 5, 7, 8, 6, 1};

// Term d of new row r, column c is input row i = r + d, taken from column
// c + i: the row rotation of the substitution step.
constexpr byte_index term_index(unsigned d) {
    byte_index x{};
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c) {
            const unsigned i = (r + d) % 8;
            x.at[8 * r + c] = static_cast<std::uint8_t>(8 * i + (c + i) % 8);
        }
    return x;
}

constexpr byte_index term_indices[8] = {term_index(0), term_index(1), term_index(2),
                                        term_index(3), term_index(4), term_index(5),
                                        term_index(6), term_index(7)};

// Column words in memory: byte 8c + k of the record is row 7 - k of column c.
constexpr byte_index make_rows_from_columns() {
    byte_index x{};
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c) x.at[8 * r + c] = static_cast<std::uint8_t>(8 * c + 7 - r);
    return x;
}

constexpr byte_index make_columns_from_rows() {
    byte_index x{};
    for (unsigned c = 0; c < 8; ++c)
        for (unsigned k = 0; k < 8; ++k) x.at[8 * c + k] = static_cast<std::uint8_t>(8 * (7 - k) + c);
    return x;
}

constexpr byte_index rows_from_columns = make_rows_from_columns();
constexpr byte_index columns_from_rows = make_columns_from_rows();

// The injection vector is shuffled, within each 128-bit lane, out of the
// pair (counter, word) repeated four times. Byte 1 of lane r takes counter
// byte 7 - r (column 1, row 0 the most significant byte); lane 7 takes the
// word, its most significant byte into column 0. Row 7 of column 1 receives
// both, so the word's byte for column 1 is XORed into the counter's low byte
// beforehand.
constexpr byte_index make_injection_shuffle() {
    byte_index x{};
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c) {
            std::uint8_t from = 0x80; // zero
            if (c == 1)
                from = static_cast<std::uint8_t>(7 - r);
            else if (r == 7)
                from = static_cast<std::uint8_t>(8 + 7 - c);
            x.at[8 * r + c] = from;
        }
    return x;
}

constexpr byte_index injection_shuffle = make_injection_shuffle();

ORVEXER_INLINE __m512i load(const byte_index &x) noexcept { return _mm512_load_si512(x.at); }

// Byte i of the result is byte index[i] of x.
ORVEXER_INLINE __m512i permute_bytes(const byte_index &index, __m512i x) noexcept {
    return _mm512_permutexvar_epi8(load(index), x);
}

ORVEXER_INLINE __m512i xor3(__m512i a, __m512i b, __m512i c) noexcept {
    return _mm512_ternarylogic_epi64(a, b, c, 0x96);
}

template <unsigned D>
ORVEXER_INLINE __m512i term(__m512i x) noexcept {
    constexpr unsigned coefficient = mix_row0[D];
    const __m512i moved = permute_bytes(term_indices[D], x);
    return _mm512_gf2p8affineinv_epi64_epi8(
        moved, _mm512_set1_epi64(static_cast<long long>(affine_matrix_of_product(coefficient))),
        affine_constant_of_product(coefficient));
}

struct avx512_engine {
    struct snapshot {
        __m512i rows;
    };

    // The state is a ^ b ^ c ^ d.
    __m512i a, b, c, d;
    std::uint64_t counter;

    explicit avx512_engine(const HashState &s) noexcept
        : a(permute_bytes(rows_from_columns, _mm512_loadu_si512(s.state))),
          b(_mm512_setzero_si512()), c(b), d(b), counter(s.round_counter) {}

    void store(HashState &s) const noexcept {
        _mm512_storeu_si512(s.state, permute_bytes(columns_from_rows, value()));
        s.round_counter = counter;
    }

    ORVEXER_INLINE __m512i value() const noexcept {
        return _mm512_xor_si512(xor3(a, b, c), d);
    }

    ORVEXER_INLINE __m512i injection(std::uint64_t word) noexcept {
        const std::uint64_t ctr = counter ^ ((word >> 48) & 0xff);
        counter -= 1;
        const __m512i pair = _mm512_mask_set1_epi64(_mm512_set1_epi64(static_cast<long long>(ctr)),
                                                    0xaa, static_cast<long long>(word));
        return _mm512_shuffle_epi8(pair, load(injection_shuffle));
    }

    ORVEXER_INLINE void mini_round(__m512i injected) noexcept {
        const __m512i x = xor3(a, b, xor3(c, d, injected));
        const __m512i p0 = term<0>(x), p1 = term<1>(x), p2 = term<2>(x), p3 = term<3>(x);
        const __m512i p4 = term<4>(x), p5 = term<5>(x), p6 = term<6>(x), p7 = term<7>(x);
        a = xor3(p0, p1, p2);
        b = xor3(p3, p4, p5);
        c = p6;
        d = p7;
    }

    ORVEXER_INLINE void inject_round(std::uint64_t word) noexcept { mini_round(injection(word)); }
    ORVEXER_INLINE void round() noexcept { mini_round(injection(0)); }

    ORVEXER_INLINE snapshot save() const noexcept { return {value()}; }
    ORVEXER_INLINE void feed_forward(const snapshot &s) noexcept {
        c = xor3(c, d, s.rows);
        d = _mm512_setzero_si512();
    }

    // Column 0 is byte 0 of every lane; row 0 becomes the most significant
    // byte of the word.
    static ORVEXER_INLINE std::uint64_t column_word0(__m512i rows) noexcept {
        const __m512i gathered = permute_bytes(columns_from_rows, rows);
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(gathered)));
    }
    ORVEXER_INLINE std::uint64_t column0() const noexcept { return column_word0(value()); }
    static ORVEXER_INLINE std::uint64_t column0(const snapshot &s) noexcept {
        return column_word0(s.rows);
    }
};

} // namespace

namespace backends {
const backend avx512_gfni = {"avx512_gfni", &compress_blocks<avx512_engine>,
                             &finish<avx512_engine>};
} // namespace backends

} // namespace orvexer
