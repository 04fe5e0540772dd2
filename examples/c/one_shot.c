/* SPDX-License-Identifier: Apache-2.0 */
/* One call hashes a whole message: the 256-bit digest of the text given on
   the command line, or of "abc".

       one_shot [TEXT]
*/
#include <string.h>

#include "common.h"

int main(int argc, char **argv) {
    const char *text = argc > 1 ? argv[1] : "abc";
    unsigned char digest[32];

    CHECK(orvexer_hash(256, text, strlen(text), digest));
    print_digest(digest, sizeof digest, text);
    return 0;
}
