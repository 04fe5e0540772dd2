// Internal functions of the hash core, on the portable engine. Tests reach
// the intermediate values of the hash through them.
#ifndef ORVEXER_INTERNAL_H
#define ORVEXER_INTERNAL_H

#include "orvexer_o32_nist.h"

namespace orvexer {

// One mini-round: round_counter into column 1 and decremented, then
// substitution, row rotation and column mixing of the state matrix.
void orvexer_mini_round(HashState *s) noexcept;

// Compresses one 64-byte block (which may be s->buffer) into the record.
void orvex(HashState *s, const BitSequence *block) noexcept;

// The output stage: writes digest_bits / 8 bytes of digest.
void orvexer_output(HashState *s, BitSequence *digest) noexcept;

// Prints the state matrix to standard output, row 0 first, and a blank line.
void print_state(const HashState *s) noexcept;

} // namespace orvexer

#endif // ORVEXER_INTERNAL_H
