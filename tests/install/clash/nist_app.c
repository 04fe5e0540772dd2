/* SPDX-License-Identifier: Apache-2.0 */
/* A program that defines an Init of its own and uses the competition
   library's Hash: Hash must not reach the program's Init. */
#include <stdio.h>
#include <string.h>

#include "orvexer_o32_nist.h"

static int own_calls = 0;

HashResult Init(HashState *state, int digest_bits) {
    (void)digest_bits;
    memset(state, 0, sizeof *state);
    ++own_calls;
    return HASH_OK;
}

static const unsigned char abc_256[32] = {
    0xe6, 0x48, 0xb6, 0x58, 0x7d, 0x3c, 0xcb, 0x39, 0x21, 0x4d, 0x43, 0x26, 0x15, 0x55, 0x45, 0x52,
    0xf5, 0x7d, 0xd9, 0xb6, 0x0e, 0x87, 0xda, 0x57, 0x3b, 0x77, 0x9b, 0x13, 0xe5, 0xd3, 0xc0, 0x83};

int main(void) {
    BitSequence d[32];
    memset(d, 0, sizeof d);
    if (Hash(256, (const BitSequence *)"abc", 24, d) != HASH_OK || memcmp(d, abc_256, 32) != 0 ||
        own_calls != 0) {
        printf("Hash: wrong digest, or the program's Init was called (%d)\n", own_calls);
        return 1;
    }
    puts("ok");
    return 0;
}
