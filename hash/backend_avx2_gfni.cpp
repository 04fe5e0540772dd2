// SPDX-License-Identifier: Apache-2.0
// The AVX2 backend with GFNI, for processors without AVX-512. The state
// matrix lives in two 256-bit registers by rows: the even rows 0, 2, 4, 6 in
// the four 64-bit lanes of one, the odd rows in the other, column c in byte
// c of a lane.
//
// New row r is the XOR over d of R[d] * S(row r + d, rotated), R = (2, 1, 1,
// 5, 7, 8, 6, 1). With the rows split by parity, "row r + d" is the same or
// the other register moved by a whole number of lanes, and a lane move
// commutes with the byte-wise products. So each register is rotated within
// its lanes (the row rotation), the products c * S(x) for c = 1, 2, 4 and 8
// are taken with one GF2P8AFFINEINVQB each (the multiplication folds into
// the affine matrix, see affine_matrix_of_product) and those for 5, 6 and 7
// are XORs of them; products that need the same lane move are XORed first,
// and only three lane moves per register remain.
#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "orvexer_backend.h"
#include "orvexer_gfni_lanes.h"
#include "orvexer_byte_transpose.h"
#include "orvexer_mode.h"
#include "orvexer_tables.h"

namespace orvexer {
namespace {

struct byte_index {
    alignas(32) std::uint8_t at[32];
};

// Lane k of the register holds row 2k + parity; byte j of it takes byte
// j + row of the same lane.
constexpr byte_index make_row_rotation(unsigned parity) {
    byte_index x{};
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned j = 0; j < 8; ++j) {
            const unsigned row = 2 * k + parity;
            x.at[8 * k + j] = static_cast<std::uint8_t>(8 * (k % 2) + (j + row) % 8);
        }
    return x;
}

// The injection vector is shuffled, within each 128-bit lane, out of the
// pair (counter, word). Byte 1 of row r takes counter byte 7 - r (column 1,
// row 0 the most significant byte); row 7 takes the word, its most
// significant byte into column 0. Row 7 of column 1 receives both, so the
// word's byte for column 1 is XORed into the counter's low byte beforehand.
constexpr byte_index make_injection_shuffle(unsigned parity) {
    byte_index x{};
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned c = 0; c < 8; ++c) {
            const unsigned row = 2 * k + parity;
            std::uint8_t from = 0x80; // zero
            if (c == 1)
                from = static_cast<std::uint8_t>(7 - row);
            else if (row == 7)
                from = static_cast<std::uint8_t>(8 + 7 - c);
            x.at[8 * k + c] = from;
        }
    return x;
}

// Column 0 is byte 0 of every row: row r goes to byte 7 - r of the low
// 64 bits of its 128-bit lane (rows 0-3 in the low lane, 4-7 in the high).
constexpr byte_index make_column0_gather(unsigned parity) {
    byte_index x{};
    for (unsigned i = 0; i < 32; ++i) x.at[i] = 0x80;
    for (unsigned k = 0; k < 4; ++k) {
        const unsigned row = 2 * k + parity;
        const unsigned lane128 = k / 2;
        x.at[16 * lane128 + 7 - row] = static_cast<std::uint8_t>(8 * (k % 2));
    }
    return x;
}

constexpr byte_index row_rotation[2] = {make_row_rotation(0), make_row_rotation(1)};
constexpr byte_index injection_shuffle[2] = {make_injection_shuffle(0), make_injection_shuffle(1)};
constexpr byte_index column0_gather[2] = {make_column0_gather(0), make_column0_gather(1)};

ORVEXER_INLINE __m256i load(const byte_index &x) noexcept {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(x.at));
}

template <unsigned Coefficient>
ORVEXER_INLINE __m256i product(__m256i x) noexcept {
    // Taken as template arguments: clang does not evaluate a consteval call
    // on a template parameter inside the intrinsic, which it defines as a macro.
    using matrix = std::integral_constant<std::uint64_t, affine_matrix_of_product(Coefficient)>;
    using constant = std::integral_constant<int, affine_constant_of_product(Coefficient)>;
    return _mm256_gf2p8affineinv_epi64_epi8(x, _mm256_set1_epi64x(static_cast<long long>(matrix::value)), constant::value);
}

// New lane k takes lane k + Lanes.
template <int Lanes>
ORVEXER_INLINE __m256i lanes_down(__m256i x) noexcept {
    constexpr int imm = (Lanes % 4) | ((Lanes + 1) % 4) << 2 | ((Lanes + 2) % 4) << 4 |
                        ((Lanes + 3) % 4) << 6;
    return _mm256_permute4x64_epi64(x, imm);
}

struct avx2_engine {
    struct snapshot {
        __m256i even, odd;
    };

    // Each half of the state is u ^ v ^ w; the next injection joins the
    // early term u, off the dependency chain of the lane moves.
    __m256i even_u, even_v, even_w, odd_u, odd_v, odd_w;
    std::uint64_t counter;

    explicit avx2_engine(const core_state &s) noexcept : counter(s.round_counter) {
        __m128i r[4]; // rows 7 and 6, 5 and 4, 3 and 2, 1 and 0
        load_rows_reversed(s.state, r);
        even_u = _mm256_set_m128i(_mm_unpackhi_epi64(r[1], r[0]), _mm_unpackhi_epi64(r[3], r[2]));
        odd_u = _mm256_set_m128i(_mm_unpacklo_epi64(r[1], r[0]), _mm_unpacklo_epi64(r[3], r[2]));
        even_v = even_w = odd_v = odd_w = _mm256_setzero_si256();
    }

