// SPDX-License-Identifier: Apache-2.0
// The KAT program on hostile input files: every case runs the program in a
// folder of its own and compares its standard output and exit status exactly,
// and the result file where the run gets that far. Digests in the expected
// result files are computed here with the hash API.
//
// A case writes only the input files up to the one it is about, so the run
// ends right after it with "Couldn't open <...> for read"; a Monte Carlo case
// puts a folder where ShortMsgKAT_256.txt would go, so the run ends after the
// 224-bit tests with "Couldn't open <ShortMsgKAT_256.txt> for write".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "orvexer_o32_nist.h"
#include "process.h"

namespace orvexer::test {
namespace {

using namespace std::string_literals;

const std::string header =
    "# Algorithm Name: Orvexer\n# Principal Submitter: The Orvexer developers\n\n";

std::string upper_hex(const std::vector<std::uint8_t> &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return bytes.empty() ? "00" : s;
}

std::vector<std::uint8_t> bytes_of_hex(const std::string &hex) {
    std::vector<std::uint8_t> out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return out;
}

std::string md(int bits, const std::vector<std::uint8_t> &message, std::uint64_t message_bits) {
    std::vector<std::uint8_t> d(static_cast<std::size_t>(bits / 8));
    EXPECT_EQ(Hash(bits, message.data(), message_bits, d.data()), HASH_OK);
    return upper_hex(d);
}

// The record lines that the short-message test writes for Len and the
// message bytes it read (given as hex).
std::string short_record(int len, const std::string &msg_hex) {
    const auto msg = bytes_of_hex(msg_hex);
    return "\nLen = " + std::to_string(len) + "\nMsg = " + upper_hex(msg) + "\nMD = " +
           md(224, msg, static_cast<std::uint64_t>(len)) + "\n";
}

std::string result_header(const std::string &file, const std::string &name = " Orvexer",
                          const std::string &submitter = " The Orvexer developers") {
    return "# " + file + "\n# Algorithm Name:" + name + "\n# Principal Submitter:" + submitter + "\n";
}

// Inputs that pass, for the files before the one a case is about.
const std::string good_short = header + "Len = 0\nMsg = 00\nMD = ??\n\nLen = 12\nMsg = ABCF\nMD = ??\n";

std::string long_message_hex() {
    std::string s;
    for (int i = 0; i < 257; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", (i * 37 + 11) & 0xff);
        s += b;
    }
    return s;
}
const std::string good_long = header + "Len = 2056\nMsg = " + long_message_hex() + "\nMD = ??\n";

const std::string text64 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno";
const std::string good_extreme = header + "Repeat = 2\nText = " + text64 + "\nMD = ??\n";

std::string seed_hex(unsigned salt) {
    std::string s;
    for (unsigned i = 0; i < 128; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", (i * 73 + salt) & 0xff);
        s += b;
    }
    return s;
}
const std::string good_monte = header + "Seed = " + seed_hex(5) + "\n";

const std::string finished_224 = "finished ShortMsgKAT for <224>\nfinished LongMsgKAT for <224>\n"
                                 "finished ExtremelyLongMsgKAT for <224>\n";

// Bytes from a fixed generator, 0x00 and 0xff included; they hold no marker.
std::string garbage(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char &c : s) c = static_cast<char>(rng() & 0xff);
    s[0] = '\xff';
    s[n / 2] = '\0';
    return s;
}

// The extremely long message test's digest: the 64-byte text buffer
// (the word, then zero bytes) repeat times over.
std::string repeat_md(int bits, const std::string &word, int repeat) {
    std::uint8_t block[64] = {};
    for (std::size_t i = 0; i < word.size() && i < 64; ++i) block[i] = static_cast<std::uint8_t>(word[i]);
    HashState s;
    EXPECT_EQ(Init(&s, bits), HASH_OK);
    for (int i = 0; i < repeat; ++i) EXPECT_EQ(Update(&s, block, 512), HASH_OK);
    std::vector<std::uint8_t> d(static_cast<std::size_t>(bits / 8));
    Final(&s, d.data());
    return upper_hex(d);
}

// The first step of the Monte Carlo chain for a seed: its 1000th digest.
std::string monte_first_md(int bits, const std::string &seed) {
    std::vector<std::uint8_t> msg = bytes_of_hex(seed);
    const std::size_t n = static_cast<std::size_t>(bits / 8);
    std::vector<std::uint8_t> d(n);
    for (int k = 0; k < 1000; ++k) {
        Hash(bits, msg.data(), 1024, d.data());
        std::vector<std::uint8_t> next(d);
        next.insert(next.end(), msg.begin(), msg.end() - static_cast<std::ptrdiff_t>(n));
        msg = next;
    }
    return upper_hex(d);
}

struct hostile_case {
    std::string name;
    // Input files; a file left out is absent from the folder.
    std::optional<std::string> short_file, long_file, extreme_file, monte_file;
    int status;
    std::string out;
    // Result files checked byte for byte (name, content); a prefix check
    // when the name ends in '*'.
    std::vector<std::pair<std::string, std::string>> results = {};
    bool stop_before_256 = false;
};

// Cases about the short-message file: the run ends at the missing long file.
hostile_case short_case(std::string name, std::string input, int status, std::string out,
                        std::string result = {}) {
    hostile_case c{std::move(name), std::move(input), {}, {}, {}, status, std::move(out)};
    if (!result.empty()) c.results.push_back({"ShortMsgKAT_224.txt", std::move(result)});
    return c;
}
const std::string short_then_no_long =
    "finished ShortMsgKAT for <224>\nCouldn't open <LongMsgKAT.txt> for read\n";

hostile_case extreme_case(std::string name, std::string input, int status, std::string out,
                          std::string result = {}) {
    hostile_case c{std::move(name), good_short, good_long, std::move(input), {}, status, std::move(out)};
    if (!result.empty()) c.results.push_back({"ExtremelyLongMsgKAT_224.txt", std::move(result)});
    return c;
}
const std::string before_extreme = "finished ShortMsgKAT for <224>\nfinished LongMsgKAT for <224>\n";

std::vector<hostile_case> cases() {
    std::vector<hostile_case> v;
    const std::string short_head = result_header("ShortMsgKAT_224.txt");

    v.push_back(short_case(
        "CrlfLineEndings",
        "# Algorithm Name: Orvexer\r\n# Principal Submitter: The Orvexer developers\r\n\r\n"
        "Len = 12\r\nMsg = ABCF\r\nMD = ??\r\n\r\nLen = 8\r\nMsg = 5a\r\n",
        1, short_then_no_long,
        result_header("ShortMsgKAT_224.txt", " Orvexer\r", " The Orvexer developers\r") +
            short_record(12, "ABCF") + short_record(8, "5A")));

    // Tabs are white space before a number and skipped before the first hex
    // digit; after a digit, a tab ends the field like any other non-digit.
    v.push_back(short_case("Tabs",
                           header + "Len =\t8\nMsg = AA\nLen = \t16\nMsg = \tAB\tCD\n\tLen = 8\t\nMsg = \t\t7f\t\n",
                           1, short_then_no_long, short_head + short_record(16, "00AB") + short_record(8, "7F")));

    v.push_back(short_case("NulBytes",
                           header + "\0\0Len = 8\nMsg = \0AB\0CD\nLen\0 = 8\nLen = 16\nMsg = 12\0" "34\n"s,
                           1, short_then_no_long, short_head + short_record(8, "AB") + short_record(16, "0012")));

    v.push_back(short_case("NoFinalNewline", header + "Len = 16\nMsg = BEEF", 1, short_then_no_long,
                           short_head + short_record(16, "BEEF")));

    v.push_back(short_case("EmptyFile", "", 2, "genShortMsg: Couldn't read Algorithm Name\n",
                           "# ShortMsgKAT_224.txt\n"));

    v.push_back(short_case("BinaryGarbage", garbage(4096, 1), 2,
                           "genShortMsg: Couldn't read Algorithm Name\n", "# ShortMsgKAT_224.txt\n"));

    // Bytes 0xff must not be taken for the end of the input.
    v.push_back(short_case("BinaryGarbageAroundFields",
                           garbage(300, 2) + header + garbage(300, 3) + "Len = 8\nMsg = \xff\xfe" "C3\n" +
                               garbage(300, 4),
                           1, short_then_no_long, short_head + short_record(8, "C3")));

    v.push_back(short_case("LenAtTheBufferLimit", header + "Len = 2048\nMsg = " + std::string(512, 'e') + "\n", 1,
                           short_then_no_long, short_head + short_record(2048, std::string(512, 'E'))));

    const std::string msg_error = "ERROR: unable to read 'Msg' from <ShortMsgKAT.txt>\n";
    v.push_back(short_case("LenOneBitPastTheBuffer",
                           header + "Len = 8\nMsg = 01\nLen = 2049\nMsg = " + std::string(514, 'e') + "\n", 3,
                           msg_error, short_head + short_record(8, "01")));
    v.push_back(short_case("LenHuge", header + "Len = 99999999\nMsg = AB\n", 3, msg_error, short_head));
    v.push_back(short_case("LenNegative", header + "Len = -5\nMsg = AB\n", 3, msg_error, short_head));
    v.push_back(short_case("LenNotANumber", header + "Len = abc\nMsg = AB\n", 3, msg_error, short_head));
    v.push_back(short_case("LenPastInt", header + "Len = 4294967304\nMsg = AB\n", 3, msg_error, short_head));

    // Fewer digits than the length needs: right-aligned, zeros in front.
    v.push_back(short_case("FewerDigitsThanLen", header + "Len = 32\nMsg = ABC\n", 1, short_then_no_long,
                           short_head + short_record(32, "00000ABC")));

    // Digits up to the end of the file: the last ones count.
    v.push_back(short_case("DigitsToTheEndOfFile", header + "Len = 16\nMsg = 0123456789abcdef", 1,
                           short_then_no_long, short_head + short_record(16, "CDEF")));

    v.push_back(short_case("HeaderMarkersSwapped",
                           "# Principal Submitter: The Orvexer developers\n# Algorithm Name: Orvexer\n"
                           "Len = 8\nMsg = AB\n",
                           2, "genShortMsg: Couldn't read Principal Submitter\n",
                           "# ShortMsgKAT_224.txt\n# Algorithm Name: Orvexer\n"));

    // A header value keeps its first 127 characters; the rest of its line
    // is passed over.
    v.push_back(short_case("HeaderValueOf300Characters",
                           "# Algorithm Name: " + std::string(299, 'x') + "\n# Principal Submitter: P\nLen = 8\nMsg = AB\n",
                           1, short_then_no_long,
                           result_header("ShortMsgKAT_224.txt", " " + std::string(126, 'x'), " P") +
                               short_record(8, "AB")));

    // Nothing after a marker: an empty value, not the one read before.
    v.push_back(short_case("EmptyHeaderValue",
                           "# Algorithm Name: Orvexer\n# Principal Submitter:\nLen = 8\nMsg = AB\n", 1,
                           short_then_no_long,
                           result_header("ShortMsgKAT_224.txt", " Orvexer", "") + short_record(8, "AB")));

    // Long-message file: the limit is 34304 bits.
    {
        const std::string digits(8576, '9');
        const auto msg = bytes_of_hex(digits);
        hostile_case c{"LongLenAtTheBufferLimit", good_short, header + "Len = 34304\nMsg = " + digits + "\n",
                       {}, {}, 1,
                       "finished ShortMsgKAT for <224>\nfinished LongMsgKAT for <224>\n"
                       "Couldn't open <ExtremelyLongMsgKAT.txt> for read\n"};
        c.results.push_back({"LongMsgKAT_224.txt", result_header("LongMsgKAT_224.txt") + "\nLen = 34304\nMsg = " +
                                                       digits + "\nMD = " + md(224, msg, 34304) + "\n"});
        v.push_back(c);
    }
    {
        hostile_case c{"LongLenPastTheBuffer", good_short,
                       header + "Len = 34305\nMsg = " + std::string(8578, '1') + "\n",
                       {}, {}, 3,
                       "finished ShortMsgKAT for <224>\nERROR: unable to read 'Msg' from <LongMsgKAT.txt>\n"};
        v.push_back(c);
    }

    v.push_back(extreme_case("TextOf5Characters", header + "Repeat = 3\nText = abcde\n", 1,
                             before_extreme + "finished ExtremelyLongMsgKAT for <224>\n"
                                              "Couldn't open <MonteCarlo.txt> for read\n",
                             result_header("ExtremelyLongMsgKAT_224.txt") +
                                 "\nRepeat = 3\nText = abcde\nMD = " + repeat_md(224, "abcde", 3) + "\n"));

    v.push_back(extreme_case("TextOf65Characters", header + "Repeat = 3\nText = " + text64 + "p\n", 3,
                             before_extreme + "ERROR: unable to read 'Text' from <ExtremelyLongMsgKAT.txt>\n",
                             result_header("ExtremelyLongMsgKAT_224.txt") + "\n"));

    v.push_back(extreme_case("RepeatNotANumber", header + "Repeat = many\nText = " + text64 + "\n", 3,
                             before_extreme + "ERROR: unable to read 'Repeat' from <ExtremelyLongMsgKAT.txt>\n",
                             result_header("ExtremelyLongMsgKAT_224.txt") + "\n"));

    {
        hostile_case c{"SecondSeed", good_short, good_long, good_extreme,
                       header + "Seed = " + seed_hex(5) + "\nSeed = " + seed_hex(9) + "\n", 1,
                       finished_224 + "finished MonteCarloKAT for <224>\n"
                                      "Couldn't open <ShortMsgKAT_256.txt> for write\n"};
        c.results.push_back({"MonteCarlo_224.txt*", result_header("MonteCarlo_224.txt") + "\nSeed = " +
                                                        upper_hex(bytes_of_hex(seed_hex(5))) + "\n\nj = 0\nMD = " +
                                                        monte_first_md(224, seed_hex(5)) + "\n\nj = 1\n"});
        c.stop_before_256 = true;
        v.push_back(c);
    }
    return v;
}

std::string visible(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\n') out += "\\n\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c >= 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        } else out += static_cast<char>(c);
    }
    return out;
}

