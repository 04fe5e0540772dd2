/* SPDX-License-Identifier: Apache-2.0 */
/* Another library that exports the four competition names, as any other
   candidate's library built for that calling convention does. Its calls
   mark what they were given, so a mix-up shows. */
#include "other.h"

int other_calls = 0;

int Init(void *state, int digest_bits) {
    (void)state;
    (void)digest_bits;
    return 100 + ++other_calls;
}

int Update(void *state, const unsigned char *data, unsigned long long bits) {
    (void)state;
    (void)data;
    (void)bits;
    return 100 + ++other_calls;
}

int Final(void *state, unsigned char *digest) {
    (void)state;
    (void)digest;
    return 100 + ++other_calls;
}

int Hash(int digest_bits, const unsigned char *data, unsigned long long bits, unsigned char *digest) {
    (void)digest_bits;
    (void)data;
    (void)bits;
    digest[0] = 0xee;
    return 100 + ++other_calls;
}

int other_hash(unsigned char *digest) { return Hash(256, (const unsigned char *)"abc", 24, digest); }
