// SPDX-License-Identifier: Apache-2.0
// The digests that an example should print, computed here with one-shot
// orvexer_hash_bits of the build tree's library, whatever path (pieces,
// many messages, the C++ layer, Python) the example takes.
//
//     expected_digests ITEM...             one digest in hex a line
//     expected_digests --pattern N FILE    writes N bytes, byte i = i mod 251
//
// ITEM is DIGEST_BITS:text:TEXT (the bytes of TEXT, which may hold colons),
// DIGEST_BITS:hex:HEX[:MESSAGE_BITS] or DIGEST_BITS:pattern:N[@OFFSET] (N
// bytes, byte i being (OFFSET + i) mod 251) for a digest;
// DIGEST_BITS:hmac:KEYHEX:TEXT for the MAC of TEXT (orvexer_hmac), and
// DIGEST_BITS:hkdf:SALTHEX:IKMHEX:LENGTH:INFOTEXT for LENGTH bytes of
// orvexer_hkdf. test-vectors/orvexer.json holds both calls to HMAC and HKDF
// as their RFCs define them.
#include <orvexer/orvexer.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string &why) {
    std::fprintf(stderr, "expected_digests: %s\n", why.c_str());
    std::exit(2);
}

std::uint64_t number(const std::string &s) {
    char *end = nullptr;
    const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0') fail("not a number: '" + s + "'");
    return v;
}

std::vector<std::uint8_t> pattern(std::uint64_t n, std::uint64_t offset = 0) {
    std::vector<std::uint8_t> b(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((offset + i) % 251);
    return b;
}

std::vector<std::uint8_t> from_hex(const std::string &h) {
    if (h.size() % 2 != 0) fail("odd number of hex digits: " + h);
    std::vector<std::uint8_t> b;
    for (std::size_t i = 0; i < h.size(); i += 2) {
        const std::string pair = h.substr(i, 2);
        char *end = nullptr;
        const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
        if (*end != '\0') fail("not hex: " + h);
        b.push_back(static_cast<std::uint8_t>(v));
    }
    return b;
}

std::string hex_of(const std::uint8_t *p, std::size_t n) {
    std::string hex;
    for (std::size_t i = 0; i < n; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", p[i]);
        hex += two;
    }
    return hex;
}

// The fields of REST split at its first count colons; the last takes the rest.
std::vector<std::string> fields(const std::string &rest, std::size_t count, const std::string &item) {
    std::vector<std::string> f;
    std::size_t from = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t colon = rest.find(':', from);
        if (colon == std::string::npos) fail("too few fields: " + item);
        f.push_back(rest.substr(from, colon - from));
        from = colon + 1;
    }
    f.push_back(rest.substr(from));
    return f;
}

std::string keyed(unsigned bits, const std::string &kind, const std::string &rest, const std::string &item) {
    if (kind == "hmac") {
        const std::vector<std::string> f = fields(rest, 1, item);
        const std::vector<std::uint8_t> key = from_hex(f[0]);
        std::uint8_t mac[64];
        const int r = orvexer_hmac(bits, key.data(), key.size(), f[1].data(), f[1].size(), mac);
        if (r != ORVEXER_OK) fail(item + ": " + orvexer_strerror(r));
        return hex_of(mac, bits / 8);
    }
    const std::vector<std::string> f = fields(rest, 3, item);
    const std::vector<std::uint8_t> salt = from_hex(f[0]), ikm = from_hex(f[1]);
    std::vector<std::uint8_t> okm(static_cast<std::size_t>(number(f[2])));
    const int r = orvexer_hkdf(bits, salt.data(), salt.size(), ikm.data(), ikm.size(), f[3].data(), f[3].size(),
                               okm.data(), okm.size());
    if (r != ORVEXER_OK) fail(item + ": " + orvexer_strerror(r));
    return hex_of(okm.data(), okm.size());
}

std::string digest_of(const std::string &item) {
    const std::size_t c1 = item.find(':'), c2 = item.find(':', c1 + 1);
    if (c1 == std::string::npos || c2 == std::string::npos) fail("not BITS:KIND:MESSAGE: " + item);
    const auto bits = static_cast<unsigned>(number(item.substr(0, c1)));
    const std::string kind = item.substr(c1 + 1, c2 - c1 - 1), rest = item.substr(c2 + 1);
    std::vector<std::uint8_t> message;
    std::uint64_t message_bits = 0;
    if (kind == "hmac" || kind == "hkdf") return keyed(bits, kind, rest, item);
    if (kind == "text") {
        message.assign(rest.begin(), rest.end());
        message_bits = 8 * message.size();
    } else if (kind == "hex") {
        const std::size_t c3 = rest.find(':');
        message = from_hex(rest.substr(0, c3));
        message_bits = c3 == std::string::npos ? 8 * message.size() : number(rest.substr(c3 + 1));
        if (message_bits > 8 * message.size()) fail("more bits than bytes: " + item);
    } else if (kind == "pattern") {
        const std::size_t at = rest.find('@');
        message = pattern(number(rest.substr(0, at)), at == std::string::npos ? 0 : number(rest.substr(at + 1)));
        message_bits = 8 * message.size();
    } else {
        fail("unknown kind '" + kind + "' in " + item);
    }
    std::uint8_t digest[64];
    const int r = orvexer_hash_bits(bits, message.data(), message_bits, digest);
    if (r != ORVEXER_OK) fail(item + ": " + orvexer_strerror(r));
    return hex_of(digest, bits / 8);
}

} // namespace

int main(int argc, char **argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--pattern") {
        const std::vector<std::uint8_t> b = pattern(number(args[1]));
        std::FILE *f = std::fopen(args[2].c_str(), "wb");
        if (f == nullptr || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0)
            fail("cannot write " + args[2]);
        return 0;
    }
    for (const std::string &item : args) std::printf("%s\n", digest_of(item).c_str());
    return 0;
}
