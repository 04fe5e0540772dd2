// SPDX-License-Identifier: Apache-2.0
// Output of the per-backend checks (tests/emulation/checks.cpp) when they
// are built as a WebAssembly module and run by Node: each line is handed
// to the imported function env.write_line(address, length). The strings and
// numbers are written out by tests/emulation/text.cpp.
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
} // namespace emulation
