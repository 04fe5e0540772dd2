// SPDX-License-Identifier: Apache-2.0
// Internal functions of the hash core, on the portable engine. Tests reach
// the intermediate values of the hash through them.
#ifndef ORVEXER_INTERNAL_H
#define ORVEXER_INTERNAL_H

#include "orvexer_backend.h"

namespace orvexer {

// One mini-round: round_counter into column 1 and decremented, then
// substitution, row rotation and column mixing of the state matrix.
void orvexer_mini_round(core_state *s) noexcept;

// Compresses one 64-byte block (which may be s->buffer) into the record.
void orvex(core_state *s, const std::uint8_t *block) noexcept;

// The output stage: writes digest_bits / 8 bytes of digest.
void orvexer_output(core_state *s, std::uint8_t *digest) noexcept;

// Prints the state matrix to standard output, row 0 first, and a blank line.
// Not in the libraries that programs link (orvexer_print_state.cpp).
void print_state(const core_state *s) noexcept;

} // namespace orvexer

#endif // ORVEXER_INTERNAL_H
