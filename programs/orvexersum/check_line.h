// SPDX-License-Identifier: Apache-2.0
// The text of orvexersum's lines: escaping of file names, the digest lines it
// writes, and the parser for the lines of a check file.
//
// Everything here is a pure function of its arguments: no I/O, no state.
#ifndef ORVEXERSUM_CHECK_LINE_H
#define ORVEXERSUM_CHECK_LINE_H

#include <limits.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvexer::sum {

// The longest line of a check file that can name a file open(2) opens: a
// name of fewer than PATH_MAX bytes, each at most two when escaped, in the
// longest frame ("\ORVEXER-512 (" NAME ") = " with 128 hex digits and a
// carriage return, 147 bytes), with about 900 bytes to spare for blanks in
// front of it. A longer line is improperly formatted, whatever it holds; it
// is passed over to its newline without being kept.
#ifdef PATH_MAX
constexpr std::size_t max_check_line_bytes = 2 * PATH_MAX + 1024;
#else
constexpr std::size_t max_check_line_bytes = 2 * 4096 + 1024;
#endif

// A name needs escaping when it holds a backslash, a newline or a carriage
// return. An escaped line starts with a backslash, and in its name these
// characters become \\, \n and \r.
bool needs_escape(std::string_view name);
std::string escape_name(std::string_view name);
// The inverse of escape_name; nullopt for any other backslash sequence,
// including a lone backslash at the end.
std::optional<std::string> unescape_name(std::string_view escaped);

// One digest line with its terminator: "HEX  NAME\n" ("HEX *NAME\n" with
// binary), or with tagged "ORVEXER-BITS (NAME) = HEX\n". With
// zero_terminated the line ends in a NUL byte instead and the name is
// written as it is; otherwise a name that needs escaping is escaped and the
// line begins with a backslash.
std::string format_digest_line(int digest_bits, std::string_view hex, std::string_view name,
                               bool tagged, bool zero_terminated, bool binary = false);

enum class line_format { untagged, tagged };

// A checksum line of a check file, taken apart.
struct check_entry {
    int digest_bits = 0;
    std::string hex;   // lower case, digest_bits / 4 digits
    std::string name;  // unescaped
    line_format format = line_format::untagged;
    bool binary = false;  // untagged line with '*' before the name
};

enum class line_kind {
    checksum,   // entry holds the line
    ignored,    // empty line or comment ('#' first)
    malformed,  // "improperly formatted"
};

struct parsed_line {
    line_kind kind = line_kind::malformed;
    check_entry entry;
};

// Parses one line of a check file, given without its newline; a carriage
// return at the end is dropped. Accepted forms (spaces or tabs may precede
// them; a leading backslash marks an escaped name):
//   HEX  NAME      HEX *NAME      HEX NAME     (untagged)
//   ORVEXER-BITS (NAME) = HEX                  (tagged; spaces around '=' and
//                                               the one before '(' optional)
// An untagged line's digest size is 4 bits per hex digit; it must be one of
// 32, 64, ..., 512. A tagged line's hex must have BITS / 4 digits. Hex digits
// may be upper or lower case. A line holding a NUL byte is malformed.
//
// The lines of one check file are read with one untagged_style, unknown at
// first: the first untagged line that gets past its digest and separator
// fixes it (with_marker for "HEX  NAME" and "HEX *NAME", single_space for
// "HEX NAME"); after with_marker a single-space line is malformed, and after
// single_space a ' ' or '*' after the separator belongs to the name. The
// overload without a style reads one line on its own.
enum class untagged_style { unknown, with_marker, single_space };
parsed_line parse_check_line(std::string_view line, untagged_style &style);
parsed_line parse_check_line(std::string_view line);

} // namespace orvexer::sum

#endif // ORVEXERSUM_CHECK_LINE_H
