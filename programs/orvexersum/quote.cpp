// SPDX-License-Identifier: Apache-2.0
#include "quote.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace orvexer::sum {
namespace {

// A piece of a name: one printable character (one or more bytes) or one
// byte that is shown as an escape.
struct piece {
    std::string_view bytes;
    bool printable;
};

std::vector<piece> split(std::string_view name) {
    std::vector<piece> out;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            out.push_back({name.substr(i, 1), c >= 0x20 && c < 0x7f});
            ++i;
            continue;
        }
        wchar_t wc = 0;
        const std::size_t n = std::mbrtowc(&wc, name.data() + i, name.size() - i, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
            // Not a character of the locale: the byte alone, escaped.
            state = std::mbstate_t{};
            out.push_back({name.substr(i, 1), false});
            ++i;
        } else if (std::iswprint(static_cast<std::wint_t>(wc)) != 0) {
            out.push_back({name.substr(i, n), true});
            i += n;
        } else {
            for (std::size_t k = 0; k < n; ++k) out.push_back({name.substr(i + k, 1), false});
            i += n;
        }
    }
    return out;
}

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Safe in a shell word at byte position at of a name of name_bytes bytes.
bool safe_bare(char c, std::size_t at, std::size_t name_bytes) {
    if (is_alnum(c) || std::strchr("%+,-./@]_", c) != nullptr) return true;
    if (c == '#' || c == '~') return at != 0;
    if (c == '{' || c == '}') return name_bytes != 1;
    return false;
}

// Means the same between double quotes in a shell and in C.
bool safe_in_double_quotes(char c) { return is_alnum(c) || std::strchr(" %+,-./:@]_'", c) != nullptr; }

void append_escape(std::string &out, unsigned char c) {
    static constexpr char named[] = "abtnvfr";  // 7 to 13
    out += '\\';
    if (c >= 7 && c <= 13) {
        out += named[c - 7];
        return;
    }
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

} // namespace

std::string quote_name(std::string_view name) {
    const std::vector<piece> pieces = split(name);
    bool bare = !name.empty(), double_quotes = true, has_single_quote = false;
    std::size_t at = 0;
    for (const piece &p : pieces) {
        if (!p.printable) {
            bare = double_quotes = false;
        } else if (p.bytes.size() == 1) {
            const char c = p.bytes[0];
            if (!safe_bare(c, at, name.size())) bare = false;
            if (!safe_in_double_quotes(c)) double_quotes = false;
            if (c == '\'') has_single_quote = true;
        }
        at += p.bytes.size();
    }
    if (bare) return std::string(name);
    if (double_quotes && has_single_quote) return "\"" + std::string(name) + "\"";

    std::string out = "'";
    bool in_dollar = false;  // inside $'...'
    // coreutils writes an empty '' before the first plain character of a
    // name that holds a single quote and ends in an escape; that changes
    // nothing in a shell, and keeps the messages alike. (Where such a name
    // also starts with an escape, coreutils leaves out the $' before it, so
    // that a shell reads a backslash; that one we do not copy.)
    bool extra_quotes = has_single_quote && !pieces.back().printable;
    for (const piece &p : pieces) {
        if (!p.printable) {
            if (!in_dollar) out += "'$'";
            in_dollar = true;
            append_escape(out, static_cast<unsigned char>(p.bytes[0]));
        } else if (p.bytes == "'") {
            out += "'\\''";
            in_dollar = false;
        } else {
            if (in_dollar || extra_quotes) out += "''";
            in_dollar = false;
            out += p.bytes;
        }
        extra_quotes = false;
    }
    out += '\'';
    return out;
}

} // namespace orvexer::sum
