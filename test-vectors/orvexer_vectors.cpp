// SPDX-License-Identifier: Apache-2.0
// Writes test-vectors/orvexer.json, the known answers that other
// implementations check themselves against, from the library's public calls;
// with --check, regenerates them and compares them with the file, entry by
// entry. docs/test-vectors.md describes the format.
//
//     orvexer_vectors [--threads=N] [-o FILE]     write the file (default: standard output)
//     orvexer_vectors [--threads=N] --check FILE  exit 0 when FILE is what the library gives
//
// The file has one entry a line, so that a change shows as the lines of the
// entries it changes. The long messages are hashed on several threads
// (default: up to 4); they dominate the run.
#include <orvexer/orvexer.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr int format_version = 1;

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "orvexer_vectors: %s\n", what.c_str());
    std::exit(1);
}

void check(int result, const char *call) {
    if (result != ORVEXER_OK) fail(std::string(call) + ": " + orvexer_strerror(result));
}

std::string hex(const std::uint8_t *p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s(2 * n, '0');
    for (std::size_t i = 0; i < n; ++i) {
        s[2 * i] = digits[p[i] >> 4];
        s[2 * i + 1] = digits[p[i] & 15];
    }
    return s;
}
std::string hex(const bytes &b) { return hex(b.data(), b.size()); }

// The inputs of the short entries: byte i of a sequence is seed + 61 i
// (mod 256), so that neighbouring bytes and the first bits of each differ.
// The file carries every such input, so a reader needs not know the rule.
bytes sequence(unsigned seed, std::size_t n) {
    bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + 61 * i);
    return b;
}
constexpr unsigned message_seed = 0xb4, key_seed = 0x0b, ikm_seed = 0x5c, salt_seed = 0xe1,
                   info_seed = 0x27;

// HMAC (RFC 2104) over Orvexer, from the library: a block of 64 bytes, a
// key longer than the block first hashed to a digest of the same size.
// (The file was first written from the definitions of HMAC and HKDF over
// orvexer_hash; the library's calls give it unchanged.)
bytes hmac(unsigned digest_bits, const bytes &key, const bytes &message) {
    bytes mac(digest_bits / 8);
    check(orvexer_hmac(digest_bits, key.data(), key.size(), message.data(), message.size(), mac.data()),
          "orvexer_hmac");
    return mac;
}

// HKDF (RFC 5869) over that HMAC, from the library: an empty salt means
// digest_bits / 8 zero bytes; at most 255 blocks of the digest.
bytes hkdf(unsigned digest_bits, const bytes &ikm, const bytes &salt, const bytes &info,
           std::size_t length) {
    bytes okm(length);
    check(orvexer_hkdf(digest_bits, salt.data(), salt.size(), ikm.data(), ikm.size(), info.data(), info.size(),
                       okm.data(), okm.size()),
          "orvexer_hkdf");
    return okm;
}

// The digest of message_bytes bytes whose byte i is i mod 251, fed in
// pieces of a whole number of periods.
bytes hash_pattern(unsigned digest_bits, std::uint64_t message_bytes) {
    static const bytes piece = [] {
        bytes b(251 * 4096);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i % 251);
        return b;
    }();
    orvexer_state s;
    check(orvexer_init(&s, digest_bits), "orvexer_init");
    for (std::uint64_t left = message_bytes; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        check(orvexer_update(&s, piece.data(), n), "orvexer_update");
        left -= n;
    }
    bytes d(digest_bits / 8);
    check(orvexer_final(&s, d.data()), "orvexer_final");
    return d;
}

// ---------------------------------------------------------------- entries

// One line of the file and, for a reader of --check's report, what it is.
struct line {
    std::string text;
    std::string entry;  // e.g. "hash[17] (digest_bits 32, message_bits 17)"; empty for syntax
};

struct long_entry {
    unsigned digest_bits;
    std::uint64_t message_bytes;
    std::string digest;
};

