/* SPDX-License-Identifier: Apache-2.0 */
/* A hash that outlives its process: the first half of the data is hashed,
   the running computation saved to a file; "later" (another process, even
   another processor) it is restored from the file and finished.

       save_and_resume FILE */
#include <stdio.h>
#include <string.h>

#include <orvexer/orvexer.h>

static unsigned char data[100000];

static int first_run(const char *path) {
    orvexer_state s;
    unsigned char saved[ORVEXER_SAVED_BYTES];
    orvexer_init(&s, 512);
    orvexer_update(&s, data, 60000);
    if (orvexer_save(&s, saved, sizeof saved) != ORVEXER_OK) return 1;
    /* The saved record holds everything needed to continue the hash: it is
       as secret as the data hashed so far. */
    FILE *f = fopen(path, "wb");
    if (f == NULL || fwrite(saved, sizeof saved, 1, f) != 1 || fclose(f) != 0) return 1;
    return 0;
}

static int second_run(const char *path, unsigned char *digest) {
    orvexer_state s;
    unsigned char saved[ORVEXER_SAVED_BYTES + 1];
    FILE *f = fopen(path, "rb");
    if (f == NULL) return 1;
    const size_t n = fread(saved, 1, sizeof saved, f);
    fclose(f);
    /* A record of the wrong length, damaged or of another kind is refused,
       and s is left as it was. */
    const int rc = orvexer_restore(&s, saved, n);
    if (rc != ORVEXER_OK) {
        printf("cannot resume: %s\n", orvexer_strerror(rc));
        return 1;
    }
    orvexer_update(&s, data + 60000, sizeof data - 60000);
    return orvexer_final(&s, digest);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: save_and_resume FILE\n");
        return 2;
    }
    for (size_t i = 0; i < sizeof data; ++i) data[i] = (unsigned char)(i * 7 + i / 256);
    unsigned char resumed[64], whole[64];
    if (first_run(argv[1]) != 0 || second_run(argv[1], resumed) != 0) return 1;
    orvexer_hash(512, data, sizeof data, whole);
    if (memcmp(resumed, whole, sizeof whole) != 0) {
        puts("the resumed hash differs");
        return 1;
    }
    printf("resumed from %s: ", argv[1]);
    for (size_t i = 0; i < 16; ++i) printf("%02x", resumed[i]);
    printf("... equals the hash in one go\n");
    return 0;
}
