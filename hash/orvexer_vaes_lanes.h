// SPDX-License-Identifier: Apache-2.0
// The lane engine with AVX2 and VAES, for many messages at once: four
// messages in 256-bit registers, one per 64-bit lane. Included by the
// avx2_vaes backend, compiled with its instruction-set flags; everything
// here has internal linkage.
//
// Register r holds row r of the four states, message m in lane m, column c
// in byte 7 - c of the lane: a message word, read little-endian, then goes
// into row 7 by a plain XOR, and the counter's share of column 1 lies in
// byte 6. Row r + d of every message is register r + d, so the column mixing
// moves no data between lanes or bytes: output row r is the XOR over d of
// R[d] * S(row r + d), R = (2, 1, 1, 5, 7, 8, 6, 1), taken byte by byte.
//
// VAESENCLAST substitutes the bytes of both 128-bit halves; one byte shuffle
// before it rotates row r by r columns and undoes the AES row shift, and its
// round key cancels the constant that the doublings leave (substitution_key).
// The products are gathered by the bits of the coefficients, Horner's rule
// per output row: Q1 + 2 (Q2 + 2 (Q4 + 2 Q8)) with Q8 = S(row r + 5),
// Q4 = rows r + 3, r + 4, r + 6, Q2 = rows r, r + 4, r + 6 and Q1 = rows
// r + 1, r + 2, r + 3, r + 4, r + 7. The sums of neighbouring rows,
// P_j = S_j + S_(j+1), serve three output rows each: Q4 = P_(r+3) + S_(r+6),
// Q1 = P_(r+1) + P_(r+3) + S_(r+7).
#ifndef ORVEXER_VAES_LANES_H
#define ORVEXER_VAES_LANES_H

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "orvexer_aesni_engine.h"
#include "orvexer_mode.h"

namespace orvexer {
namespace {
namespace vaes_lanes {

struct lane_index {
    alignas(32) std::uint8_t at[32];
};

constexpr std::uint8_t zero_byte = 0x80; // a shuffle index that gives zero

// The byte of a 64-bit lane that holds column c.
constexpr unsigned byte_of_column(unsigned c) { return 7 - c % 8; }

// Byte i = 4c + k of VAESENCLAST's result (in each 128-bit half) comes from
// byte 4 ((c + k) mod 4) + k of its input. The shuffle puts there the byte
// that row r, rotated by r columns, wants at position i: the column that
// byte i holds, plus r.
constexpr lane_index make_row_substitution(unsigned r) {
    lane_index x{};
    for (unsigned half = 0; half < 2; ++half)
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned lane = i / 8, column = byte_of_column(i % 8);
            const unsigned c = i / 4, k = i % 4;
            x.at[16 * half + 4 * ((c + k) % 4) + k] =
                static_cast<std::uint8_t>(8 * lane + byte_of_column(column + r));
        }
    return x;
}

// The counter's share of row r: column 1 takes counter byte 7 - r (row 0
// the most significant), the other columns nothing.
constexpr lane_index make_counter_share(unsigned r) {
    lane_index x{};
    for (unsigned i = 0; i < 32; ++i) x.at[i] = zero_byte;
    for (unsigned half = 0; half < 2; ++half)
        for (unsigned lane = 0; lane < 2; ++lane)
            x.at[16 * half + 8 * lane + byte_of_column(1)] = static_cast<std::uint8_t>(8 * lane + 7 - r);
    return x;
}

// Column 0 of row r goes to byte 7 - r of the column word.
constexpr lane_index make_column0_gather(unsigned r) {
    lane_index x{};
    for (unsigned i = 0; i < 32; ++i) x.at[i] = zero_byte;
    for (unsigned half = 0; half < 2; ++half)
        for (unsigned lane = 0; lane < 2; ++lane)
            x.at[16 * half + 8 * lane + 7 - r] = static_cast<std::uint8_t>(8 * lane + byte_of_column(0));
    return x;
}

template <std::size_t... R>
constexpr auto make_each(lane_index (*make)(unsigned), std::index_sequence<R...>) {
    return std::array<lane_index, sizeof...(R)>{make(R)...};
}
constexpr auto row_substitution = make_each(make_row_substitution, std::make_index_sequence<8>{});
constexpr auto counter_share = make_each(make_counter_share, std::make_index_sequence<8>{});
constexpr auto column0_gather = make_each(make_column0_gather, std::make_index_sequence<8>{});

ORVEXER_INLINE __m256i load(const lane_index &x) noexcept {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(x.at));
}

// All ones in the 64-bit lanes whose bit is set in mask.
ORVEXER_INLINE __m256i lanes_of_mask(unsigned mask) noexcept {
    const __m256i bits = _mm256_setr_epi64x(1, 2, 4, 8);
    const __m256i m = _mm256_set1_epi64x(static_cast<long long>(mask));
    return _mm256_cmpeq_epi64(_mm256_and_si256(m, bits), bits);
}

// One 64-bit word per message.
struct lane_word {
    __m256i v;
};
ORVEXER_INLINE lane_word operator^(lane_word a, lane_word b) noexcept { return {_mm256_xor_si256(a.v, b.v)}; }
ORVEXER_INLINE lane_word operator+(lane_word a, lane_word b) noexcept { return {_mm256_add_epi64(a.v, b.v)}; }

struct engine {
    static constexpr std::size_t lanes = 4;
    using word = lane_word;
    struct snapshot {
        __m256i row[8];
    };

