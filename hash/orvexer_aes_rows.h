// SPDX-License-Identifier: Apache-2.0
// Byte moves for the backends built on an AES round (AESENCLAST with
// AES-NI, AESE on ARM). Both keep the state in four 128-bit registers by
// rows: register k holds row k in its low and row k + 4 in its high 64
// bits, column c in byte c. Internal linkage, like orvexer_mode.h.
#ifndef ORVEXER_AES_ROWS_H
#define ORVEXER_AES_ROWS_H

#include <array>
#include <cstdint>

namespace orvexer {
namespace {

using aes_byte_moves = std::array<std::uint8_t, 16>;

// Byte i = 4c + r of an AES round's result comes from byte 4 ((c + r) mod
// 4) + r of its input. The shuffle puts there the byte that Orvexer's
// rotation of row k (low half) or k + 4 (high half) wants at position i, so
// that the round's row shift is undone and the rotation done in one move.
constexpr aes_byte_moves aes_row_rotation(unsigned k) {
    aes_byte_moves x{};
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned half = i / 8, j = i % 8;
        const unsigned want = 8 * half + (j + k + 4 * half) % 8;
        const unsigned c = i / 4, r = i % 4;
        x[4 * ((c + r) % 4) + r] = static_cast<std::uint8_t>(want);
    }
    return x;
}

// The counter's share of the injection into register k, taken from the
// counter as a little-endian 64-bit word: byte 1 (column 1) of row r takes
// counter byte 7 - r, row 0 the most significant. Every other byte, and row
// 7 (left to the scalar code, which injects the word there too), gets
// `none`, the index that the shuffle instruction turns into zero.
constexpr aes_byte_moves aes_counter_share(unsigned k, std::uint8_t none) {
    aes_byte_moves x{};
    for (unsigned half = 0; half < 2; ++half)
        for (unsigned c = 0; c < 8; ++c) {
            const unsigned row = k + 4 * half;
            x[8 * half + c] = c == 1 && row != 7 ? static_cast<std::uint8_t>(7 - row) : none;
        }
    return x;
}

} // namespace
} // namespace orvexer

#endif // ORVEXER_AES_ROWS_H