std::vector<unsigned> all_sizes() {
    std::vector<unsigned> v;
    for (unsigned bits = 32; bits <= 512; bits += 32) v.push_back(bits);
    return v;
}

// Lengths in bits of the short messages: the first two bytes bit by bit,
// and across the end of the first and of the second block.
std::vector<std::uint64_t> short_lengths() {
    std::vector<std::uint64_t> v;
    for (std::uint64_t from : {0u, 504u, 1016u})
        for (std::uint64_t bits = from; bits <= from + 16; ++bits) v.push_back(bits);
    return v;
}

// The long messages. 1 MiB for every size; the others for one size of each
// digest path, 256 (at most 256 bits: no checksum) and 512 (with it), each
// the first of its kind past an edge of the definition or of a common way
// of implementing it:
// - 2^27 + 1 bytes: past 2^24 mini-rounds, where a counter kept in three
//   bytes would carry; a last block of one byte;
// - 2^29 bytes: a length of exactly 2^32 bits, so the length word carries
//   into its upper half;
// - 31 * 10^9 bytes: past 2^32 mini-rounds, where the round counter's lower
//   half borrows from its upper half (about 4.36 * 10^9 mini-rounds for 256,
//   4.84 * 10^9 for 512).
std::vector<long_entry> long_entries() {
    std::vector<long_entry> v;
    for (unsigned bits : all_sizes()) v.push_back({bits, std::uint64_t{1} << 20, ""});
    for (std::uint64_t n : {(std::uint64_t{1} << 27) + 1, std::uint64_t{1} << 29, std::uint64_t{31'000'000'000}})
        for (unsigned bits : {256u, 512u}) v.push_back({bits, n, ""});
    return v;
}

void hash_long_entries(std::vector<long_entry> &entries, unsigned threads) {
    // Longest first, so that no thread starts a long one last.
    std::vector<long_entry *> order;
    for (long_entry &e : entries) order.push_back(&e);
    std::stable_sort(order.begin(), order.end(),
                     [](const long_entry *a, const long_entry *b) { return a->message_bytes > b->message_bytes; });
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < order.size();)
            order[i]->digest = hex(hash_pattern(order[i]->digest_bits, order[i]->message_bytes));
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread &t : pool) t.join();
}

std::string json_string(const std::string &s) { return "\"" + s + "\""; }  // hex and names only

// Adds a section "name": [ ... ] of the given entry lines.
void section(std::vector<line> &out, const char *name, std::vector<line> entries, bool last) {
    out.push_back({"  " + json_string(name) + ": [", ""});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].text = "    " + entries[i].text + (i + 1 < entries.size() ? "," : "");
        entries[i].entry = std::string(name) + "[" + std::to_string(i) + "] (" + entries[i].entry + ")";
        out.push_back(std::move(entries[i]));
    }
    out.push_back({std::string("  ]") + (last ? "" : ","), ""});
}

