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
// before it rotates row r by r columns and undoes the AES row shift. The
// products are gathered by the bits of the coefficients, Horner's rule per
// output row: Q1 + 2 (Q2 + 2 (Q4 + 2 Q8)) with Q8 = S(row r + 5),
// Q4 = rows r + 3, r + 4, r + 6, Q2 = rows r, r + 4, r + 6 and Q1 = rows
// r + 1, r + 2, r + 3, r + 4, r + 7. Sums of two rows serve several of them:
// with W_j = S_j + S_(j+2) and U_j = S_j + S_(j+4) (only four distinct),
// Q4 = S_(r+3) + W_(r+4), Q2 = S_r + W_(r+4), and Q1 is row r - 2's Q4
// plus U_(r+3), so the rows go in two chains, 0 2 4 6 and 1 3 5 7.
//
// The round keys do more than cancel the constant that the doublings leave
// (substitution_key). The mixing is linear, so a key k_j added to
// substituted row j adds (M k)_r to output row r; with k = M^-1 c the
// mixing adds any c we like. Rows 0 to 6 are held with the counter's share
// already added, c being that share: it changes only when the counter's
// lowest byte runs through zero, every 256 rounds, and then the rows and
// keys are brought up to date (refresh_share). Row 7 takes the share of the
// counter's lowest byte in each round with the message word. A snapshot
// holds the plain rows, so that a feed-forward keeps the share in place.
#ifndef ORVEXER_VAES_LANES_H
#define ORVEXER_VAES_LANES_H

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "orvexer_aesni_engine.h"
#include "orvexer_mode.h"
#include "orvexer_tables.h"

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

// Byte to of every 64-bit lane takes byte from of the same lane; the other
// bytes become zero.
constexpr lane_index make_byte_per_lane(unsigned to, unsigned from) {
    lane_index x{};
    for (unsigned i = 0; i < 32; ++i) x.at[i] = zero_byte;
    for (unsigned half = 0; half < 2; ++half)
        for (unsigned lane = 0; lane < 2; ++lane)
            x.at[16 * half + 8 * lane + to] = static_cast<std::uint8_t>(8 * lane + from);
    return x;
}

// The counter's share of row r: column 1 takes counter byte 7 - r (row 0
// the most significant), the other columns nothing.
constexpr lane_index make_counter_share(unsigned r) { return make_byte_per_lane(byte_of_column(1), 7 - r); }

// Column 0 of row r goes to byte 7 - r of the column word.
constexpr lane_index make_column0_gather(unsigned r) { return make_byte_per_lane(7 - r, byte_of_column(0)); }

// R[d], the coefficient of row r + d in output row r.
constexpr unsigned mixing(unsigned d) { return mix_column0[(8 - d % 8) % 8]; }

// The inverse of the mixing matrix, also circulant: output row r of the
// inverse takes unmixing[d] * row r + d, so that the sum over d of
// R[d] * unmixing[(t - d) mod 8] is 1 for t = 0 and 0 otherwise. Found by
// Gauss-Jordan elimination in the field.
constexpr std::array<std::uint8_t, 8> make_unmixing() {
    std::uint8_t a[8][16] = {};
    for (unsigned r = 0; r < 8; ++r) {
        for (unsigned i = 0; i < 8; ++i) a[r][i] = static_cast<std::uint8_t>(mixing(i + 8 - r));
        a[r][8 + r] = 1;
    }
    for (unsigned c = 0; c < 8; ++c) {
        unsigned pivot = c;
        while (a[pivot][c] == 0) ++pivot;
        for (unsigned i = 0; i < 16; ++i) std::swap(a[c][i], a[pivot][i]);
        std::uint8_t inverse = 1;
        while (field_product(inverse, a[c][c]) != 1) ++inverse;
        for (unsigned i = 0; i < 16; ++i) a[c][i] = field_product(inverse, a[c][i]);
        for (unsigned r = 0; r < 8; ++r) {
            const std::uint8_t f = a[r][c];
            if (r != c && f != 0)
                for (unsigned i = 0; i < 16; ++i) a[r][i] ^= field_product(f, a[c][i]);
        }
    }
    std::array<std::uint8_t, 8> u{};
    for (unsigned d = 0; d < 8; ++d) u[d] = a[0][8 + d];
    return u;
}
constexpr auto unmixing = make_unmixing();

constexpr bool inverts_mixing() {
    for (unsigned t = 0; t < 8; ++t) {
        std::uint8_t sum = 0;
        for (unsigned d = 0; d < 8; ++d)
            sum ^= field_product(static_cast<std::uint8_t>(mixing(d)), unmixing[(t + 8 - d) % 8]);
        if (sum != (t == 0 ? 1 : 0)) return false;
    }
    return true;
}
static_assert(inverts_mixing());

