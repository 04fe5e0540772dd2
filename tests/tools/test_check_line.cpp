// SPDX-License-Identifier: Apache-2.0
// The line text of orvexersum: name escaping, digest lines and the parser
// of check-file lines.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "check_line.h"
#include "quote.h"

namespace orvexer::sum {
namespace {

// Exercises the text layer through tables of input and expected output: escaping and unescaping as
// inverses, the writer of digest lines, the parser that reads them, and then writer and parser
// together. The sample digests are repeated or simple hex digits, since the tests compare just
// their text and length, at four bits a digit. The parser is called in two ways: with a line
// alone, which is then judged by itself, or with a style kept from line to line, which makes the
// order of lines matter. The last test covers name quoting and changes the process's locale while
// it runs.
const std::string h64(64, 'a');   // a 256-bit digest in hex
const std::string h96(96, 'b');   // 384 bits
const std::string h8 = "0123abcd";  // 32 bits
const std::string h128(128, 'c');  // 512 bits
// Valid hex whose length is the only thing wrong: 240 is not a multiple of 32. The rejection test
// has a local string of the same name that hides this function.
std::string h60() { return std::string(60, 'a'); }  // 240 bits: no size

// The name made of a backslash and the letter n must become three characters. With its backslash
// left single, reading it back would give a newline instead.
TEST(Escape, RoundTripsAndMarksOnlyWhatNeedsIt) {
    const struct {
        std::string name, escaped;
        bool needs;
    } cases[] = {
        {"plain.txt", "plain.txt", false},
        {"a b\tc*(x) = y", "a b\tc*(x) = y", false},
        {"b\\c", "b\\\\c", true},
        {"n\nl", "n\\nl", true},
        {"cr\rx", "cr\\rx", true},
        {"\\n", "\\\\n", true},  // a backslash followed by the letter n
        {"\n\n\\\\", "\\n\\n\\\\\\\\", true},
        {"", "", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(needs_escape(c.name), c.needs) << c.escaped;
        EXPECT_EQ(escape_name(c.name), c.escaped);
        // The result is an optional, and an empty one equals no string, so a refused unescape
        // fails here even for the empty name.
        EXPECT_EQ(unescape_name(c.escaped), c.name) << c.escaped;
    }
}

TEST(Escape, UnescapeRejectsUnknownAndDanglingBackslashes) {
    // The last entry ends in a backslash and the digit 0, not in a NUL byte. A tab is written
    // unescaped, so backslash-t has no meaning to read back either.
    for (const char *bad : {"a\\x", "a\\t", "a\\", "\\", "a\\0"})
        EXPECT_FALSE(unescape_name(bad).has_value()) << bad;
}

TEST(DigestLine, Formats) {
    EXPECT_EQ(format_digest_line(32, h8, "a", false, false), h8 + "  a\n");
    EXPECT_EQ(format_digest_line(32, h8, "a", true, false), "ORVEXER-32 (a) = " + h8 + "\n");
    EXPECT_EQ(format_digest_line(32, h8, "n\nl", false, false), "\\" + h8 + "  n\\nl\n");
    // The marking backslash opens the whole line, before the tag, not the name in the parentheses.
    EXPECT_EQ(format_digest_line(32, h8, "b\\c", true, false), "\\ORVEXER-32 (b\\\\c) = " + h8 + "\n");
    // NUL-terminated lines carry the name as it is.
    EXPECT_EQ(format_digest_line(32, h8, "n\nl", false, true), h8 + "  n\nl" + std::string(1, '\0'));
    // The NUL is appended as a one-character string because a "\0" literal would count as empty
    // and add nothing.
    EXPECT_EQ(format_digest_line(32, h8, "b\\c", true, true),
              "ORVEXER-32 (b\\c) = " + h8 + std::string(1, '\0'));
}

// An untagged line gives its size by digit count: 8 digits are 32 bits, 96 are 384. Two spaces
// before the name are separator and marker, so a third belongs to the name. A tagged name runs to
// the last closing parenthesis before the digest, which is how "a) = x" survives.
TEST(CheckLine, ParsesEveryAcceptedForm) {
    const struct {
        std::string line;
        int bits;
        // Expected after parsing: hex in lower case whatever the line had, and the name with
        // escapes undone if the line began with a backslash.
        std::string hex, name;
        line_format format;
        bool binary;
    } cases[] = {
        {h64 + "  a", 256, h64, "a", line_format::untagged, false},
        {h64 + " *a", 256, h64, "a", line_format::untagged, true},
        {h64 + " a", 256, h64, "a", line_format::untagged, false},
        {h64 + "\ta", 256, h64, "a", line_format::untagged, false},
        {h64 + "   a", 256, h64, " a", line_format::untagged, false},
        {h64 + "  ", 256, h64, " ", line_format::untagged, false},  // one-space form, name " "
        {h64 + "  a ", 256, h64, "a ", line_format::untagged, false},
        {" \t" + h64 + "  a", 256, h64, "a", line_format::untagged, false},
        {h64 + "  a\r", 256, h64, "a", line_format::untagged, false},
        {"ABCDEF01  x", 32, "abcdef01", "x", line_format::untagged, false},
        {h8 + "  x", 32, h8, "x", line_format::untagged, false},
        {h128 + "  x", 512, h128, "x", line_format::untagged, false},
        {h96 + "  x y", 384, h96, "x y", line_format::untagged, false},
        {"\\" + h64 + "  n\\nl", 256, h64, "n\nl", line_format::untagged, false},
        {"\\" + h64 + "  a", 256, h64, "a", line_format::untagged, false},
        {h64 + "  n\\nl", 256, h64, "n\\nl", line_format::untagged, false},  // not escaped
        {"ORVEXER-256 (a) = " + h64, 256, h64, "a", line_format::tagged, false},
        {"ORVEXER-384 (a) = " + h96, 384, h96, "a", line_format::tagged, false},
        {"ORVEXER-32(a)=" + h8, 32, h8, "a", line_format::tagged, false},
        {"ORVEXER-256 (a) = x) = " + h64, 256, h64, "a) = x", line_format::tagged, false},
        {"ORVEXER-256 ((a)) = " + h64, 256, h64, "(a)", line_format::tagged, false},
        {"\\ORVEXER-256 (b\\\\c) = " + h64, 256, h64, "b\\c", line_format::tagged, false},
        {"  ORVEXER-256 (a) = " + h64 + "\r", 256, h64, "a", line_format::tagged, false},
    };
    for (const auto &c : cases) {
        const parsed_line p = parse_check_line(c.line);
        // Fatal, because the entry is worth comparing only when the line was taken as a checksum.
        ASSERT_EQ(p.kind, line_kind::checksum) << c.line;
        EXPECT_EQ(p.entry.digest_bits, c.bits) << c.line;
        EXPECT_EQ(p.entry.hex, c.hex) << c.line;
        EXPECT_EQ(p.entry.name, c.name) << c.line;
        EXPECT_EQ(p.entry.format, c.format) << c.line;
        EXPECT_EQ(p.entry.binary, c.binary) << c.line;
    }
}

TEST(CheckLine, IgnoresBlankLinesAndComments) {
    // A lone carriage return counts as blank, but a lone space does not: the next test expects
    // that to be malformed. The # wins even when a valid line follows it.
    for (const std::string &line : std::vector<std::string>{"", "\r", "#", "# " + h64 + "  a", "#ORVEXER-256 (a) = " + h64})
        EXPECT_EQ(parse_check_line(line).kind, line_kind::ignored) << line;
}

TEST(CheckLine, RejectsImproperlyFormattedLines) {
    const std::string h60(60, 'a'), h136(136, 'a');
    // Many rows are one change away from an accepted line. The ORVEXER-100 row agrees with itself,
    // 25 digits being 100 bits, so the size alone condemns it. A trailing space is refused after
    // tagged hex, though in an untagged line it would be part of the name.
    const std::string bad[] = {
        "garbage",
        " ",
        h64,                                 // no name
        h64 + " ",                           // no name after one space
        h60 + "  a",                         // 240 bits is not a size
        std::string(4, 'a') + "  a",         // 16 bits
        h136 + "  a",                        // 544 bits
        h64 + "g  a",                        // not hex
        h64 + "x",                           // no separator
        "\\" + h64 + "  a\\x",               // unknown escape
        "\\" + h64 + "  a\\",                // dangling backslash
        h64 + "  a" + std::string(1, '\0') + "b",  // NUL inside
        "ORVEXER-256 (a) = " + h60,          // hex too short for the tag
        "ORVEXER-256 (a) = " + h96,          // too long
        "ORVEXER-384 (a) = " + h64,
        "ORVEXER-100 (a) = " + std::string(25, 'a'),
        "ORVEXER-0256 (a) = " + h64,
        "ORVEXER- (a) = " + h64,
        "ORVEXER (a) = " + h64,
        "orvexer-256 (a) = " + h64,
        "ORVEXER-256 () = " + h64,            // empty name
        "ORVEXER-256 (a) " + h64,             // no '='
        "ORVEXER-256 a) = " + h64,            // no '('
        "ORVEXER-256  (a) = " + h64,          // two spaces before '('
        "ORVEXER-256 (a = " + h64,            // no ')'
        "ORVEXER-256 (a) = " + h64 + " ",     // trailing space after hex
        "ORVEXER-256 (a) = " + h64.substr(1) + "g",
        "SHA256 (a) = " + h64,
        "\\ORVEXER-256 (a\\q) = " + h64,
    };
    for (const std::string &line : bad)
        EXPECT_EQ(parse_check_line(line).kind, line_kind::malformed) << line;
}

TEST(CheckLine, ReadsBackWhatItWrites) {
    for (int bits : {32, 224, 256, 288, 512}) {
        const std::string hex(static_cast<std::size_t>(bits / 4), 'e');
        // Names that could be mistaken for syntax: " lead" puts three spaces after the digest,
        // "*star" follows the text marker and keeps its star, and "(x) = y" holds the tagged
        // form's own delimiter.
        for (const char *name : {"a", "b\\c", "n\nl", "cr\rx", "(x) = y", " lead", "*star"}) {
            for (bool tagged : {false, true}) {
                std::string line = format_digest_line(bits, hex, name, tagged, false);
                // The parser is given lines without their terminator, so the writer's has to go
                // first.
                line.pop_back();  // the newline
                const parsed_line p = parse_check_line(line);
                ASSERT_EQ(p.kind, line_kind::checksum) << line;
                EXPECT_EQ(p.entry.digest_bits, bits);
                EXPECT_EQ(p.entry.hex, hex);
                EXPECT_EQ(p.entry.name, name) << line;
            }
        }
    }
}

// After two spaces or a space and star, a marker is required, so " a" is refused. After a single
// space or tab, everything behind the separator is the name, so "  a" names " a" and " *a" names
// "*a".
TEST(CheckLine, FirstUntaggedLineFixesTheSeparator) {
    // The lines of one check file in order, with the name each gives (empty:
    // improperly formatted).
    const struct {
        const char *label;
        std::vector<std::string> lines;
        // An ignored line also yields an empty name, as the blank one in "junk first" does, so
        // this table does not tell ignored from malformed.
        std::vector<std::string> names;
    } cases[] = {
        {"two spaces first", {h64 + "  a", h64 + " a", h64 + "\ta", h64 + " *a", h64 + "  b"}, {"a", "", "", "a", "b"}},
        {"one space first", {h64 + " a", h64 + "  a", h64 + " *a", h64 + "\ta"}, {"a", " a", "*a", "a"}},
        {"tab first", {h64 + "\ta", h64 + "  a", h64 + "\t*a"}, {"a", " a", "*a"}},
        {"tab and marker first", {h64 + "\t*a", h64 + " a", h64 + "\t a"}, {"a", "", "a"}},
        // A one-character rest is a name after one space, never a marker.
        {"marker then lone star", {h64 + "  a", h64 + " *", h64 + "  "}, {"a", "", ""}},
        {"one space then lone star", {h64 + " a", h64 + " *"}, {"a", "*"}},
        // Tagged, ignored and broken lines before it leave the choice open;
        // a bad escape after the separator does not.
        {"tagged first", {"ORVEXER-256 (a) = " + h64, h64 + " a", h64 + "  a"}, {"a", "a", " a"}},
        {"junk first", {"junk", "", h64 + "x a", h64 + " ", h60() + " a", h64 + "  a", h64 + " a"},
         {"", "", "", "", "", "a", ""}},
        {"bad escape first", {"\\" + h64 + " a\\x", h64 + "  a"}, {"", " a"}},
    };
    for (const auto &c : cases) {
        // Declared per case and outside the line loop: the lines of one check file share it, and
        // the next file starts undecided.
        untagged_style style = untagged_style::unknown;
        // Guards the indexing of names by line number below.
        ASSERT_EQ(c.lines.size(), c.names.size()) << c.label;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const parsed_line p = parse_check_line(c.lines[i], style);
            const std::string name = p.kind == line_kind::checksum ? p.entry.name : "";
            EXPECT_EQ(name, c.names[i]) << c.label << ", line " << i + 1;
        }
    }
}

TEST(QuoteName, WritesNamesAsCoreutilsDoes) {
    // Most cases are compared with coreutils itself by the program's tests;
    // these pin the rules, and the one place where we differ.
    const char *const old_locale = std::setlocale(LC_CTYPE, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    const std::string saved = old_locale != nullptr ? old_locale : "C";
    // UTF-8 makes the two bytes of an accented letter one printable character, while a lone \xc3
    // is incomplete and comes out as octal 303. If the locale is not available, the test stops
    // here with the old one still set.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // An apostrophe alone allows double quotes, but a dollar sign would expand inside them, so
    // "it's $" goes back to single quotes. Control characters leave the quotes for a $'...'
    // section: a, newline, b becomes 'a', then $'\n', then 'b'.
    const struct {
        std::string name, quoted;
    } cases[] = {
        {"plain-1.txt", "plain-1.txt"},
        {"", "''"},
        {"a b", "'a b'"},
        {"a:b", "'a:b'"},  // a colon would mislead a reader of NAME: REASON
        {"it's", "\"it's\""},
        {"it's $", "'it'\\''s $'"},
        {"#x", "'#x'"},
        {"x#", "x#"},
        {"{", "'{'"},
        {"{}", "{}"},
        {"a\nb", "'a'$'\\n''b'"},
        {"\n\n", "''$'\\n\\n'"},
        {"a\t\x1b\x7f", "'a'$'\\t\\033\\177'"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"\xc3", "''$'\\303'"},
        {"a'\n", "'''a'\\'''$'\\n'"},         // coreutils' extra '', harmless
        {"\n'\n", "''$'\\n'\\'''$'\\n'"},     // coreutils: '\n'\'''$'\n', which a shell misreads
    };
    for (const auto &c : cases) EXPECT_EQ(quote_name(c.name), c.quoted) << c.quoted;
    // The locale belongs to the whole process, so later tests would inherit it. The checks above
    // are non-fatal, so a mismatch still reaches this line.
    std::setlocale(LC_CTYPE, saved.c_str());
}

} // namespace
} // namespace orvexer::sum
