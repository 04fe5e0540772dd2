// SPDX-License-Identifier: Apache-2.0
//
// The constant-time portable backend: plain 64-bit integer code with no
// table indexed by data and no branch on data, for processors that have
// none of the instruction sets of the other fast backends.
//
// The state is held as eight bit planes: plane b holds bit b of all 64
// bytes, the byte in row r, column c at bit 8 (7 - r) + c. So every row is
// one byte of a plane, row 7 the lowest, and column c is bit c of it.
//
// - Substitution is a Boolean circuit over the planes (sbox_circuit).
// - The row rotation turns byte k of every plane right by 7 - k bits, in
//   three masked steps of 1, 2 and 4 bits.
// - Mixing: new row r is the sum over d of R[d] * (row r + d), R = (2, 1, 1,
//   5, 7, 8, 6, 1). Moving row r + d to row r is a rotation of each plane by
//   8d bits, and a product by a constant is a linear map across the planes,
//   a few XORs per plane. See mix.
// - The counter and the injected word go in with shifts, masks and one
//   multiplication per plane, which gathers a bit of each byte of the word
//   into the byte of row 7.
//
// Nothing depends on byte order in memory: the record's column words are
// read and written as values.
#include <array>
#include <cstdint>

#include "orvexer_backend.h"
#include "orvexer_mode.h"
#include "orvexer_tables.h"

