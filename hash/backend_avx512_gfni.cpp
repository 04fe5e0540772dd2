// SPDX-License-Identifier: Apache-2.0
// The AVX-512 backend with GFNI. The state matrix lives in one 512-bit
// register by rows, row r in 64-bit lane r and column c in byte c, and is
// kept with its rows already rotated for the next round (y below).
//
// A mini-round: the products c * S(x) for c = 1, 2, 4 and 8 with one
// GF2P8AFFINEINVQB each (its inverse is taken in the AES field, which is what
// S needs; the multiplication by c in Orvexer's field is linear over GF(2)
// and folds into the affine matrix, see affine_matrix_of_product), 5, 6 and 7
// times S as XORs of those, and the column mixing: new row r is the XOR over
// d of R[d] * S(row r + d), R = (2, 1, 1, 5, 7, 8, 6, 1). One byte
// permutation per d moves row r + d to row r and at the same time applies
// the next round's row rotation, so the next round starts with the affine
// steps; only three-input XORs follow the permutations.
//
// The state is kept as the XOR of four registers between rounds, so that the
// counter and the next message word join the XOR tree of the round before
// instead of adding a step of their own to the dependency chain. The
// injection vector and the snapshots are in the rotated order too, which
// costs nothing: a different shuffle constant, and feed-forwards stay XORs.
//
// The round is bound by its twelve affine steps and permutations and by the
// chain affine, permutation, two XORs; docs/performance.md has the
// figures.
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

struct byte_index {
    alignas(64) std::uint8_t at[64];
};

// The register holds y, the state with its rows already rotated for the
// next round: byte 8r + c of y is row r, column c + r of the state.

// From the record (byte 8j + k is row 7 - k of column j) to y, and back.
constexpr byte_index make_y_from_record() {
    byte_index x{};
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c)
            x.at[8 * r + c] = static_cast<std::uint8_t>(8 * ((c + r) % 8) + 7 - r);
    return x;
}

constexpr byte_index make_record_from_y() {
    byte_index x{};
    for (unsigned j = 0; j < 8; ++j)
        for (unsigned k = 0; k < 8; ++k) {
            const unsigned r = 7 - k;
            x.at[8 * j + k] = static_cast<std::uint8_t>(8 * r + (j + 8 - r) % 8);
        }
    return x;
}

// Column word 0 of the state out of y: row r of column 0 is y byte
// 8r + (8 - r) mod 8; row 0 becomes the most significant byte.
constexpr byte_index make_column0_from_y() {
    byte_index x{};
    for (unsigned k = 0; k < 8; ++k) {
        const unsigned r = 7 - k;
        x.at[k] = static_cast<std::uint8_t>(8 * r + (8 - r) % 8);
    }
    return x;
}

// Term d of the next y: new row r is the XOR over d of R[d] * S(row r + d)
// of this round's rotated input, and the next round wants it rotated as
// well, so byte 8r + c takes the product's byte at row r + d, column c + r.
constexpr byte_index make_term_index(unsigned d) {
    byte_index x{};
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c)
            x.at[8 * r + c] = static_cast<std::uint8_t>(8 * ((r + d) % 8) + (c + r) % 8);
    return x;
}

// The counter's share of the injection vector in y's order, shuffled within
// each 128-bit lane out of the counter in both halves: counter byte 7 - r
// goes to row r, column 1 of the state. Row 7 is left to the scalar code
// (see injection).
constexpr byte_index make_counter_shuffle() {
    byte_index x{};
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned c = 0; c < 8; ++c)
            x.at[8 * r + c] = (c + r) % 8 == 1 && r != 7 ? static_cast<std::uint8_t>(7 - r) : 0x80; // 0x80: zero
    return x;
}

constexpr byte_index y_from_record = make_y_from_record();
constexpr byte_index record_from_y = make_record_from_y();
constexpr byte_index column0_from_y = make_column0_from_y();
constexpr byte_index term_index[8] = {make_term_index(0), make_term_index(1), make_term_index(2),
                                      make_term_index(3), make_term_index(4), make_term_index(5),
                                      make_term_index(6), make_term_index(7)};
constexpr byte_index counter_shuffle = make_counter_shuffle();

ORVEXER_INLINE __m512i load(const byte_index &x) noexcept { return _mm512_load_si512(x.at); }

ORVEXER_INLINE __m512i permute_bytes(const byte_index &index, __m512i x) noexcept {
    return _mm512_permutexvar_epi8(load(index), x);
}

ORVEXER_INLINE __m512i xor3(__m512i a, __m512i b, __m512i c) noexcept {
    return _mm512_ternarylogic_epi64(a, b, c, 0x96);
}

template <unsigned Coefficient>
ORVEXER_INLINE __m512i product(__m512i x) noexcept {
    // Taken as template arguments: clang does not evaluate a consteval call
    // on a template parameter inside the intrinsic, which it defines as a macro.
    using matrix = std::integral_constant<std::uint64_t, affine_matrix_of_product(Coefficient)>;
    using constant = std::integral_constant<int, affine_constant_of_product(Coefficient)>;
    return _mm512_gf2p8affineinv_epi64_epi8(x, _mm512_set1_epi64(static_cast<long long>(matrix::value)), constant::value);
}

