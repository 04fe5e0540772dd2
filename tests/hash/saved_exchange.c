/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Saved records carried from one build of the library to another, e.g.
 * from a big-endian processor to a little-endian one:
 *
 *   saved_exchange write FILE   saves a fixed list of computations to FILE
 *   saved_exchange read FILE    restores each record of FILE, finishes its
 *                               computation and checks the digest or MAC
 *
 * The computations are made from a fixed byte pattern, so both sides know
 * them without the file: every digest size, saved after several lengths
 * (whole blocks, a partial block, a piece that ended inside a byte), and
 * MACs under short and long keys. The reader also saves each computation
 * itself and compares its record with the file's byte for byte: one state
 * has one saved form on every processor. A C11 program on the public
 * header only, as another user of the format would be.
 *
 * Exit status 0 when every record was right, 1 otherwise, 2 for a usage or
 * file error.
 */
#include <stdio.h>
#include <string.h>

#include <orvexer/orvexer.h>

#define MESSAGE_BYTES 300

static unsigned char message[MESSAGE_BYTES];
static unsigned char key[100];

static void fill(unsigned char *p, size_t n, unsigned seed) {
    unsigned x = 2463534242u ^ seed;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p[i] = (unsigned char)(x >> 11);
    }
}

/* Lengths in bits after which a hash computation is saved. */
static const unsigned long long saved_after_bits[] = {0, 8, 504, 512, 8 * 64 + 5, 8 * 200, 8 * 255 + 7};
#define SPLITS (sizeof saved_after_bits / sizeof saved_after_bits[0])
/* Key lengths and message bytes before a MAC computation is saved. */
static const size_t mac_keys[] = {0, 65, 100};
static const size_t mac_after[] = {0, 70};
#define MAC_SIZES 4
static const unsigned mac_sizes[MAC_SIZES] = {32, 256, 384, 512};

/* The computation of hash case (size, split), saved into out. */
static int save_hash(unsigned bits, unsigned long long after, unsigned char *out) {
    orvexer_state s;
    if (orvexer_init(&s, bits) != ORVEXER_OK || orvexer_update_bits(&s, message, after) != ORVEXER_OK)
        return -1;
    return orvexer_save(&s, out, ORVEXER_SAVED_BYTES);
}

static int save_mac(unsigned bits, size_t key_bytes, size_t after, unsigned char *out) {
    orvexer_hmac_state h;
    if (orvexer_hmac_init(&h, bits, key, key_bytes) != ORVEXER_OK ||
        orvexer_hmac_update(&h, message, after) != ORVEXER_OK)
        return -1;
    return orvexer_hmac_save(&h, out, ORVEXER_HMAC_SAVED_BYTES);
}

static int write_file(const char *path) {
    FILE *f = fopen(path, "wb");
    if (f == NULL) {
        perror(path);
        return 2;
    }
    unsigned char record[ORVEXER_HMAC_SAVED_BYTES];
    int ok = 1;
    for (unsigned bits = 32; bits <= 512; bits += 32)
        for (size_t i = 0; i < SPLITS; ++i)
            ok = ok && save_hash(bits, saved_after_bits[i], record) == ORVEXER_OK &&
                 fwrite(record, ORVEXER_SAVED_BYTES, 1, f) == 1;
    for (size_t m = 0; m < MAC_SIZES; ++m)
        for (size_t k = 0; k < sizeof mac_keys / sizeof mac_keys[0]; ++k)
            for (size_t a = 0; a < sizeof mac_after / sizeof mac_after[0]; ++a)
                ok = ok && save_mac(mac_sizes[m], mac_keys[k], mac_after[a], record) == ORVEXER_OK &&
                     fwrite(record, ORVEXER_HMAC_SAVED_BYTES, 1, f) == 1;
    if (fclose(f) != 0 || !ok) {
        fprintf(stderr, "saved_exchange: could not write %s\n", path);
        return 2;
    }
    printf("wrote the saved records to %s\n", path);
    return 0;
}

static void hex(const unsigned char *p, size_t n, char *out) {
    for (size_t i = 0; i < n; ++i) sprintf(out + 2 * i, "%02x", p[i]);
}