// unmixing[d] * n and unmixing[d] * 16 n for the nibbles n, the tables of a
// byte shuffle that multiplies.
constexpr lane_index make_unmixing_product(unsigned d, unsigned shift) {
    lane_index x{};
    for (unsigned i = 0; i < 32; ++i)
        x.at[i] = field_product(unmixing[d], static_cast<std::uint8_t>((i % 16) << shift));
    return x;
}
constexpr lane_index make_unmixing_low(unsigned d) { return make_unmixing_product(d, 0); }
constexpr lane_index make_unmixing_high(unsigned d) { return make_unmixing_product(d, 4); }

// Byte j of a lane takes the counter byte of row j + d, byte 7 - (j + d)
// mod 8 (row 0 the most significant).
constexpr lane_index make_row_gather(unsigned d) {
    lane_index x{};
    for (unsigned i = 0; i < 32; ++i)
        x.at[i] = static_cast<std::uint8_t>(8 * (i / 8 % 2) + 7 - (i % 8 + d) % 8);
    return x;
}

// Byte j of each lane into the byte of column 1.
constexpr lane_index make_to_column1(unsigned j) { return make_byte_per_lane(byte_of_column(1), j); }

// The round key of row j for a counter whose bytes above the lowest are all
// ones, as every lane's counter is for its first 256 rounds.
constexpr lane_index make_initial_key(unsigned j) {
    std::uint8_t k = substitution_key;
    for (unsigned r = 0; r < 7; ++r) k ^= field_product(unmixing[(r + 8 - j) % 8], 0xff);
    lane_index x{};
    for (unsigned i = 0; i < 32; ++i)
        x.at[i] = i % 8 == byte_of_column(1) ? k : substitution_key;
    return x;
}

template <std::size_t... R>
constexpr auto make_each(lane_index (*make)(unsigned), std::index_sequence<R...>) {
    return std::array<lane_index, sizeof...(R)>{make(R)...};
}
constexpr auto row_substitution = make_each(make_row_substitution, std::make_index_sequence<8>{});
constexpr auto counter_share = make_each(make_counter_share, std::make_index_sequence<8>{});
constexpr auto column0_gather = make_each(make_column0_gather, std::make_index_sequence<8>{});
constexpr auto unmixing_low = make_each(make_unmixing_low, std::make_index_sequence<8>{});
constexpr auto unmixing_high = make_each(make_unmixing_high, std::make_index_sequence<8>{});
constexpr auto row_gather = make_each(make_row_gather, std::make_index_sequence<8>{});
constexpr auto to_column1 = make_each(make_to_column1, std::make_index_sequence<8>{});
constexpr auto initial_key = make_each(make_initial_key, std::make_index_sequence<8>{});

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

    // Rows 0 to 6 with their share of the counter added; row 7 plain.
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
    // The round key of each substituted row: substitution_key, plus the
    // share of rows 0 to 6 taken through the inverse of the mixing.
    __m256i key[8];

    explicit engine(unsigned digest_bits) noexcept {
        // The digest size in rows 0 and 1 of column 7.
        row[0] = _mm256_set1_epi64x(static_cast<long long>(std::uint64_t{digest_bits >> 8} << (8 * byte_of_column(7))));
        row[1] = _mm256_set1_epi64x(static_cast<long long>(std::uint64_t{digest_bits & 0xff} << (8 * byte_of_column(7))));
        for (int r = 2; r < 8; ++r) row[r] = _mm256_setzero_si256();
        // The counter starts with all bits set: every share is 0xff in
        // column 1 for the first 256 rounds, and the keys are known.
        counter = _mm256_set1_epi64x(-1);
        const __m256i ones = _mm256_set1_epi64x(static_cast<long long>(std::uint64_t{0xff} << (8 * byte_of_column(1))));
        for (__m256i &s : share) s = ones;
        for (int r = 0; r < 7; ++r) row[r] = _mm256_xor_si256(row[r], ones);
        for (unsigned j = 0; j < 8; ++j) key[j] = load(initial_key[j]);
        share_total = share_rounds = 256;
    }

    // The counter as the next round mixes it in.
    ORVEXER_INLINE __m256i current_counter() const noexcept {
        return _mm256_sub_epi64(counter, _mm256_set1_epi64x(static_cast<long long>(share_total - share_rounds)));
    }

    // New shares from the counter; rows 0 to 6 trade the old share for the
    // new one, and the keys follow.
    ORVEXER_INLINE void refresh_share() noexcept {
        counter = current_counter();
#pragma GCC unroll 8
        for (unsigned r = 0; r < 8; ++r) {
            const __m256i s = _mm256_shuffle_epi8(counter, load(counter_share[r]));
            if (r < 7) row[r] = _mm256_xor_si256(row[r], _mm256_xor_si256(share[r], s));
            share[r] = s;
        }
        // Key j adds the sum over d of unmixing[d] * (share of row j + d):
        // the products of all counter bytes above the lowest by unmixing[d]
        // (two nibble lookups), each gathered to byte j of its lane.
        const __m256i upper = _mm256_andnot_si256(_mm256_set1_epi64x(0xff), counter);
        const __m256i nibble = _mm256_set1_epi8(0x0f);
        const __m256i low = _mm256_and_si256(upper, nibble);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(upper, 4), nibble);
        __m256i sums = _mm256_setzero_si256();
