// SPDX-License-Identifier: Apache-2.0
// The WebAssembly SIMD intrinsics that backend_wasm_simd128.cpp uses,
// written with SSSE3 with the same results lane for lane, so that the
// backend compiles natively and the constant-time checks that read x86-64
// code and run it under Valgrind can hold it to their rules. A swizzle
// gives 0 for every index from 16 up, as in WebAssembly: the saturating
// addition of 0x70 sets the top bit of those indices, which PSHUFB reads
// as "zero", and keeps the low four bits of the others.
#ifndef ORVEXER_WASM_SIMD128_SSE_H
#define ORVEXER_WASM_SIMD128_SSE_H

#include <emmintrin.h>
#include <tmmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

using v128_t = __m128i;

namespace orvexer_wasm_sse {
using lanes = std::array<std::uint8_t, 16>;

// The two PSHUFB patterns of a shuffle: the lanes from a, and those from b.
struct patterns {
    alignas(16) std::uint8_t from_a[16];
    alignas(16) std::uint8_t from_b[16];
};

constexpr patterns split(const lanes &l) {
    patterns p{};
    for (std::size_t i = 0; i < 16; ++i) {
        p.from_a[i] = l[i] < 16 ? l[i] : 0x80;
        p.from_b[i] = l[i] >= 16 ? static_cast<std::uint8_t>(l[i] - 16) : 0x80;
    }
    return p;
}

template <lanes L>
inline v128_t shuffle(v128_t a, v128_t b) {
    static constexpr patterns p = split(L);
    return _mm_or_si128(_mm_shuffle_epi8(a, _mm_load_si128(reinterpret_cast<const __m128i *>(p.from_a))),
                        _mm_shuffle_epi8(b, _mm_load_si128(reinterpret_cast<const __m128i *>(p.from_b))));
}
} // namespace orvexer_wasm_sse

inline v128_t wasm_v128_load(const void *p) { return _mm_loadu_si128(static_cast<const __m128i *>(p)); }
inline void wasm_v128_store(void *p, v128_t v) { _mm_storeu_si128(static_cast<__m128i *>(p), v); }
inline v128_t wasm_v128_xor(v128_t a, v128_t b) { return _mm_xor_si128(a, b); }
inline v128_t wasm_v128_and(v128_t a, v128_t b) { return _mm_and_si128(a, b); }
inline v128_t wasm_i8x16_add(v128_t a, v128_t b) { return _mm_add_epi8(a, b); }
inline v128_t wasm_i8x16_lt(v128_t a, v128_t b) { return _mm_cmpgt_epi8(b, a); }
inline v128_t wasm_i8x16_splat(std::int8_t x) { return _mm_set1_epi8(x); }
inline v128_t wasm_i64x2_splat(std::int64_t x) { return _mm_set1_epi64x(x); }
inline v128_t wasm_i64x2_replace_lane(v128_t v, int lane, std::int64_t x) {
    const __m128i x2 = _mm_cvtsi64_si128(x);
    return lane == 0 ? _mm_unpacklo_epi64(x2, _mm_unpackhi_epi64(v, v)) : _mm_unpacklo_epi64(v, x2);
}
inline std::int64_t wasm_i64x2_extract_lane(v128_t v, int lane) {
    return lane == 0 ? _mm_cvtsi128_si64(v) : _mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v));
}
inline v128_t wasm_u16x8_shr(v128_t a, int n) { return _mm_srli_epi16(a, n); }
inline v128_t wasm_i8x16_swizzle(v128_t table, v128_t index) {
    return _mm_shuffle_epi8(table, _mm_adds_epu8(index, _mm_set1_epi8(0x70)));
}
inline v128_t wasm_i8x16_make(std::int8_t c0, std::int8_t c1, std::int8_t c2, std::int8_t c3, std::int8_t c4,
                              std::int8_t c5, std::int8_t c6, std::int8_t c7, std::int8_t c8, std::int8_t c9,
                              std::int8_t c10, std::int8_t c11, std::int8_t c12, std::int8_t c13,
                              std::int8_t c14, std::int8_t c15) {
    return _mm_setr_epi8(c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15);
}
#define wasm_i8x16_shuffle(a, b, ...) orvexer_wasm_sse::shuffle<orvexer_wasm_sse::lanes{__VA_ARGS__}>((a), (b))

#endif // ORVEXER_WASM_SIMD128_SSE_H