std::vector<line> make_file(unsigned threads) {
    std::vector<line> out;
    out.push_back({"{", ""});
    out.push_back({"  \"version\": " + std::to_string(format_version) + ",", ""});

    std::vector<line> entries;
    for (unsigned bits : all_sizes()) {
        for (std::uint64_t message_bits : short_lengths()) {
            bytes m = sequence(message_seed, static_cast<std::size_t>((message_bits + 7) / 8));
            // A last partial byte keeps its bits in the high positions; the
            // others are zero in the file (they carry no meaning).
            if (message_bits % 8 != 0) m.back() &= static_cast<std::uint8_t>(0xff00u >> (message_bits % 8));
            bytes d(bits / 8);
            check(orvexer_hash_bits(bits, m.data(), message_bits, d.data()), "orvexer_hash_bits");
            entries.push_back({"{\"digest_bits\": " + std::to_string(bits) + ", \"message_bits\": " +
                                   std::to_string(message_bits) + ", \"message\": " + json_string(hex(m)) +
                                   ", \"digest\": " + json_string(hex(d)) + "}",
                               "digest_bits " + std::to_string(bits) + ", message_bits " +
                                   std::to_string(message_bits)});
        }
    }
    section(out, "hash", std::move(entries), false);

    std::vector<long_entry> long_list = long_entries();
    hash_long_entries(long_list, threads);
    entries.clear();
    for (const long_entry &e : long_list)
        entries.push_back({"{\"digest_bits\": " + std::to_string(e.digest_bits) + ", \"message_bytes\": " +
                               std::to_string(e.message_bytes) + ", \"digest\": " + json_string(e.digest) + "}",
                           "digest_bits " + std::to_string(e.digest_bits) + ", message_bytes " +
                               std::to_string(e.message_bytes)});
    section(out, "long", std::move(entries), false);

    // HMAC: keys of no bytes, of one block, one byte more (hashed first)
    // and of several blocks, for every size with a 50-byte message; for 256
    // and 512 also the empty message and one of 130 bytes (three blocks
    // with the key's).
    entries.clear();
    const auto add_hmac = [&](unsigned bits, std::size_t key_bytes, std::size_t message_bytes) {
        const bytes key = sequence(key_seed, key_bytes), m = sequence(message_seed, message_bytes);
        entries.push_back({"{\"digest_bits\": " + std::to_string(bits) + ", \"key\": " + json_string(hex(key)) +
                               ", \"message\": " + json_string(hex(m)) + ", \"mac\": " +
                               json_string(hex(hmac(bits, key, m))) + "}",
                           "digest_bits " + std::to_string(bits) + ", key of " + std::to_string(key_bytes) +
                               " bytes, message of " + std::to_string(message_bytes) + " bytes"});
    };
    const std::size_t key_sizes[] = {0, 64, 65, 200};
    for (unsigned bits : all_sizes())
        for (std::size_t k : key_sizes) add_hmac(bits, k, 50);
    for (unsigned bits : {256u, 512u})
        for (std::size_t k : key_sizes)
            for (std::size_t n : {std::size_t{0}, std::size_t{130}}) add_hmac(bits, k, n);
    section(out, "hmac", std::move(entries), false);

    // HKDF: for every size the inputs of RFC 5869's first case (a 22-byte
    // key, 13-byte salt, 10-byte info, 42 bytes out) and an empty salt and
    // info for one block and one byte more; for 256 and 512 inputs longer
    // than a block (80 bytes each, 82 out); and 255 blocks, the most there
    // is, for 32, 256 and 512.
    entries.clear();
    const auto add_hkdf = [&](unsigned bits, std::size_t ikm_bytes, std::size_t salt_bytes,
                              std::size_t info_bytes, std::size_t length) {
        const bytes ikm = sequence(ikm_seed, ikm_bytes), salt = sequence(salt_seed, salt_bytes),
                    info = sequence(info_seed, info_bytes);
        entries.push_back({"{\"digest_bits\": " + std::to_string(bits) + ", \"ikm\": " + json_string(hex(ikm)) +
                               ", \"salt\": " + json_string(hex(salt)) + ", \"info\": " +
                               json_string(hex(info)) + ", \"length\": " + std::to_string(length) +
                               ", \"okm\": " + json_string(hex(hkdf(bits, ikm, salt, info, length))) + "}",
                           "digest_bits " + std::to_string(bits) + ", length " + std::to_string(length) +
                               (salt_bytes == 0 ? ", empty salt" : "")});
    };
    for (unsigned bits : all_sizes()) {
        const std::size_t block = bits / 8;
        add_hkdf(bits, 22, 13, 10, 42);
        add_hkdf(bits, 22, 0, 0, block);
        add_hkdf(bits, 22, 0, 0, block + 1);
        if (bits == 256 || bits == 512) add_hkdf(bits, 80, 80, 80, 82);
        if (bits == 32 || bits == 256 || bits == 512) add_hkdf(bits, 22, 13, 10, 255 * block);
    }
    section(out, "hkdf", std::move(entries), true);
    out.push_back({"}", ""});
    return out;
}

// ---------------------------------------------------------------- output

