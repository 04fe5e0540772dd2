/* SPDX-License-Identifier: Apache-2.0 */
/* HMAC and HKDF written out from their definitions on the library's hash
   calls (orvexer_hash, orvexer_init/update/final), with no OpenSSL and none
   of the library's own keyed calls in them: the answers that the library's
   HMAC and HKDF, and the provider's through OpenSSL, are held to. */
#ifndef ORVEXER_TEST_REFERENCE_H
#define ORVEXER_TEST_REFERENCE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The hash's block: the size of the HMAC key block. */
#define REFERENCE_BLOCK_BYTES 64

/* HMAC(key, message) with Orvexer of digest_bits bits: the key, hashed first
   when it is longer than the block, is padded with zeros to 64 bytes;
   digest = H((K ^ opad) || H((K ^ ipad) || message)), ipad 0x36, opad 0x5c.
   Writes digest_bits / 8 bytes. Returns 0, or -1 for a bad digest size. */
int reference_hmac(unsigned digest_bits, const unsigned char *key, size_t key_bytes,
                   const unsigned char *message, size_t message_bytes, unsigned char *mac);

/* HKDF (extract, then expand) with that HMAC: PRK = HMAC(salt, ikm) (an
   empty salt is the same key as digest_bits / 8 zero bytes), then
   T(i) = HMAC(PRK, T(i - 1) || info || i) for i = 1, 2, ... until
   out_bytes bytes. Returns 0, or -1 for a bad size or out_bytes above
   255 digests. */
int reference_hkdf(unsigned digest_bits, const unsigned char *ikm, size_t ikm_bytes,
                   const unsigned char *salt, size_t salt_bytes, const unsigned char *info,
                   size_t info_bytes, unsigned char *out, size_t out_bytes);

/* A deterministic pseudo-random byte sequence (xorshift64 from seed). */
void reference_fill(unsigned char *data, size_t bytes, unsigned long long seed);

#ifdef __cplusplus
}
#endif

#endif
