// SPDX-License-Identifier: Apache-2.0
// The single-message engine for AVX2 with AES rounds: the state matrix in
// two 256-bit registers by rows. It is instantiated with one of two forms of
// the AES round (form below): VAESENCLAST on both 128-bit lanes at once, or
// two AESENCLAST on the halves, for processors with AVX2 and AES-NI but no
// VAES. Included only by backend files compiled with AVX2 and AES flags; all
// internal linkage, like orvexer_mode.h.
//
// Unit k (k = 0 to 3) is the pair of rows k and k + 4, one 128-bit lane:
//
//   P = unit 1 (rows 1, 5) | unit 0 (rows 4, 0)
//   Q = unit 3 (rows 7, 3) | unit 2 (rows 6, 2)
//
// low lane | high lane, low 64 bits first, column c in byte c of a row. Row
// 7, where the message word goes, is the lowest 64 bits of Q.
//
// New row r is sum over d of R[d] * s(r + d), R = (2, 1, 1, 5, 7, 8, 6, 1),
// s(i) the substituted row i rotated by i columns. Seen from a unit, row
// r + d is the unit d on (the same lane in the other register for d = 2,
// the halves of the lane swapped for d = 4), so each output unit takes its
// even terms from units in its own lane position and its odd terms, among
// them the heavy coefficients 5 and 8, from the other one. The odd terms of
// all four output units are gathered in two registers, OA and OB, whose
// lanes are exchanged at the end: one lane crossing per register and round,
// on sums already combined:
//
//   P' = E_P ^ [OB.hi | OA.lo]      Q' = E_Q ^ [OA.hi | OB.lo]
//
// The shuffle before the AES round leaves each substituted unit with its
// rows in the halves that suit the sums (unit 3 is turned back against the
// state), so that the products by 8, on the longest path, and by 5 in OB
// need no swap. With P, Q the substituted registers and x' the halves of
// every lane swapped:
//
//   OA = Q ^ 8P ^ (P ^ 5Q)'         OB = 5P ^ 8Q ^ (P ^ Q)'
//   E_P = 2P ^ Q ^ (7P ^ 6Q)'       E_Q = 2Q ^ 6P ^ (7Q ^ P)' in the high
//                                         lane, its halves swapped in the low
//
// Products by 2, 4 and 8 of both registers, by three chained doublings each,
// give all of them.
//
// The state is held lazily as P = pa ^ [ob.hi | oa.lo], Q = qa ^ [oa.hi |
// ob.lo]: the lane crossing of the last round is left to the next round's
// input, where one XOR stands between it and the next substitution; the
// injection and any feed-forward go into pa and qa.
#ifndef ORVEXER_AVX2_ROWS_ENGINE_H
#define ORVEXER_AVX2_ROWS_ENGINE_H

#include <immintrin.h>

#include <cstdint>

#include "orvexer_backend.h"
#include "orvexer_byte_transpose.h"
#include "orvexer_mode.h"
#include "orvexer_tables.h"

