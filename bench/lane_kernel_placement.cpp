// SPDX-License-Identifier: Apache-2.0
// The avx2_vaes lane kernel once more, for the benchmark's placement check:
// compiled four times with the backend's flags, each copy placed
// ORVEXER_PLACEMENT_PAD bytes after a 64-byte boundary (0, 16, 32 or 48),
// so that the same machine code runs from four addresses modulo 64, which
// is what decides how it lies in the processor's cache of decoded
// instructions. The library's own kernel is aligned to 64 bytes; these
// copies are not, so that the check sees how the code behaves wherever it
// lands.
#include <cstddef>
#include <cstdint>

#include "orvexer_vaes_lanes.h"

#ifndef ORVEXER_PLACEMENT_PAD
#error "ORVEXER_PLACEMENT_PAD: the copy's offset from a 64-byte boundary"
#endif
#define ORVEXER_STRINGIFY2(x) #x
#define ORVEXER_STRINGIFY(x) ORVEXER_STRINGIFY2(x)
#define ORVEXER_PASTE2(a, b) a##b
#define ORVEXER_PASTE(a, b) ORVEXER_PASTE2(a, b)

// The padding comes first in this object's code: the compiler emits a
// top-level asm statement ahead of the functions, and .balign 64 gives the
// object's .text section that alignment in the linked program.
__asm__(".text\n\t.balign 64\n\t.fill " ORVEXER_STRINGIFY(ORVEXER_PLACEMENT_PAD) ", 1, 0xcc\n");

namespace orvexer::placement {

void ORVEXER_PASTE(lane_kernel_at_, ORVEXER_PLACEMENT_PAD)(unsigned digest_bits, const std::uint8_t *const *messages,
                                                            const std::size_t *byte_lengths,
                                                            std::uint8_t *const *digests) noexcept {
    hash_lanes<vaes_lanes::engine>(digest_bits, messages, byte_lengths, digests);
}

} // namespace orvexer::placement
