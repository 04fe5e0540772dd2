// SPDX-License-Identifier: Apache-2.0
// The AVX2 backend with VAES, for processors that have 256-bit AES rounds
// but no GFNI. One message at a time it runs the engine of
// orvexer_avx2_rows_engine.h, the state in two 256-bit registers, with one
// VAESENCLAST per register; its lane engine hashes four messages at once,
// one per 64-bit lane.
//
// Register r holds row r of the four states, message m in lane m, column c
// in byte c of the lane. Row r + d of every message is then register r + d,
// so the column mixing moves no data between lanes or bytes: output row r is
// the XOR over d of R[d] * S(row r + d), R = (2, 1, 1, 5, 7, 8, 6, 1), taken
// byte by byte. The products are gathered by the bits of the coefficients,
// Q1 + 2 (Q2 + 2 (Q4 + 2 Q8)), three doublings per output row, as in the
// AES-NI engine. VAESENCLAST substitutes the bytes of both 128-bit
// halves; one byte shuffle before it rotates row r by r columns and undoes
// the AES row shift, and its round key cancels the constant that the
// doublings leave (substitution_key).
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "orvexer_aesni_engine.h"
#include "orvexer_avx2_rows_engine.h"

namespace orvexer {
namespace {
namespace lanes4 {

struct lane_index {
    alignas(32) std::uint8_t at[32];
};

constexpr std::uint8_t zero_byte = 0x80; // a shuffle index that gives zero

// Byte i = 4c + k of VAESENCLAST's result (in each 128-bit half) comes from
// byte 4 ((c + k) mod 4) + k of its input. The shuffle puts there the byte
// that row r, rotated by r columns, wants at position i: column j of the
// 64-bit lane takes column j + r.
constexpr lane_index make_row_substitution(unsigned r) {
    lane_index x{};
    for (unsigned half = 0; half < 2; ++half)
        for (unsigned i = 0; i < 16; ++i) {
            const unsigned lane = i / 8, j = i % 8;
            const unsigned c = i / 4, k = i % 4;
            x.at[16 * half + 4 * ((c + k) % 4) + k] = static_cast<std::uint8_t>(8 * lane + (j + r) % 8);
        }
    return x;
}

// The counter's share of row r: column 1 takes counter byte 7 - r (row 0
// the most significant byte), the other columns nothing.
constexpr lane_index make_counter_share(unsigned r) {
    lane_index x{};
    for (unsigned i = 0; i < 32; ++i) x.at[i] = zero_byte;
    for (unsigned half = 0; half < 2; ++half)
        for (unsigned lane = 0; lane < 2; ++lane)
            x.at[16 * half + 8 * lane + 1] = static_cast<std::uint8_t>(8 * lane + 7 - r);
    return x;
}

// A message word goes into row 7 most significant byte first: column j
// takes byte 7 - j of the little-endian word.
constexpr lane_index make_word_to_row7() {
    lane_index x{};
    for (unsigned half = 0; half < 2; ++half)
        for (unsigned lane = 0; lane < 2; ++lane)
            for (unsigned j = 0; j < 8; ++j)
                x.at[16 * half + 8 * lane + j] = static_cast<std::uint8_t>(8 * lane + 7 - j);
    return x;
}

// Column 0 of row r (byte 0 of the lane) goes to byte 7 - r of the column
// word.
constexpr lane_index make_column0_gather(unsigned r) {
    lane_index x{};
    for (unsigned i = 0; i < 32; ++i) x.at[i] = zero_byte;
    for (unsigned half = 0; half < 2; ++half)
        for (unsigned lane = 0; lane < 2; ++lane)
            x.at[16 * half + 8 * lane + 7 - r] = static_cast<std::uint8_t>(8 * lane);
    return x;
}

template <std::size_t... R>
constexpr auto make_each(lane_index (*make)(unsigned), std::index_sequence<R...>) {
    return std::array<lane_index, sizeof...(R)>{make(R)...};
}
constexpr auto row_substitution = make_each(make_row_substitution, std::make_index_sequence<8>{});
constexpr auto counter_share = make_each(make_counter_share, std::make_index_sequence<8>{});
constexpr auto column0_gather = make_each(make_column0_gather, std::make_index_sequence<8>{});
constexpr lane_index word_to_row7 = make_word_to_row7();

ORVEXER_INLINE __m256i load(const lane_index &x) noexcept {
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(x.at));
}

ORVEXER_INLINE __m256i xor3(__m256i a, __m256i b, __m256i c) noexcept {
    return _mm256_xor_si256(_mm256_xor_si256(a, b), c);
}

// 2 * x XOR 0x4d in every byte, modulo 0x14d; see twice_plus_4d.
ORVEXER_INLINE __m256i twice_plus_4d_lanes(__m256i x) noexcept {
    return _mm256_xor_si256(_mm256_add_epi8(x, x), _mm256_shuffle_epi8(_mm256_set1_epi8(0x4d), x));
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

struct vaes_lane_engine {
    static constexpr std::size_t lanes = 4;
    using word = lane_word;
    struct snapshot {
        __m256i row[8];
    };

    __m256i row[8];
    // Each lane's counter: the value the next round mixes in.
    __m256i counter;
    // The counter's share of rows 0 to 6 (its bytes above the lowest), kept
    // for share_rounds more rounds: until the lowest byte of some lane's
    // counter runs through zero.
    __m256i share[7];
    unsigned share_rounds = 0;

    explicit vaes_lane_engine(unsigned digest_bits) noexcept {
        // The digest size in rows 0 and 1 of column 7.
        row[0] = _mm256_set1_epi64x(static_cast<long long>(std::uint64_t{digest_bits >> 8} << 56));
        row[1] = _mm256_set1_epi64x(static_cast<long long>(std::uint64_t{digest_bits & 0xff} << 56));
        for (int r = 2; r < 8; ++r) row[r] = _mm256_setzero_si256();
        counter = _mm256_set1_epi64x(-1);
        for (__m256i &s : share) s = _mm256_setzero_si256();
    }

    ORVEXER_INLINE void refresh_share() noexcept {
#pragma GCC unroll 7
        for (unsigned r = 0; r < 7; ++r) share[r] = _mm256_shuffle_epi8(counter, load(counter_share[r]));
        alignas(32) std::uint64_t c[4];
        _mm256_store_si256(reinterpret_cast<__m256i *>(c), counter);
        unsigned least = 0xff;
        for (std::uint64_t v : c)
            if ((v & 0xff) < least) least = static_cast<unsigned>(v & 0xff);
        share_rounds = least + 1;
    }

    template <bool Inject>
    ORVEXER_INLINE void mini_round(__m256i w) noexcept {
        if (__builtin_expect(share_rounds == 0, 0)) refresh_share();
        share_rounds -= 1;
        __m256i in7 = _mm256_xor_si256(row[7], _mm256_shuffle_epi8(counter, load(counter_share[7])));
        if constexpr (Inject) in7 = _mm256_xor_si256(in7, _mm256_shuffle_epi8(w, load(word_to_row7)));
        counter = _mm256_add_epi64(counter, _mm256_set1_epi64x(-1));

        const __m256i key = _mm256_set1_epi8(static_cast<char>(substitution_key));
        __m256i sub[8];
#pragma GCC unroll 7
        for (unsigned r = 0; r < 7; ++r)
            sub[r] = _mm256_aesenclast_epi128(
                _mm256_shuffle_epi8(_mm256_xor_si256(row[r], share[r]), load(row_substitution[r])), key);
        sub[7] = _mm256_aesenclast_epi128(_mm256_shuffle_epi8(in7, load(row_substitution[7])), key);

#pragma GCC unroll 8
        for (unsigned r = 0; r < 8; ++r) {
            const auto t = [&](unsigned d) { return sub[(r + d) % 8]; };
            const __m256i shared = _mm256_xor_si256(t(4), t(6));
            const __m256i q4 = _mm256_xor_si256(shared, t(3));
            const __m256i q2 = _mm256_xor_si256(shared, t(0));
            const __m256i q1 = _mm256_xor_si256(xor3(t(1), t(2), t(3)), _mm256_xor_si256(t(4), t(7)));
            row[r] = _mm256_xor_si256(
                q1, twice_plus_4d_lanes(_mm256_xor_si256(q2, twice_plus_4d_lanes(_mm256_xor_si256(q4, twice_plus_4d_lanes(t(5)))))));
        }
    }

    ORVEXER_INLINE void inject_round(const word &w) noexcept { mini_round<true>(w.v); }
    ORVEXER_INLINE void round() noexcept { mini_round<false>(_mm256_setzero_si256()); }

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
    ORVEXER_INLINE void restore_lanes(const vaes_lane_engine &before, unsigned mask) noexcept {
        const __m256i keep = lanes_of_mask(mask);
        for (int r = 0; r < 8; ++r) row[r] = _mm256_blendv_epi8(row[r], before.row[r], keep);
        counter = _mm256_blendv_epi8(counter, before.counter, keep);
        share_rounds = 0;
    }
};
static_assert(lane_engine<vaes_lane_engine>);

} // namespace lanes4

using one_engine = avx2_rows::rows_engine<avx2_rows::vaes_form>;
} // namespace

namespace backends {
const backend avx2_vaes = {"avx2_vaes", &compress_blocks<one_engine>, &finish<one_engine>,
                           lanes4::vaes_lane_engine::lanes, &hash_lanes<lanes4::vaes_lane_engine>,
                           &hash_message<one_engine>};
} // namespace backends

} // namespace orvexer