namespace orvexer {
namespace {

using plane = std::uint64_t;
using planes = plane[8];

constexpr plane every_byte(unsigned bits) noexcept { return 0x0101010101010101u * bits; }

ORVEXER_INLINE constexpr plane rotl(plane x, unsigned bits) noexcept {
    return (x << bits) | (x >> (64 - bits));
}

// Swaps bit k of the word index with bit k of the bit index in every byte,
// for k = 0, 1, 2: word w, bit 8m + b becomes word b, bit 8m + w. From the
// column words (word c, bit 8m + b is bit b of row 7 - m) this gives the
// planes, and from the planes the column words: it is its own inverse.
ORVEXER_INLINE constexpr void transpose_bits(planes &q) noexcept {
    constexpr plane masks[3] = {every_byte(0x55), every_byte(0x33), every_byte(0x0f)};
#pragma GCC unroll 3
    for (unsigned k = 0; k < 3; ++k) {
        const unsigned distance = 1u << k;
#pragma GCC unroll 8
        for (unsigned w = 0; w < 8; ++w) {
            if (w & distance) continue;
            const plane t = ((q[w] >> distance) ^ q[w + distance]) & masks[k];
            q[w + distance] ^= t;
            q[w] ^= t << distance;
        }
    }
}

// The substitution S on 64 bytes at once: u[b] holds bit b of each input
// byte, s[b] receives bit b of its S. A circuit of 34 ANDs and 94 XORs over
// the inversion in a tower of subfields, with the affine map and the basis
// changes folded into its linear layers; the four complemented outputs are
// the constant 0x63. Checked against the table for all 256 inputs below.
ORVEXER_INLINE constexpr void sbox_circuit(const planes &u, planes &s) noexcept {
    const plane u0 = u[7], u1 = u[6], u2 = u[5], u3 = u[4];
    const plane u4 = u[3], u5 = u[2], u6 = u[1], u7 = u[0];

    // Linear layer in.
    const plane t1 = u0 ^ u3, t2 = u0 ^ u5, t3 = u0 ^ u6, t4 = u3 ^ u5;
    const plane t5 = u4 ^ u6, t6 = t1 ^ t5, t7 = u1 ^ u2, t8 = u7 ^ t6;
    const plane t9 = u7 ^ t7, t10 = t6 ^ t7, t11 = u1 ^ u5, t12 = u2 ^ u5;
    const plane t13 = t3 ^ t4, t14 = t6 ^ t11, t15 = t5 ^ t11, t16 = t5 ^ t12;
    const plane t17 = t9 ^ t16, t18 = u3 ^ u7, t19 = t7 ^ t18, t20 = t1 ^ t19;
    const plane t21 = u6 ^ u7, t22 = t7 ^ t21, t23 = t2 ^ t22, t24 = t2 ^ t10;
    const plane t25 = t20 ^ t17, t26 = t3 ^ t16, t27 = t1 ^ t12;

    // The inversion.
    const plane m1 = t13 & t6, m2 = t23 & t8, m3 = t14 ^ m1, m4 = t19 & u7;
    const plane m5 = m4 ^ m1, m6 = t3 & t16, m7 = t22 & t9, m8 = t26 ^ m6;
    const plane m9 = t20 & t17, m10 = m9 ^ m6, m11 = t1 & t15, m12 = t4 & t27;
    const plane m13 = m12 ^ m11, m14 = t2 & t10, m15 = m14 ^ m11, m16 = m3 ^ m2;
    const plane m17 = m5 ^ t24, m18 = m8 ^ m7, m19 = m10 ^ m15, m20 = m16 ^ m13;
    const plane m21 = m17 ^ m15, m22 = m18 ^ m13, m23 = m19 ^ t25, m24 = m22 ^ m23;
    const plane m25 = m22 & m20, m26 = m21 ^ m25, m27 = m20 ^ m21, m28 = m23 ^ m25;
    const plane m29 = m28 & m27, m30 = m26 & m24, m31 = m20 & m23, m32 = m27 & m31;
    const plane m33 = m27 ^ m25, m34 = m21 & m22, m35 = m24 & m34, m36 = m24 ^ m25;
    const plane m37 = m21 ^ m29, m38 = m32 ^ m33, m39 = m23 ^ m30, m40 = m35 ^ m36;
    const plane m41 = m38 ^ m40, m42 = m37 ^ m39, m43 = m37 ^ m38, m44 = m39 ^ m40;
    const plane m45 = m42 ^ m41;
    const plane m46 = m44 & t6, m47 = m40 & t8, m48 = m39 & u7, m49 = m43 & t16;
    const plane m50 = m38 & t9, m51 = m37 & t17, m52 = m42 & t15, m53 = m45 & t27;
    const plane m54 = m41 & t10, m55 = m44 & t13, m56 = m40 & t23, m57 = m39 & t19;
    const plane m58 = m43 & t3, m59 = m38 & t22, m60 = m37 & t20, m61 = m42 & t1;
    const plane m62 = m45 & t4, m63 = m41 & t2;

    // Linear layer out.
    const plane l0 = m61 ^ m62, l1 = m50 ^ m56, l2 = m46 ^ m48, l3 = m47 ^ m55;
    const plane l4 = m54 ^ m58, l5 = m49 ^ m61, l6 = m62 ^ l5, l7 = m46 ^ l3;
    const plane l8 = m51 ^ m59, l9 = m52 ^ m53, l10 = m53 ^ l4, l11 = m60 ^ l2;
    const plane l12 = m48 ^ m51, l13 = m50 ^ l0, l14 = m52 ^ m61, l15 = m55 ^ l1;
    const plane l16 = m56 ^ l0, l17 = m57 ^ l1, l18 = m58 ^ l8, l19 = m63 ^ l4;
    const plane l20 = l0 ^ l1, l21 = l1 ^ l7, l22 = l3 ^ l12, l23 = l18 ^ l2;
    const plane l24 = l15 ^ l9, l25 = l6 ^ l10, l26 = l7 ^ l9, l27 = l8 ^ l10;
    const plane l28 = l11 ^ l14, l29 = l11 ^ l17;

    s[7] = l6 ^ l24;
    s[6] = ~(l16 ^ l26);
    s[5] = ~(l19 ^ l28);
    s[4] = l6 ^ l21;
    s[3] = l20 ^ l22;
    s[2] = l25 ^ l29;
    s[1] = ~(l13 ^ l27);
    s[0] = ~(l6 ^ l23);
}

// The circuit against the table: the 256 inputs in four sets of 64 bytes.
constexpr bool sbox_circuit_matches_table() {
    for (unsigned set = 0; set < 4; ++set) {
        planes u{}, s{};
        for (unsigned i = 0; i < 64; ++i)
            for (unsigned b = 0; b < 8; ++b) u[b] |= plane{((64 * set + i) >> b) & 1u} << i;
        sbox_circuit(u, s);
        for (unsigned i = 0; i < 64; ++i) {
            unsigned y = 0;
            for (unsigned b = 0; b < 8; ++b) y |= static_cast<unsigned>((s[b] >> i) & 1) << b;
            if (y != sbox[64 * set + i]) return false;
        }
    }
    return true;
}
static_assert(sbox_circuit_matches_table());

// The row rotation: row r turns r columns towards column 0, that is byte
// k = 7 - r of each plane turns right by 7 - k bits. The bytes that turn by
// 1, 2 and 4 bits are moved in turn.
ORVEXER_INLINE constexpr plane rotate_rows(plane x) noexcept {
    // Bytes k with bit s of 7 - k set, and within them the bits that stay
    // in their byte (move down by s) and those that wrap to its top.
    constexpr auto step = [](plane v, unsigned s, plane bytes) {
        const plane down = bytes & every_byte(0xffu >> s);
        const plane wrap = bytes & every_byte((0xffu << (8 - s)) & 0xff);
        return (v & ~bytes) | ((v >> s) & down) | ((v << (8 - s)) & wrap);
    };
    // Bytes 0, 2, 4, 6 turn by an odd amount; 0, 1, 4, 5 include 2; 0-3
    // include 4.
    x = step(x, 1, 0x00ff00ff00ff00ffu);
    x = step(x, 2, 0x0000ffff0000ffffu);
    x = step(x, 4, 0x00000000ffffffffu);
    return x;
}

// Products by a constant c are linear maps across the planes: plane b of
// c * y is the XOR of the planes b' of y with bit b' of row b set here.
constexpr std::array<std::uint8_t, 8> product_rows(unsigned c) {
    std::array<std::uint8_t, 8> rows{};
    for (unsigned in = 0; in < 8; ++in) {
        const unsigned y = gf_mul(c, static_cast<std::uint8_t>(1u << in));
        for (unsigned b = 0; b < 8; ++b)
            if ((y >> b) & 1) rows[b] = static_cast<std::uint8_t>(rows[b] | (1u << in));
    }
    return rows;
}

// R[d], the coefficient of row r + d in new row r: the first row of the
// circulant mixing matrix, read off its first column.
constexpr std::array<std::array<std::uint8_t, 8>, 8> make_term_rows() {
    std::array<std::array<std::uint8_t, 8>, 8> t{};
    for (unsigned d = 0; d < 8; ++d) t[d] = product_rows(mix_column0[(8 - d) % 8]);
    return t;
}
constexpr auto term_rows = make_term_rows();

// The mixing on the rotated and substituted planes u. Turning the planes
// by 8d bits moves row r + d to row r, so with T a turn by 8 bits
//   new = sum over d of R[d] T^d u = W0 + T (W1 + T (W2 + T W3)),
//   W_j = R[j] u + R[j + 4] T^4 u,
// four turns per plane; each plane of a W is a XOR of planes of u and T^4 u.
ORVEXER_INLINE void mix(const planes &u, planes &out) noexcept {
    planes u4;
#pragma GCC unroll 8
    for (unsigned b = 0; b < 8; ++b) u4[b] = rotl(u[b], 32);
#pragma GCC unroll 8
    for (unsigned b = 0; b < 8; ++b) {
        const auto w = [&](unsigned j) __attribute__((always_inline)) {
            plane v = 0;
#pragma GCC unroll 8
            for (unsigned i = 0; i < 8; ++i) {
                if ((term_rows[j][b] >> i) & 1) v ^= u[i];
                if ((term_rows[j + 4][b] >> i) & 1) v ^= u4[i];
            }
            return v;
        };
        plane acc = w(3);
        acc = rotl(acc, 8) ^ w(2);
        acc = rotl(acc, 8) ^ w(1);
        out[b] = rotl(acc, 8) ^ w(0);
    }
}

// Bit b of every byte of v, gathered into the low byte in the order of the
// columns: bit c comes from byte 7 - c (the multiplication adds up shifted
// copies that never overlap in the top byte, so no carry reaches it).
ORVEXER_INLINE constexpr plane gather_row7(std::uint64_t v, unsigned b) noexcept {
    return (((v >> b) & every_byte(1)) * 0x8040201008040201u) >> 56;
}

// One mini-round on the planes. Not inlined: the round is several hundred
// operations, and a copy of it at every step of a block would not fit the
// instruction cache; passing the planes through memory costs little beside
// it.
[[gnu::noinline]] void mini_round_on_planes(planes &p, std::uint64_t counter,
                                            std::uint64_t word) noexcept {
    // Counter byte 7 - r goes to row r of column 1, that is bit 1 of byte
    // 7 - r: the counter's own byte order. The word's byte for column c is
    // its byte 7 - c, bound for bit c of byte 0.
    planes in, sub;
#pragma GCC unroll 8
    for (unsigned b = 0; b < 8; ++b)
        in[b] = p[b] ^ (((counter >> b) & every_byte(1)) << 1) ^ gather_row7(word, b);
    sbox_circuit(in, sub);
#pragma GCC unroll 8
    for (unsigned b = 0; b < 8; ++b) sub[b] = rotate_rows(sub[b]);
    mix(sub, p);
}

struct portable_ct_engine {
    struct snapshot {
        planes p;
    };

