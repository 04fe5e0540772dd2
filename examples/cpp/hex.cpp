// SPDX-License-Identifier: Apache-2.0
// A digest of each of the sixteen sizes in hexadecimal: hex() gives a
// std::string, write_hex() fills a buffer of the caller's without
// allocating. Digests compare with == in time that does not depend on
// where they differ.
#include <orvexer/orvexer.hpp>

#include <cstdio>
#include <iostream>

int main() {
    for (int bits = orvexer::min_digest_bits; bits <= orvexer::max_digest_bits; bits += 32)
        std::cout << orvexer::hash(bits, "abc").hex() << "  Orvexer-" << bits << "(\"abc\")\n";

    const orvexer::digest d = orvexer::hash(512, "abc");
    char text[2 * orvexer::max_digest_bytes + 1] = {};
    d.write_hex(text);
    std::printf("%s  Orvexer-512(\"abc\"), written without allocating\n", text);

    if (!(d == orvexer::hash(512, "abc")) || d == orvexer::hash(512, "abd")) return 1;
}
