// SPDX-License-Identifier: Apache-2.0
// Writes the digests that the C library computes, as JSON, for the
// JavaScript package's tests:
//
//   js_write_vectors FILE
//
//   {"known": [{"message": HEX, "bits": N, "digest_bits": D, "digest": HEX}, ...],
//    "generated": [{"seed": S, "bits": N, "digests": {"32": HEX, ..., "512": HEX}}, ...]}
//
// "known" is the project's table of known answers. A generated message is
// ceil(N / 8) bytes, byte i being (S * 31 + i * 157 + (i >> 8) * 11) mod 256
// (the low bits of a last partial byte included, which the hash ignores),
// so that long messages cost no space here; its digests are those of
// orvexer_hash_bits for all sixteen sizes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <orvexer/orvexer.h>

#include "hash/known_digests.h"

namespace {

std::string hex(const std::uint8_t *p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::vector<std::uint8_t> pattern(unsigned seed, std::uint64_t bits) {
    std::vector<std::uint8_t> m((bits + 7) / 8);
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = static_cast<std::uint8_t>(seed * 31 + i * 157 + (i >> 8) * 11);
    return m;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: js_write_vectors FILE\n");
        return 2;
    }
    std::FILE *out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "{\"known\": [\n");
    bool first = true;
    for (const auto &k : orvexer::test::known_digests) {
        std::fprintf(out, "%s  {\"message\": \"%s\", \"bits\": %llu, \"digest_bits\": %d, \"digest\": \"%s\"}",
                     first ? "" : ",\n", k.message, static_cast<unsigned long long>(k.bits), k.digest_bits,
                     k.digest);
        first = false;
    }
    std::fprintf(out, "\n],\n\"generated\": [\n");

    // Lengths around the block of 512 bits and the partial byte, and long
    // ones beyond the package's buffer of 64 KiB.
    std::vector<std::uint64_t> lengths;
    for (std::uint64_t bits = 0; bits <= 1100; bits += bits < 80 ? 1 : 37) lengths.push_back(bits);
    for (std::uint64_t bits : {511u, 512u, 513u, 1023u, 1024u, 1025u}) lengths.push_back(bits);
    for (std::uint64_t bytes : {65535u, 65536u, 65537u, 200003u}) lengths.push_back(8 * bytes);
    lengths.push_back(8 * 131072 + 5);
    first = true;
    unsigned seed = 1;
    for (std::uint64_t bits : lengths) {
        const std::vector<std::uint8_t> m = pattern(seed, bits);
        std::fprintf(out, "%s  {\"seed\": %u, \"bits\": %llu, \"digests\": {", first ? "" : ",\n", seed,
                     static_cast<unsigned long long>(bits));
        for (unsigned d = 32; d <= 512; d += 32) {
            std::uint8_t digest[64];
            if (orvexer_hash_bits(d, m.data(), bits, digest) != ORVEXER_OK) return 1;
            std::fprintf(out, "%s\"%u\": \"%s\"", d == 32 ? "" : ", ", d, hex(digest, d / 8).c_str());
        }
        std::fprintf(out, "}}");
        first = false;
        seed += 1;
    }
    std::fprintf(out, "\n]}\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
