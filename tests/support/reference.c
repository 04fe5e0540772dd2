/* SPDX-License-Identifier: Apache-2.0 */
#include "reference.h"

#include <string.h>

#include <orvexer/orvexer.h>

/* Computes HMAC and HKDF from plain hash calls and fills buffers with repeatable bytes. The HKDF
   function calls the HMAC one for the extract step and again for each output block, so a failed
   hash call comes back through both as -1. No state is kept between calls; the caller owns every
   buffer. */
int reference_hmac(unsigned digest_bits, const unsigned char *key, size_t key_bytes,
                   const unsigned char *message, size_t message_bytes, unsigned char *mac) {
    unsigned char k[REFERENCE_BLOCK_BYTES] = {0};
    unsigned char pad[REFERENCE_BLOCK_BYTES];
    unsigned char inner[64];
    orvexer_state s;
    size_t i;

    /* A key of exactly 64 bytes is used as it is; from 65 on, its digest takes its place. The
       zeros k starts with are the padding, and an empty key leaves k all zero. */
    if (key_bytes > REFERENCE_BLOCK_BYTES) {
        if (orvexer_hash(digest_bits, key, key_bytes, k) != ORVEXER_OK) return -1;
    } else if (key_bytes > 0) {
        memcpy(k, key, key_bytes);
    }
    for (i = 0; i < REFERENCE_BLOCK_BYTES; ++i) pad[i] = (unsigned char)(k[i] ^ 0x36);
    if (orvexer_init(&s, digest_bits) != ORVEXER_OK) return -1;
    if (orvexer_update(&s, pad, sizeof pad) != ORVEXER_OK ||
        orvexer_update(&s, message, message_bytes) != ORVEXER_OK ||
        orvexer_final(&s, inner) != ORVEXER_OK)
        return -1;
    for (i = 0; i < REFERENCE_BLOCK_BYTES; ++i) pad[i] = (unsigned char)(k[i] ^ 0x5c);
    if (orvexer_init(&s, digest_bits) != ORVEXER_OK ||
        orvexer_update(&s, pad, sizeof pad) != ORVEXER_OK ||
        orvexer_update(&s, inner, digest_bits / 8) != ORVEXER_OK ||
        orvexer_final(&s, mac) != ORVEXER_OK)
        return -1;
    return 0;
}

int reference_hkdf(unsigned digest_bits, const unsigned char *ikm, size_t ikm_bytes,
                   const unsigned char *salt, size_t salt_bytes, const unsigned char *info,
                   size_t info_bytes, unsigned char *out, size_t out_bytes) {
    const size_t hash_bytes = digest_bits / 8;
    unsigned char prk[64];
    /* T(i - 1) || info || i, at most one digest, the info and a byte. */
    unsigned char t[64];
    size_t t_bytes = 0;
    size_t done = 0;
    unsigned counter = 1;

    /* The cap of 255 digests keeps the block counter within its single byte. */
    if (hash_bytes == 0 || hash_bytes > 64 || out_bytes > 255 * hash_bytes) return -1;
    if (reference_hmac(digest_bits, salt, salt_bytes, ikm, ikm_bytes, prk) != 0) return -1;
    while (done < out_bytes) {
        unsigned char block[64 + 1024 + 1];
        size_t n = 0;
        size_t take;
        if (info_bytes > 1024) return -1;
        /* On the first round t_bytes is 0, so nothing is read from the still unset t. */
        memcpy(block, t, t_bytes);
        n += t_bytes;
        if (info_bytes > 0) memcpy(block + n, info, info_bytes);
        n += info_bytes;
        block[n++] = (unsigned char)counter++;
        if (reference_hmac(digest_bits, prk, hash_bytes, block, n, t) != 0) return -1;
        t_bytes = hash_bytes;
        /* The last block may be cut short: with 32-byte digests, 80 bytes are taken as 32, 32 and
           16. */
        take = out_bytes - done < hash_bytes ? out_bytes - done : hash_bytes;
        memcpy(out + done, t, take);
        done += take;
    }
    return 0;
}

void reference_fill(unsigned char *data, size_t bytes, unsigned long long seed) {
    /* The + 1 makes seed 0 start at 1, since xorshift never leaves zero. */
    unsigned long long x = seed * 0x9e3779b97f4a7c15ull + 1;
    size_t i;
    for (i = 0; i < bytes; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        data[i] = (unsigned char)(x >> 24);
    }
}
