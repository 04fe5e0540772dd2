/* SPDX-License-Identifier: Apache-2.0 */
/* Prints the backend that the library chose and whether its digest of
   "abc" is right: "NAME ok" or "NAME wrong". */
#include <stdio.h>
#include <string.h>

#include <orvexer/orvexer.h>

int main(void) {
    static const unsigned char abc_256[32] = {
        0xe6, 0x48, 0xb6, 0x58, 0x7d, 0x3c, 0xcb, 0x39, 0x21, 0x4d, 0x43, 0x26, 0x15, 0x55, 0x45, 0x52,
        0xf5, 0x7d, 0xd9, 0xb6, 0x0e, 0x87, 0xda, 0x57, 0x3b, 0x77, 0x9b, 0x13, 0xe5, 0xd3, 0xc0, 0x83};
    unsigned char d[32];
    const int ok = orvexer_hash(256, "abc", 3, d) == ORVEXER_OK && memcmp(d, abc_256, 32) == 0;
    printf("%s %s\n", orvexer_backend_name(), ok ? "ok" : "wrong");
    return 0;
}
