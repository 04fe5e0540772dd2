/* SPDX-License-Identifier: Apache-2.0 */
/* What the C examples share: a check of every call's result and a way to
   print a digest. */
#ifndef ORVEXER_EXAMPLES_COMMON_H
#define ORVEXER_EXAMPLES_COMMON_H

#include <orvexer/orvexer.h>

#include <stdio.h>
#include <stdlib.h>

/* Every call returns ORVEXER_OK or a negative code; orvexer_strerror names
   it. CHECK stops the program with that name and the call that failed. */
#define CHECK(call) check_result((call), #call, __FILE__, __LINE__)

static inline void check_result(int result, const char *call, const char *file, int line) {
    if (result != ORVEXER_OK) {
        fprintf(stderr, "%s:%d: %s: %s\n", file, line, call, orvexer_strerror(result));
        exit(EXIT_FAILURE);
    }
}

/* Prints a digest in lower-case hexadecimal, byte 0 first, then a label. */
static inline void print_digest(const unsigned char *digest, size_t digest_bytes, const char *label) {
    for (size_t i = 0; i < digest_bytes; ++i) printf("%02x", digest[i]);
    printf("  %s\n", label);
}

#endif
