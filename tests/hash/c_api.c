/* SPDX-License-Identifier: Apache-2.0 */
/* A C11 caller of the public header: hashes "abc" in one call and in
   pieces, and checks both against the known digest. */
#include <stdio.h>
#include <string.h>

#include "orvexer_o32_nist.h"

static const unsigned char expected[32] = {
    0xe6, 0x48, 0xb6, 0x58, 0x7d, 0x3c, 0xcb, 0x39, 0x21, 0x4d, 0x43, 0x26, 0x15, 0x55, 0x45, 0x52,
    0xf5, 0x7d, 0xd9, 0xb6, 0x0e, 0x87, 0xda, 0x57, 0x3b, 0x77, 0x9b, 0x13, 0xe5, 0xd3, 0xc0, 0x83};

int main(void) {
    const BitSequence abc[3] = {0x61, 0x62, 0x63};
    BitSequence digest[32];
    HashState state;

    if (Hash(256, abc, 24, digest) != HASH_OK || memcmp(digest, expected, 32) != 0) {
        puts("Hash gave the wrong digest");
        return 1;
    }
    memset(digest, 0, sizeof digest);
    if (Init(&state, 256) != HASH_OK || Update(&state, abc, 16) != HASH_OK ||
        Update(&state, abc + 2, 8) != HASH_OK || Final(&state, digest) != HASH_OK ||
        memcmp(digest, expected, 32) != 0) {
        puts("Init, Update and Final gave the wrong digest");
        return 1;
    }
    if (Init(&state, 33) != HASH_BAD_SIZE) {
        puts("Init accepted 33 bits");
        return 1;
    }
    puts("C caller: ok");
    return 0;
}
