// The AVX-512 backend with GFNI. The state matrix lives in one 512-bit
// register exactly as the record holds it: 64-bit lane c is column word c,
// row r in byte 7 - r.
//
// A mini-round is one byte permutation across lanes (the row rotation), the
// products c * S(x) for c = 1, 2, 4 and 8 with one GF2P8AFFINEINVQB each, and
// the column mixing as rotations inside the lanes: new row r of a column is
// the XOR over d of R[d] * S(row r + d), R = (2, 1, 1, 5, 7, 8, 6, 1), and
// "row r + d" is the column word rotated left by 8d bits. Substitution works
// on each byte alone, so it commutes with the permutation, which therefore
// comes first. GF2P8AFFINEINVQB takes the inverse in the AES field, which is
// what S needs; the multiplication by c in Orvexer's field is linear over
// GF(2) and folds into the affine matrix (see affine_matrix_of_product).
// 5, 6 and 7 times S are XORs of those products, so only four affine steps
// per round compete with the rotations for their ports.
//
// The state is kept as the XOR of four registers between rounds, so that the
// counter and the next message word join the XOR tree of the round before
// instead of adding a step of their own to the dependency chain.
#include <immintrin.h>

// GCC 12's AVX-512 intrinsics pass _mm*_undefined_* values as the unused
// merge operand, which its own flow analysis reports as uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cstdint>

#include "orvexer_backend.h"
#include "orvexer_mode.h"
#include "orvexer_tables.h"

namespace orvexer {
namespace {

#define ORVEXER_INLINE inline __attribute__((always_inline))

struct byte_index {
    alignas(64) std::uint8_t at[64];
};

// New row r of column c is row r of column c + r.
constexpr byte_index make_row_rotation() {
    byte_index x{};
    for (unsigned c = 0; c < 8; ++c)
        for (unsigned r = 0; r < 8; ++r)
            x.at[8 * c + 7 - r] = static_cast<std::uint8_t>(8 * ((c + r) % 8) + 7 - r);
    return x;
}

// The injection vector is shuffled, within each 128-bit lane, out of the
// pair (counter, word): the counter goes into all of lane 1 (column 1), the
// word's byte 7 - j into byte 0 (row 7) of lane j. Row 7 of column 1
// receives both, so the word's byte for column 1 is XORed into the
// counter's low byte beforehand.
constexpr byte_index make_injection_shuffle() {
    byte_index x{};
    for (unsigned j = 0; j < 8; ++j)
        for (unsigned k = 0; k < 8; ++k) {
            std::uint8_t from = 0x80; // zero
            if (j == 1)
                from = static_cast<std::uint8_t>(k);
            else if (k == 0)
                from = static_cast<std::uint8_t>(8 + 7 - j);
            x.at[8 * j + k] = from;
        }
    return x;
}

constexpr byte_index row_rotation = make_row_rotation();
constexpr byte_index injection_shuffle = make_injection_shuffle();

ORVEXER_INLINE __m512i load(const byte_index &x) noexcept { return _mm512_load_si512(x.at); }

ORVEXER_INLINE __m512i xor3(__m512i a, __m512i b, __m512i c) noexcept {
    return _mm512_ternarylogic_epi64(a, b, c, 0x96);
}

template <unsigned Coefficient>
ORVEXER_INLINE __m512i product(__m512i x) noexcept {
    return _mm512_gf2p8affineinv_epi64_epi8(
        x, _mm512_set1_epi64(static_cast<long long>(affine_matrix_of_product(Coefficient))),
        affine_constant_of_product(Coefficient));
}

// Each 64-bit lane rotated left by 8 * bytes bits, as a byte shuffle. The
// rotation instruction shares its ports with the affine steps, the shuffle
// does not, so the mixing uses both kinds.
constexpr byte_index make_lane_rotation(unsigned bytes) {
    byte_index x{};
    for (unsigned i = 0; i < 64; ++i)
        x.at[i] = static_cast<std::uint8_t>((i & ~7u) + ((i + 8 - bytes) & 7));
    return x;
}

constexpr byte_index lane_rotation[8] = {
    make_lane_rotation(0), make_lane_rotation(1), make_lane_rotation(2), make_lane_rotation(3),
    make_lane_rotation(4), make_lane_rotation(5), make_lane_rotation(6), make_lane_rotation(7)};

template <unsigned Bytes>
ORVEXER_INLINE __m512i rotate_by_shift(__m512i v) noexcept {
    return _mm512_rol_epi64(v, 8 * Bytes);
}

template <unsigned Bytes>
ORVEXER_INLINE __m512i rotate_by_shuffle(__m512i v) noexcept {
    return _mm512_shuffle_epi8(v, load(lane_rotation[Bytes]));
}

struct avx512_engine {
    struct snapshot {
        __m512i columns;
    };

    // The state is a ^ b ^ c ^ d.
    __m512i a, b, c, d;
    std::uint64_t counter;

    explicit avx512_engine(const HashState &s) noexcept
        : a(_mm512_loadu_si512(s.state)), b(_mm512_setzero_si512()), c(b), d(b),
          counter(s.round_counter) {}

    void store(HashState &s) const noexcept {
        _mm512_storeu_si512(s.state, value());
        s.round_counter = counter;
    }

    ORVEXER_INLINE __m512i value() const noexcept { return _mm512_xor_si512(xor3(a, b, c), d); }

    ORVEXER_INLINE __m512i injection(std::uint64_t word) noexcept {
        const std::uint64_t ctr = counter ^ ((word >> 48) & 0xff);
        counter -= 1;
        const __m512i pair = _mm512_mask_set1_epi64(_mm512_set1_epi64(static_cast<long long>(ctr)),
                                                    0xaa, static_cast<long long>(word));
        return _mm512_shuffle_epi8(pair, load(injection_shuffle));
    }

    ORVEXER_INLINE void mini_round(__m512i injected) noexcept {
        const __m512i x = _mm512_permutexvar_epi8(load(row_rotation), xor3(a, b, xor3(c, d, injected)));
        const __m512i p1 = product<1>(x), p2 = product<2>(x), p4 = product<4>(x), p8 = product<8>(x);
        const __m512i p5 = _mm512_xor_si512(p4, p1), p6 = _mm512_xor_si512(p4, p2);
        const __m512i p7 = xor3(p4, p2, p1);
        a = xor3(p2, rotate_by_shift<1>(p1), rotate_by_shuffle<2>(p1));
        b = xor3(rotate_by_shift<3>(p5), rotate_by_shuffle<4>(p7), rotate_by_shift<5>(p8));
        c = rotate_by_shuffle<6>(p6);
        d = rotate_by_shift<7>(p1);
    }

    ORVEXER_INLINE void inject_round(std::uint64_t word) noexcept { mini_round(injection(word)); }
    ORVEXER_INLINE void round() noexcept { mini_round(injection(0)); }

    ORVEXER_INLINE snapshot save() const noexcept { return {value()}; }
    ORVEXER_INLINE void feed_forward(const snapshot &s) noexcept {
        c = xor3(c, d, s.columns);
        d = _mm512_setzero_si512();
    }

    ORVEXER_INLINE std::uint64_t column0() const noexcept { return column0({value()}); }
    static ORVEXER_INLINE std::uint64_t column0(const snapshot &s) noexcept {
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(s.columns)));
    }
};

} // namespace

namespace backends {
const backend avx512_gfni = {"avx512_gfni", &compress_blocks<avx512_engine>,
                             &finish<avx512_engine>};
} // namespace backends

} // namespace orvexer
