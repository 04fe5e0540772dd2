// SPDX-License-Identifier: Apache-2.0
// Constants of the mini-round, derived from their definition at compile time:
// the AES S-box, products in GF(2^8) modulo x^8 + x^6 + x^3 + x^2 + 1 (0x14d),
// and the eight lookup tables t0..t7 that fuse substitution, row rotation and
// column mixing. One header serves every backend.
#ifndef ORVEXER_TABLES_H
#define ORVEXER_TABLES_H

#include <array>
#include <cstdint>

namespace orvexer {

using table = std::array<std::uint64_t, 256>;

// Multiplication in the AES field, GF(2^8) modulo 0x11b; only used to build S.
constexpr std::uint8_t aes_mul(std::uint8_t a, std::uint8_t b) {
    unsigned product = 0;
    unsigned x = a;
    for (unsigned y = b; y != 0; y >>= 1) {
        if (y & 1) product ^= x;
        x <<= 1;
        if (x & 0x100) x ^= 0x11b;
    }
    return static_cast<std::uint8_t>(product);
}

// S(x): the inverse x^254 in the AES field (0 for 0), then the affine map
// b ^ rotl(b,1) ^ rotl(b,2) ^ rotl(b,3) ^ rotl(b,4) ^ 0x63.
constexpr std::uint8_t aes_sbox(std::uint8_t x) {
    std::uint8_t inverse = 1;
    std::uint8_t power = x;
    for (unsigned e = 254; e != 0; e >>= 1) {
        if (e & 1) inverse = aes_mul(inverse, power);
        power = aes_mul(power, power);
    }
    unsigned b = inverse;
    unsigned rotated = b;
    unsigned s = b;
    for (int i = 0; i < 4; ++i) {
        rotated = ((rotated << 1) | (rotated >> 7)) & 0xff;
        s ^= rotated;
    }
    return static_cast<std::uint8_t>(s ^ 0x63);
}

// S as a table, computed once: every other table is built from it, so the
// compiler evaluates the field inversion 256 times, not once per entry.
constexpr std::array<std::uint8_t, 256> make_sbox() {
    std::array<std::uint8_t, 256> s{};
    for (unsigned x = 0; x < 256; ++x) s[x] = aes_sbox(static_cast<std::uint8_t>(x));
    return s;
}

inline constexpr std::array<std::uint8_t, 256> sbox = make_sbox();

// Doubling in Orvexer's field: shift left, reduce by 0x14d on overflow.
constexpr std::uint8_t gf_double(std::uint8_t y) {
    unsigned v = static_cast<unsigned>(y) << 1;
    if (v > 0xff) v ^= 0x14d;
    return static_cast<std::uint8_t>(v);
}

// Products by the coefficients of the mixing matrix, 1, 2, 5, 6, 7, 8, and
// by 4, from which 5, 6 and 7 can be built.
constexpr std::uint8_t gf_mul(unsigned coefficient, std::uint8_t y) {
    const std::uint8_t y2 = gf_double(y);
    const std::uint8_t y4 = gf_double(y2);
    switch (coefficient) {
    case 1: return y;
    case 2: return y2;
    case 5: return static_cast<std::uint8_t>(y4 ^ y);
    case 6: return static_cast<std::uint8_t>(y4 ^ y2);
    case 7: return static_cast<std::uint8_t>(y4 ^ y2 ^ y);
    case 4: return y4;
    case 8: return gf_double(y4);
    default: return 0;
    }
}

// Column 0 of the circulant mixing matrix, row 0 first: the coefficients by
// which an input byte of row 0 contributes to output rows 0..7.
inline constexpr std::array<unsigned, 8> mix_column0 = {2, 1, 6, 8, 7, 5, 1, 1};

constexpr std::uint64_t rotr64(std::uint64_t v, unsigned bits) {
    return bits == 0 ? v : (v >> bits) | (v << (64 - bits));
}

// Table k serves input row k: entry x is the contribution of byte x in row k,
// which is table 0's column moved down by k rows.
constexpr table make_table(unsigned k) {
    table t{};
    for (unsigned x = 0; x < 256; ++x) {
        const std::uint8_t s = sbox[x];
        std::uint64_t column = 0;
        for (unsigned row = 0; row < 8; ++row)
            column = (column << 8) | gf_mul(mix_column0[row], s);
        t[x] = rotr64(column, 8 * k);
    }
    return t;
}

// The eight tables lie in one array, so that a single base address serves
// all 64 lookups of a mini-round.
constexpr std::array<table, 8> make_tables() {
    std::array<table, 8> all{};
    for (unsigned k = 0; k < 8; ++k) all[k] = make_table(k);
    return all;
}

inline constexpr std::array<table, 8> tables = make_tables();
inline constexpr const table &t0 = tables[0];
inline constexpr const table &t1 = tables[1];
inline constexpr const table &t2 = tables[2];
inline constexpr const table &t3 = tables[3];
inline constexpr const table &t4 = tables[4];
inline constexpr const table &t5 = tables[5];
inline constexpr const table &t6 = tables[6];
inline constexpr const table &t7 = tables[7];

static_assert(sbox[0x00] == 0x63 && sbox[0x01] == 0x7c);
static_assert(sbox[0x80] == 0xcd && sbox[0xff] == 0x16);
static_assert(gf_mul(2, 0x63) == 0xc6 && gf_mul(5, 0x63) == 0xa2);
static_assert(gf_mul(6, 0x63) == 0x07 && gf_mul(7, 0x63) == 0x64);
static_assert(gf_mul(8, 0x63) == 0xcf);
static_assert(t0[0x00] == 0xc66307cf64a26363);
static_assert(t0[0x01] == 0xf87c453739c17c7c);
static_assert(t0[0x80] == 0xd7cd348bf92ecdcd);
static_assert(t0[0xff] == 0x2c1674b0624e1616);
static_assert(t1[0x00] == 0x63c66307cf64a263);
static_assert(t4[0x00] == 0x64a26363c66307cf);
static_assert(t7[0x00] == 0x6307cf64a26363c6);
static_assert(t7[0xff] == 0x1674b0624e16162c);

// The matrix operand of an affine byte transform (GF(2)-linear map plus a
// constant) for the instructions that apply one to every byte: byte 7 - i of
// the 64-bit operand lists the input bits that make up output bit i. The
// product c * S(x) is the AES affine map applied to the inverse of x, then
// multiplied by c in Orvexer's field; both maps are linear over GF(2), so
// they compose into one matrix, and the constant becomes c * 0x63.
// consteval: evaluated by the compiler only, so no copy of it can end up in
// a backend's object file.
consteval std::uint64_t affine_matrix_of_product(unsigned coefficient) {
    std::uint64_t matrix = 0;
    for (unsigned out_bit = 0; out_bit < 8; ++out_bit) {
        unsigned row = 0;
        for (unsigned in_bit = 0; in_bit < 8; ++in_bit) {
            unsigned b = 1u << in_bit;
            unsigned affine = b;
            for (unsigned k = 1; k <= 4; ++k) affine ^= ((b << k) | (b >> (8 - k))) & 0xff;
            if ((gf_mul(coefficient, static_cast<std::uint8_t>(affine)) >> out_bit) & 1)
                row |= 1u << in_bit;
        }
        matrix |= static_cast<std::uint64_t>(row) << (8 * (7 - out_bit));
    }
    return matrix;
}

consteval std::uint8_t affine_constant_of_product(unsigned coefficient) {
    return gf_mul(coefficient, 0x63);
}

// For the coefficient 1 this is the AES affine map itself.
static_assert(affine_matrix_of_product(1) == 0xf1e3c78f1f3e7cf8);
static_assert(affine_constant_of_product(8) == 0xcf);

} // namespace orvexer

#endif // ORVEXER_TABLES_H
