/* SPDX-License-Identifier: Apache-2.0 */
/* Two keys from one shared secret with HKDF over HMAC-Orvexer-256: one
   extract, then one expand per purpose, told apart by their info. */
#include <stdio.h>
#include <string.h>

#include <orvexer/orvexer.h>

static void print_hex(const char *label, const unsigned char *p, size_t n) {
    printf("%s ", label);
    for (size_t i = 0; i < n; ++i) printf("%02x", p[i]);
    printf("\n");
}

int main(void) {
    static const unsigned char shared_secret[] = "the output of a key exchange";
    static const unsigned char salt[16] = "session 7 nonce";
    unsigned char prk[32], encryption_key[32], mac_key[64], both[32];

    if (orvexer_hkdf_extract(256, salt, sizeof salt, shared_secret, sizeof shared_secret - 1, prk) !=
            ORVEXER_OK ||
        orvexer_hkdf_expand(256, prk, sizeof prk, "encryption", 10, encryption_key, sizeof encryption_key) !=
            ORVEXER_OK ||
        orvexer_hkdf_expand(256, prk, sizeof prk, "authentication", 14, mac_key, sizeof mac_key) != ORVEXER_OK)
        return 1;
    print_hex("encryption key    ", encryption_key, sizeof encryption_key);
    print_hex("authentication key", mac_key, sizeof mac_key);

    /* orvexer_hkdf does both steps in one call. */
    if (orvexer_hkdf(256, salt, sizeof salt, shared_secret, sizeof shared_secret - 1, "encryption", 10, both,
                     sizeof both) != ORVEXER_OK ||
        orvexer_verify(both, encryption_key, sizeof both) != ORVEXER_OK)
        return 1;

    /* At most 255 digests of output: 255 * 32 bytes here. */
    static unsigned char too_much[255 * 32 + 1];
    if (orvexer_hkdf_expand(256, prk, sizeof prk, "x", 1, too_much, sizeof too_much) != ORVEXER_ERR_ARGUMENT)
        return 1;
    puts("one call gives the same key; more than 8160 bytes is refused");
    return 0;
}
