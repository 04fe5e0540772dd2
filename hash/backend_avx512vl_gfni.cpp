// SPDX-License-Identifier: Apache-2.0
// The AVX-512 backend for processors with AVX512VL: the rows in two 256-bit
// registers, where the single-register backend (backend_avx512_gfni.cpp)
// keeps them in one 512-bit register. One message's mini-rounds form a
// single dependency chain, and the 256-bit forms of the byte permutation
// have the shorter latency.
//
// Layout: lane k of the even register holds row 2k, lane k of the odd one
// row 2k + 1, and both are kept rotated for the next round (the y form of
// the 512-bit backend): byte c of row r's lane is column c + r of the
// state. In that form every source row of an output byte sits at the same
// byte position c, whatever its row.
//
// New row r is the XOR over d of R[d] * S(row r + d), R = (2, 1, 1, 5, 7,
// 8, 6, 1). For an even output row 2k, term d comes from lane k + d / 2 of
// the even register (d even) or lane k + (d - 1) / 2 of the odd one (d odd);
// for an odd output row from lane k + d / 2 of the odd register (d even) or
// lane k + (d + 1) / 2 of the even one. So the terms pair up by their lane
// offset m = 0 to 3, one product of each register per pair, and a pair is
// XORed before it moves:
//   even row 2k:     m = 0: 2e + 1o   m = 1: 1e + 5o   m = 2: 7e + 8o   m = 3: 6e + 1o
//   odd row 2k + 1:  m = 0: 2o + 1e   m = 1: 1o + 1e   m = 2: 7o + 5e   m = 3: 6o + 8e
// where e and o are the S-box values of the even and odd rows times the
// coefficient. Five products per register from GF2P8AFFINEINVQB (c = 1, 2,
// 4, 7, 8; 5 and 6 are XORs of them within the pairs), so every pair is one
// three-input XOR deep; then one move per pair: a 64-bit rotation within
// the lane for m = 0, a byte permutation across lanes for the others, each
// also turning the output row by its own index for the next round.
//
// Between rounds each register is kept as the XOR of three values (the
// m = 0 and m = 1 moves XORed, and the two other moves), so that the
// injection joins the XOR tree of the next round.
#include <immintrin.h>

// GCC 12's AVX-512 intrinsics pass _mm*_undefined_* values as the unused
// merge operand, which its own flow analysis reports as uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <bit>
#include <cstdint>
#include <type_traits>

#include "orvexer_backend.h"
#include "orvexer_gfni_lanes.h"
#include "orvexer_mode.h"
#include "orvexer_tables.h"

namespace orvexer {
namespace {

struct wide_index {
    alignas(64) std::uint8_t at[64];
};
struct half_index {
    alignas(32) std::uint8_t at[32];
};

// Row r of the state is register r % 2 (0 even, 1 odd), lane r / 2.
// Conversions from and to the record go through one 512-bit register whose
// low half is the even register and high half the odd one: byte
// 32 p + 8 k + c is row 2k + p, column c + 2k + p. In the record byte 8j + i
// is row 7 - i of column j.
constexpr wide_index make_halves_from_record() {
    wide_index x{};
    for (unsigned p = 0; p < 2; ++p)
        for (unsigned k = 0; k < 4; ++k)
            for (unsigned c = 0; c < 8; ++c) {
                const unsigned r = 2 * k + p;
                x.at[32 * p + 8 * k + c] = static_cast<std::uint8_t>(8 * ((c + r) % 8) + 7 - r);
            }
    return x;
}

constexpr wide_index make_record_from_halves() {
    const wide_index from = make_halves_from_record();
    wide_index x{};
    for (unsigned i = 0; i < 64; ++i) x.at[from.at[i]] = static_cast<std::uint8_t>(i);
    return x;
}

// Column word 0 (row 0 the most significant byte, that is record bytes 0
// to 7) out of the halves.
constexpr wide_index make_column0_from_halves() {
    const wide_index from = make_halves_from_record();
    wide_index x{};
    for (unsigned i = 0; i < 64; ++i)
        if (from.at[i] < 8) x.at[from.at[i]] = static_cast<std::uint8_t>(i);
    return x;
}

// The move of pair m into output register p: lane k takes lane k + m, and
// byte c of it byte (c + row) mod 8, row = 2k + p being the output row.
constexpr half_index make_pair_move(unsigned p, unsigned m) {
    half_index x{};
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned c = 0; c < 8; ++c)
            x.at[8 * k + c] = static_cast<std::uint8_t>(8 * ((k + m) % 4) + (c + 2 * k + p) % 8);
    return x;
}

// The counter's share of the injection in register p: counter byte 7 - r
// goes to row r, column 1, for rows 0 to 6; row 7 is left to the scalar
// code (see mini_round). Shuffled within each 128-bit lane out of the
// counter in every lane.
constexpr half_index make_counter_shuffle(unsigned p) {
    half_index x{};
    for (unsigned k = 0; k < 4; ++k)
        for (unsigned c = 0; c < 8; ++c) {
            const unsigned r = 2 * k + p;
            x.at[8 * k + c] = (c + r) % 8 == 1 && r != 7 ? static_cast<std::uint8_t>(7 - r) : 0x80; // 0x80: zero
        }
    return x;
}

constexpr wide_index halves_from_record = make_halves_from_record();
constexpr wide_index record_from_halves = make_record_from_halves();
constexpr wide_index column0_from_halves = make_column0_from_halves();
constexpr half_index even_move[4] = {make_pair_move(0, 0), make_pair_move(0, 1), make_pair_move(0, 2),
                                     make_pair_move(0, 3)};
constexpr half_index odd_move[4] = {make_pair_move(1, 0), make_pair_move(1, 1), make_pair_move(1, 2),
                                    make_pair_move(1, 3)};
constexpr half_index even_counter_shuffle = make_counter_shuffle(0);
constexpr half_index odd_counter_shuffle = make_counter_shuffle(1);

ORVEXER_INLINE __m512i load(const wide_index &x) noexcept { return _mm512_load_si512(x.at); }
ORVEXER_INLINE __m256i load(const half_index &x) noexcept {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(x.at));
}

