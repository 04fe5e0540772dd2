// SPDX-License-Identifier: Apache-2.0
// The known-answer-test generator: the text primitives through which it reads
// and writes KAT files, the four generators and the driver that runs them.
//
// The generators work in the current directory. Each opens its input file
// ("ShortMsgKAT.txt", "LongMsgKAT.txt", "ExtremelyLongMsgKAT.txt",
// "MonteCarlo.txt"), writes one result file named after the input and the
// digest size ("ShortMsgKAT_256.txt" and so on), prints its progress and
// errors on standard output and returns one of the result codes below.
#ifndef ORVEXER_KAT_H
#define ORVEXER_KAT_H

#include <cstdio>

#include "orvexer_o32_nist.h"

namespace orvexer::kat {

// Result codes of the generators, passed on by the driver as exit status.
enum : int {
    KAT_OK = 0,              // finished, both files closed
    KAT_OPEN_FAILED = 1,     // an input or result file could not be opened
    KAT_HEADER_MISSING = 2,  // "# Algorithm Name:" or "# Principal Submitter:" not found
    KAT_FIELD_MISSING = 3,   // a data field is missing or does not fit the buffers
    KAT_HASH_API_FAILED = 4  // Init, Update or Final did not return HASH_OK
};

// Moves infile to just past the next occurrence of marker. Only the first 49
// characters of marker take part in the search. The marker may start
// anywhere, also across a line end; a partial match right before it does not
// hide it. Returns 1 when found, 0 when the input ended first (it has then
// been read to its end). An empty marker matches at once, reading nothing.
int FindMarker(std::FILE *infile, const char *marker);

// Reads the hexadecimal field after the next marker into A[0 .. length - 1].
// The digits form one big-endian number stored right-aligned: the last digit
// is the low half of A[length - 1]; fewer digits leave leading zeros, more
// digits keep only the last 2 * length. Before the first digit, a newline
// ends an empty field and any other non-digit is skipped; after it, the first
// non-digit ends the field and is consumed.
// length 0: sets A[0] to 0 and returns 1 without reading.
// length > 0: clears A first; returns 0 if the marker is not found (A all
// zero), otherwise 1.
// length < 0: returns 0 and neither reads nor writes anything.
// A must hold max(length, 1) bytes.
//
// To both primitives a read error is the end of the input: FindMarker then
// returns 0 and ReadHex keeps the digits read so far. A caller tells the two
// apart with ferror(infile) and does not use the field after an error.
int ReadHex(std::FILE *infile, BitSequence *A, int length, const char *marker);

// Writes label, the length bytes of A as upper-case hex digit pairs ("00"
// when length is 0) and a newline. A negative length writes the label and
// the newline only.
void fprintBstr(std::FILE *fp, const char *label, const BitSequence *A, int length);

// The four generators, for one digest size in bits each. An input that
// cannot be opened, is a folder or fails to read ends the generator with
// KAT_OPEN_FAILED ("Couldn't open <...> for read", "Couldn't read <...>").
int genShortMsg(int digest_bits);
int genLongMsg(int digest_bits);
int genExtremelyLongMsg(int digest_bits);
int genMonteCarlo(int digest_bits);

// The four tests, in the order the driver runs them for each digest size:
// the generator, its input file, the name of its result file and the line
// it prints when it has finished (both with %d for the digest size).
struct kat_test {
    int (*run)(int digest_bits);
    const char *input;
    const char *result_pattern;
    const char *finished;
};
extern const kat_test kat_tests[4];

// The whole run: for the digest sizes 224, 256, 384 and 512 in turn, the
// short-message, long-message, extremely-long-message and Monte Carlo tests.
// Stops at the first generator that fails and returns its code; 0 when all
// sixteen succeeded.
int runAllKAT();

} // namespace orvexer::kat

#endif // ORVEXER_KAT_H
