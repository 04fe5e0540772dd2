// SPDX-License-Identifier: Apache-2.0
// The output of the checks: put(char) comes from where they run (the first
// serial port without an operating system, support.cpp; an imported line
// writer in WebAssembly, js/wasm/checks_output.cpp), the rest from text.cpp.
#ifndef ORVEXER_EMULATION_SUPPORT_H
#define ORVEXER_EMULATION_SUPPORT_H

#include <cstddef>
#include <cstdint>

namespace emulation {
// True when the machine has run this program before: it restarted after a
// fault.
bool started_before();
void put(char c);
void put(const char *s);
void put_unsigned(std::uint64_t v);
void put_hex(const std::uint8_t *p, std::size_t n);
void put_hex64(std::uint64_t v);
} // namespace emulation

#endif // ORVEXER_EMULATION_SUPPORT_H
