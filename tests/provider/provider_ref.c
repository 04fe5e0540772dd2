/* SPDX-License-Identifier: Apache-2.0 */
/* The tests' side of the command-line comparisons: the library's digests,
   HMAC and HKDF of given inputs, computed without OpenSSL, and the test
   files themselves.

     provider_ref file PATH BYTES                  writes BYTES pseudo-random bytes
     provider_ref digest BITS FILE...              one hex digest per line
     provider_ref hmac BITS HEXKEY FILE            hex HMAC of the file
     provider_ref hkdf BITS BYTES HEXIKM HEXSALT HEXINFO   hex output key

   A hex argument "-" stands for the empty string. Exit status 0, or 1 with
   a message on standard error. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <orvexer/orvexer.h>

#include "reference.h"

static int fail(const char *what, const char *detail) {
    fprintf(stderr, "provider_ref: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    return 1;
}

static void print_hex(const unsigned char *p, size_t n) {
    size_t i;
    for (i = 0; i < n; ++i) printf("%02x", p[i]);
    putchar('\n');
}

/* The whole file in a fresh buffer (never null, also for an empty file). */
static unsigned char *read_file(const char *path, size_t *bytes) {
    FILE *f = fopen(path, "rb");
    unsigned char *data = NULL;
    size_t size = 0, capacity = 0;
    if (f == NULL) return NULL;
    for (;;) {
        size_t got;
        if (size == capacity) {
            unsigned char *bigger;
            capacity = capacity ? 2 * capacity : 65536;
            bigger = realloc(data, capacity);
            if (bigger == NULL) break;
            data = bigger;
        }
        got = fread(data + size, 1, capacity - size, f);
        size += got;
        if (got == 0) break;
    }
    if (ferror(f) || data == NULL) {
        free(data);
        data = NULL;
    }
    fclose(f);
    *bytes = size;
    return data;
}

/* Hex (or "-" for nothing) into a fresh buffer; null on bad hex. */
static unsigned char *from_hex(const char *hex, size_t *bytes) {
    size_t n = strcmp(hex, "-") == 0 ? 0 : strlen(hex);
    unsigned char *out = malloc(n / 2 + 1);
    size_t i;
    if (out == NULL || n % 2 != 0) {
        free(out);
        return NULL;
    }
    for (i = 0; i < n / 2; ++i) {
        unsigned v;
        if (sscanf(hex + 2 * i, "%2x", &v) != 1) {
            free(out);
            return NULL;
        }
        out[i] = (unsigned char)v;
    }
    *bytes = n / 2;
    return out;
}

static unsigned parse_bits(const char *text) {
    char *end;
    unsigned long v = strtoul(text, &end, 10);
    return *end == '\0' && v <= 512 ? (unsigned)v : 0;
}

int main(int argc, char **argv) {
    if (argc >= 4 && strcmp(argv[1], "file") == 0) {
        char *end;
        const unsigned long long bytes = strtoull(argv[3], &end, 10);
        unsigned char *data = malloc(bytes + 1);
        FILE *f = fopen(argv[2], "wb");
        int ok;
        if (*end != '\0' || data == NULL || f == NULL) return fail("cannot write", argv[2]);
        reference_fill(data, bytes, bytes);
        ok = fwrite(data, 1, bytes, f) == bytes;
        ok = fclose(f) == 0 && ok;
        free(data);
        return ok ? 0 : fail("cannot write", argv[2]);
    }
    if (argc >= 4 && strcmp(argv[1], "digest") == 0) {
        const unsigned bits = parse_bits(argv[2]);
        int i;
        for (i = 3; i < argc; ++i) {
            size_t bytes;
            unsigned char digest[64];
            unsigned char *data = read_file(argv[i], &bytes);
            if (data == NULL) return fail("cannot read", argv[i]);
            if (orvexer_hash(bits, data, bytes, digest) != ORVEXER_OK) {
                free(data);
                return fail("bad digest size", argv[2]);
            }
            free(data);
            print_hex(digest, bits / 8);
        }
        return 0;
    }
    if (argc == 5 && strcmp(argv[1], "hmac") == 0) {
        const unsigned bits = parse_bits(argv[2]);
        size_t key_bytes, bytes;
        unsigned char mac[64];
        unsigned char *key = from_hex(argv[3], &key_bytes);
        unsigned char *data = read_file(argv[4], &bytes);
        int r = key != NULL && data != NULL &&
                reference_hmac(bits, key, key_bytes, data, bytes, mac) == 0;
        free(key);
        free(data);
        if (!r) return fail("hmac failed", NULL);
        print_hex(mac, bits / 8);
        return 0;
    }
    if (argc == 7 && strcmp(argv[1], "hkdf") == 0) {
        const unsigned bits = parse_bits(argv[2]);
        const size_t out_bytes = strtoul(argv[3], NULL, 10);
        size_t ikm_bytes = 0, salt_bytes = 0, info_bytes = 0;
        unsigned char *ikm = from_hex(argv[4], &ikm_bytes);
        unsigned char *salt = from_hex(argv[5], &salt_bytes);
        unsigned char *info = from_hex(argv[6], &info_bytes);
        unsigned char *out = malloc(out_bytes + 1);
        int r = ikm != NULL && salt != NULL && info != NULL && out != NULL &&
                reference_hkdf(bits, ikm, ikm_bytes, salt, salt_bytes, info, info_bytes, out,
                               out_bytes) == 0;
        if (r) print_hex(out, out_bytes);
        free(ikm);
        free(salt);
        free(info);
        free(out);
        return r ? 0 : fail("hkdf failed", NULL);
    }
    return fail("usage: provider_ref file|digest|hmac|hkdf ...", NULL);
}
