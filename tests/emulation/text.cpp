// SPDX-License-Identifier: Apache-2.0
// Strings, numbers and hexadecimal for the checks, written character by
// character through put(char), which each place the checks run supplies:
// the serial port without an operating system (support.cpp), and the
// imported line writer in WebAssembly (js/wasm/checks_output.cpp).
#include <cstddef>
#include <cstdint>

#include "support.h"

namespace emulation {

void put(const char *s) {
    while (*s != '\0') put(*s++);
}

void put_unsigned(std::uint64_t v) {
    char digits[21];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) put(digits[--n]);
}

void put_hex(const std::uint8_t *p, std::size_t n) {
    static const char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < n; ++i) {
        put(hex[p[i] >> 4]);
        put(hex[p[i] & 15]);
    }
}

void put_hex64(std::uint64_t v) {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
    put_hex(b, 8);
}

} // namespace emulation