// Test names and failure messages show the case by its name.
void PrintTo(const hostile_case &c, std::ostream *os) { *os << c.name; }

class HostileKat : public ::testing::TestWithParam<hostile_case> {};

TEST_P(HostileKat, ExitStatusOutputAndResultFile) {
    const hostile_case &c = GetParam();
    scratch_folder dir;
    if (c.short_file) write_file(dir / "ShortMsgKAT.txt", *c.short_file);
    if (c.long_file) write_file(dir / "LongMsgKAT.txt", *c.long_file);
    if (c.extreme_file) write_file(dir / "ExtremelyLongMsgKAT.txt", *c.extreme_file);
    if (c.monte_file) write_file(dir / "MonteCarlo.txt", *c.monte_file);
    if (c.stop_before_256) std::filesystem::create_directory(dir / "ShortMsgKAT_256.txt");

    const process_result r = run_program({ORVEXER_KAT_PROGRAM}, {.cwd = dir.path()});
    EXPECT_EQ(r.signal, 0) << "killed by signal " << r.signal << "\nstderr:\n" << r.err;
    EXPECT_EQ(r.status, c.status) << "stderr:\n" << r.err;
    EXPECT_EQ(visible(r.out), visible(c.out));
    EXPECT_EQ(r.err, "") << "the KAT program writes nothing to standard error";
    for (const auto &[file, expected] : c.results) {
        const bool prefix = file.back() == '*';
        const std::string name = prefix ? file.substr(0, file.size() - 1) : file;
        ASSERT_TRUE(std::filesystem::exists(dir / name)) << name << " was not written";
        std::string got = read_file(dir / name).value_or("");
        if (prefix) got = got.substr(0, expected.size());
        EXPECT_EQ(visible(got), visible(expected)) << "in " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, HostileKat, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<hostile_case> &info) { return info.param.name; });

} // namespace
} // namespace orvexer::test
