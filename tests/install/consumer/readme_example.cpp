// SPDX-License-Identifier: Apache-2.0
// The C++ example of the documentation, as a program that checks what it
// shows against the C API: built from the installed package (and from the
// source tree) with no -std flag of its own, since orvexer::orvexer carries
// C++20.
#include <orvexer/orvexer.h>
#include <orvexer/orvexer.hpp>

#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

int main() {
    const std::array<unsigned char, 5> buffer = {'h', 'e', 'l', 'l', 'o'};

    // --- the example ---
    orvexer::hasher h(256);              // std::invalid_argument unless 32, 64, ..., 512
    h.update(std::as_bytes(std::span(buffer)));
    const std::byte last[1] = {std::byte{0xa0}};
    h.update(std::span(last), 3);        // 3 bits: the high ones of last[0]; must be the last piece
    orvexer::digest d = h.finalize();    // leaves h as it was; d.size(), d.data(), d.hex()
    auto e = orvexer::hash(512, "abc");  // one call
    for (std::string_view name : orvexer::backend_names()) { std::printf("backend %.*s\n", static_cast<int>(name.size()), name.data()); }
    // --- end of the example ---

    // The same message through the C API: the five bytes and the bits 101.
    unsigned char message[6] = {'h', 'e', 'l', 'l', 'o', 0xa0};
    unsigned char want_d[32];
    unsigned char want_e[64];
    if (orvexer_hash_bits(256, message, 5 * 8 + 3, want_d) != ORVEXER_OK ||
        orvexer_hash(512, "abc", 3, want_e) != ORVEXER_OK) {
        std::puts("FAILED: the C API refused the message");
        return 1;
    }
    const bool ok = d.size() == 32 && std::memcmp(d.data(), want_d, 32) == 0 && e.size() == 64 &&
                    std::memcmp(e.data(), want_e, 64) == 0;
    std::printf("README C++ example: %s (%s)\n", ok ? "ok" : "FAILED", d.hex().c_str());
    return ok ? 0 : 1;
}