namespace orvexer {
namespace {
namespace avx2_rows {

// --- The layout, and the byte moves derived from it -------------------------

// The four lanes, P.lo, P.hi, Q.lo, Q.hi: which unit each holds, and whether
// its two rows are swapped (row k + 4 in the low half) in the state and in
// the substituted registers.
struct lane_layout {
    unsigned unit;
    bool state_swapped;
    bool substituted_swapped;
};
constexpr lane_layout lanes[4] = {{1, false, false}, {0, true, true}, {3, true, false}, {2, true, true}};

// Where row r lies in the state: 64-bit word 0 to 3 of P, 4 to 7 of Q.
constexpr unsigned word_of_row(unsigned r) {
    for (unsigned l = 0; l < 4; ++l)
        if (lanes[l].unit == r % 4) return 2 * l + ((r / 4) ^ (lanes[l].state_swapped ? 1u : 0u));
    return 8;
}
static_assert(word_of_row(7) == 4, "row 7 is the lowest word of Q, where a 64-bit move puts the injection");

struct bytes32 {
    alignas(32) std::uint8_t at[32];
};

constexpr std::uint8_t zero_byte = 0x80; // a shuffle index that gives zero

// The shuffle before AESENCLAST, for the lanes l0 and l0 + 1. Byte i = 4c +
// r of an AES round's result comes from byte 4 ((c + r) mod 4) + r of its
// input; the shuffle puts there what the substituted unit wants at i: row k
// or k + 4 of the state, rotated by its number of columns, in the halves the
// layout gives.
constexpr bytes32 make_substitution_shuffle(unsigned l0) {
    bytes32 x{};
    for (unsigned l = l0; l < l0 + 2; ++l) {
        const lane_layout &u = lanes[l];
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned half = i / 8, column = i % 8;
            const unsigned upper = half ^ (u.substituted_swapped ? 1u : 0u); // row k + 4?
            const unsigned row = u.unit + 4 * upper;
            const unsigned from = 8 * (upper ^ (u.state_swapped ? 1u : 0u)) + (column + row) % 8;
            const unsigned c = i / 4, r = i % 4;
            x.at[16 * (l - l0) + 4 * ((c + r) % 4) + r] = static_cast<std::uint8_t>(from);
        }
    }
    return x;
}

// The counter's share of the injection, from the counter in every 64-bit
// word: column 1 of row r takes counter byte 7 - r (row 0 the most
// significant). Row 7 is left to the scalar code, which injects the word
// there too.
constexpr bytes32 make_counter_share(unsigned l0) {
    bytes32 x{};
    for (auto &b : x.at) b = zero_byte;
    for (unsigned r = 0; r < 7; ++r) {
        const unsigned w = word_of_row(r);
        if (w / 2 == l0 || w / 2 == l0 + 1) x.at[8 * (w - 2 * l0) + 1] = static_cast<std::uint8_t>(7 - r);
    }
    return x;
}

// Column 0: row r (byte 0 of its word) goes to byte 7 - r of the low word of
// its lane; the lanes and registers are then combined by OR.
constexpr bytes32 make_column0_gather(unsigned l0) {
    bytes32 x{};
    for (auto &b : x.at) b = zero_byte;
    for (unsigned r = 0; r < 8; ++r) {
        const unsigned w = word_of_row(r);
        if (w / 2 == l0 || w / 2 == l0 + 1)
            x.at[16 * (w / 2 - l0) + 7 - r] = static_cast<std::uint8_t>(8 * (w % 2));
    }
    return x;
}

constexpr bytes32 make_low_lane_swap() {
    bytes32 x{};
    for (unsigned i = 0; i < 32; ++i) x.at[i] = static_cast<std::uint8_t>(i < 16 ? (i + 8) % 16 : i - 16);
    return x;
}

constexpr bytes32 low_lane_swap = make_low_lane_swap();
constexpr bytes32 zero_bytes = {};
constexpr bytes32 substitution_shuffle_p = make_substitution_shuffle(0);
constexpr bytes32 substitution_shuffle_q = make_substitution_shuffle(2);
constexpr bytes32 counter_share_p = make_counter_share(0);
constexpr bytes32 counter_share_q = make_counter_share(2);
constexpr bytes32 column0_gather_p = make_column0_gather(0);
constexpr bytes32 column0_gather_q = make_column0_gather(2);

// --- The doubling and the key that cancels its constant ---------------------

constexpr std::uint8_t product(std::uint8_t a, std::uint8_t b) {
    std::uint8_t p = 0;
    for (; b != 0; b >>= 1, a = gf_double(a))
        if (b & 1) p ^= a;
    return p;
}

// 2 * x XOR 0x4d in every byte: x + x, XORed with a VPBLENDVB that picks
// 0x4d wherever the top bit of x is clear and zero where it is set, which
// stands in for the comparison and the mask of an exact doubling. (A byte
// shuffle of the constant 0x4d by x gives the same, but the shuffle pipes
// are the busiest of the round; the blend runs beside the AES rounds.)
constexpr std::uint8_t doubling_constant = 0x4d;

// 2x, 4x and 8x come out of chained doublings as 2x ^ K, 4x ^ 3K and 8x ^
// 7K. Every mixed byte takes one term of each coefficient 2, 5 = 4 + 1,
// 6 = 4 + 2, 7 = 4 + 2 + 1 and 8 (and three of 1), so it carries K ^ 3K ^
// 2K ^ 2K ^ 7K = 5K. AESENCLAST adds its round key to every substituted
// byte, and a constant c there adds 0x0f * c to every mixed byte (the
// coefficients of a row of the mixing matrix sum to 0x0f): the key is the c
// with 0x0f * c = 5K.
constexpr std::uint8_t make_substitution_key() {
    const std::uint8_t error = product(5, doubling_constant);
    for (unsigned c = 0; c < 256; ++c)
        if (product(0x0f, static_cast<std::uint8_t>(c)) == error) return static_cast<std::uint8_t>(c);
    return 0;
}
constexpr std::uint8_t substitution_key = make_substitution_key();
static_assert(product(0x0f, substitution_key) == product(5, doubling_constant));
constexpr std::uint8_t coefficient_sum() {
    std::uint8_t sum = 0;
    for (unsigned c : mix_column0) sum ^= static_cast<std::uint8_t>(c);
    return sum;
}
static_assert(coefficient_sum() == 0x0f);

// --- Register operations -----------------------------------------------------

ORVEXER_INLINE __m256i load(const bytes32 &x) noexcept {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(x.at));
}

// Keeps a value out of the compiler's reassociation of XORs, so that a sum is
// formed in the order written, the late terms last; left alone, GCC chains
// the lane-crossed term through several XORs.
ORVEXER_INLINE __m256i in_order(__m256i v) noexcept {
    __asm__("" : "+x"(v));
    return v;
}

// The halves of every lane exchanged: unit k seen as rows k + 4, k.
ORVEXER_INLINE __m256i swapped(__m256i x) noexcept { return _mm256_shuffle_epi32(x, 0x4e); }
// The halves of the low lane exchanged, the high lane as it is: a byte
// shuffle, which stays among the integer instructions (the floating-point
// permutes would add a cycle each way).
ORVEXER_INLINE __m256i low_lane_swapped(__m256i x) noexcept { return _mm256_shuffle_epi8(x, load(low_lane_swap)); }
// [a.hi | b.lo]: a lane crossing.
ORVEXER_INLINE __m256i crossed(__m256i a, __m256i b) noexcept { return _mm256_permute2x128_si256(a, b, 0x21); }

// --- The two forms of the AES round ----------------------------------------

// A form substitutes the state, given as its in-lane part a, the injection
// i and the odd terms of the last round: P = pa ^ ip ^ [ob.hi | oa.lo], Q =
// qa ^ iq ^ [oa.hi | ob.lo]. Byte shuffle, then AESENCLAST with the key in
// every byte.
struct substituted {
    __m256i p, q;
};

// VAESENCLAST: both lanes in one instruction.
struct vaes_form {
    static ORVEXER_INLINE substituted substitute(__m256i pa, __m256i ip, __m256i qa, __m256i iq, __m256i oa,
                                                 __m256i ob) noexcept {
        const __m256i key = _mm256_set1_epi8(static_cast<char>(substitution_key));
        const __m256i xp = in_order(pa ^ ip) ^ crossed(ob, oa), xq = in_order(qa ^ iq) ^ crossed(oa, ob);
        return {_mm256_aesenclast_epi128(_mm256_shuffle_epi8(xp, load(substitution_shuffle_p)), key),
                _mm256_aesenclast_epi128(_mm256_shuffle_epi8(xq, load(substitution_shuffle_q)), key)};
    }
};

// AESENCLAST on each 128-bit half. The halves of the input are formed apart:
// the lane crossing of the odd terms becomes one extraction for the low half
// and none for the high one (the high lane of the in-lane part is extracted
// before the injection goes in, early), and the results are put side by
// side.
struct aesni_form {
    static ORVEXER_INLINE __m128i low(__m256i x) noexcept { return _mm256_castsi256_si128(x); }
    static ORVEXER_INLINE __m128i high(__m256i x) noexcept { return _mm256_extracti128_si256(x, 1); }
    static ORVEXER_INLINE __m256i round(__m128i lo, __m128i hi, const bytes32 &shuffle) noexcept {
        const __m128i key = _mm_set1_epi8(static_cast<char>(substitution_key));
        const __m256i s = load(shuffle);
        const __m128i a = _mm_aesenclast_si128(_mm_shuffle_epi8(lo, low(s)), key);
        const __m128i b = _mm_aesenclast_si128(_mm_shuffle_epi8(hi, high(s)), key);
        return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
    }
    static ORVEXER_INLINE substituted substitute(__m256i pa, __m256i ip, __m256i qa, __m256i iq, __m256i oa,
                                                 __m256i ob) noexcept {
        const __m128i p_lo = low(in_order(pa ^ ip)), q_lo = low(in_order(qa ^ iq));
        const __m128i p_hi = _mm_xor_si128(high(ip), low(oa)), q_hi = _mm_xor_si128(high(iq), low(ob));
        return {round(_mm_xor_si128(p_lo, high(ob)), _mm_xor_si128(high(pa), p_hi), substitution_shuffle_p),
                round(_mm_xor_si128(q_lo, high(oa)), _mm_xor_si128(high(qa), q_hi), substitution_shuffle_q)};
    }
};

// --- The engine ----------------------------------------------------------------

template <class Form>
struct rows_engine {
    struct snapshot {
        __m256i p, q;
    };