static int read_file(const char *path) {
    FILE *f = fopen(path, "rb");
    if (f == NULL) {
        perror(path);
        return 2;
    }
    unsigned char record[ORVEXER_HMAC_SAVED_BYTES], mine[ORVEXER_HMAC_SAVED_BYTES];
    unsigned char got[64], want[64];
    char got_hex[129], want_hex[129];
    unsigned checked = 0, failed = 0;

    for (unsigned bits = 32; bits <= 512; bits += 32)
        for (size_t i = 0; i < SPLITS; ++i) {
            const unsigned long long after = saved_after_bits[i];
            orvexer_state s;
            int good = fread(record, ORVEXER_SAVED_BYTES, 1, f) == 1;
            good = good && save_hash(bits, after, mine) == ORVEXER_OK &&
                   memcmp(record, mine, ORVEXER_SAVED_BYTES) == 0;
            good = good && orvexer_restore(&s, record, ORVEXER_SAVED_BYTES) == ORVEXER_OK;
            /* A piece that ended inside a byte is the last one. */
            if (good && after % 8 == 0)
                good = orvexer_update(&s, message + after / 8, MESSAGE_BYTES - after / 8) == ORVEXER_OK &&
                       orvexer_hash(bits, message, MESSAGE_BYTES, want) == ORVEXER_OK;
            else if (good)
                good = orvexer_update(&s, "x", 1) == ORVEXER_ERR_CALL_ORDER &&
                       orvexer_hash_bits(bits, message, after, want) == ORVEXER_OK;
            good = good && orvexer_final(&s, got) == ORVEXER_OK && memcmp(got, want, bits / 8) == 0;
            ++checked;
            if (!good) {
                ++failed;
                hex(got, bits / 8, got_hex);
                hex(want, bits / 8, want_hex);
                printf("FAIL %u-bit hash saved after %llu bits: digest %s, expected %s (or the record "
                       "differs from this build's)\n",
                       bits, after, got_hex, want_hex);
            }
        }
    for (size_t m = 0; m < MAC_SIZES; ++m)
        for (size_t k = 0; k < sizeof mac_keys / sizeof mac_keys[0]; ++k)
            for (size_t a = 0; a < sizeof mac_after / sizeof mac_after[0]; ++a) {
                const unsigned bits = mac_sizes[m];
                orvexer_hmac_state h;
                int good = fread(record, ORVEXER_HMAC_SAVED_BYTES, 1, f) == 1;
                good = good && save_mac(bits, mac_keys[k], mac_after[a], mine) == ORVEXER_OK &&
                       memcmp(record, mine, ORVEXER_HMAC_SAVED_BYTES) == 0;
                good = good && orvexer_hmac_restore(&h, record, ORVEXER_HMAC_SAVED_BYTES) == ORVEXER_OK &&
                       orvexer_hmac_update(&h, message + mac_after[a], MESSAGE_BYTES - mac_after[a]) ==
                           ORVEXER_OK &&
                       orvexer_hmac_final(&h, got) == ORVEXER_OK &&
                       orvexer_hmac(bits, key, mac_keys[k], message, MESSAGE_BYTES, want) == ORVEXER_OK &&
                       memcmp(got, want, bits / 8) == 0;
                ++checked;
                if (!good) {
                    ++failed;
                    printf("FAIL %u-bit MAC, key of %zu bytes, saved after %zu bytes\n", bits, mac_keys[k],
                           mac_after[a]);
                }
            }
    const int trailing = fgetc(f) != EOF;
    fclose(f);
    if (trailing) {
        printf("FAIL %s holds more than the expected records\n", path);
        ++failed;
    }
    printf("%u saved records from %s checked, %u wrong\n", checked, path, failed);
    return failed == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
    fill(message, sizeof message, 1);
    fill(key, sizeof key, 2);
    if (argc == 3 && strcmp(argv[1], "write") == 0) return write_file(argv[2]);
    if (argc == 3 && strcmp(argv[1], "read") == 0) return read_file(argv[2]);
    fprintf(stderr, "usage: saved_exchange write|read FILE\n");
    return 2;
}