ORVEXER_INLINE __m256i xor3(__m256i a, __m256i b, __m256i c) noexcept {
    return _mm256_ternarylogic_epi64(a, b, c, 0x96);
}

template <unsigned Coefficient>
ORVEXER_INLINE __m256i product(__m256i x) noexcept {
    // Taken as template arguments: clang does not evaluate a consteval call
    // on a template parameter inside the intrinsic, which it defines as a macro.
    using matrix = std::integral_constant<std::uint64_t, affine_matrix_of_product(Coefficient)>;
    using constant = std::integral_constant<int, affine_constant_of_product(Coefficient)>;
    return _mm256_gf2p8affineinv_epi64_epi8(x, _mm256_set1_epi64x(static_cast<long long>(matrix::value)),
                                            constant::value);
}

// Pair m = 0 stays in its lane and only turns by the output row's index.
template <unsigned Parity>
ORVEXER_INLINE __m256i turn_in_lane(__m256i x) noexcept {
    return _mm256_rorv_epi64(x, _mm256_set_epi64x(8 * (6 + Parity), 8 * (4 + Parity), 8 * (2 + Parity), 8 * Parity));
}

ORVEXER_INLINE __m256i move(const half_index &index, __m256i x) noexcept {
    return _mm256_permutexvar_epi8(load(index), x);
}

struct avx512vl_engine {
    struct snapshot {
        __m256i even, odd;
    };

    // Each register is the XOR of its three parts.
    __m256i even_a, even_b, even_c, odd_a, odd_b, odd_c;
    std::uint64_t counter;

    // The counter's bytes above its lowest change once in 256 rounds; their
    // share of the injection is kept and rebuilt only when they change.
    __m256i even_share = _mm256_setzero_si256(), odd_share = _mm256_setzero_si256();
    std::uint64_t share_of = 0;
    bool share_valid = false;

    explicit avx512vl_engine(const core_state &s) noexcept : counter(s.round_counter) {
        const __m512i halves = _mm512_permutexvar_epi8(load(halves_from_record), _mm512_loadu_si512(s.state));
        even_a = _mm512_castsi512_si256(halves);
        odd_a = _mm512_extracti64x4_epi64(halves, 1);
        even_b = even_c = odd_b = odd_c = _mm256_setzero_si256();
    }

    void store(core_state &s) const noexcept {
        const snapshot v = save();
        const __m512i halves = _mm512_inserti64x4(_mm512_castsi256_si512(v.even), v.odd, 1);
        _mm512_storeu_si512(s.state, _mm512_permutexvar_epi8(load(record_from_halves), halves));
        s.round_counter = counter;
    }

