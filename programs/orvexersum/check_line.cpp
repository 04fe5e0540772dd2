// SPDX-License-Identifier: Apache-2.0
#include "check_line.h"

#include <orvexer/orvexer.hpp>

namespace orvexer::sum {
namespace {

// Formats digests as lines of a check file and parses such lines back into entries holding size,
// lower-case hex, name and format. Parsing drops one trailing carriage return, sets empty and '#'
// lines aside, notes a leading backslash, then picks the tagged or the untagged parser by the
// prefix. The name is unescaped last, after the line has been split. Between lines, the one thing
// carried over is the caller's untagged_style, which the untagged parser settles and then
// enforces.
constexpr std::string_view tag_prefix = "ORVEXER-";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string lower_hex(std::string_view hex) {
    std::string out(hex);
    for (char &c : out)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::size_t hex_run(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && hex_value(s[n]) >= 0) ++n;
    return n;
}

// Digest size in bits written as decimal without leading zeros, or 0.
int parse_bits(std::string_view digits) {
    // The three-digit limit keeps v at 999 or below, so the sum cannot overflow.
    if (digits.empty() || digits.size() > 3 || digits[0] == '0') return 0;
    int v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        v = 10 * v + (c - '0');
    }
    return is_valid_digest_bits(v) ? v : 0;
}

// "BITS (NAME) = HEX", after the "ORVEXER-" prefix.
bool parse_tagged(std::string_view s, check_entry &e) {
    std::size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    e.digest_bits = parse_bits(s.substr(0, i));
    if (e.digest_bits == 0) return false;
    // The space is optional: "ORVEXER-256(a) = ..." parses as well.
    if (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size() || s[i] != '(') return false;
    ++i;
    // The name runs to the last ')': names may hold parentheses, hex cannot.
    const std::size_t close = s.rfind(')');
    if (close == std::string_view::npos || close < i) return false;
    e.name = std::string(s.substr(i, close - i));
    std::size_t j = close + 1;
    while (j < s.size() && is_blank(s[j])) ++j;
    if (j >= s.size() || s[j] != '=') return false;
    ++j;
    while (j < s.size() && is_blank(s[j])) ++j;
    const std::string_view hex = s.substr(j);
    // A hex digit holds four bits, so 256 bits need exactly 64 digits. Comparing the run with the
    // whole rest refuses anything after them, even a trailing blank.
    if (hex.size() != static_cast<std::size_t>(e.digest_bits / 4) || hex_run(hex) != hex.size())
        return false;
    e.hex = lower_hex(hex);
    e.format = line_format::tagged;
    // "()" gets this far and is refused here with e already filled in, so the return value decides
    // whether e counts.
    return !e.name.empty();
}

// "HEX  NAME", "HEX *NAME" or "HEX NAME"; the first line of a check file in
// one of these forms decides between the first two and the third for the
// lines after it, so that a name cannot gain or lose a leading ' ' or '*'
// from one line to the next.
bool parse_untagged(std::string_view s, check_entry &e, untagged_style &style) {
    const std::size_t n = hex_run(s);
    if (n == 0 || n % 8 != 0 || !is_valid_digest_bits(static_cast<int>(4 * n))) return false;
    if (n >= s.size() || !is_blank(s[n])) return false;
    std::string_view rest = s.substr(n + 1);
    if (rest.empty()) return false;
    // A ' ' or '*' after the separator marks the mode, unless it is all that
    // is left: then it is a one-character name after a single space.
    if (rest.size() == 1 || (rest[0] != ' ' && rest[0] != '*')) {
        if (style == untagged_style::with_marker) return false;
        style = untagged_style::single_space;
    } else if (style != untagged_style::single_space) {
        // Not reached once the style is single_space: there "HEX *b" keeps its star and the name
        // is "*b".
        style = untagged_style::with_marker;
        e.binary = rest[0] == '*';
        // At least two characters were left, so the name cannot become empty.
        rest.remove_prefix(1);
    }
    e.digest_bits = static_cast<int>(4 * n);
    e.hex = lower_hex(s.substr(0, n));
    e.name = std::string(rest);
    e.format = line_format::untagged;
    return true;
}

} // namespace

bool needs_escape(std::string_view name) {
    // A raw newline would split the line, and a carriage return ending an untagged name would be
    // stripped by parse_check_line.
    return name.find_first_of("\\\n\r") != std::string_view::npos;
}

std::string escape_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::optional<std::string> unescape_name(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            out += escaped[i];
            continue;
        }
        // Steps on to the character after the backslash; a backslash at the very end has none and
        // makes the name invalid.
        if (++i == escaped.size()) return std::nullopt;
        switch (escaped[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return std::nullopt;
        }
    }
    return out;
}

std::string format_digest_line(int digest_bits, std::string_view hex, std::string_view name,
                               bool tagged, bool zero_terminated, bool binary) {
    // Lines ending in a zero byte can carry a newline as it is, so their names stay raw and get no
    // mark.
    const bool escape = !zero_terminated && needs_escape(name);
    const std::string shown = escape ? escape_name(name) : std::string(name);
    std::string line;
    // This mark makes parse_check_line unescape the name; without it the two characters "\n" would
    // be taken literally.
    if (escape) line += '\\';
    if (tagged) {
        line += tag_prefix;
        line += std::to_string(digest_bits);
        line += " (";
        line += shown;
        line += ") = ";
        line += hex;
    } else {
        line += hex;
        line += binary ? " *" : "  ";
        line += shown;
    }
    line += zero_terminated ? '\0' : '\n';
    return line;
}

parsed_line parse_check_line(std::string_view line) {
    // A fresh style for each call, so no earlier line can cause a refusal.
    untagged_style style = untagged_style::unknown;
    return parse_check_line(line, style);
}

parsed_line parse_check_line(std::string_view line, untagged_style &style) {
    parsed_line out;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only a '#' in the first column counts; " # x" goes on and ends as malformed.
    if (line.empty() || line[0] == '#') {
        out.kind = line_kind::ignored;
        return out;
    }
    // Set in advance for the early returns below; entry is meaningful only once kind has become
    // checksum.
    out.kind = line_kind::malformed;
    if (line.find('\0') != std::string_view::npos) return out;

    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    const bool escaped = i < line.size() && line[i] == '\\';
    if (escaped) ++i;
    const std::string_view body = line.substr(i);

    check_entry &e = out.entry;
    // 'O' is not a hex digit, so a line with the prefix could not be an untagged one.
    const bool ok = body.starts_with(tag_prefix) ? parse_tagged(body.substr(tag_prefix.size()), e)
                                                 : parse_untagged(body, e, style);
    if (!ok) return out;
    if (escaped) {
        auto name = unescape_name(e.name);
        if (!name) return out;
        e.name = std::move(*name);
    }
    out.kind = line_kind::checksum;
    return out;
}

} // namespace orvexer::sum
