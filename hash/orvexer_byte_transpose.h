// SPDX-License-Identifier: Apache-2.0
// Transposition of an 8 x 8 byte matrix held as eight 64-bit words in four
// 128-bit registers, for the backends that keep the state by rows. Needs
// SSSE3; included only by backend files compiled with it, and all internal
// linkage like orvexer_mode.h.
#ifndef ORVEXER_BYTE_TRANSPOSE_H
#define ORVEXER_BYTE_TRANSPOSE_H

#include <emmintrin.h>
#include <tmmintrin.h>

#include <cstdint>

namespace orvexer {
namespace {

// in[i] holds the words q(2i) (low half) and q(2i + 1). On return out[j]
// holds p(2j) and p(2j + 1), where byte b of p(a) is byte a of q(b).
inline __attribute__((always_inline)) void transpose_bytes(const __m128i (&in)[4],
                                                           __m128i (&out)[4]) noexcept {
    // Byte k of both words side by side: q(2i) byte k, q(2i + 1) byte k.
    const __m128i pairs = _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    const __m128i b0 = _mm_shuffle_epi8(in[0], pairs), b1 = _mm_shuffle_epi8(in[1], pairs);
    const __m128i b2 = _mm_shuffle_epi8(in[2], pairs), b3 = _mm_shuffle_epi8(in[3], pairs);
    // Four words' byte k together, for k = 0-3 and 4-7.
    const __m128i lo01 = _mm_unpacklo_epi16(b0, b1), hi01 = _mm_unpackhi_epi16(b0, b1);
    const __m128i lo23 = _mm_unpacklo_epi16(b2, b3), hi23 = _mm_unpackhi_epi16(b2, b3);
    out[0] = _mm_unpacklo_epi32(lo01, lo23);
    out[1] = _mm_unpackhi_epi32(lo01, lo23);
    out[2] = _mm_unpacklo_epi32(hi01, hi23);
    out[3] = _mm_unpackhi_epi32(hi01, hi23);
}

// The record's column words (byte k of column c is row 7 - k) to rows (byte
// c of row r is column c): rows[j] holds row 7 - 2j low, row 6 - 2j high.
inline __attribute__((always_inline)) void load_rows_reversed(const std::uint64_t (&columns)[8],
                                                              __m128i (&rows)[4]) noexcept {
    __m128i in[4];
    for (int i = 0; i < 4; ++i) in[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(columns + 2 * i));
    transpose_bytes(in, rows);
}

// The inverse: rows[j] as load_rows_reversed gives them, back to columns.
inline __attribute__((always_inline)) void store_rows_reversed(const __m128i (&rows)[4],
                                                               std::uint64_t (&columns)[8]) noexcept {
    __m128i out[4];
    transpose_bytes(rows, out);
    for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i *>(columns + 2 * i), out[i]);
}

} // namespace
} // namespace orvexer

#endif // ORVEXER_BYTE_TRANSPOSE_H