    planes p;
    std::uint64_t counter;

    ORVEXER_INLINE explicit portable_ct_engine(const core_state &s) noexcept : counter(s.round_counter) {
        for (unsigned j = 0; j < 8; ++j) p[j] = s.state[j];
        transpose_bits(p);
    }

    ORVEXER_INLINE void store(core_state &s) const noexcept {
        planes columns;
        for (unsigned b = 0; b < 8; ++b) columns[b] = p[b];
        transpose_bits(columns);
        for (unsigned j = 0; j < 8; ++j) s.state[j] = columns[j];
        s.round_counter = counter;
    }

    ORVEXER_INLINE void mini_round(std::uint64_t word) noexcept {
        mini_round_on_planes(p, counter, word);
        counter -= 1;
    }

    ORVEXER_INLINE void inject_round(std::uint64_t word) noexcept { mini_round(word); }
    ORVEXER_INLINE void round() noexcept { mini_round(0); }

    ORVEXER_INLINE snapshot save() const noexcept {
        return {{p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]}};
    }
    ORVEXER_INLINE void feed_forward(const snapshot &s) noexcept {
#pragma GCC unroll 8
        for (unsigned b = 0; b < 8; ++b) p[b] ^= s.p[b];
    }

    // Column 0 is bit 0 of every byte; byte k of the column word is row
    // 7 - k, the byte of the planes at the same place.
    static ORVEXER_INLINE std::uint64_t column_word0(const planes &x) noexcept {
        std::uint64_t w = 0;
#pragma GCC unroll 8
        for (unsigned b = 0; b < 8; ++b) w |= (x[b] & every_byte(1)) << b;
        return w;
    }
    ORVEXER_INLINE std::uint64_t column0() const noexcept { return column_word0(p); }
    static ORVEXER_INLINE std::uint64_t column0(const snapshot &s) noexcept {
        return column_word0(s.p);
    }
};
static_assert(engine<portable_ct_engine>);

} // namespace

namespace backends {
const backend portable_ct = {.name = "portable_ct",
                             .compress = &compress_blocks<portable_ct_engine>,
                             .finish = &finish<portable_ct_engine>,
                             .hash_message = &hash_message<portable_ct_engine>};
} // namespace backends

} // namespace orvexer
