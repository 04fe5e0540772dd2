/* SPDX-License-Identifier: Apache-2.0 */
/* A MAC with HMAC-Orvexer-256: the sender computes it, the receiver
   computes it again and compares the two in constant time. */
#include <stdio.h>
#include <string.h>

#include <orvexer/orvexer.h>

int main(void) {
    static const unsigned char key[32] = "a 32-byte key shared beforehand";
    const char *message = "transfer 100 to account 42";
    unsigned char mac[32], expected[32];

    /* Sender: one call. */
    if (orvexer_hmac(256, key, sizeof key, message, strlen(message), mac) != ORVEXER_OK) return 1;

    /* Receiver: the same MAC in pieces, as data arrives. */
    orvexer_hmac_state h;
    orvexer_hmac_init(&h, 256, key, sizeof key);
    orvexer_hmac_update(&h, message, 9);
    orvexer_hmac_update(&h, message + 9, strlen(message) - 9);
    orvexer_hmac_final(&h, expected); /* also wipes h, key material included */

    /* Never memcmp a MAC: its time tells where the first difference is. */
    if (orvexer_verify(mac, expected, sizeof mac) != ORVEXER_OK) {
        puts("MAC does not match: message rejected");
        return 1;
    }
    printf("MAC ");
    for (size_t i = 0; i < sizeof mac; ++i) printf("%02x", mac[i]);
    printf(" verified\n");

    mac[0] ^= 1; /* a forged or damaged MAC */
    if (orvexer_verify(mac, expected, sizeof mac) != ORVEXER_ERR_MISMATCH) return 1;
    printf("a changed MAC is refused: %s\n", orvexer_strerror(ORVEXER_ERR_MISMATCH));
    return 0;
}
