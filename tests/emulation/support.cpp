// SPDX-License-Identifier: Apache-2.0
// What the hash core and the checks need of a C library, for a program
// without an operating system: the memory functions, an output line on the
// first serial port, and stubs for the calls that never happen here.
#include <cstddef>
#include <cstdint>

#include "support.h"

namespace emulation {
namespace {

inline void out8(std::uint16_t port, std::uint8_t v) {
    __asm__ volatile("outb %0, %1" : : "a"(v), "Nd"(port));
}
inline std::uint8_t in8(std::uint16_t port) {
    std::uint8_t v;
    __asm__ volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}

constexpr std::uint16_t com1 = 0x3f8;

// 115200 baud, eight data bits, no parity, one stop bit; the port starts
// out with five data bits.
bool port_ready = false;

void prepare_port() {
    out8(com1 + 1, 0x00);    // no interrupts
    out8(com1 + 3, 0x80);    // divisor follows
    out8(com1 + 0, 0x01);
    out8(com1 + 1, 0x00);
    out8(com1 + 3, 0x03);    // 8N1
    out8(com1 + 2, 0xc7);    // FIFOs on and cleared
    port_ready = true;
}

} // namespace

// A fault that finds no handler (there is no interrupt table) restarts the
// machine, and the firmware boots the image again. CMOS memory survives the
// restart: byte 0x38, unused by the firmware, tells a second start.
bool started_before() {
    constexpr std::uint8_t index = 0x38;
    out8(0x70, index);
    const bool before = in8(0x71) == 0xa5;
    out8(0x70, index);
    out8(0x71, 0xa5);
    return before;
}

void put(char c) {
    if (!port_ready) prepare_port();
    if (c == '\n') put('\r');
    while ((in8(com1 + 5) & 0x20) == 0) {
    }
    out8(com1, static_cast<std::uint8_t>(c));
}

} // namespace emulation

// Plain byte loops: the compiler must not turn them back into calls of the
// functions they define.
#define ORVEXER_NO_BUILTIN __attribute__((optimize("no-tree-loop-distribute-patterns")))

extern "C" {

ORVEXER_NO_BUILTIN void *memcpy(void *d, const void *s, std::size_t n) {
    auto *dp = static_cast<unsigned char *>(d);
    const auto *sp = static_cast<const unsigned char *>(s);
    while (n-- != 0) *dp++ = *sp++;
    return d;
}

ORVEXER_NO_BUILTIN void *memmove(void *d, const void *s, std::size_t n) {
    auto *dp = static_cast<unsigned char *>(d);
    const auto *sp = static_cast<const unsigned char *>(s);
    if (dp < sp) {
        while (n-- != 0) *dp++ = *sp++;
    } else {
        while (n-- != 0) dp[n] = sp[n];
    }
    return d;
}

ORVEXER_NO_BUILTIN void *memset(void *d, int c, std::size_t n) {
    auto *dp = static_cast<unsigned char *>(d);
    while (n-- != 0) *dp++ = static_cast<unsigned char>(c);
    return d;
}

ORVEXER_NO_BUILTIN int memcmp(const void *a, const void *b, std::size_t n) {
    const auto *ap = static_cast<const unsigned char *>(a);
    const auto *bp = static_cast<const unsigned char *>(b);
    for (; n != 0; --n, ++ap, ++bp)
        if (*ap != *bp) return *ap < *bp ? -1 : 1;
    return 0;
}

ORVEXER_NO_BUILTIN std::size_t strlen(const char *s) {
    std::size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

// No environment: the backend is never pinned.
char *secure_getenv(const char *) { return nullptr; }
char *getenv(const char *) { return nullptr; }

// Only the state printer of the reference implementation prints; the
// checks do not call it.
int __printf_chk(int, const char *, ...) { return 0; }

[[noreturn]] void __stack_chk_fail() {
    emulation::put("FAIL stack protector: the stack was overwritten\n");
    for (;;) __asm__ volatile("cli; hlt");
}

} // extern "C"
