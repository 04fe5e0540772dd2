// SPDX-License-Identifier: Apache-2.0
// A C++ program with names of its own in namespace orvexer, the same names
// as functions, backends and tables inside the core, linked with both
// static archives. The archives keep their cores to themselves: the
// program links, its names stay its own, and both APIs give the right
// digests whichever backend is pinned (ORVEXER_BACKEND=portable reads the
// core's lookup tables, which must not be swapped for the program's).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <orvexer/orvexer.h>

#include "orvexer_o32_nist.h"

namespace orvexer {
struct backend;

int active_backend() { return 301; }
void secure_wipe(void *p, std::size_t n) { std::memset(p, 0x77, n); }
int hash_with(const backend &, unsigned, const void *, std::uint64_t, void *) noexcept { return 302; }
inline std::uint64_t tables[2048] = {303, 304};

namespace backends {
int portable = 305;
} // namespace backends
} // namespace orvexer

namespace {

const unsigned char abc_256[32] = {
    0xe6, 0x48, 0xb6, 0x58, 0x7d, 0x3c, 0xcb, 0x39, 0x21, 0x4d, 0x43, 0x26, 0x15, 0x55, 0x45, 0x52,
    0xf5, 0x7d, 0xd9, 0xb6, 0x0e, 0x87, 0xda, 0x57, 0x3b, 0x77, 0x9b, 0x13, 0xe5, 0xd3, 0xc0, 0x83};

int failures = 0;

void expect(bool ok, const char *what) {
    if (!ok) {
        std::printf("%s\n", what);
        ++failures;
    }
}

} // namespace

int main() {
    unsigned char d[32] = {};
    expect(orvexer_hash(256, "abc", 3, d) == ORVEXER_OK && std::memcmp(d, abc_256, 32) == 0,
           "orvexer_hash: wrong digest");

    std::memset(d, 0, sizeof d);
    orvexer_state s;
    expect(orvexer_init(&s, 256) == ORVEXER_OK && orvexer_update(&s, "abc", 3) == ORVEXER_OK &&
               orvexer_final(&s, d) == ORVEXER_OK && std::memcmp(d, abc_256, 32) == 0,
           "orvexer_init, _update, _final: wrong digest");

    const BitSequence abc[3] = {'a', 'b', 'c'};
    std::memset(d, 0, sizeof d);
    expect(Hash(256, abc, 24, d) == HASH_OK && std::memcmp(d, abc_256, 32) == 0, "Hash: wrong digest");

    std::memset(d, 0, sizeof d);
    HashState h;
    expect(Init(&h, 256) == HASH_OK && Update(&h, abc, 24) == HASH_OK && Final(&h, d) == HASH_OK &&
               std::memcmp(d, abc_256, 32) == 0,
           "Init, Update, Final: wrong digest");

    // The program's own definitions are the ones its names reach.
    unsigned char wiped[4] = {};
    orvexer::secure_wipe(wiped, sizeof wiped);
    expect(orvexer::active_backend() == 301 && wiped[3] == 0x77 &&
               orvexer::hash_with(*reinterpret_cast<const orvexer::backend *>(d), 0, nullptr, 0, nullptr) == 302 &&
               orvexer::tables[0] == 303 && orvexer::tables[1] == 304 && orvexer::backends::portable == 305,
           "a name of the program reached the library's definition");

    if (failures == 0) std::puts("ok");
    return failures != 0;
}
