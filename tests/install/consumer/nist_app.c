/* SPDX-License-Identifier: Apache-2.0 */
/* A C program written against the competition calls, linked with orvexer_nist. */
#include <stdio.h>
#include <string.h>

#include "orvexer_o32_nist.h"

/* The program hashes "abc" in one call and then in two updates, compares both digests with the
   same known bytes, and stops with status 1 at the first mismatch. */
static const unsigned char abc_256[32] = {
    0xe6, 0x48, 0xb6, 0x58, 0x7d, 0x3c, 0xcb, 0x39, 0x21, 0x4d, 0x43, 0x26, 0x15, 0x55, 0x45, 0x52,
    0xf5, 0x7d, 0xd9, 0xb6, 0x0e, 0x87, 0xda, 0x57, 0x3b, 0x77, 0x9b, 0x13, 0xe5, 0xd3, 0xc0, 0x83};

int main(void) {
    const BitSequence abc[3] = {'a', 'b', 'c'};
    BitSequence digest[32];
    HashState s;
    if (Hash(256, abc, 24, digest) != HASH_OK || memcmp(digest, abc_256, 32) != 0) {
        puts("Hash: wrong digest of abc");
        return 1;
    }
    memset(digest, 0, sizeof digest);
    /* Lengths are in bits: 8 takes 'a', then 16 from abc + 1 takes 'b' and 'c', 24 in all as
       above. */
    if (Init(&s, 256) != HASH_OK || Update(&s, abc, 8) != HASH_OK || Update(&s, abc + 1, 16) != HASH_OK ||
        Final(&s, digest) != HASH_OK || memcmp(digest, abc_256, 32) != 0) {
        puts("Init, Update, Final: wrong digest of abc");
        return 1;
    }
    if (Init(&s, 100) != HASH_BAD_SIZE) {
        puts("Init accepted 100 bits");
        return 1;
    }
    puts("C consumer: ok");
    return 0;
}
