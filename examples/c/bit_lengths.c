/* SPDX-License-Identifier: Apache-2.0 */
/* Messages whose length in bits is not a multiple of 8. The first bit of a
   message is the most significant bit of its first byte; a last byte that
   is only partly used holds its bits in the most significant positions, and
   its other bits are ignored. */
#include "common.h"

int main(void) {
    unsigned char digest[32];

    /* The 3-bit message 101: the byte 1010 0000, of which 3 bits count. */
    const unsigned char three_bits[] = {0xa0};
    CHECK(orvexer_hash_bits(256, three_bits, 3, digest));
    print_digest(digest, sizeof digest, "101");

    /* The bits past the length carry no meaning: 1011 1111 gives the same. */
    const unsigned char same_bits[] = {0xbf};
    CHECK(orvexer_hash_bits(256, same_bits, 3, digest));
    print_digest(digest, sizeof digest, "101, other bits set");

    /* In pieces: whole bytes first; only the last piece may end inside a
       byte. "ab" and then the first 4 bits of "c" (0110): 20 bits. */
    orvexer_state s;
    CHECK(orvexer_init(&s, 256));
    CHECK(orvexer_update(&s, "ab", 2));
    CHECK(orvexer_update_bits(&s, "c", 4));
    /* After a piece that ended inside a byte, more is refused. */
    if (orvexer_update(&s, "d", 1) != ORVEXER_ERR_CALL_ORDER) {
        fprintf(stderr, "bit_lengths: an update after a partial byte was accepted\n");
        return EXIT_FAILURE;
    }
    CHECK(orvexer_final(&s, digest));
    print_digest(digest, sizeof digest, "\"ab\" and 0110");
    return 0;
}