    __m256i pa, qa, oa, ob;
    std::uint64_t counter;

    // The counter's bytes above its lowest change once in 256 rounds; their
    // share of the injection is kept for share_rounds more rounds. What
    // changes every round is row 7 alone (the word and the counter's low
    // byte), which a scalar byte swap builds.
    __m256i share_p = _mm256_setzero_si256(), share_q = _mm256_setzero_si256();
    unsigned share_rounds = 0;

    explicit rows_engine(const core_state &s) noexcept : counter(s.round_counter) {
        __m128i r[4]; // rows 7 and 6, 5 and 4, 3 and 2, 1 and 0
        load_rows_reversed(s.state, r);
        pa = _mm256_set_m128i(_mm_unpackhi_epi64(r[1], r[3]), _mm_unpacklo_epi64(r[3], r[1]));
        qa = _mm256_set_m128i(_mm_unpackhi_epi64(r[0], r[2]), _mm_unpacklo_epi64(r[0], r[2]));
        oa = ob = _mm256_setzero_si256();
    }

    // All zero but the digest size, a 16-bit number in rows 0 and 1 of
    // column 7 (byte 7 of their words), and the counter all ones.
    rows_engine(initial_state_t, unsigned digest_bits) noexcept : counter(~std::uint64_t{0}) {
        std::uint64_t p[4] = {}, q[4] = {};
        const auto put = [&](unsigned row, std::uint64_t byte) ORVEXER_INLINE_LAMBDA {
            const unsigned w = word_of_row(row);
            (w < 4 ? p[w] : q[w - 4]) = byte << 56;
        };
        put(0, digest_bits >> 8);
        put(1, digest_bits & 0xff);
        pa = _mm256_set_epi64x(static_cast<long long>(p[3]), static_cast<long long>(p[2]),
                               static_cast<long long>(p[1]), static_cast<long long>(p[0]));
        qa = _mm256_set_epi64x(static_cast<long long>(q[3]), static_cast<long long>(q[2]),
                               static_cast<long long>(q[1]), static_cast<long long>(q[0]));
        oa = ob = _mm256_setzero_si256();
    }

