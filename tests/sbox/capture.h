// SPDX-License-Identifier: Apache-2.0
// Captures what the report writers print to standard output, so that tests
// can compare lines and numbers and say which one differs.
#ifndef ORVEXER_SBOX_CAPTURE_H
#define ORVEXER_SBOX_CAPTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace orvexer::sbox_report::test {

// Runs write() with standard output sent to a temporary file and returns
// everything it printed.
inline std::string capture_stdout(const std::function<void()> &write) {
    std::fflush(stdout);
    std::FILE *sink = std::tmpfile();
    if (sink == nullptr) {
        ADD_FAILURE() << "no temporary file for capturing standard output";
        return {};
    }
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(sink), STDOUT_FILENO);
    write();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);

    std::string text;
    std::rewind(sink);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, sink)) > 0;) text.append(buffer, n);
    std::fclose(sink);
    return text;
}

// Splits at every newline; a text ending in a newline gives no empty last
// element, so the lines of "a\n\n" are "a" and "".
inline std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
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

}  // namespace orvexer::sbox_report::test

#endif
