// SPDX-License-Identifier: Apache-2.0
//
// Leaks that disasm_check must find, one per function, compiled like the
// backends: a branch on a message byte and a table read at an address made
// from one. The names give them the arguments of a backend's compress, or
// of orvexer_verify for a comparison that stops at the first difference.
#include <cstddef>
#include <cstdint>

#include "orvexer_backend.h"

namespace orvexer {

void compress_blocks_with_a_branch(core_state &s, const std::uint8_t *blocks,
                                   std::size_t block_count) noexcept {
    for (std::size_t i = 0; i < block_count; ++i)
        if (blocks[64 * i] & 1) {
            __asm__ volatile("" ::: "memory"); // keeps the branch a branch
            s.processed_bits += 512;
        }
}

void compress_blocks_with_a_lookup(core_state &s, const std::uint8_t *blocks,
                                   std::size_t block_count) noexcept {
    static const std::uint64_t table[256] = {1, 2, 3};
    for (std::size_t i = 0; i < block_count; ++i) s.state[0] ^= table[blocks[64 * i]];
}

int orvexer_verify_with_an_early_exit(const void *a, const void *b, std::size_t bytes) noexcept {
    const auto *x = static_cast<const std::uint8_t *>(a);
    const auto *y = static_cast<const std::uint8_t *>(b);
    for (std::size_t i = 0; i < bytes; ++i)
        if (x[i] != y[i]) return -5;
    return 0;
}

} // namespace orvexer
