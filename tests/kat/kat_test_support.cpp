// SPDX-License-Identifier: Apache-2.0
#include "kat_test_support.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>

#include "orvexer_o32_nist.h"

namespace orvexer::kat::test {

// These helpers write input files, run the program on them, and build the text that its result
// files should hold, calling the hash API directly for the digests. A test can also read an
// existing input file with parse_input and pass its fields to the expected_ functions. same_text
// then compares the two texts and reports the first line that differs. Hash calls and malformed
// input are checked with non-fatal failures, so a helper still returns its text or fields.
std::vector<std::string> result_files(const fs::path &folder) {
    static const std::regex result_name(".*_[0-9]+\\.txt");
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // regex_match needs the whole name to fit, so "x_256.txt.bak" is left out.
        if (entry.is_regular_file() && std::regex_match(name, result_name)) names.push_back(name);
    }
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The options are a copy, so replacing cwd does not change the caller's object.
process_result run_kat_program(const fs::path &folder, const std::vector<std::string> &args,
                               process_options options) {
    std::vector<std::string> argv{ORVEXER_KAT_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    options.cwd = folder;
    return run_program(std::move(argv), options);
}

std::string upper_hex(const bytes &b) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    for (const std::uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

// Digits are taken in pairs and an odd last one is dropped: "E64" gives the single byte 0xE6.
bytes bytes_from_hex(const std::string &hex) {
    bytes b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

record random_record(int bits, std::uint64_t seed) {
    record r{bits, bytes(static_cast<std::size_t>((bits + 7) / 8))};
    // Seed 0 starts from 1, since the shifts and XORs below would keep a zero state at zero
    // forever.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15u + 1;
    for (auto &b : r.message) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    // For 9 bits the last byte holds one message bit at the top, and 0xFF >> 1 = 0x7F sets the
    // seven unused bits below it.
    if (bits % 8 != 0) r.message.back() |= static_cast<std::uint8_t>(0xFFu >> (bits % 8));
    return r;
}

std::string input_header(const std::string &name, const std::string &algorithm,
                         const std::string &submitter) {
    return "# " + name + "\n# Algorithm Name:" + algorithm + "\n# Principal Submitter:" +
           submitter + "\n\n";
}

std::string input_records(const std::vector<record> &records) {
    std::string s;
    // An empty message is written as "00", because the layout wants digits even for Len = 0;
    // parse_input turns it back into no bytes.
    for (const record &r : records)
        s += "Len = " + std::to_string(r.bits) + "\nMsg = " +
             (r.message.empty() ? std::string("00") : upper_hex(r.message)) + "\nMD = ??\n\n";
    return s;
}

namespace {

// Reads only the digest's own bytes from a buffer that may be larger: 28 of 64 for 224 bits.
std::string digest_hex(int digest_bits, const BitSequence *digest) {
    return upper_hex(bytes(digest, digest + digest_bits / 8));
}

std::string result_name(const char *stem, int digest_bits) {
    return std::string(stem) + "_" + std::to_string(digest_bits) + ".txt";
}

} // namespace

std::string expected_header(const std::string &name, const std::string &algorithm,
                            const std::string &submitter, bool blank_after) {
    return "# " + name + "\n# Algorithm Name:" + algorithm + "\n# Principal Submitter:" +
           submitter + (blank_after ? "\n\n" : "\n");
}

// The two layouts place blank lines differently. In the short file each record begins with one, so
// the header ends without it; in the long file one blank line follows the header and the records
// come close together. With no records, only the header is returned.
std::string expected_message_result(message_kind kind, int digest_bits,
                                     const std::string &algorithm, const std::string &submitter,
                                     const std::vector<record> &records) {
    const bool is_short = kind == message_kind::short_messages;
    std::string s = expected_header(result_name(is_short ? "ShortMsgKAT" : "LongMsgKAT", digest_bits),
                                    algorithm, submitter, !is_short);
    for (const record &r : records) {
        // 64 bytes hold the longest digest, 512 bits; shorter ones leave the rest unset and
        // digest_hex does not read it.
        BitSequence digest[64];
        EXPECT_EQ(Hash(digest_bits, r.message.data(), static_cast<DataLength>(r.bits), digest),
                  HASH_OK);
        s += (is_short ? "\nLen = " : "Len = ") + std::to_string(r.bits) + "\nMsg = " +
             (r.message.empty() ? std::string("00") : upper_hex(r.message)) + "\nMD = " +
             digest_hex(digest_bits, digest) + "\n";
    }
    return s;
}

std::string expected_extremely_long_result(int digest_bits, const std::string &algorithm,
                                           const std::string &submitter, long long repeat,
                                           const std::string &text) {
    // The 64-byte block is the text and zero bytes behind it. It goes in as
    // 1 MiB pieces, not block by block as the program feeds it.
    bytes block(64, 0);
    // Text beyond 64 characters is cut off here, and shorter text keeps the zeros behind it.
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 64), block.begin());
    constexpr long long blocks_per_piece = 16384;
    bytes piece;
    for (long long i = 0; i < blocks_per_piece; ++i) piece.insert(piece.end(), block.begin(), block.end());

    HashState s;
    EXPECT_EQ(Init(&s, digest_bits), HASH_OK);
    // A repeat of 40000 goes in as 16384, 16384 and 7232 blocks. A repeat of 0 makes no update,
    // which leaves the empty message.
    for (long long left = repeat; left > 0;) {
        const long long now = std::min(left, blocks_per_piece);
        // The length is in bits, 512 for each 64-byte block.
        Update(&s, piece.data(), static_cast<DataLength>(512 * now));
        left -= now;
    }
    BitSequence digest[64];
    Final(&s, digest);
    return expected_header(result_name("ExtremelyLongMsgKAT", digest_bits), algorithm, submitter,
                           true) +
           "Repeat = " + std::to_string(repeat) + "\nText = " + text + "\nMD = " +
           digest_hex(digest_bits, digest) + "\n";
}

// The seed must hold at least 128 bytes, since the first hash reads 1024 bits from it. The message
// runs on from one j to the next without going back to the seed, so each printed digest depends on
// all the hashes before it.
std::string expected_monte_carlo_result(int digest_bits, const std::string &algorithm,
                                        const std::string &submitter, const bytes &seed) {
    std::string s = expected_header(result_name("MonteCarlo", digest_bits), algorithm, submitter,
                                    true) +
                    "Seed = " + upper_hex(seed) + "\n";
    bytes message = seed;
    for (int j = 0; j < 100; ++j) {
        BitSequence digest[64];
        for (int i = 0; i < 1000; ++i) {
            Hash(digest_bits, message.data(), 1024, digest);
            // The new digest goes in front and the oldest bytes fall off the end: at 256 bits the
            // next message is 32 digest bytes and the first 96 of the previous one.
            message.insert(message.begin(), digest, digest + digest_bits / 8);
            message.resize(128);
        }
        s += "\nj = " + std::to_string(j) + "\nMD = " + digest_hex(digest_bits, digest) + "\n";
    }
    return s;
}

namespace {

// Text that ends in a newline gives an empty last line, so "a\n" becomes "a" and "". That keeps a
// missing final newline visible to same_text.
std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The count is of the full line, so two long lines cut to the same 100 characters can still be
// told apart by length.
std::string shown(const std::string &line) {
    std::string s = line.size() > 100 ? line.substr(0, 100) + "..." : line;
    return "\"" + s + "\" (" + std::to_string(line.size()) + " characters)";
}

} // namespace

testing::AssertionResult same_text(const std::string &actual, const std::string &expected) {
    if (actual == expected) return testing::AssertionSuccess();
    const auto a = split_lines(actual), e = split_lines(expected);
    std::size_t i = 0;
    while (i < a.size() && i < e.size() && a[i] == e[i]) ++i;
    auto failure = testing::AssertionFailure();
    failure << "first difference at line " << i + 1 << ": ";
    // The texts differ, so their line lists do too; when one list has run out here, the other
    // still has a line i to show.
    if (i >= a.size()) return failure << "missing, expected " << shown(e[i]);
    if (i >= e.size()) return failure << "extra line " << shown(a[i]);
    return failure << "got " << shown(a[i]) << ", expected " << shown(e[i]);
}

// A Len line must come before its Msg line, because bits carries the length from one to the other.
// Only the first line with each header marker counts, and lines that fit no marker are skipped.
parsed_input parse_input(const std::string &content) {
    parsed_input p;
    bool have_algorithm = false, have_submitter = false;
    int bits = -1;
    auto starts = [](const std::string &line, const char *prefix) {
        return line.rfind(prefix, 0) == 0;
    };
    for (const std::string &line : split_lines(content)) {
        if (!have_algorithm && starts(line, "# Algorithm Name:")) {
            // 17 is the length of the marker, so a blank after the colon stays in the value, as
            // expected_header needs to repeat it unchanged.
            p.algorithm = line.substr(17);
            have_algorithm = true;
        } else if (have_algorithm && !have_submitter && starts(line, "# Principal Submitter:")) {
            p.submitter = line.substr(22);
            have_submitter = true;
        } else if (starts(line, "Len = ")) {
            bits = std::stoi(line.substr(6));
        } else if (starts(line, "Msg = ")) {
            std::string digits = line.substr(6);
            // Cuts at the first character that is no hex digit, such as a carriage return at the
            // line's end.
            digits.erase(std::find_if(digits.begin(), digits.end(),
                                      [](unsigned char c) { return !std::isxdigit(c); }),
                         digits.end());
            const std::size_t bytes_expected = static_cast<std::size_t>((bits + 7) / 8);
            // Len = 9 needs 2 bytes and so 4 digits, while Len = 0 needs exactly "00". A mismatch
            // fails the test but the record is still added.
            if (bytes_expected == 0 ? digits != "00" : digits.size() != 2 * bytes_expected)
                ADD_FAILURE() << "input record of " << bits << " bits has " << digits.size()
                              << " digits";
            p.records.push_back({bits, bytes_expected == 0 ? bytes{} : bytes_from_hex(digits)});
        } else if (starts(line, "Repeat = ")) {
            p.repeat = std::stoll(line.substr(9));
        } else if (starts(line, "Text = ")) {
            // Reading with >> takes the first word only and drops white space around it.
            std::istringstream(line.substr(7)) >> p.text;
        } else if (starts(line, "Seed = ")) {
            // At most 256 digits are taken, the 128 bytes that one Monte Carlo hash reads;
            // anything after them is ignored.
            p.seed = bytes_from_hex(line.substr(7, 256));
        }
    }
    if (!have_algorithm || !have_submitter) ADD_FAILURE() << "input without both header lines";
    return p;
}

} // namespace orvexer::kat::test
