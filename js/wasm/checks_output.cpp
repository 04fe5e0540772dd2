// SPDX-License-Identifier: Apache-2.0
// Output of the per-backend checks (tests/emulation/checks.cpp) when they
// are built as a WebAssembly module and run by Node: each line is handed
// to the imported function env.write_line(address, length).
#include <cstddef>
#include <cstdint>

#include "support.h"

extern "C" {
__attribute__((import_module("env"), import_name("write_line"))) void orvexer_write_line(const char *line,
                                                                                          std::size_t n);
}

namespace emulation {
namespace {
char line[256];
std::size_t used = 0;
} // namespace

// A module is instantiated afresh for every run.
bool started_before() { return false; }

void put(char c) {
    if (c == '\n' || used == sizeof line) {
        orvexer_write_line(line, used);
        used = 0;
        if (c == '\n') return;
    }
    line[used++] = c;
}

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
