// SPDX-License-Identifier: Apache-2.0
// The text primitives on in-memory files: where the marker search stops,
// what a hex field becomes, how a byte string is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "kat_test_support.h"
#include "orvexerKAT.h"

namespace orvexer::kat::test {
namespace {

// A read-only stream over the given text, NUL bytes included.
class text_stream {
public:
    // Writes with an explicit size so that NUL bytes survive. The rewind is required: a stream may
    // not go from writing to reading without a flush or a repositioning in between.
    explicit text_stream(const std::string &text) : f_(std::tmpfile()) {
        std::fwrite(text.data(), 1, text.size(), f_);
        std::rewind(f_);
    }
    // The object owns the stream, and a copy would close it a second time.
    text_stream(const text_stream &) = delete;
    text_stream &operator=(const text_stream &) = delete;
    ~text_stream() { std::fclose(f_); }
    // Lends the stream; the caller must not close it.
    std::FILE *get() const { return f_; }
    // Everything not yet read.
    std::string rest() const {
        // Reads on from wherever the tested function stopped, and uses the text up: a second call
        // returns "". The character is held in an int so that a 0xFF byte is not mistaken for EOF.
        std::string s;
        for (int c; (c = std::fgetc(f_)) != EOF;) s += static_cast<char>(c);
        return s;
    }

private:
    std::FILE *f_;
};

// `found` is the return value, 1 or 0. Without a match the search has read to the end of the
// input, so `rest` is empty.
struct find_case {
    const char *name;
    std::string input;
    std::string marker;
    int found;
    std::string rest;  // what the stream holds afterwards
};

void PrintTo(const find_case &c, std::ostream *os) { *os << c.name; }

class FindMarkerCases : public testing::TestWithParam<find_case> {};

TEST_P(FindMarkerCases, StopsRightAfterTheMarker) {
    const find_case &c = GetParam();
    text_stream in(c.input);
    EXPECT_EQ(FindMarker(in.get(), c.marker.c_str()), c.found);
    // Must come after the call: it shows that the search took neither a character too few nor one
    // too many.
    EXPECT_EQ(in.rest(), c.rest);
}

// Its first 49 characters are all 'x', so input that goes on with "tail" matches only if the rest
// of the marker is ignored.
const std::string long_marker = std::string(49, 'x') + "0123456789A";  // 60 characters

// The partial matches check the restart: in "Len Len = 5" the second 'L' breaks the first attempt
// and must itself count as the start of a new one. The input with NUL bytes is given its length of
// 14, as a plain literal would end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Kat, FindMarkerCases,
    testing::Values(
        find_case{"at_line_start", "Len = 8\nMsg = 00\n", "Len = ", 1, "8\nMsg = 00\n"},
        find_case{"mid_line", "xx Len = 8", "Len = ", 1, "8"},
        find_case{"across_a_line_end", "ab\ncd", "b\nc", 1, "d"},
        find_case{"after_a_partial_match", "LeLen = 5", "Len = ", 1, "5"},
        find_case{"after_a_longer_partial_match", "Len Len = 5", "Len = ", 1, "5"},
        find_case{"tail_of_a_longer_label", "MsgLen = 3", "Len = ", 1, "3"},
        find_case{"first_of_two", "Len = 1 Len = 2", "Len = ", 1, "1 Len = 2"},
        find_case{"case_sensitive", "len = 1", "Len = ", 0, ""},
        find_case{"not_there", "Msg = 00\nMD = ??\n", "Len = ", 0, ""},
        find_case{"input_shorter_than_marker", "Len", "Len = ", 0, ""},
        find_case{"empty_input", "", "Len = ", 0, ""},
        find_case{"empty_marker_reads_nothing", "abc", "", 1, "abc"},
        find_case{"nul_bytes_are_ordinary", std::string("L\0n = Len = 5\0", 14), "Len = ", 1,
                  std::string("5\0", 2)},
        find_case{"marker_over_49_matches_on_its_first_49", std::string(49, 'x') + "tail",
                  long_marker, 1, "tail"},
        find_case{"49_character_marker_needs_all_49", std::string(48, 'x') + "y",
                  std::string(49, 'x'), 0, ""}),
    [](const auto &info) { return std::string(info.param.name); });

struct hex_case {
    const char *name;
    std::string input;
    // Size of the buffer in bytes, so it holds twice as many digits.
    int length;
    int result;
    std::vector<std::uint8_t> buffer;  // the first max(length, 1) bytes
    std::string rest;
};

void PrintTo(const hex_case &c, std::ostream *os) { *os << c.name; }

class ReadHexCases : public testing::TestWithParam<hex_case> {};

TEST_P(ReadHexCases, ReadsTheField) {
    const hex_case &c = GetParam();
    text_stream in(c.input);
    // Guard bytes on both sides catch any write outside the buffer.
    std::vector<std::uint8_t> area(c.buffer.size() + 16, 0xA5);
    // The buffer lies between two guards of 8 bytes each. It has one byte even for lengths 0 and
    // -1, which shows the difference: length 0 sets that byte to 00, a negative length leaves the
    // A5.
    EXPECT_EQ(ReadHex(in.get(), area.data() + 8, c.length, "Msg = "), c.result);
    EXPECT_EQ(upper_hex({area.begin() + 8, area.end() - 8}), upper_hex(c.buffer));
    EXPECT_EQ(upper_hex({area.begin(), area.begin() + 8}), upper_hex(bytes(8, 0xA5)));
    EXPECT_EQ(upper_hex({area.end() - 8, area.end()}), upper_hex(bytes(8, 0xA5)));
    EXPECT_EQ(in.rest(), c.rest);
}

// Digits fill the buffer from the right: abc in two bytes becomes 0A BC, and of 0123456789 only
// 6789 remains. Before the first digit other characters are skipped, except a newline, which ends
// the field as empty. After it, the character that ends the field is consumed too, so "12 34"
// leaves "34".
INSTANTIATE_TEST_SUITE_P(
    Kat, ReadHexCases,
    testing::Values(
        hex_case{"length_0_reads_nothing", "Msg = 00\nLen = 8\n", 0, 1, {0x00},
                 "Msg = 00\nLen = 8\n"},
        hex_case{"odd_digit_count_right_aligned", "Msg = abc\nMD", 2, 1, {0x0A, 0xBC}, "MD"},
        hex_case{"surplus_digits_keep_the_last", "Msg = 0123456789\n", 2, 1, {0x67, 0x89}, ""},
        hex_case{"exact_digit_count", "Msg = 0AFF\n", 2, 1, {0x0A, 0xFF}, ""},
        hex_case{"case_not_kept", "Msg = aBcD\n", 2, 1, {0xAB, 0xCD}, ""},
        hex_case{"newline_before_digits_is_empty", "Msg = \n12\n", 2, 1, {0x00, 0x00}, "12\n"},
        hex_case{"blanks_before_digits_skipped", "Msg = \t  \r12 34", 2, 1, {0x00, 0x12}, "34"},
        hex_case{"other_letters_before_digits_skipped", "Msg = xyz12", 1, 1, {0x12}, ""},
        hex_case{"end_of_file_ends_the_field", "Msg = 1234", 3, 1, {0x00, 0x12, 0x34}, ""},
        hex_case{"trailing_blank_consumed", "Msg = 12 \nMD", 1, 1, {0x12}, "\nMD"},
        hex_case{"marker_never_comes", "Len = 8\nMD = 12\n", 2, 0, {0x00, 0x00}, ""},
        hex_case{"negative_length_touches_nothing", "Msg = 12\n", -1, 0, {0xA5}, "Msg = 12\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// The stored number is defined by shifting the whole buffer four bits left
// for every digit; this is that definition, written out plainly.
std::vector<std::uint8_t> shifted_in(const std::string &digits, int length) {
    // Needs a length of at least 1, because the last byte is always written.
    std::vector<std::uint8_t> b(static_cast<std::size_t>(length), 0);
    for (const char d : digits) {
        const int v = std::stoi(std::string(1, d), nullptr, 16);
        // Runs from the left so that each byte takes the high half of its right neighbour before
        // that one is shifted. With 0A BC and the digit d, the first byte becomes AB, then the
        // last becomes CD; the digit pushed out on the left is lost.
        for (int i = 0; i + 1 < length; ++i)
            b[i] = static_cast<std::uint8_t>((b[i] << 4) | (b[i + 1] >> 4));
        b[length - 1] = static_cast<std::uint8_t>((b[length - 1] << 4) | v);
    }
    return b;
}

// Every digit count from none to three buffers' worth and more, odd and
// even, in buffers of odd and even sizes.
TEST(KatReadHex, AgreesWithDigitByDigitShifting) {
    // A fixed seed gives the same digits in every run, so a failure can be repeated.
    std::mt19937 random(20261221);
    for (const int length : {1, 2, 3, 7, 64, 129}) {
        // The buffer holds 2 * length digits, so the counts reach three times that and three more:
        // for 2 bytes, 0 to 15 digits.
        for (int count = 0; count <= 6 * length + 3; ++count) {
            std::string digits;
            // 22 characters: ten decimal digits and the six letters in both cases.
            for (int i = 0; i < count; ++i) digits += "0123456789abcdefABCDEF"[random() % 22];
            text_stream in("Msg = " + digits + "\nnext");
            // One guard byte on each side, checked after every call.
            std::vector<std::uint8_t> area(static_cast<std::size_t>(length) + 2, 0x5A);
            ASSERT_EQ(ReadHex(in.get(), area.data() + 1, length, "Msg = "), 1);
            ASSERT_EQ(area.front(), 0x5A);
            ASSERT_EQ(area.back(), 0x5A);
            ASSERT_EQ(upper_hex({area.begin() + 1, area.end() - 1}),
                      upper_hex(shifted_in(digits, length)))
                << length << " bytes, " << count << " digits";
            ASSERT_EQ(in.rest(), "next");  // the newline ends the field either way
        }
    }
}

// `length` is separate from the size of `data`, so that a case can pass 0 or -1 along with a valid
// pointer.
struct print_case {
    const char *name;
    std::string label;
    std::vector<std::uint8_t> data;
    int length;
    std::string written;
};

void PrintTo(const print_case &c, std::ostream *os) { *os << c.name; }

class FprintBstrCases : public testing::TestWithParam<print_case> {};

TEST_P(FprintBstrCases, WritesUpperCasePairs) {
    const print_case &c = GetParam();
    std::FILE *f = std::tmpfile();
    // The label must be written as it stands: "x%s " in label_unchanged would go wrong if it were
    // used as a format string.
    fprintBstr(f, c.label.c_str(), c.data.data(), c.length);
    // Flushes what was written and returns to the start, both needed before the stream can be
    // read.
    std::rewind(f);
    std::string s;
    for (int ch; (ch = std::fgetc(f)) != EOF;) s += static_cast<char>(ch);
    std::fclose(f);
    EXPECT_EQ(s, c.written);
}

// Bytes 00 to FF over and over: the cast wraps, so byte 256 is 00 again.
std::vector<std::uint8_t> counting(int n) {
    std::vector<std::uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>(i));
    return v;
}

// Formats the same sequence with snprintf, so the expected text does not come from the function
// under test. The remainder keeps each value to two digits, 257 giving "01", and `pair` has room
// for them and the NUL.
std::string counting_hex(int n) {
    std::string s;
    char pair[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", i % 256);
        s += pair;
    }
    return s;
}

// Length 0 is written as "00", not as nothing, even though the data holds 12. The long string of
// 4288 bytes is as large as the largest long message, 34304 bits.
INSTANTIATE_TEST_SUITE_P(
    Kat, FprintBstrCases,
    testing::Values(print_case{"empty_is_00", "Msg = ", {0x12}, 0, "Msg = 00\n"},
                    print_case{"two_bytes", "Msg = ", {0x0A, 0xFF}, 2, "Msg = 0AFF\n"},
                    print_case{"negative_writes_label_only", "MD = ", {0x12}, -1, "MD = \n"},
                    print_case{"label_unchanged", "x%s ", {0xab}, 1, "x%s AB\n"},
                    // Longer than one chunk of output, and not a multiple of it.
                    print_case{"long_string", "Msg = ", counting(4288), 4288,
                               "Msg = " + counting_hex(4288) + "\n"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace orvexer::kat::test