bool write_file(const std::vector<line> &lines, const std::string &path) {
    std::string text;
    for (const line &l : lines) text += l.text + "\n";
    if (path.empty() || path == "-") {
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
    }
    // Written beside the target and renamed over it, so that an interrupted
    // run leaves the old file whole.
    const std::string temporary = path + ".tmp";
    std::FILE *f = std::fopen(temporary.c_str(), "w");
    if (f == nullptr) fail("cannot write " + temporary + ": " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written) fail("cannot write " + temporary + ": " + std::strerror(errno));
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        fail("cannot rename " + temporary + " to " + path + ": " + std::strerror(errno));
    return true;
}

std::string shortened(const std::string &s) {
    return s.size() <= 200 ? s : s.substr(0, 200) + "...";
}

// Compares the file with what the library gives, line by line, and names
// the first entry that differs.
int check_file(const std::vector<line> &want, const std::string &path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::string text;
    std::size_t n = 0;
    for (; std::getline(in, text); ++n) {
        if (n >= want.size()) {
            std::printf("%s:%zu: the file goes on after its last entry: %s\n", path.c_str(), n + 1,
                        shortened(text).c_str());
            return 1;
        }
        if (text != want[n].text) {
            const std::string what = want[n].entry.empty() ? "the layout" : "entry " + want[n].entry;
            std::printf("%s:%zu: %s differs\n  the file has:        %s\n  the library gives:   %s\n"
                        "(regenerate the file with orvexer_vectors -o %s if the change is meant)\n",
                        path.c_str(), n + 1, what.c_str(), shortened(text).c_str(),
                        shortened(want[n].text).c_str(), path.c_str());
            return 1;
        }
    }
    if (n < want.size()) {
        std::printf("%s:%zu: the file ends early; the library gives next: %s\n", path.c_str(), n + 1,
                    shortened(want[n].text).c_str());
        return 1;
    }
    std::size_t count = 0;
    for (const line &l : want) count += !l.entry.empty();
    std::printf("%s: all %zu entries agree with the library (backend %s)\n", path.c_str(), count,
                orvexer_backend_name());
    return 0;
}

void usage(std::FILE *to) {
    std::fprintf(to,
                 "usage: orvexer_vectors [--threads=N] [-o FILE]\n"
                 "       orvexer_vectors [--threads=N] --check FILE\n"
                 "\n"
                 "Writes the test vectors (test-vectors/orvexer.json) from the library, to FILE or\n"
                 "standard output; with --check, compares FILE with them and names the first entry\n"
                 "that differs. The long messages (tens of gigabytes) are hashed on N threads\n"
                 "(default: the processors there are, at most 4).\n");
}

} // namespace

int main(int argc, char **argv) {
    std::string output, check_path;
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if ((arg == "-o" || arg == "--check") && i + 1 < argc) {
            (arg == "-o" ? output : check_path) = argv[++i];
        } else if (arg.substr(0, 10) == "--threads=") {
            char *end = nullptr;
            errno = 0;
            const unsigned long n = std::strtoul(argv[i] + 10, &end, 10);
            if (errno != 0 || *end != '\0' || end == argv[i] + 10 || n == 0 || n > 256) {
                std::fprintf(stderr, "orvexer_vectors: --threads needs a number from 1 to 256\n");
                return 2;
            }
            threads = static_cast<unsigned>(n);
        } else {
            std::fprintf(stderr, "orvexer_vectors: unknown argument '%s'\n", argv[i]);
            usage(stderr);
            return 2;
        }
    }
    if (!output.empty() && !check_path.empty()) {
        std::fprintf(stderr, "orvexer_vectors: -o and --check exclude each other\n");
        return 2;
    }
    // A file that cannot be read is reported before the long messages take
    // their minutes.
    if (!check_path.empty() && !std::ifstream(check_path)) fail("cannot read " + check_path);
    const std::vector<line> lines = make_file(threads);
    if (!check_path.empty()) return check_file(lines, check_path);
    return write_file(lines, output) ? 0 : 1;
}
