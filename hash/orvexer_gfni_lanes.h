// SPDX-License-Identifier: Apache-2.0
// Lane engines with GFNI, for many messages at once: one message per 64-bit
// lane, eight in 512-bit registers (AVX-512 F and BW) or four in 256-bit
// ones (AVX2). Included by the GFNI backends, each compiled with its own
// instruction-set flags; everything here has internal linkage.
//
// Register r holds row r of every state, kept rotated for the next round
// as in the single-message backends: byte c of a lane is column c + r of
// its row. Then all the rows that output row r mixes sit in the same byte
// positions of their registers, and the column mixing moves no data at all:
// output row r is the XOR over the input rows k of R[k - r] * S(row k),
// R = (2, 1, 1, 5, 7, 8, 6, 1), byte by byte. Each input row gives its
// products c * S(x) for c = 1, 2, 4 and 8 by GF2P8AFFINEINVQB (the inverse
// is taken in the AES field, which is what S needs; the multiplication by c
// folds into the affine matrix) and those for 5, 6 and 7 as XORs of them;
// two input rows at a time are XORed into eight accumulators, which keeps
// fewer registers live than gathering each output row at once. Only the
// next round's rotation of each output row remains: a 64-bit rotation by r
// bytes.
//
// Every lane has its own round counter, as the lane seam wants (a lane that
// idles through a block is put back as it was). The counter's share of rows
// 0 to 6, its bytes above the lowest, is kept until the lowest byte of some
// lane's counter runs through zero.
#ifndef ORVEXER_GFNI_LANES_H
#define ORVEXER_GFNI_LANES_H

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "orvexer_mode.h"
#include "orvexer_tables.h"

namespace orvexer {
namespace {
namespace gfni_lanes {

// Byte shuffles act within 128-bit lanes, two 64-bit lanes each; a table
// covers eight 64-bit lanes, and the 256-bit registers use its first half.
struct lane_index {
    alignas(64) std::uint8_t at[64];
};

constexpr std::uint8_t zero_byte = 0x80; // a shuffle index that gives zero

// Builds a table from what byte c of every 64-bit lane takes: byte
// from(c) of the same lane, or nothing where from(c) is 8 or more.
template <class From>
constexpr lane_index make_in_lane(From from) {
    lane_index x{};
    for (unsigned lane = 0; lane < 8; ++lane)
        for (unsigned c = 0; c < 8; ++c) {
            const unsigned f = from(c);
            x.at[8 * lane + c] = f < 8 ? static_cast<std::uint8_t>(8 * (lane % 2) + f) : zero_byte;
        }
    return x;
}

// The counter's share of row r: column 1, at byte (1 - r) mod 8 in the
// rotated form, takes counter byte 7 - r (row 0 the most significant).
constexpr lane_index make_counter_share(unsigned r) {
    return make_in_lane([r](unsigned c) { return c == (9 - r) % 8 ? 7 - r : 8u; });
}

// A message word into row 7, most significant byte first: byte c is column
// c + 7, which takes byte 7 - (c + 7) mod 8 of the little-endian word.
constexpr lane_index make_word_to_row7() {
    return make_in_lane([](unsigned c) { return (8 - c) % 8; });
}

// The rotation of output row r for the next round: byte c takes byte c + r.
constexpr lane_index make_row_rotation(unsigned r) {
    return make_in_lane([r](unsigned c) { return (c + r) % 8; });
}

// Column 0 of row r, byte (8 - r) mod 8 in the rotated form, goes to byte
// 7 - r of the column word.
constexpr lane_index make_column0_gather(unsigned r) {
    return make_in_lane([r](unsigned c) { return c == 7 - r ? (8 - r) % 8 : 8u; });
}

template <std::size_t... R>
constexpr auto make_each(lane_index (*make)(unsigned), std::index_sequence<R...>) {
    return std::array<lane_index, sizeof...(R)>{make(R)...};
}

inline constexpr auto counter_share = make_each(make_counter_share, std::make_index_sequence<8>{});
inline constexpr auto row_rotation = make_each(make_row_rotation, std::make_index_sequence<8>{});
inline constexpr auto column0_gather = make_each(make_column0_gather, std::make_index_sequence<8>{});
inline constexpr lane_index word_to_row7 = make_word_to_row7();

// The coefficient of input row k in output row r.
constexpr unsigned coefficient(unsigned k, unsigned r) {
    constexpr unsigned R[8] = {2, 1, 1, 5, 7, 8, 6, 1};
    return R[(k + 8 - r) % 8];
}

template <unsigned Coefficient>
using product_matrix = std::integral_constant<std::uint64_t, affine_matrix_of_product(Coefficient)>;
template <unsigned Coefficient>
using product_constant = std::integral_constant<int, affine_constant_of_product(Coefficient)>;

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__GFNI__)
// Eight lanes in 512-bit registers.
struct wide {
    using vec = __m512i;
    static constexpr std::size_t lanes = 8;

