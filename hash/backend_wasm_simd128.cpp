// SPDX-License-Identifier: Apache-2.0
//
// The WebAssembly SIMD backend (128-bit vectors), for the module that
// browsers and Node run where they validate SIMD. WebAssembly has no AES
// instruction and no way to ask the engine what it has, so this backend is
// compiled only into the SIMD module and chosen there without a check.
//
// No table is indexed by data and no branch depends on it: the only lookups
// are i8x16.swizzle of 16-byte constants by nibbles held in vector lanes.
//
// The state lives in four registers by rows, as in the AES-NI engine:
// register k holds row k in its low and row k + 4 in its high 8 bytes,
// column c in byte c of each half.
//
// Substitution. S(x) = A(1/x) + 0x63 in the AES field. x is rewritten over
// GF(16) in the basis {b, b^16} of a b with b + b^16 = 1, x = i b + k b^16,
// by two nibble lookups. Then x x^16 = N = n (i^2 + k^2) + i k with
// n = b^17, and 1/x = (k b + i b^16) / N. With j = i + k and 1/0 written as
// "infinity" (a lane value of 16 or more, which a swizzle turns into 0):
//   io = 1 / (1/i + (1/n) / j) + k = N / (n j + i)
//   jo = 1 / (1/k + (1/n) / j) + i = N / (n j + k)
// so 1/io and 1/jo are linear in i/N and k/N over GF(16), and two more
// nibble lookups of io and jo give A(1/x). Five lookups of 1/y in GF(16)
// and one of (1/n)/y; the constant 0x63 is added after the mixing, where
// it becomes 0x0f * 0x63 = 0xab in every byte (a row of the mixing matrix
// sums to 0x0f).
//
// Mixing. New row r is sum over d of R[d] * S(row r + d), R = (2, 1, 1, 5, 7,
// 8, 6, 1), gathered by the bits of the coefficients as
// Q1 + 2 (Q2 + 2 (Q4 + 2 Q8)): three doublings modulo 0x14d per register,
// each an addition, a signed comparison with zero, a mask and an XOR.
//
// The same source compiles natively with SSSE3 through a header of the few
// intrinsics it uses (tests/ct), so that the constant-time checks that read
// x86-64 code and run it under Valgrind hold it to the same rules as the
// other backends.
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#else
#include "wasm_simd128_sse.h"
#endif

#include <array>
#include <cstdint>

#include "orvexer_backend.h"
#include "orvexer_mode.h"
#include "orvexer_tables.h"

