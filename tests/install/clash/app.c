/* SPDX-License-Identifier: Apache-2.0 */
/* A program that links both Orvexer and another library that exports Init,
   Update, Final and Hash, and (with OWN_NAMES, when the other library is
   shared) defines the four names itself as well. Orvexer's prefixed calls
   must give the right digest whatever the link order, and the program's
   own functions must stay its own. */
#include <stdio.h>
#include <string.h>

#include <orvexer/orvexer.h>

#include "other.h"

static int own_calls = 0;

#if defined(OWN_NAMES)
int Init(void *state, int digest_bits) {
    (void)state;
    (void)digest_bits;
    return 200 + ++own_calls;
}

int Update(void *state, const unsigned char *data, unsigned long long bits) {
    (void)state;
    (void)data;
    (void)bits;
    return 200 + ++own_calls;
}

int Final(void *state, unsigned char *digest) {
    memset(digest, 0, 32);
    (void)state;
    return 200 + ++own_calls;
}

int Hash(int digest_bits, const unsigned char *data, unsigned long long bits, unsigned char *digest) {
    (void)digest_bits;
    (void)data;
    (void)bits;
    memset(digest, 0, 32);
    return 200 + ++own_calls;
}
#endif

static const unsigned char abc_256[32] = {
    0xe6, 0x48, 0xb6, 0x58, 0x7d, 0x3c, 0xcb, 0x39, 0x21, 0x4d, 0x43, 0x26, 0x15, 0x55, 0x45, 0x52,
    0xf5, 0x7d, 0xd9, 0xb6, 0x0e, 0x87, 0xda, 0x57, 0x3b, 0x77, 0x9b, 0x13, 0xe5, 0xd3, 0xc0, 0x83};

int main(void) {
    unsigned char d[32];
    orvexer_state s;
    int failures = 0;

    memset(d, 0, sizeof d);
    if (orvexer_hash(256, "abc", 3, d) != ORVEXER_OK || memcmp(d, abc_256, 32) != 0) {
        puts("orvexer_hash: wrong digest");
        ++failures;
    }
    memset(d, 0, sizeof d);
    if (orvexer_init(&s, 256) != ORVEXER_OK || orvexer_update(&s, "abc", 3) != ORVEXER_OK ||
        orvexer_final(&s, d) != ORVEXER_OK || memcmp(d, abc_256, 32) != 0) {
        puts("orvexer_init, _update, _final: wrong digest");
        ++failures;
    }
    if (own_calls != 0 || other_calls != 0) {
        printf("Orvexer called Init/Update/Final/Hash of the program (%d) or the other library (%d)\n",
               own_calls, other_calls);
        ++failures;
    }
#if defined(OWN_NAMES)
    /* The program's own names bind to its own definitions. */
    if (Hash(256, (const unsigned char *)"abc", 24, d) != 201) {
        puts("the program's Hash is not its own");
        ++failures;
    }
#endif
    /* The other library still works: its call of Hash binds to its own (or
       to the program's, which the platform's rules give precedence), never
       to Orvexer. */
    memset(d, 0, sizeof d);
    other_hash(d);
    if (memcmp(d, abc_256, 32) == 0) {
        puts("the other library's Hash reached Orvexer");
        ++failures;
    }
    if (failures == 0) puts("ok");
    return failures != 0;
}