    static ORVEXER_INLINE vec load(const lane_index &x) noexcept { return _mm512_load_si512(x.at); }
    static ORVEXER_INLINE vec zero() noexcept { return _mm512_setzero_si512(); }
    static ORVEXER_INLINE vec set1(std::uint64_t v) noexcept { return _mm512_set1_epi64(static_cast<long long>(v)); }
    static ORVEXER_INLINE vec xor2(vec a, vec b) noexcept { return _mm512_xor_si512(a, b); }
    static ORVEXER_INLINE vec xor3(vec a, vec b, vec c) noexcept { return _mm512_ternarylogic_epi64(a, b, c, 0x96); }
    static ORVEXER_INLINE vec add64(vec a, vec b) noexcept { return _mm512_add_epi64(a, b); }
    static ORVEXER_INLINE vec shuffle(vec v, const lane_index &x) noexcept { return _mm512_shuffle_epi8(v, load(x)); }
    template <unsigned C>
    static ORVEXER_INLINE vec product(vec x) noexcept {
        return _mm512_gf2p8affineinv_epi64_epi8(x, set1(product_matrix<C>::value), product_constant<C>::value);
    }
    template <unsigned R>
    static ORVEXER_INLINE vec rotate_row(vec v) noexcept {
        if constexpr (R == 0) return v;
        else return _mm512_ror_epi64(v, 8 * R);
    }
    // Column 0 of every row into the column word: the bytes of row r move
    // to byte 8 - r of each lane by a masked move, then every lane turns by
    // one byte.
    static ORVEXER_INLINE vec column0(const vec (&row)[8]) noexcept {
        constexpr std::uint64_t byte0 = 0x0101010101010101ull;
        vec g = _mm512_maskz_mov_epi8(byte0, row[0]);
        g = _mm512_mask_mov_epi8(g, byte0 << 7, row[1]);
        g = _mm512_mask_mov_epi8(g, byte0 << 6, row[2]);
        g = _mm512_mask_mov_epi8(g, byte0 << 5, row[3]);
        g = _mm512_mask_mov_epi8(g, byte0 << 4, row[4]);
        g = _mm512_mask_mov_epi8(g, byte0 << 3, row[5]);
        g = _mm512_mask_mov_epi8(g, byte0 << 2, row[6]);
        g = _mm512_mask_mov_epi8(g, byte0 << 1, row[7]);
        return _mm512_ror_epi64(g, 8);
    }
    static ORVEXER_INLINE vec blend(unsigned mask, vec a, vec b) noexcept {
        return _mm512_mask_blend_epi64(static_cast<__mmask8>(mask), b, a);
    }
    static ORVEXER_INLINE unsigned least_low_byte(vec v) noexcept {
        return static_cast<unsigned>(_mm512_reduce_min_epu64(_mm512_and_si512(v, set1(0xff))));
    }
    static ORVEXER_INLINE vec loadu(const void *p) noexcept { return _mm512_loadu_si512(p); }
    static ORVEXER_INLINE void storeu(void *p, vec v) noexcept { _mm512_storeu_si512(p, v); }