    __m256i row[8];
    // Each lane's counter as it was at the last refresh of the shares;
    // share_total rounds have run since, less share_rounds.
    __m256i counter;
    // The counter's share of rows 0 to 6 (its bytes above the lowest) and of
    // row 7 (its lowest byte, lowered by one every round), kept for
    // share_rounds more rounds: until the lowest byte of some lane's
    // counter runs through zero.
    __m256i share[8];
    unsigned share_rounds = 0;
    unsigned share_total = 0;

    explicit engine(unsigned digest_bits) noexcept {
        // The digest size in rows 0 and 1 of column 7.
        row[0] = _mm256_set1_epi64x(static_cast<long long>(std::uint64_t{digest_bits >> 8} << (8 * byte_of_column(7))));
        row[1] = _mm256_set1_epi64x(static_cast<long long>(std::uint64_t{digest_bits & 0xff} << (8 * byte_of_column(7))));
        for (int r = 2; r < 8; ++r) row[r] = _mm256_setzero_si256();
        counter = _mm256_set1_epi64x(-1);
        for (__m256i &s : share) s = _mm256_setzero_si256();
    }

    // The counter as the next round mixes it in.
    ORVEXER_INLINE __m256i current_counter() const noexcept {
        return _mm256_sub_epi64(counter, _mm256_set1_epi64x(static_cast<long long>(share_total - share_rounds)));
    }

    ORVEXER_INLINE void refresh_share() noexcept {
        counter = current_counter();
        for (unsigned r = 0; r < 8; ++r) share[r] = _mm256_shuffle_epi8(counter, load(counter_share[r]));
        alignas(32) std::uint64_t c[4];
        _mm256_store_si256(reinterpret_cast<__m256i *>(c), counter);
        unsigned least = 0xff;
        for (std::uint64_t v : c)
            if ((v & 0xff) < least) least = static_cast<unsigned>(v & 0xff);
        share_total = share_rounds = least + 1;
    }

    ORVEXER_INLINE void mini_round(__m256i w) noexcept {
        if (__builtin_expect(share_rounds == 0, 0)) refresh_share();
        share_rounds -= 1;
        const __m256i in7 = _mm256_xor_si256(_mm256_xor_si256(row[7], share[7]), w);
        share[7] = _mm256_sub_epi64(share[7], _mm256_set1_epi64x(std::int64_t{1} << (8 * byte_of_column(1))));

        const __m256i key = _mm256_set1_epi8(static_cast<char>(substitution_key));
        __m256i s[8];
#pragma GCC unroll 7
        for (unsigned r = 0; r < 7; ++r)
            s[r] = _mm256_aesenclast_epi128(
                _mm256_shuffle_epi8(_mm256_xor_si256(row[r], share[r]), load(row_substitution[r])), key);
        s[7] = _mm256_aesenclast_epi128(_mm256_shuffle_epi8(in7, load(row_substitution[7])), key);

        // 2 * x XOR 0x4d in every byte, modulo 0x14d (twice_plus_4d).
        const __m256i c4d = _mm256_set1_epi8(0x4d);
        const auto twice = [c4d](__m256i x) ORVEXER_INLINE_LAMBDA {
            return _mm256_xor_si256(_mm256_add_epi8(x, x), _mm256_shuffle_epi8(c4d, x));
        };
        __m256i p[8];
#pragma GCC unroll 8
        for (unsigned j = 0; j < 8; ++j) p[j] = _mm256_xor_si256(s[j], s[(j + 1) % 8]);
#pragma GCC unroll 8
        for (unsigned r = 0; r < 8; ++r) {
            const auto t = [&](unsigned d) { return s[(r + d) % 8]; };
            const __m256i q4 = _mm256_xor_si256(p[(r + 3) % 8], t(6));
            const __m256i q2 = _mm256_xor_si256(_mm256_xor_si256(t(0), t(4)), t(6));
            const __m256i q1 = _mm256_xor_si256(_mm256_xor_si256(p[(r + 1) % 8], p[(r + 3) % 8]), t(7));
            row[r] = _mm256_xor_si256(q1, twice(_mm256_xor_si256(q2, twice(_mm256_xor_si256(q4, twice(t(5)))))));
        }
    }

