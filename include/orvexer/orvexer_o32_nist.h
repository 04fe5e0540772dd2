/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Orvexer in the calling convention of the NIST SHA-3 candidate API: Init,
 * Update, Final and Hash, with lengths in bits. For code written against
 * that convention (known-answer-test programs, comparisons between
 * candidates). New code should use <orvexer/orvexer.h>, whose names are all
 * prefixed; these four are not, so this header belongs to a library of its
 * own (orvexer_nist) that is linked only by programs that want them.
 *
 * A message is a sequence of bits of any length from 0 to 2^64 - 1, handed
 * over as bytes plus a length in bits: the first message bit is the most
 * significant bit of the first byte. When the length is not a multiple of 8,
 * the last byte holds the remaining bits in its most significant positions;
 * its low-order bits beyond the length are ignored.
 *
 * Digest sizes are the sixteen multiples of 32 from 32 to 512 bits.
 *
 * Usage: Init, then Update zero or more times, then Final once (a second
 * one is refused); or Hash for a whole message in one call. The caller owns the HashState; the library
 * allocates nothing, keeps no pointer to caller memory and has no global
 * mutable state, so distinct records may be used from distinct threads.
 */
#ifndef ORVEXER_O32_NIST_H
#define ORVEXER_O32_NIST_H

#include "orvexer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Message and digest bytes. */
typedef unsigned char BitSequence;
/* Message lengths, in bits. */
typedef uint64_t DataLength;

typedef enum {
    HASH_OK = 0,       /* success */
    HASH_FAIL = 1,     /* Update after a piece that ended inside a byte; a
                          record spent by Final or whose fields are out of
                          range; a null pointer where bytes must be read or
                          written */
    HASH_BAD_SIZE = 2  /* digest size not one of 32, 64, ..., 512 */
} HashResult;

/*
 * One hash computation in progress. Its fields, in this order:
 *   uint64_t state[8];        the state matrix, one word per column; row 0
 *                             is the most significant byte of each word
 *   uint64_t checksum[8];     kept only for digests over 256 bits
 *   uint64_t processed_bits;  bits compressed so far as whole 512-bit blocks
 *   uint8_t buffer[64];       bytes of the incomplete block
 *   uint32_t buffer_bits;     bits held in buffer, 0 to 511 between calls
 *   uint64_t round_counter;   mixed into every mini-round, then decremented
 *   uint32_t digest_bits;     digest size in bits
 * The fields are visible so that the record can live on the caller's stack;
 * callers should treat them as opaque.
 */
typedef struct orvexer_fields_ HashState;

/*
 * Prepares state for a computation with a digest of digest_bits bits.
 * Returns HASH_OK, or HASH_BAD_SIZE for any size other than the sixteen
 * multiples of 32 from 32 to 512, in which case state is not written.
 * Init may be applied to a fresh record or to a used one; the result is
 * the same.
 */
ORVEXER_EXPORT HashResult Init(HashState *state, int digest_bits) ORVEXER_NOEXCEPT;

/*
 * Adds data_bits bits of data to the message. Exactly ceil(data_bits / 8)
 * bytes of data are read (none when data_bits is 0; data may then be NULL).
 * Every piece except the last must be a whole number of bytes: after a piece
 * that ends inside a byte, further calls return HASH_FAIL and change nothing,
 * and Final still gives the digest of the bits accepted before. A record
 * whose digest size or buffer count is out of range, or a null data pointer
 * with a non-zero length, also gives HASH_FAIL and changes nothing.
 * Precondition: a successful Init on state.
 */
ORVEXER_EXPORT HashResult Update(HashState *state, const BitSequence *data,
                                 DataLength data_bits) ORVEXER_NOEXCEPT;

/*
 * Writes the digest, exactly digest_bits / 8 bytes, to digest and returns
 * HASH_OK. Then the record is wiped: no trace of the message stays in it,
 * and it is spent: a second Final, or an Update, gives HASH_FAIL and writes
 * nothing until Init starts a new computation. A record whose fields are
 * out of range, or a null pointer, gives HASH_FAIL and nothing is written.
 * Precondition: a successful Init on state, then only Update.
 */
ORVEXER_EXPORT HashResult Final(HashState *state, BitSequence *digest) ORVEXER_NOEXCEPT;

/*
 * One-shot form: Init, Update and Final on a record of its own. Returns
 * HASH_OK, or HASH_BAD_SIZE (digest not touched) for an unsupported size;
 * HASH_FAIL for a null digest, or null data with a non-zero length.
 */
ORVEXER_EXPORT HashResult Hash(int digest_bits, const BitSequence *data,
                               DataLength data_bits, BitSequence *digest) ORVEXER_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORVEXER_O32_NIST_H */
