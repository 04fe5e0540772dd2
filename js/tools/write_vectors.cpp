// SPDX-License-Identifier: Apache-2.0
// Writes the digests that the C library computes, as JSON, for the
// JavaScript package's tests:
//
//   js_write_vectors FILE
//
//   {"known": [{"message": HEX, "bits": N, "digest_bits": D, "digest": HEX}, ...],
//    "generated": [{"seed": S, "bits": N, "digests": {"32": HEX, ..., "512": HEX}}, ...],
//    "hmac": [{"key": [S, BYTES], "data": [S, BYTES], "digest_bits": D, "mac": HEX}, ...],
//    "hkdf": [{"salt": [S, BYTES], "ikm": [S, BYTES], "info": [S, BYTES], "digest_bits": D,
//              "length": BYTES, "okm": HEX}, ...],
//    "saved": [{"kind": "hash" or "hmac", "key": [S, BYTES], "prefix": [S, BITS], "digest_bits": D,
//               "saved": HEX, "rest": [S, BYTES], "digest": HEX}, ...]}
//
// "known" is the project's table of known answers. A generated message is
// ceil(N / 8) bytes, byte i being (S * 31 + i * 157 + (i >> 8) * 11) mod 256
// (the low bits of a last partial byte included, which the hash ignores),
// so that long messages cost no space here; its digests are those of
// orvexer_hash_bits for all sixteen sizes. [S, BYTES] (or [S, BITS]) is
// such a message. A saved record is that of a computation (a MAC under the
// key) after the prefix; "digest" is that of the prefix followed by the
// rest, which a restored computation must reach.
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
    std::fprintf(out, "\n],\n\"hmac\": [\n");

    // Keys empty, short, of a block and longer than a block (hashed first);
    // data across the buffer of the package.
    struct piece {
        unsigned seed;
        std::size_t bytes;
    };
    const piece keys[] = {{101, 0}, {102, 1}, {103, 32}, {104, 63}, {105, 64}, {106, 65}, {107, 200}, {108, 70000}};
    const piece datas[] = {{201, 0}, {202, 3}, {203, 64}, {204, 1000}, {205, 70001}};
    first = true;
    for (const piece &k : keys) {
        for (const piece &d : datas) {
            const unsigned digest_bits = 32 * (1 + (k.seed + d.seed) % 16);
            const std::vector<std::uint8_t> key = pattern(k.seed, 8 * k.bytes), data = pattern(d.seed, 8 * d.bytes);
            std::uint8_t mac[64];
            if (orvexer_hmac(digest_bits, key.data(), key.size(), data.data(), data.size(), mac) != ORVEXER_OK)
                return 1;
            std::fprintf(out, "%s  {\"key\": [%u, %zu], \"data\": [%u, %zu], \"digest_bits\": %u, \"mac\": \"%s\"}",
                         first ? "" : ",\n", k.seed, k.bytes, d.seed, d.bytes, digest_bits,
                         hex(mac, digest_bits / 8).c_str());
            first = false;
        }
    }
    std::fprintf(out, "\n],\n\"hkdf\": [\n");
    struct hkdf_case {
        piece salt, ikm, info;
        unsigned digest_bits;
        std::size_t length;
    };
    const hkdf_case hkdfs[] = {
        {{301, 0}, {302, 22}, {303, 0}, 256, 32},    {{304, 13}, {305, 22}, {306, 10}, 256, 42},
        {{307, 80}, {308, 80}, {309, 80}, 512, 200}, {{310, 5}, {311, 1}, {312, 3}, 32, 1020},
        {{313, 0}, {314, 40}, {315, 7}, 384, 0},     {{316, 70000}, {317, 9}, {318, 1}, 256, 8160},
    };
    first = true;
    for (const hkdf_case &c : hkdfs) {
        const auto salt = pattern(c.salt.seed, 8 * c.salt.bytes), ikm = pattern(c.ikm.seed, 8 * c.ikm.bytes),
                   info = pattern(c.info.seed, 8 * c.info.bytes);
        std::vector<std::uint8_t> okm(c.length + 1);
        if (orvexer_hkdf(c.digest_bits, salt.data(), salt.size(), ikm.data(), ikm.size(), info.data(), info.size(),
                         okm.data(), c.length) != ORVEXER_OK)
            return 1;
        std::fprintf(out,
                     "%s  {\"salt\": [%u, %zu], \"ikm\": [%u, %zu], \"info\": [%u, %zu], \"digest_bits\": %u, "
                     "\"length\": %zu, \"okm\": \"%s\"}",
                     first ? "" : ",\n", c.salt.seed, c.salt.bytes, c.ikm.seed, c.ikm.bytes, c.info.seed,
                     c.info.bytes, c.digest_bits, c.length, hex(okm.data(), c.length).c_str());
        first = false;
    }

    std::fprintf(out, "\n],\n\"saved\": [\n");
    struct saved_case {
        bool mac;
        unsigned digest_bits;
        std::uint64_t prefix_bits;
        std::size_t rest_bytes;
    };
    const saved_case saveds[] = {{false, 256, 0, 10},   {false, 512, 8 * 100, 70000}, {false, 288, 8 * 64 + 5, 0},
                                 {false, 32, 8 * 1000, 1}, {true, 256, 8 * 10, 100},   {true, 384, 8 * 70, 0}};
    first = true;
    unsigned saved_seed = 400;
    for (const saved_case &c : saveds) {
        const auto key = pattern(saved_seed, 8 * 40), prefix = pattern(saved_seed + 1, c.prefix_bits),
                   rest = pattern(saved_seed + 2, 8 * c.rest_bytes);
        std::vector<std::uint8_t> saved(ORVEXER_HMAC_SAVED_BYTES);
        std::uint8_t digest[64];
        std::size_t saved_bytes = 0;
        if (c.mac) {
            orvexer_hmac_state h;
            if (orvexer_hmac_init(&h, c.digest_bits, key.data(), key.size()) != ORVEXER_OK ||
                orvexer_hmac_update(&h, prefix.data(), prefix.size()) != ORVEXER_OK ||
                orvexer_hmac_save(&h, saved.data(), saved.size()) != ORVEXER_OK ||
                orvexer_hmac_update(&h, rest.data(), rest.size()) != ORVEXER_OK || orvexer_hmac_final(&h, digest) != ORVEXER_OK)
                return 1;
            saved_bytes = ORVEXER_HMAC_SAVED_BYTES;
        } else {
            orvexer_state st;
            if (orvexer_init(&st, c.digest_bits) != ORVEXER_OK ||
                orvexer_update_bits(&st, prefix.data(), c.prefix_bits) != ORVEXER_OK ||
                orvexer_save(&st, saved.data(), saved.size()) != ORVEXER_OK)
                return 1;
            // After a piece that ends inside a byte only final may follow.
            if (c.prefix_bits % 8 == 0 && orvexer_update(&st, rest.data(), rest.size()) != ORVEXER_OK) return 1;
            if (orvexer_final(&st, digest) != ORVEXER_OK) return 1;
            saved_bytes = ORVEXER_SAVED_BYTES;
        }
        std::fprintf(out,
                     "%s  {\"kind\": \"%s\", \"key\": [%u, 40], \"prefix\": [%u, %llu], \"digest_bits\": %u, "
                     "\"saved\": \"%s\", \"rest\": [%u, %zu], \"digest\": \"%s\"}",
                     first ? "" : ",\n", c.mac ? "hmac" : "hash", saved_seed, saved_seed + 1,
                     static_cast<unsigned long long>(c.prefix_bits), c.digest_bits,
                     hex(saved.data(), saved_bytes).c_str(), saved_seed + 2,
                     c.prefix_bits % 8 == 0 ? c.rest_bytes : 0, hex(digest, c.digest_bits / 8).c_str());
        first = false;
        saved_seed += 3;
    }
    std::fprintf(out, "\n]}\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
