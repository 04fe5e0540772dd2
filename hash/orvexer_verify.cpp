// SPDX-License-Identifier: Apache-2.0
// Comparison of secrets in constant time. A file of its own, so that the
// constant-time check of the compiled code (tests/ct) reads this function
// alone.
#include <cstddef>
#include <cstdint>

#include <orvexer/orvexer.h>

extern "C" int orvexer_verify(const void *a, const void *b, std::size_t bytes) noexcept {
    if ((a == nullptr || b == nullptr) && bytes != 0) return ORVEXER_ERR_ARGUMENT;
    const auto *x = static_cast<const std::uint8_t *>(a);
    const auto *y = static_cast<const std::uint8_t *>(b);
    // Every byte is read and folded in, whatever came before. The empty asm
    // hides diff from the optimiser, which could otherwise leave the loop as
    // soon as diff has all its bits set.
    std::uint32_t diff = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        diff |= static_cast<std::uint32_t>(x[i] ^ y[i]);
        __asm__("" : "+r"(diff));
    }
    // diff is 0 to 255, so (diff - 1) >> 31 is 1 for 0 and 0 otherwise: the
    // result comes out of a mask, not out of a branch.
    const std::uint32_t equal = 0u - ((diff - 1u) >> 31);
    return static_cast<int>(~equal & static_cast<std::uint32_t>(ORVEXER_ERR_MISMATCH));
}
