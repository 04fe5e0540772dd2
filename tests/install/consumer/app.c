/* SPDX-License-Identifier: Apache-2.0 */
/* A C program that uses the library through its prefixed API. */
#include <stdio.h>
#include <string.h>

#include <orvexer/orvexer.h>

/* The program compares digests of "abc", made in one call and then in pieces, with the same 32
   known bytes, then tries a refused size and the version text. The first check that fails prints a
   line and ends the run with status 1. */
static const unsigned char abc_256[32] = {
    0xe6, 0x48, 0xb6, 0x58, 0x7d, 0x3c, 0xcb, 0x39, 0x21, 0x4d, 0x43, 0x26, 0x15, 0x55, 0x45, 0x52,
    0xf5, 0x7d, 0xd9, 0xb6, 0x0e, 0x87, 0xda, 0x57, 0x3b, 0x77, 0x9b, 0x13, 0xe5, 0xd3, 0xc0, 0x83};

int main(void) {
    unsigned char digest[32];
    orvexer_state s;
    if (orvexer_hash(256, "abc", 3, digest) != ORVEXER_OK || memcmp(digest, abc_256, 32) != 0) {
        puts("orvexer_hash: wrong digest of abc");
        return 1;
    }
    /* Cleared so that the one-shot digest left here cannot pass the second comparison. */
    memset(digest, 0, sizeof digest);
    /* Lengths differ by call: 1 counts bytes, 16 counts the bits of "bc". */
    if (orvexer_init(&s, 256) != ORVEXER_OK || orvexer_update(&s, "a", 1) != ORVEXER_OK ||
        orvexer_update_bits(&s, "bc", 16) != ORVEXER_OK || orvexer_final(&s, digest) != ORVEXER_OK ||
        memcmp(digest, abc_256, 32) != 0) {
        puts("orvexer_init, _update, _final: wrong digest of abc");
        return 1;
    }
    if (orvexer_init(&s, 100) != ORVEXER_ERR_DIGEST_SIZE) {
        puts("orvexer_init accepted 100 bits");
        return 1;
    }
    if (strcmp(orvexer_version(), ORVEXER_VERSION_STRING) != 0) {
        printf("library %s, header %s\n", orvexer_version(), ORVEXER_VERSION_STRING);
        return 1;
    }
    printf("C consumer: ok, backend %s\n", orvexer_backend_name());
    return 0;
}
