/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The memory functions that the hash core's C++ calls (and that the
 * compiler calls for copies of records), for WebAssembly modules linked
 * without a C library: the core allocates nothing, throws nothing and
 * prints nothing, so these are all it needs.
 */
#include <stddef.h>

/* Plain byte loops; -fno-builtin keeps the compiler from turning them back
   into calls of the functions they define. */
void *memcpy(void *d, const void *s, size_t n) {
    unsigned char *dp = d;
    const unsigned char *sp = s;
    while (n-- != 0) *dp++ = *sp++;
    return d;
}

void *memmove(void *d, const void *s, size_t n) {
    unsigned char *dp = d;
    const unsigned char *sp = s;
    if (dp < sp) {
        while (n-- != 0) *dp++ = *sp++;
    } else {
        while (n-- != 0) dp[n] = sp[n];
    }
    return d;
}

void *memset(void *d, int c, size_t n) {
    unsigned char *dp = d;
    while (n-- != 0) *dp++ = (unsigned char)c;
    return d;
}

int memcmp(const void *a, const void *b, size_t n) {
    const unsigned char *ap = a, *bp = b;
    for (; n != 0; --n, ++ap, ++bp)
        if (*ap != *bp) return *ap < *bp ? -1 : 1;
    return 0;
}

size_t strlen(const char *s) {
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}