    // Word i of eight blocks in lane m = block m: a transposition of 8 x 8
    // 64-bit words, by pairs of lanes, then 128-bit and 256-bit quarters.
    static ORVEXER_INLINE void transpose(const std::uint8_t *const *blocks, vec (&w)[8]) noexcept {
        vec b[8];
        for (int m = 0; m < 8; ++m) b[m] = loadu(blocks[m]);
        const vec t0 = _mm512_unpacklo_epi64(b[0], b[1]), t1 = _mm512_unpackhi_epi64(b[0], b[1]);
        const vec t2 = _mm512_unpacklo_epi64(b[2], b[3]), t3 = _mm512_unpackhi_epi64(b[2], b[3]);
        const vec t4 = _mm512_unpacklo_epi64(b[4], b[5]), t5 = _mm512_unpackhi_epi64(b[4], b[5]);
        const vec t6 = _mm512_unpacklo_epi64(b[6], b[7]), t7 = _mm512_unpackhi_epi64(b[6], b[7]);
        // Quarters 0 and 2 (0x88) or 1 and 3 (0xdd) of each.
        const vec u0 = _mm512_shuffle_i64x2(t0, t2, 0x88), u1 = _mm512_shuffle_i64x2(t0, t2, 0xdd);
        const vec u2 = _mm512_shuffle_i64x2(t1, t3, 0x88), u3 = _mm512_shuffle_i64x2(t1, t3, 0xdd);
        const vec u4 = _mm512_shuffle_i64x2(t4, t6, 0x88), u5 = _mm512_shuffle_i64x2(t4, t6, 0xdd);
        const vec u6 = _mm512_shuffle_i64x2(t5, t7, 0x88), u7 = _mm512_shuffle_i64x2(t5, t7, 0xdd);
        w[0] = _mm512_shuffle_i64x2(u0, u4, 0x88);
        w[4] = _mm512_shuffle_i64x2(u0, u4, 0xdd);
        w[2] = _mm512_shuffle_i64x2(u1, u5, 0x88);
        w[6] = _mm512_shuffle_i64x2(u1, u5, 0xdd);
        w[1] = _mm512_shuffle_i64x2(u2, u6, 0x88);
        w[5] = _mm512_shuffle_i64x2(u2, u6, 0xdd);
        w[3] = _mm512_shuffle_i64x2(u3, u7, 0x88);
        w[7] = _mm512_shuffle_i64x2(u3, u7, 0xdd);
    }
};
#endif

#if defined(__AVX2__) && defined(__GFNI__)
// Four lanes in 256-bit registers, with AVX2 alone (no AVX-512).
struct narrow {
    using vec = __m256i;
    static constexpr std::size_t lanes = 4;

    static ORVEXER_INLINE vec load(const lane_index &x) noexcept {
        return _mm256_load_si256(reinterpret_cast<const __m256i *>(x.at));
    }
    static ORVEXER_INLINE vec zero() noexcept { return _mm256_setzero_si256(); }
    static ORVEXER_INLINE vec set1(std::uint64_t v) noexcept { return _mm256_set1_epi64x(static_cast<long long>(v)); }
    static ORVEXER_INLINE vec xor2(vec a, vec b) noexcept { return _mm256_xor_si256(a, b); }
    static ORVEXER_INLINE vec xor3(vec a, vec b, vec c) noexcept { return _mm256_xor_si256(_mm256_xor_si256(a, b), c); }
    static ORVEXER_INLINE vec add64(vec a, vec b) noexcept { return _mm256_add_epi64(a, b); }
    static ORVEXER_INLINE vec shuffle(vec v, const lane_index &x) noexcept { return _mm256_shuffle_epi8(v, load(x)); }
    template <unsigned C>
    static ORVEXER_INLINE vec product(vec x) noexcept {
        return _mm256_gf2p8affineinv_epi64_epi8(x, set1(product_matrix<C>::value), product_constant<C>::value);
    }
    // Without AVX-512 a 64-bit rotation by whole bytes is one byte shuffle.
    template <unsigned R>
    static ORVEXER_INLINE vec rotate_row(vec v) noexcept {
        if constexpr (R == 0) return v;
        else return shuffle(v, row_rotation[R]);
    }
    static ORVEXER_INLINE vec column0(const vec (&row)[8]) noexcept {
        vec g[8];
        for (unsigned r = 0; r < 8; ++r) g[r] = shuffle(row[r], column0_gather[r]);
        return _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(g[0], g[1]), _mm256_or_si256(g[2], g[3])),
                               _mm256_or_si256(_mm256_or_si256(g[4], g[5]), _mm256_or_si256(g[6], g[7])));
    }
    // All ones in the 64-bit lanes whose bit is set in mask.
    static ORVEXER_INLINE vec lanes_of_mask(unsigned mask) noexcept {
        const vec bits = _mm256_setr_epi64x(1, 2, 4, 8);
        return _mm256_cmpeq_epi64(_mm256_and_si256(set1(mask), bits), bits);
    }
    static ORVEXER_INLINE vec blend(unsigned mask, vec a, vec b) noexcept {
        return _mm256_blendv_epi8(b, a, lanes_of_mask(mask));
    }
    static ORVEXER_INLINE unsigned least_low_byte(vec v) noexcept {
        alignas(32) std::uint64_t c[4];
        _mm256_store_si256(reinterpret_cast<__m256i *>(c), v);
        unsigned least = 0xff;
        for (std::uint64_t x : c)
            if ((x & 0xff) < least) least = static_cast<unsigned>(x & 0xff);
        return least;
    }
    static ORVEXER_INLINE vec loadu(const void *p) noexcept {
        return _mm256_loadu_si256(static_cast<const __m256i *>(p));
    }
    static ORVEXER_INLINE void storeu(void *p, vec v) noexcept { _mm256_storeu_si256(static_cast<__m256i *>(p), v); }