    ORVEXER_INLINE void inject_round(const word &w) noexcept { mini_round(w.v); }
    ORVEXER_INLINE void round() noexcept { mini_round(_mm256_setzero_si256()); }

    ORVEXER_INLINE snapshot save() const noexcept {
        snapshot s;
        for (int r = 0; r < 8; ++r) s.row[r] = row[r];
        return s;
    }
    ORVEXER_INLINE void feed_forward(const snapshot &s) noexcept {
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) row[r] = _mm256_xor_si256(row[r], s.row[r]);
    }

    static ORVEXER_INLINE word column_word0(const __m256i (&rows)[8]) noexcept {
        __m256i g[8];
#pragma GCC unroll 8
        for (unsigned r = 0; r < 8; ++r) g[r] = _mm256_shuffle_epi8(rows[r], load(column0_gather[r]));
        return {_mm256_or_si256(_mm256_or_si256(_mm256_or_si256(g[0], g[1]), _mm256_or_si256(g[2], g[3])),
                                _mm256_or_si256(_mm256_or_si256(g[4], g[5]), _mm256_or_si256(g[6], g[7])))};
    }
    ORVEXER_INLINE word column0() const noexcept { return column_word0(row); }
    static ORVEXER_INLINE word column0(const snapshot &s) noexcept { return column_word0(s.row); }

    // Word i of the four blocks: a transposition of 4 x 4 64-bit words, for
    // each half of the blocks.
    static ORVEXER_INLINE void load_words(const std::uint8_t *const *blocks, word (&m)[8]) noexcept {
        for (int h = 0; h < 2; ++h) {
            __m256i b[4];
            for (int k = 0; k < 4; ++k)
                b[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(blocks[k] + 32 * h));
            const __m256i lo01 = _mm256_unpacklo_epi64(b[0], b[1]), hi01 = _mm256_unpackhi_epi64(b[0], b[1]);
            const __m256i lo23 = _mm256_unpacklo_epi64(b[2], b[3]), hi23 = _mm256_unpackhi_epi64(b[2], b[3]);
            m[4 * h + 0] = {_mm256_permute2x128_si256(lo01, lo23, 0x20)};
            m[4 * h + 1] = {_mm256_permute2x128_si256(hi01, hi23, 0x20)};
            m[4 * h + 2] = {_mm256_permute2x128_si256(lo01, lo23, 0x31)};
            m[4 * h + 3] = {_mm256_permute2x128_si256(hi01, hi23, 0x31)};
        }
    }
    static ORVEXER_INLINE word from_lanes(const std::uint64_t *v) noexcept {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(v))};
    }
    static ORVEXER_INLINE void to_lanes(const word &w, std::uint64_t *v) noexcept {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(v), w.v);
    }
    static ORVEXER_INLINE word select(unsigned mask, const word &a, const word &b) noexcept {
        return {_mm256_blendv_epi8(b.v, a.v, lanes_of_mask(mask))};
    }
    ORVEXER_INLINE void restore_lanes(const engine &before, unsigned mask) noexcept {
        const __m256i keep = lanes_of_mask(mask);
        for (int r = 0; r < 8; ++r) row[r] = _mm256_blendv_epi8(row[r], before.row[r], keep);
        counter = _mm256_blendv_epi8(current_counter(), before.current_counter(), keep);
        share_total = share_rounds = 0;
    }
};
static_assert(lane_engine<engine>);

} // namespace vaes_lanes
} // namespace
} // namespace orvexer

#endif // ORVEXER_VAES_LANES_H