    ORVEXER_INLINE void mini_round(std::uint64_t word) noexcept {
        const std::uint64_t ctr = counter;
        counter -= 1;
        if (__builtin_expect(!share_valid || (ctr >> 8) != share_of, 0)) {
            share_of = ctr >> 8;
            share_valid = true;
            const __m256i c = _mm256_set1_epi64x(static_cast<long long>(ctr));
            even_share = _mm256_shuffle_epi8(c, load(even_counter_shuffle));
            odd_share = _mm256_shuffle_epi8(c, load(odd_counter_shuffle));
        }
        // Row 7 (odd lane 3) in the rotated form: byte c is column c + 7,
        // which takes the word's byte 7 - (c + 7) mod 8; column 1 (byte 2)
        // also takes the counter's low byte.
        const std::uint64_t row7 = std::rotl(__builtin_bswap64(word), 8) ^ ((ctr & 0xff) << 16);
        const __m256i odd_injection = _mm256_mask_set1_epi64(odd_share, 0x8, static_cast<long long>(row7));
        const __m256i xe = xor3(even_b, even_c, _mm256_xor_si256(even_a, even_share));
        const __m256i xo = xor3(odd_b, odd_c, _mm256_xor_si256(odd_a, odd_injection));

        const __m256i e1 = product<1>(xe), e2 = product<2>(xe), e4 = product<4>(xe), e7 = product<7>(xe),
                      e8 = product<8>(xe);
        const __m256i o1 = product<1>(xo), o2 = product<2>(xo), o4 = product<4>(xo), o7 = product<7>(xo),
                      o8 = product<8>(xo);
        // The pairs of the table above; 5 = 4 + 1 and 6 = 4 + 2.
        const __m256i even_m0 = _mm256_xor_si256(e2, o1), even_m1 = xor3(e1, o4, o1),
                      even_m2 = _mm256_xor_si256(e7, o8), even_m3 = xor3(e4, e2, o1);
        const __m256i odd_m0 = _mm256_xor_si256(o2, e1), odd_m1 = _mm256_xor_si256(o1, e1),
                      odd_m2 = xor3(o7, e4, e1), odd_m3 = xor3(o4, o2, e8);

        even_a = _mm256_xor_si256(turn_in_lane<0>(even_m0), move(even_move[1], even_m1));
        even_b = move(even_move[3], even_m3);
        even_c = move(even_move[2], even_m2);
        odd_a = _mm256_xor_si256(turn_in_lane<1>(odd_m0), move(odd_move[1], odd_m1));
        odd_b = move(odd_move[3], odd_m3);
        odd_c = move(odd_move[2], odd_m2);
    }

    ORVEXER_INLINE void inject_round(std::uint64_t word) noexcept { mini_round(word); }
    ORVEXER_INLINE void round() noexcept { mini_round(0); }

    // Snapshots are kept in the rotated form too; the feed-forward is a
    // plain XOR.
    ORVEXER_INLINE snapshot save() const noexcept {
        return {xor3(even_a, even_b, even_c), xor3(odd_a, odd_b, odd_c)};
    }
    ORVEXER_INLINE void feed_forward(const snapshot &s) noexcept {
        even_a = _mm256_xor_si256(even_a, s.even);
        odd_a = _mm256_xor_si256(odd_a, s.odd);
    }

    ORVEXER_INLINE std::uint64_t column0() const noexcept { return column0(save()); }
    static ORVEXER_INLINE std::uint64_t column0(const snapshot &s) noexcept {
        const __m512i halves = _mm512_inserti64x4(_mm512_castsi256_si512(s.even), s.odd, 1);
        const __m512i gathered = _mm512_permutexvar_epi8(load(column0_from_halves), halves);
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(gathered)));
    }
};
static_assert(engine<avx512vl_engine>);

// Many messages: eight at once, one per 64-bit lane, as in avx512_gfni
// (orvexer_gfni_lanes.h).
using many_engine = gfni_lanes::lane_engine_of<gfni_lanes::wide>;
static_assert(lane_engine<many_engine>);

} // namespace

namespace backends {
const backend avx512vl_gfni = {"avx512vl_gfni", &compress_blocks<avx512vl_engine>, &finish<avx512vl_engine>,
                               many_engine::lanes, &hash_lanes<many_engine>,
                               &hash_message<avx512vl_engine>};
} // namespace backends

} // namespace orvexer