    // Word i of four blocks in lane m = block m: a transposition of 4 x 4
    // 64-bit words for each half of the blocks.
    static ORVEXER_INLINE void transpose(const std::uint8_t *const *blocks, vec (&w)[8]) noexcept {
        for (int h = 0; h < 2; ++h) {
            vec b[4];
            for (int k = 0; k < 4; ++k) b[k] = loadu(blocks[k] + 32 * h);
            const vec lo01 = _mm256_unpacklo_epi64(b[0], b[1]), hi01 = _mm256_unpackhi_epi64(b[0], b[1]);
            const vec lo23 = _mm256_unpacklo_epi64(b[2], b[3]), hi23 = _mm256_unpackhi_epi64(b[2], b[3]);
            w[4 * h + 0] = _mm256_permute2x128_si256(lo01, lo23, 0x20);
            w[4 * h + 1] = _mm256_permute2x128_si256(hi01, hi23, 0x20);
            w[4 * h + 2] = _mm256_permute2x128_si256(lo01, lo23, 0x31);
            w[4 * h + 3] = _mm256_permute2x128_si256(hi01, hi23, 0x31);
        }
    }
};
#endif

// The lane engine over the vector operations V (wide or narrow).
template <class V>
struct lane_engine_of {
    using vec = typename V::vec;
    static constexpr std::size_t lanes = V::lanes;

    // One 64-bit word per message.
    struct word {
        vec v;
        friend ORVEXER_INLINE word operator^(word a, word b) noexcept { return {V::xor2(a.v, b.v)}; }
        friend ORVEXER_INLINE word operator+(word a, word b) noexcept { return {V::add64(a.v, b.v)}; }
    };
    struct snapshot {
        vec row[8];
    };

    vec row[8];
    // Each lane's counter: the value the next round mixes in.
    vec counter;
    // The counter's share of rows 0 to 6, valid for share_rounds more
    // rounds.
    vec share[7];
    unsigned share_rounds = 0;

    explicit lane_engine_of(unsigned digest_bits) noexcept {
        // The digest size in rows 0 and 1 of column 7, bytes 7 and 6 in
        // the rotated form.
        row[0] = V::set1(std::uint64_t{digest_bits >> 8} << 56);
        row[1] = V::set1(std::uint64_t{digest_bits & 0xff} << 48);
        for (int r = 2; r < 8; ++r) row[r] = V::zero();
        counter = V::set1(~std::uint64_t{0});
        for (vec &s : share) s = V::zero();
    }

    ORVEXER_INLINE void refresh_share() noexcept {
        share[0] = V::shuffle(counter, counter_share[0]);
        share[1] = V::shuffle(counter, counter_share[1]);
        share[2] = V::shuffle(counter, counter_share[2]);
        share[3] = V::shuffle(counter, counter_share[3]);
        share[4] = V::shuffle(counter, counter_share[4]);
        share[5] = V::shuffle(counter, counter_share[5]);
        share[6] = V::shuffle(counter, counter_share[6]);
        share_rounds = V::least_low_byte(counter) + 1;
    }