namespace orvexer {
namespace {

// --- The field of 16 elements and the rewriting of a byte over it ---------

using nibble_table = std::array<std::uint8_t, 16>;

// GF(16) modulo z^4 + z + 1.
constexpr std::uint8_t gf16_mul(unsigned a, unsigned b) {
    unsigned p = 0;
    for (; b != 0; b >>= 1) {
        if (b & 1) p ^= a;
        a <<= 1;
        if (a & 0x10) a ^= 0x13;
    }
    return static_cast<std::uint8_t>(p);
}

constexpr std::uint8_t gf16_inverse(unsigned a) {
    for (unsigned y = 1; y < 16; ++y)
        if (gf16_mul(a, y) == 1) return static_cast<std::uint8_t>(y);
    return 0;
}

constexpr std::uint8_t aes_power(std::uint8_t a, unsigned e) {
    std::uint8_t r = 1;
    for (; e != 0; e >>= 1) {
        if (e & 1) r = aes_mul(r, a);
        a = aes_mul(a, a);
    }
    return r;
}

// The linear part of the affine map that ends the S-box.
constexpr std::uint8_t affine_linear(unsigned b) {
    unsigned s = b, rotated = b;
    for (int i = 0; i < 4; ++i) {
        rotated = ((rotated << 1) | (rotated >> 7)) & 0xff;
        s ^= rotated;
    }
    return static_cast<std::uint8_t>(s);
}

// The subfield and the basis, found by search at compile time.
struct tower {
    std::uint8_t omega = 0;    // a root of z^4 + z + 1 in the AES field
    std::uint8_t b = 0;        // b + b^16 = 1
    std::uint8_t b16 = 0;      // b^16
    std::uint8_t n = 0;        // b^17, as a GF(16) element
    std::uint8_t embed[16] = {}; // GF(16) element -> AES field element
};

constexpr tower make_tower() {
    tower t;
    for (unsigned w = 2; w < 256; ++w) {
        const auto x = static_cast<std::uint8_t>(w);
        if ((aes_power(x, 4) ^ x ^ 1) == 0) {
            t.omega = x;
            break;
        }
    }
    for (unsigned a = 0; a < 16; ++a) {
        std::uint8_t e = 0;
        for (unsigned m = 0; m < 4; ++m)
            if ((a >> m) & 1) e ^= aes_power(t.omega, m);
        t.embed[a] = e;
    }
    for (unsigned c = 2; c < 256; ++c) {
        const auto x = static_cast<std::uint8_t>(c);
        const std::uint8_t x16 = aes_power(x, 16);
        if (x16 != x && (x ^ x16) == 1) {
            t.b = x;
            t.b16 = x16;
            break;
        }
    }
    const std::uint8_t norm = aes_mul(t.b, t.b16);
    for (unsigned a = 0; a < 16; ++a)
        if (t.embed[a] == norm) t.n = static_cast<std::uint8_t>(a);
    return t;
}
constexpr tower field = make_tower();

// The byte with coordinates i (low nibble) and k (high nibble).
constexpr std::uint8_t from_coordinates(unsigned e) {
    return aes_mul(field.embed[e & 15], field.b) ^ aes_mul(field.embed[e >> 4], field.b16);
}

constexpr std::array<std::uint8_t, 256> make_coordinates() {
    std::array<std::uint8_t, 256> c{};
    for (unsigned e = 0; e < 256; ++e) c[from_coordinates(e)] = static_cast<std::uint8_t>(e);
    return c;
}
constexpr auto coordinates = make_coordinates();

// "Infinity": any lane value from 16 up gives 0 in a swizzle, and stays 16
// or more when a nibble is XORed into it.
constexpr std::uint8_t infinity = 0x80;

constexpr nibble_table make_coordinates_of(unsigned shift) {
    nibble_table t{};
    for (unsigned x = 0; x < 16; ++x) t[x] = coordinates[x << shift];
    return t;
}

constexpr nibble_table make_inverse(std::uint8_t scale) {
    nibble_table t{};
    t[0] = infinity;
    for (unsigned x = 1; x < 16; ++x) t[x] = gf16_mul(scale, gf16_inverse(x));
    return t;
}

// A(1/t times c) for the output lookups; entry 0 is never reached.
constexpr nibble_table make_output(std::uint8_t c) {
    nibble_table t{};
    for (unsigned x = 1; x < 16; ++x) t[x] = affine_linear(aes_mul(field.embed[gf16_inverse(x)], c));
    return t;
}

constexpr nibble_table coordinates_low = make_coordinates_of(0);
constexpr nibble_table coordinates_high = make_coordinates_of(4);
constexpr nibble_table inverse = make_inverse(1);
constexpr nibble_table inverse_over_n = make_inverse(gf16_inverse(field.n));
// i/N = (1 + n)/io + n/jo and k/N = n/io + (1 + n)/jo, so
// 1/x = (1/io) (n b + (1 + n) b^16) + (1/jo) ((1 + n) b + n b^16).
constexpr nibble_table output_io = make_output(aes_mul(field.embed[field.n], field.b) ^
                                               aes_mul(field.embed[field.n ^ 1], field.b16));
constexpr nibble_table output_jo = make_output(aes_mul(field.embed[field.n ^ 1], field.b) ^
                                               aes_mul(field.embed[field.n], field.b16));

// The substitution as the engine computes it, on one byte, without the
// constant 0x63; lane values from 16 up read as 0, as in a swizzle.
constexpr std::uint8_t lookup(const nibble_table &t, unsigned i) { return i < 16 ? t[i] : 0; }

constexpr std::uint8_t substitute_one(std::uint8_t x) {
    const unsigned e = lookup(coordinates_low, x & 15u) ^ lookup(coordinates_high, x >> 4);
    const unsigned i = e & 15, k = e >> 4, j = i ^ k;
    const unsigned a = lookup(inverse_over_n, j);
    const unsigned io = lookup(inverse, lookup(inverse, i) ^ a) ^ k;
    const unsigned jo = lookup(inverse, lookup(inverse, k) ^ a) ^ i;
    return lookup(output_io, io) ^ lookup(output_jo, jo);
}

constexpr bool substitution_matches_table() {
    for (unsigned x = 0; x < 256; ++x)
        if ((substitute_one(static_cast<std::uint8_t>(x)) ^ 0x63) != sbox[x]) return false;
    return true;
}
static_assert(field.b != 0 && field.n != 0, "no basis found");
static_assert(substitution_matches_table());

// --- Vectors ---------------------------------------------------------------

using byte_pattern = std::array<std::uint8_t, 16>;

// The constants of a round, read from memory through a pointer the
// compiler cannot see through, at each use: as immediates, the engines
// build each one from four instructions at every use, and loaded once for
// the whole round they crowd the registers, which then spill.
struct alignas(16) round_constants {
    nibble_table coordinates_low, coordinates_high, inverse, inverse_over_n, output_io, output_jo;
    nibble_table low_mask, constant_ab, reduction;
};

constexpr nibble_table every_byte(std::uint8_t b) {
    nibble_table t{};
    for (auto &x : t) x = b;
    return t;
}

alignas(16) constexpr round_constants constants_in_memory = {
    coordinates_low, coordinates_high, inverse, inverse_over_n, output_io, output_jo,
    every_byte(0x0f), every_byte(0xab), every_byte(0x4d)};

ORVEXER_INLINE v128_t load(const nibble_table round_constants::*which) noexcept {
    const round_constants *c = &constants_in_memory;
#if defined(__wasm_simd128__)
    __asm__("" : "+r"(c));
#endif
    return wasm_v128_load((c->*which).data());
}

// Byte i of the result is byte P[i] of a (0 to 15) or of b (16 to 31).
template <byte_pattern P>
ORVEXER_INLINE v128_t shuffle(v128_t a, v128_t b) noexcept {
    return wasm_i8x16_shuffle(a, b, P[0], P[1], P[2], P[3], P[4], P[5], P[6], P[7], P[8], P[9], P[10],
                              P[11], P[12], P[13], P[14], P[15]);
}

// The high nibbles by a shift of 16-bit lanes and a mask: the engines have
// no byte shift to map i8x16.shr_u to, and build it from the same two
// steps with more work around them.
ORVEXER_INLINE v128_t low_nibbles(v128_t x) noexcept {
    return wasm_v128_and(x, load(&round_constants::low_mask));
}
ORVEXER_INLINE v128_t high_nibbles(v128_t x) noexcept { return low_nibbles(wasm_u16x8_shr(x, 4)); }

// S(x) + 0x63 in every byte: the S-box without its constant, added after
// the mixing.
ORVEXER_INLINE v128_t substitute(v128_t x) noexcept {
    using c = round_constants;
    const v128_t e = wasm_v128_xor(wasm_i8x16_swizzle(load(&c::coordinates_low), low_nibbles(x)),
                                   wasm_i8x16_swizzle(load(&c::coordinates_high), high_nibbles(x)));
    const v128_t i = low_nibbles(e), k = high_nibbles(e), j = wasm_v128_xor(i, k);
    const v128_t inverse_of = load(&c::inverse);
    const v128_t a = wasm_i8x16_swizzle(load(&c::inverse_over_n), j);
    const v128_t io = wasm_v128_xor(
        wasm_i8x16_swizzle(inverse_of, wasm_v128_xor(wasm_i8x16_swizzle(inverse_of, i), a)), k);
    const v128_t jo = wasm_v128_xor(
        wasm_i8x16_swizzle(inverse_of, wasm_v128_xor(wasm_i8x16_swizzle(inverse_of, k), a)), i);
    return wasm_v128_xor(wasm_i8x16_swizzle(load(&c::output_io), io),
                         wasm_i8x16_swizzle(load(&c::output_jo), jo));
}

// 2 * x modulo 0x14d in every byte: x + x, and 0x4d where the top bit of x
// was set (a signed comparison with zero). In WebAssembly it is written out
// as instructions: clang would turn the comparison into an arithmetic shift
// by 7 and the addition into a shift by 1, byte shifts that the engines
// build from several instructions each.
ORVEXER_INLINE v128_t twice(v128_t x) noexcept {
    const v128_t reduction = load(&round_constants::reduction);
#if defined(__wasm_simd128__)
    v128_t r;
    __asm__("local.get %1\n\t"
            "local.get %1\n\t"
            "i8x16.add\n\t"
            "local.get %1\n\t"
            "v128.const 0, 0\n\t"
            "i8x16.lt_s\n\t"
            "local.get %2\n\t"
            "v128.and\n\t"
            "v128.xor\n\t"
            "local.set %0"
            : "=r"(r)
            : "r"(x), "r"(reduction));
    return r;
#else
    const v128_t top = wasm_i8x16_lt(x, wasm_i8x16_splat(0));
    return wasm_v128_xor(wasm_i8x16_add(x, x), wasm_v128_and(top, reduction));
#endif
}

// Register k: row k turns k columns towards column 0, row k + 4 turns
// k + 4; byte j of a row takes the row's byte j + turn.
constexpr byte_pattern row_rotation(unsigned k) {
    byte_pattern p{};
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned half = i / 8, j = i % 8;
        p[i] = static_cast<std::uint8_t>(8 * half + (j + k + 4 * half) % 8);
    }
    return p;
}

constexpr byte_pattern swap_halves = {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7};

// The counter's bytes for register k, from the counter in bytes 0 to 7 of
// a (little-endian): row r takes counter byte 7 - r in column 1. Row 7
// (counter byte 0) is left to the word, like every other byte, from b,
// which is zero.
constexpr byte_pattern counter_share(unsigned k) {
    byte_pattern p{};
    for (unsigned i = 0; i < 16; ++i) p[i] = 16;
    p[1] = static_cast<std::uint8_t>(7 - k);
    if (k != 3) p[9] = static_cast<std::uint8_t>(3 - k);
    return p;
}

// The injected word into row 7 (the high half of register 3): column c
// takes the word's byte 7 - c.
constexpr byte_pattern word_into_row7() {
    byte_pattern p{};
    for (unsigned i = 0; i < 8; ++i) p[i] = 16;
    for (unsigned c = 0; c < 8; ++c) p[8 + c] = static_cast<std::uint8_t>(7 - c);
    return p;
}

// Column 0 as a word, row r in byte 7 - r: first the bytes 0 and 8 of two
// registers side by side, then the four pairs in order.
constexpr byte_pattern column0_pairs() {
    byte_pattern p{};
    for (unsigned i = 0; i < 16; ++i) p[i] = 0;
    p[0] = 0;  // register a, row k
    p[1] = 8;  // register a, row k + 4
    p[2] = 16; // register b, row k + 1
    p[3] = 24; // register b, row k + 5
    return p;
}
// From pairs (row 0, row 4, row 1, row 5) and (row 2, row 6, row 3, row 7):
// byte 7 - r takes row r.
constexpr byte_pattern column0_word() {
    byte_pattern p{};
    const unsigned from_row[8] = {0, 2, 16, 18, 1, 3, 17, 19};
    for (unsigned r = 0; r < 8; ++r) p[7 - r] = static_cast<std::uint8_t>(from_row[r]);
    for (unsigned i = 8; i < 16; ++i) p[i] = p[i - 8];
    return p;
}

// Values go into a vector by replace_lane, not by a splat: clang 14 turns
// the splat of a value loaded from memory into one load-and-splat, and may
// then move it past a store to the same place.
ORVEXER_INLINE v128_t in_lane0(std::uint64_t v) noexcept {
    return wasm_i64x2_replace_lane(wasm_i8x16_splat(0), 0, static_cast<std::int64_t>(v));
}

// The state by rows, and the counter's share of the injection into rows 0
// to 6, which changes only when a decrement borrows from its lowest byte.
struct rows {
    v128_t x[4];
    v128_t share[4];
};

ORVEXER_INLINE void share_counter(rows &r, std::uint64_t counter) noexcept {
    const v128_t zero = wasm_i8x16_splat(0), ctr = in_lane0(counter);
    r.share[0] = shuffle<counter_share(0)>(ctr, zero);
    r.share[1] = shuffle<counter_share(1)>(ctr, zero);
    r.share[2] = shuffle<counter_share(2)>(ctr, zero);
    r.share[3] = shuffle<counter_share(3)>(ctr, zero);
}

// One mini-round on the rows, with the counter before its decrement. Not
// inlined: a copy at every step of the sequences would make the module
// several times larger for little gain; the registers pass through memory
// at the call.
[[gnu::noinline]] void mini_round_on_rows(rows &r, std::uint64_t counter, std::uint64_t word) noexcept {
    // A counter ending in 0xff has just borrowed from the bytes above.
    if ((counter & 0xff) == 0xff) share_counter(r, counter);
    // Row 7, column 1 takes the word's byte 6 and the counter's byte 0.
    const std::uint64_t row7 = word ^ ((counter & 0xff) << 48);
    const v128_t zero = wasm_i8x16_splat(0);
    const v128_t in3 = wasm_v128_xor(r.share[3], shuffle<word_into_row7()>(in_lane0(row7), zero));

    // sub[k] holds S of rows k and k + 4, rotated (without 0x63);
    // swapped[k] the same with its halves exchanged. Term d of output
    // register k is t(k + d).
    v128_t sub[4], swapped[4];
    const v128_t r0 = wasm_v128_xor(r.x[0], r.share[0]), r1 = wasm_v128_xor(r.x[1], r.share[1]);
    const v128_t r2 = wasm_v128_xor(r.x[2], r.share[2]), r3 = wasm_v128_xor(r.x[3], in3);
    sub[0] = substitute(shuffle<row_rotation(0)>(r0, r0));
    sub[1] = substitute(shuffle<row_rotation(1)>(r1, r1));
    sub[2] = substitute(shuffle<row_rotation(2)>(r2, r2));
    sub[3] = substitute(shuffle<row_rotation(3)>(r3, r3));
    swapped[0] = shuffle<swap_halves>(sub[0], sub[0]);
    swapped[1] = shuffle<swap_halves>(sub[1], sub[1]);
    swapped[2] = shuffle<swap_halves>(sub[2], sub[2]);
    swapped[3] = shuffle<swap_halves>(sub[3], sub[3]);
    const auto t = [&](unsigned m) { return (m / 4) % 2 == 0 ? sub[m % 4] : swapped[m % 4]; };

#pragma GCC unroll 4
    for (unsigned k = 0; k < 4; ++k) {
        const v128_t shared = wasm_v128_xor(t(k + 4), t(k + 6));
        const v128_t q4 = wasm_v128_xor(shared, t(k + 3));
        const v128_t q2 = wasm_v128_xor(shared, t(k));
        const v128_t q1 = wasm_v128_xor(wasm_v128_xor(t(k + 1), t(k + 2)),
                                        wasm_v128_xor(wasm_v128_xor(t(k + 3), t(k + 4)),
                                                      wasm_v128_xor(t(k + 7), load(&round_constants::constant_ab))));
        r.x[k] = wasm_v128_xor(q1, twice(wasm_v128_xor(q2, twice(wasm_v128_xor(q4, twice(t(k + 5)))))));
    }
}

// From the record to the rows: register k takes, for each column c, byte
// 7 - k of word c (row k) into byte c and byte 3 - k (row k + 4) into byte
// 8 + c. Columns 0 to 3 come from (v0, v1), 4 to 7 from (v2, v3).
constexpr byte_pattern rows_from_columns(unsigned k, unsigned first_column) {
    byte_pattern p{};
    for (unsigned i = 0; i < 16; ++i) p[i] = 0;
    for (unsigned c = first_column; c < first_column + 4; ++c) {
        const unsigned at = 8 * (c - first_column); // column's offset in the pair of vectors
        p[c] = static_cast<std::uint8_t>(at + 7 - k);
        p[8 + c] = static_cast<std::uint8_t>(at + 3 - k);
    }
    return p;
}
constexpr byte_pattern halves_of(unsigned low_from_a) {
    byte_pattern p{};
    for (unsigned i = 0; i < 16; ++i) p[i] = static_cast<std::uint8_t>(i % 8 < low_from_a ? i : 16 + i);
    return p;
}
template <unsigned K>
ORVEXER_INLINE v128_t gather_rows(v128_t v0, v128_t v1, v128_t v2, v128_t v3) noexcept {
    const v128_t low = shuffle<rows_from_columns(K, 0)>(v0, v1), high = shuffle<rows_from_columns(K, 4)>(v2, v3);
    return shuffle<halves_of(4)>(low, high);
}

// From the rows to the record: vector i holds words 2i and 2i + 1; byte j of
// word c is row 7 - j of column c, byte 8 (row / 4) + c of register row % 4.
// Rows 7, 6, 3, 2 lie in registers 3 and 2, rows 5, 4, 1, 0 in 1 and 0.
constexpr byte_pattern columns_from_rows(unsigned i, unsigned first_register) {
    byte_pattern p{};
    for (unsigned b = 0; b < 16; ++b) {
        const unsigned c = 2 * i + b / 8, row = 7 - b % 8, reg = row % 4;
        const unsigned in_pair = reg == first_register ? 0 : reg == first_register + 1 ? 16 : 99;
        p[b] = static_cast<std::uint8_t>(in_pair == 99 ? 0 : in_pair + 8 * (row / 4) + c);
    }
    return p;
}
constexpr byte_pattern pick_by_register() {
    // Bytes j of a word: rows 7 - j; rows 2 and 3 (registers 2, 3) from b,
    // rows 0, 1 (registers 0, 1) from a, for rows 4 to 7 alike.
    byte_pattern p{};
    for (unsigned b = 0; b < 16; ++b) {
        const unsigned row = 7 - b % 8;
        p[b] = static_cast<std::uint8_t>(row % 4 >= 2 ? 16 + b : b);
    }
    return p;
}
template <unsigned I>
ORVEXER_INLINE v128_t gather_columns(const v128_t (&x)[4]) noexcept {
    const v128_t from01 = shuffle<columns_from_rows(I, 0)>(x[0], x[1]);
    const v128_t from23 = shuffle<columns_from_rows(I, 2)>(x[2], x[3]);
    return shuffle<pick_by_register()>(from01, from23);
}

struct wasm_simd128_engine {
    struct snapshot {
        v128_t x[4];
    };