    void store(core_state &s) const noexcept {
        const snapshot v = save();
        const __m128i p_lo = _mm256_castsi256_si128(v.p), p_hi = _mm256_extracti128_si256(v.p, 1);
        const __m128i q_lo = _mm256_castsi256_si128(v.q), q_hi = _mm256_extracti128_si256(v.q, 1);
        const __m128i r[4] = {_mm_unpacklo_epi64(q_lo, q_hi), _mm_alignr_epi8(p_hi, p_lo, 8),
                              _mm_unpackhi_epi64(q_lo, q_hi), _mm_blend_epi32(p_lo, p_hi, 0b1100)};
        store_rows_reversed(r, s.state);
        s.round_counter = counter;
    }

    // The mixing of the substituted registers P and Q (see the top of this
    // file) into pa, qa, oa and ob:
    //
    //   oa = Q ^ 8P ^ (P ^ 5Q)'           ob = 5P ^ 8Q ^ (P ^ Q)'
    //   pa = 2P ^ Q ^ (7P ^ 6Q)'          qa = the low lane's halves swapped
    //                                          in 2Q ^ 6P ^ (7Q ^ P)'
    //
    // 2x, 4x and 8x come from three chained doublings, 8P and 8Q as their
    // two halves (x + x and the blend), XORed into the sums one by one.
    //
    // In assembly, because the order of the instructions decides how the
    // processor spreads them over its vector pipes: the longest path runs
    // through the doublings to 8P and 8Q and on through the lane crossing
    // of the next round, and the order here (found by timing many orders
    // of the same instructions) keeps the other work from delaying it; the
    // compiler's own order of the same operations is markedly slower.
    // Twelve registers (P and Q are overwritten) and no memory but two
    // constants.
    ORVEXER_INLINE void mix(__m256i P, __m256i Q) noexcept {
        const __m256i K = _mm256_set1_epi8(static_cast<char>(doubling_constant));
        __m256i r2, r3, r4, r5, r6, r7, r8, r9, r10;
        __asm__(
            "vpaddb %[Q], %[Q], %[r10]\n\t"
            "vpblendvb %[Q], %[zero], %[K], %[r9]\n\t"
            "vpxor %[Q], %[P], %[r8]\n\t"           // P ^ Q
            "vpxor %[r9], %[r10], %[r10]\n\t"       // 2Q
            "vpshufd $0x4e, %[r8], %[r9]\n\t"       // (P ^ Q)'
            "vpblendvb %[r10], %[zero], %[K], %[r7]\n\t"
            "vpaddb %[r10], %[r10], %[r6]\n\t"
            "vpxor %[r7], %[r6], %[r7]\n\t"         // 4Q
            "vpxor %[r9], %[Q], %[r6]\n\t"          // oa: Q ^ (P ^ Q)'
            "vpaddb %[P], %[P], %[r5]\n\t"
            "vpblendvb %[P], %[zero], %[K], %[r4]\n\t"
            "vpxor %[r4], %[r5], %[r5]\n\t"         // 2P
            "vpaddb %[r5], %[r5], %[r4]\n\t"
            "vpblendvb %[r5], %[zero], %[K], %[r3]\n\t"
            "vpaddb %[r7], %[r7], %[r2]\n\t"        // 8Q, first half
            "vpxor %[r3], %[r4], %[r4]\n\t"         // 4P
            "vpaddb %[r4], %[r4], %[r3]\n\t"        // 8P, first half
            "vpxor %[r9], %[P], %[r9]\n\t"          // ob: P ^ (P ^ Q)'
            "vpxor %[r4], %[r9], %[r9]\n\t"         // ob: ^ 4P
            "vpxor %[r2], %[r9], %[r2]\n\t"         // ob: ^ 8Q, first half
            "vpshufd $0x4e, %[r7], %[r9]\n\t"       // (4Q)'
            "vpxor %[r9], %[r6], %[r9]\n\t"         // oa: ^ (4Q)'
            "vpxor %[r3], %[r9], %[r3]\n\t"         // oa: ^ 8P, first half
            "vpblendvb %[r4], %[zero], %[K], %[r9]\n\t"
            "vpxor %[r9], %[r3], %[r3]\n\t"         // oa done
            "vpblendvb %[r7], %[zero], %[K], %[r9]\n\t"
            "vpxor %[r9], %[r2], %[r9]\n\t"         // ob done
            "vpxor %[r5], %[r4], %[r4]\n\t"         // 6P
            "vpxor %[r10], %[r7], %[r7]\n\t"        // 6Q
            "vpxor %[r4], %[r10], %[r10]\n\t"       // 2Q ^ 6P
            "vpxor %[r8], %[r7], %[r8]\n\t"         // 6Q ^ P ^ Q = 7Q ^ P
            "vpxor %[Q], %[r5], %[r5]\n\t"          // 2P ^ Q
            "vpxor %[r7], %[r4], %[r7]\n\t"         // 6P ^ 6Q
            "vpxor %[P], %[r7], %[P]\n\t"           // 7P ^ 6Q
            "vpshufd $0x4e, %[P], %[P]\n\t"
            "vpshufd $0x4e, %[r8], %[r8]\n\t"
            "vpxor %[P], %[r5], %[r5]\n\t"          // pa done
            "vpxor %[r8], %[r10], %[r10]\n\t"
            "vpshufb %[low_swap], %[r10], %[r10]\n\t" // qa done
            : [P] "+x"(P), [Q] "+x"(Q), [r2] "=&x"(r2), [r3] "=&x"(r3), [r4] "=&x"(r4), [r5] "=&x"(r5),
              [r6] "=&x"(r6), [r7] "=&x"(r7), [r8] "=&x"(r8), [r9] "=&x"(r9), [r10] "=&x"(r10)
            : [K] "x"(K), [zero] "m"(zero_bytes), [low_swap] "m"(low_lane_swap));
        pa = r5;
        qa = r10;
        oa = r3;
        ob = r9;
    }