    void store(core_state &s) const noexcept {
        const snapshot v = save();
        const __m128i even_lo = _mm256_castsi256_si128(v.even), even_hi = _mm256_extracti128_si256(v.even, 1);
        const __m128i odd_lo = _mm256_castsi256_si128(v.odd), odd_hi = _mm256_extracti128_si256(v.odd, 1);
        const __m128i r[4] = {_mm_unpackhi_epi64(odd_hi, even_hi), _mm_unpacklo_epi64(odd_hi, even_hi),
                              _mm_unpackhi_epi64(odd_lo, even_lo), _mm_unpacklo_epi64(odd_lo, even_lo)};
        store_rows_reversed(r, s.state);
        s.round_counter = counter;
    }

    ORVEXER_INLINE void mini_round(std::uint64_t word) noexcept {
        const std::uint64_t ctr = counter ^ ((word >> 48) & 0xff);
        counter -= 1;
        const __m256i pair = _mm256_set_epi64x(static_cast<long long>(word), static_cast<long long>(ctr),
                                               static_cast<long long>(word), static_cast<long long>(ctr));
        const __m256i inj_even = _mm256_shuffle_epi8(pair, load(injection_shuffle[0]));
        const __m256i inj_odd = _mm256_shuffle_epi8(pair, load(injection_shuffle[1]));

        const __m256i xe = _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(even_u, inj_even), even_v), even_w);
        const __m256i xo = _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(odd_u, inj_odd), odd_v), odd_w);
        const __m256i e = _mm256_shuffle_epi8(xe, load(row_rotation[0]));
        const __m256i o = _mm256_shuffle_epi8(xo, load(row_rotation[1]));

        // Products by 1, 2, 4 and 8 take an affine step each; 5, 6 and 7 are
        // XORs of them, which leaves the shuffle ports to the lane moves.
        const __m256i e1 = product<1>(e), e2 = product<2>(e), e4 = product<4>(e), e8 = product<8>(e);
        const __m256i o1 = product<1>(o), o2 = product<2>(o), o4 = product<4>(o), o8 = product<8>(o);
        const __m256i e5 = _mm256_xor_si256(e4, e1), e6 = _mm256_xor_si256(e4, e2);
        const __m256i o5 = _mm256_xor_si256(o4, o1), o6 = _mm256_xor_si256(o4, o2);
        const __m256i e7 = _mm256_xor_si256(e6, e1), o7 = _mm256_xor_si256(o6, o1);

        // Even row 2k: d = 0..7 read rows 2k + d, that is even lane k, odd
        // lane k, even lane k+1, odd lane k+1, ... with coefficients R[d].
        even_u = _mm256_xor_si256(e2, o1);
        even_v = _mm256_xor_si256(lanes_down<1>(_mm256_xor_si256(e1, o5)),
                                  lanes_down<2>(_mm256_xor_si256(e7, o8)));
        even_w = lanes_down<3>(_mm256_xor_si256(e6, o1));
        // Odd row 2k+1: odd lane k, even lane k+1, odd lane k+1, ...
        odd_u = _mm256_xor_si256(o2, e1);
        odd_v = _mm256_xor_si256(lanes_down<1>(_mm256_xor_si256(e1, o1)),
                                 lanes_down<2>(_mm256_xor_si256(e5, o7)));
        odd_w = lanes_down<3>(_mm256_xor_si256(e8, o6));
    }

    ORVEXER_INLINE void inject_round(std::uint64_t word) noexcept { mini_round(word); }
    ORVEXER_INLINE void round() noexcept { mini_round(0); }

    ORVEXER_INLINE snapshot save() const noexcept {
        return {_mm256_xor_si256(_mm256_xor_si256(even_u, even_v), even_w),
                _mm256_xor_si256(_mm256_xor_si256(odd_u, odd_v), odd_w)};
    }
    ORVEXER_INLINE void feed_forward(const snapshot &s) noexcept {
        even_u = _mm256_xor_si256(even_u, s.even);
        odd_u = _mm256_xor_si256(odd_u, s.odd);
    }

    static ORVEXER_INLINE std::uint64_t column_word0(const snapshot &s) noexcept {
        const __m256i both = _mm256_or_si256(_mm256_shuffle_epi8(s.even, load(column0_gather[0])),
                                             _mm256_shuffle_epi8(s.odd, load(column0_gather[1])));
        const __m128i folded =
            _mm_or_si128(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(folded));
    }
    ORVEXER_INLINE std::uint64_t column0() const noexcept { return column_word0(save()); }
    static ORVEXER_INLINE std::uint64_t column0(const snapshot &s) noexcept {
        return column_word0(s);
    }
};
static_assert(engine<avx2_engine>);

// Many messages: four at once, one per 64-bit lane (orvexer_gfni_lanes.h).
using many_engine = gfni_lanes::lane_engine_of<gfni_lanes::narrow>;
static_assert(lane_engine<many_engine>);

} // namespace

namespace backends {
const backend avx2_gfni = {"avx2_gfni", &compress_blocks<avx2_engine>, &finish<avx2_engine>,
                           many_engine::lanes, &hash_lanes<many_engine>,
                           &hash_message<avx2_engine>};
} // namespace backends

} // namespace orvexer