    // c * S(x) for the seven coefficients of the mixing, from four affine
    // steps.
    struct products {
        vec p1, p2, p5, p6, p7, p8;
        explicit ORVEXER_INLINE products(vec x) noexcept {
            p1 = V::template product<1>(x);
            p2 = V::template product<2>(x);
            const vec p4 = V::template product<4>(x);
            p8 = V::template product<8>(x);
            p5 = V::xor2(p4, p1);
            p6 = V::xor2(p4, p2);
            p7 = V::xor3(p4, p2, p1);
        }
        template <unsigned C>
        ORVEXER_INLINE vec times() const noexcept {
            if constexpr (C == 1) return p1;
            else if constexpr (C == 2) return p2;
            else if constexpr (C == 5) return p5;
            else if constexpr (C == 6) return p6;
            else if constexpr (C == 7) return p7;
            else return p8;
        }
    };

    // Input rows K and K + 1 into the accumulators of every output row.
    template <unsigned K, unsigned... R>
    static ORVEXER_INLINE void accumulate(vec (&acc)[8], vec xa, vec xb,
                                          std::integer_sequence<unsigned, R...>) noexcept {
        const products a(xa), b(xb);
        if constexpr (K == 0)
            ((acc[R] = V::xor2(a.template times<coefficient(K, R)>(), b.template times<coefficient(K + 1, R)>())), ...);
        else
            ((acc[R] = V::xor3(acc[R], a.template times<coefficient(K, R)>(),
                               b.template times<coefficient(K + 1, R)>())), ...);
    }

    template <unsigned... R>
    ORVEXER_INLINE void rotate_rows(const vec (&acc)[8], std::integer_sequence<unsigned, R...>) noexcept {
        ((row[R] = V::template rotate_row<R>(acc[R])), ...);
    }

    template <bool Inject>
    ORVEXER_INLINE void mini_round(vec w) noexcept {
        if (__builtin_expect(share_rounds == 0, 0)) refresh_share();
        share_rounds -= 1;
        vec in7 = V::xor2(row[7], V::shuffle(counter, counter_share[7]));
        if constexpr (Inject) in7 = V::xor2(in7, V::shuffle(w, word_to_row7));
        counter = V::add64(counter, V::set1(~std::uint64_t{0}));

        constexpr auto rows = std::make_integer_sequence<unsigned, 8>{};
        vec acc[8];
        accumulate<0>(acc, V::xor2(row[0], share[0]), V::xor2(row[1], share[1]), rows);
        accumulate<2>(acc, V::xor2(row[2], share[2]), V::xor2(row[3], share[3]), rows);
        accumulate<4>(acc, V::xor2(row[4], share[4]), V::xor2(row[5], share[5]), rows);
        accumulate<6>(acc, V::xor2(row[6], share[6]), in7, rows);
        rotate_rows(acc, rows);
    }

    ORVEXER_INLINE void inject_round(const word &w) noexcept { mini_round<true>(w.v); }
    ORVEXER_INLINE void round() noexcept { mini_round<false>(V::zero()); }

    ORVEXER_INLINE snapshot save() const noexcept {
        snapshot s;
        for (int r = 0; r < 8; ++r) s.row[r] = row[r];
        return s;
    }
    ORVEXER_INLINE void feed_forward(const snapshot &s) noexcept {
        for (int r = 0; r < 8; ++r) row[r] = V::xor2(row[r], s.row[r]);
    }

    ORVEXER_INLINE word column0() const noexcept { return {V::column0(row)}; }
    static ORVEXER_INLINE word column0(const snapshot &s) noexcept { return {V::column0(s.row)}; }

    static ORVEXER_INLINE void load_words(const std::uint8_t *const *blocks, word (&m)[8]) noexcept {
        vec w[8];
        V::transpose(blocks, w);
        for (int i = 0; i < 8; ++i) m[i] = {w[i]};
    }
    static ORVEXER_INLINE word from_lanes(const std::uint64_t *v) noexcept { return {V::loadu(v)}; }
    static ORVEXER_INLINE void to_lanes(const word &w, std::uint64_t *v) noexcept { V::storeu(v, w.v); }
    static ORVEXER_INLINE word select(unsigned mask, const word &a, const word &b) noexcept {
        return {V::blend(mask, a.v, b.v)};
    }
    ORVEXER_INLINE void restore_lanes(const lane_engine_of &before, unsigned mask) noexcept {
        for (int r = 0; r < 8; ++r) row[r] = V::blend(mask, before.row[r], row[r]);
        counter = V::blend(mask, before.counter, counter);
        share_rounds = 0;
    }
};

} // namespace gfni_lanes
} // namespace
} // namespace orvexer

#endif // ORVEXER_GFNI_LANES_H