    ORVEXER_INLINE void mini_round(std::uint64_t word) noexcept {
        const std::uint64_t ctr = counter;
        counter -= 1;
        if (__builtin_expect(share_rounds == 0, 0)) {
            const __m256i c = _mm256_set1_epi64x(static_cast<long long>(ctr));
            share_p = _mm256_shuffle_epi8(c, load(counter_share_p));
            share_q = _mm256_shuffle_epi8(c, load(counter_share_q));
            share_rounds = static_cast<unsigned>(ctr & 0xff) + 1;
        }
        share_rounds -= 1;
        // Row 7, column c takes the word's byte 7 - c; column 1 also the
        // counter's low byte.
        const std::uint64_t row7 = __builtin_bswap64(word) ^ ((ctr & 0xff) << 8);
        const __m256i inj_q = share_q ^ _mm256_zextsi128_si256(_mm_cvtsi64_si128(static_cast<long long>(row7)));

        const substituted s = Form::substitute(pa, share_p, qa, inj_q, oa, ob);
        mix(s.p, s.q);
    }

    ORVEXER_INLINE void inject_round(std::uint64_t w) noexcept { mini_round(w); }
    ORVEXER_INLINE void round() noexcept { mini_round(0); }

    ORVEXER_INLINE snapshot save() const noexcept { return {pa ^ crossed(ob, oa), qa ^ crossed(oa, ob)}; }
    ORVEXER_INLINE void feed_forward(const snapshot &v) noexcept {
        pa = pa ^ v.p;
        qa = qa ^ v.q;
    }

    static ORVEXER_INLINE std::uint64_t column0(const snapshot &v) noexcept {
        const __m256i g = _mm256_or_si256(_mm256_shuffle_epi8(v.p, load(column0_gather_p)),
                                          _mm256_shuffle_epi8(v.q, load(column0_gather_q)));
        const __m128i h = _mm_or_si128(_mm256_castsi256_si128(g), _mm256_extracti128_si256(g, 1));
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(h));
    }
    ORVEXER_INLINE std::uint64_t column0() const noexcept { return column0(save()); }
};
static_assert(orvexer::engine<rows_engine<vaes_form>>);
static_assert(orvexer::engine<rows_engine<aesni_form>>);

} // namespace avx2_rows
} // namespace
} // namespace orvexer

#endif // ORVEXER_AVX2_ROWS_ENGINE_H