    rows r;
    std::uint64_t counter;

    // The record's column words lie in memory as little-endian numbers:
    // row r of column c is byte 7 - r of word c. Two columns per vector,
    // and three shuffles per register gather a row and the row four below.
    explicit wasm_simd128_engine(const core_state &s) noexcept : counter(s.round_counter) {
        const v128_t v0 = wasm_v128_load(&s.state[0]), v1 = wasm_v128_load(&s.state[2]);
        const v128_t v2 = wasm_v128_load(&s.state[4]), v3 = wasm_v128_load(&s.state[6]);
        r.x[0] = gather_rows<0>(v0, v1, v2, v3);
        r.x[1] = gather_rows<1>(v0, v1, v2, v3);
        r.x[2] = gather_rows<2>(v0, v1, v2, v3);
        r.x[3] = gather_rows<3>(v0, v1, v2, v3);
        share_counter(r, counter);
    }

    void store(core_state &s) const noexcept {
        wasm_v128_store(&s.state[0], gather_columns<0>(r.x));
        wasm_v128_store(&s.state[2], gather_columns<1>(r.x));
        wasm_v128_store(&s.state[4], gather_columns<2>(r.x));
        wasm_v128_store(&s.state[6], gather_columns<3>(r.x));
        s.round_counter = counter;
    }