template <unsigned D>
ORVEXER_INLINE __m512i term(__m512i product_of_coefficient) noexcept {
    if constexpr (D == 0) {
        // Row r stays in lane r and only turns by r bytes.
        return _mm512_rorv_epi64(product_of_coefficient, _mm512_set_epi64(56, 48, 40, 32, 24, 16, 8, 0));
    } else {
        return permute_bytes(term_index[D], product_of_coefficient);
    }
}

struct avx512_engine {
    struct snapshot {
        __m512i y;
    };

    // y is a ^ b ^ c ^ d.
    __m512i a, b, c, d;
    std::uint64_t counter;

    explicit avx512_engine(const core_state &s) noexcept
        : a(permute_bytes(y_from_record, _mm512_loadu_si512(s.state))), b(_mm512_setzero_si512()),
          c(b), d(b), counter(s.round_counter) {}

    void store(core_state &s) const noexcept {
        _mm512_storeu_si512(s.state, permute_bytes(record_from_y, value()));
        s.round_counter = counter;
    }

    ORVEXER_INLINE __m512i value() const noexcept { return _mm512_xor_si512(xor3(a, b, c), d); }

    // The counter's bytes above its lowest change once in 256 rounds. Their
    // share of the injection vector is kept and rebuilt only when they
    // change; what changes every round is row 7 alone (the word and the
    // counter's low byte), which a scalar byte swap and rotation put in y's
    // order, so a round needs one move from a general register and no
    // shuffle.
    __m512i counter_share = _mm512_setzero_si512();
    std::uint64_t counter_share_of = 0;
    bool counter_share_valid = false;

    ORVEXER_INLINE __m512i injection(std::uint64_t word) noexcept {
        const std::uint64_t ctr = counter;
        counter -= 1;
        if (__builtin_expect(!counter_share_valid || (ctr >> 8) != counter_share_of, 0)) {
            counter_share_of = ctr >> 8;
            counter_share_valid = true;
            counter_share = _mm512_shuffle_epi8(_mm512_set1_epi64(static_cast<long long>(ctr)),
                                                load(counter_shuffle));
        }
        // Byte c of row 7 in y's order is column c + 7, which takes the
        // word's byte 7 - (c + 7) mod 8; column 1 (byte 2) also takes the
        // counter's low byte.
        const std::uint64_t row7 = std::rotl(__builtin_bswap64(word), 8) ^ ((ctr & 0xff) << 16);
        return _mm512_mask_set1_epi64(counter_share, 0x80, static_cast<long long>(row7));
    }

    ORVEXER_INLINE void mini_round(__m512i injected) noexcept {
        // c and d come straight from permutations, the last results of the
        // round before; they join last.
        const __m512i x = xor3(c, d, xor3(a, b, injected));
        const __m512i p1 = product<1>(x), p2 = product<2>(x), p4 = product<4>(x), p8 = product<8>(x);
        const __m512i p5 = _mm512_xor_si512(p4, p1), p6 = _mm512_xor_si512(p4, p2);
        const __m512i p7 = xor3(p4, p2, p1);
        a = xor3(term<1>(p1), term<2>(p1), term<7>(p1));
        b = xor3(term<0>(p2), term<5>(p8), term<3>(p5));
        c = term<4>(p7);
        d = term<6>(p6);
    }

    ORVEXER_INLINE void inject_round(std::uint64_t word) noexcept { mini_round(injection(word)); }
    ORVEXER_INLINE void round() noexcept { mini_round(injection(0)); }

    // Snapshots are kept in y's order too; the feed-forward is a plain XOR.
    ORVEXER_INLINE snapshot save() const noexcept { return {value()}; }
    ORVEXER_INLINE void feed_forward(const snapshot &s) noexcept {
        c = xor3(c, d, s.y);
        d = _mm512_setzero_si512();
    }

    ORVEXER_INLINE std::uint64_t column0() const noexcept { return column0({value()}); }
    static ORVEXER_INLINE std::uint64_t column0(const snapshot &s) noexcept {
        const __m512i gathered = permute_bytes(column0_from_y, s.y);
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(gathered)));
    }
};
static_assert(engine<avx512_engine>);

// Many messages: eight at once, one per 64-bit lane (orvexer_gfni_lanes.h).
using many_engine = gfni_lanes::lane_engine_of<gfni_lanes::wide>;
static_assert(lane_engine<many_engine>);

} // namespace

namespace backends {
const backend avx512_gfni = {"avx512_gfni", &compress_blocks<avx512_engine>, &finish<avx512_engine>,
                             many_engine::lanes, &hash_lanes<many_engine>,
                             &hash_message<avx512_engine>};
} // namespace backends

} // namespace orvexer
