/* SPDX-License-Identifier: Apache-2.0 */
/* A message given in pieces: standard input, read 64 KiB at a time, each
   piece added with orvexer_update, and the 512-bit digest at the end. The
   digest is the same however the message is cut.

       pieces < FILE
*/
#include "common.h"

int main(void) {
    static unsigned char piece[64 * 1024];
    orvexer_state s;
    CHECK(orvexer_init(&s, 512));

    size_t n;
    while ((n = fread(piece, 1, sizeof piece, stdin)) > 0)
        CHECK(orvexer_update(&s, piece, n));
    if (ferror(stdin)) {
        perror("pieces: standard input");
        return EXIT_FAILURE;
    }

    unsigned char digest[64];
    CHECK(orvexer_final(&s, digest)); /* writes 64 bytes, then wipes s */
    print_digest(digest, sizeof digest, "-");
    return 0;
}