    ORVEXER_INLINE void mini_round(std::uint64_t word) noexcept {
        mini_round_on_rows(r, counter, word);
        counter -= 1;
    }

    ORVEXER_INLINE void inject_round(std::uint64_t word) noexcept { mini_round(word); }
    ORVEXER_INLINE void round() noexcept { mini_round(0); }

    ORVEXER_INLINE snapshot save() const noexcept { return {{r.x[0], r.x[1], r.x[2], r.x[3]}}; }
    ORVEXER_INLINE void feed_forward(const snapshot &s) noexcept {
#pragma GCC unroll 4
        for (unsigned k = 0; k < 4; ++k) r.x[k] = wasm_v128_xor(r.x[k], s.x[k]);
    }

    static ORVEXER_INLINE std::uint64_t column_word0(const v128_t (&v)[4]) noexcept {
        const v128_t rows_0415 = shuffle<column0_pairs()>(v[0], v[1]);
        const v128_t rows_2637 = shuffle<column0_pairs()>(v[2], v[3]);
        return static_cast<std::uint64_t>(
            wasm_i64x2_extract_lane(shuffle<column0_word()>(rows_0415, rows_2637), 0));
    }
    ORVEXER_INLINE std::uint64_t column0() const noexcept { return column_word0(r.x); }
    static ORVEXER_INLINE std::uint64_t column0(const snapshot &s) noexcept { return column_word0(s.x); }
};
static_assert(engine<wasm_simd128_engine>);

} // namespace

namespace backends {
const backend wasm_simd128 = {"wasm_simd128", &compress_blocks<wasm_simd128_engine>,
                              &finish<wasm_simd128_engine>};
} // namespace backends

} // namespace orvexer
