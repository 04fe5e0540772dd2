// SPDX-License-Identifier: Apache-2.0
// File names as orvexersum's messages show them: the shell quoting that the
// coreutils checksum programs use, so that a message is one line that a
// shell reads back as the name.
#ifndef ORVEXERSUM_QUOTE_H
#define ORVEXERSUM_QUOTE_H

#include <string>
#include <string_view>

namespace orvexer::sum {

// The name unchanged when every character is safe in a shell word (letters,
// digits, "%+,-./@]_", printable non-ASCII characters of the locale, '#' and
// '~' except first, '{' and '}' except alone); in double quotes when it holds
// a single quote and otherwise only letters, digits, blanks and "%+,-./:@]_";
// in single quotes otherwise, with a single quote as '\'' and each run of
// other characters (controls, bytes that are not a printable character of
// the locale) as $'...' with C escapes (\n, \t, \033, \377). The empty name
// is ''. Multibyte characters are read in the locale of LC_CTYPE.
std::string quote_name(std::string_view name);

} // namespace orvexer::sum

#endif // ORVEXERSUM_QUOTE_H