#pragma GCC unroll 8
        for (unsigned d = 0; d < 8; ++d) {
            const __m256i product = _mm256_xor_si256(_mm256_shuffle_epi8(load(unmixing_low[d]), low),
                                                     _mm256_shuffle_epi8(load(unmixing_high[d]), high));
            sums = _mm256_xor_si256(sums, _mm256_shuffle_epi8(product, load(row_gather[d])));
        }
        const __m256i base = _mm256_set1_epi8(static_cast<char>(substitution_key));
#pragma GCC unroll 8
        for (unsigned j = 0; j < 8; ++j)
            key[j] = _mm256_xor_si256(base, _mm256_shuffle_epi8(sums, load(to_column1[j])));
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

        __m256i s[8];
#pragma GCC unroll 7
        for (unsigned r = 0; r < 7; ++r)
            s[r] = _mm256_aesenclast_epi128(_mm256_shuffle_epi8(row[r], load(row_substitution[r])), key[r]);
        s[7] = _mm256_aesenclast_epi128(_mm256_shuffle_epi8(in7, load(row_substitution[7])), key[7]);

        // 2 * x XOR 0x4d in every byte, modulo 0x14d (twice_plus_4d).
        const __m256i c4d = _mm256_set1_epi8(0x4d);
        const auto twice = [c4d](__m256i x) ORVEXER_INLINE_LAMBDA {
            return _mm256_xor_si256(_mm256_add_epi8(x, x), _mm256_shuffle_epi8(c4d, x));
        };
        __m256i u[4];
#pragma GCC unroll 4
        for (unsigned j = 0; j < 4; ++j) u[j] = _mm256_xor_si256(s[j], s[j + 4]);
        const auto q4_of = [&](unsigned r) ORVEXER_INLINE_LAMBDA {
            return _mm256_xor_si256(s[(r + 3) % 8], _mm256_xor_si256(s[(r + 4) % 8], s[(r + 6) % 8]));
        };
        // The chain of rows c, c + 2, c + 4, c + 6: each row's Q4 serves the
        // next one's Q1, and the first row's Q1 takes the Q4 that the last
        // row uses.
#pragma GCC unroll 2
        for (unsigned c = 0; c < 2; ++c) {
            const __m256i q4_last = q4_of(6 + c);
            __m256i q4_before = q4_last;
#pragma GCC unroll 4
            for (unsigned k = 0; k < 4; ++k) {
                const unsigned r = 2 * k + c;
                const __m256i w46 = _mm256_xor_si256(s[(r + 4) % 8], s[(r + 6) % 8]);
                const __m256i q4 = k == 3 ? q4_last : _mm256_xor_si256(s[(r + 3) % 8], w46);
                const __m256i q2 = _mm256_xor_si256(s[r], w46);
                const __m256i q1 = _mm256_xor_si256(q4_before, u[(r + 3) % 4]);
                row[r] = _mm256_xor_si256(
                    q1, twice(_mm256_xor_si256(q2, twice(_mm256_xor_si256(q4, twice(s[(r + 5) % 8]))))));
                q4_before = q4;
            }
        }
    }

    ORVEXER_INLINE void inject_round(const word &w) noexcept { mini_round(w.v); }
    ORVEXER_INLINE void round() noexcept { mini_round(_mm256_setzero_si256()); }

    ORVEXER_INLINE snapshot save() const noexcept {
        snapshot s;
        for (int r = 0; r < 7; ++r) s.row[r] = _mm256_xor_si256(row[r], share[r]);
        s.row[7] = row[7];
        return s;
    }
    ORVEXER_INLINE void feed_forward(const snapshot &s) noexcept {
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) row[r] = _mm256_xor_si256(row[r], s.row[r]);
    }

    // The shares lie in column 1 only, so column 0 reads the same from the
    // rows as from a snapshot.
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
        // The shares go with the rows that hold them; the next round makes
        // new ones for the counters and brings rows and keys up to date.
        for (int r = 0; r < 8; ++r) row[r] = _mm256_blendv_epi8(row[r], before.row[r], keep);
        for (int r = 0; r < 7; ++r) share[r] = _mm256_blendv_epi8(share[r], before.share[r], keep);
        counter = _mm256_blendv_epi8(current_counter(), before.current_counter(), keep);
        share_total = share_rounds = 0;
    }
};
static_assert(lane_engine<engine>);

} // namespace vaes_lanes
} // namespace
} // namespace orvexer

#endif // ORVEXER_VAES_LANES_H
