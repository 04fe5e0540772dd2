// SPDX-License-Identifier: Apache-2.0
// orvexerKAT: writes the sixteen known-answer-test result files from the four
// input files in the current directory. Takes no arguments, except that
// "--version" prints the version and exits; any other argument is ignored.
// Exit status 0, or the code of the first generator that failed; 1 when the
// run succeeded but its messages could not be written to standard output.
#include <cstdio>
#include <cstring>

#include <orvexer/orvexer.h>

#include "orvexerKAT.h"

namespace {

// Flushes and closes standard output; false when anything written to it
// failed to arrive (a full device, a closed descriptor, a pipe whose reader
// has gone).
bool close_standard_output() {
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    return std::fclose(stdout) == 0 && written;
}

bool asks_for_version(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) return true;
    return false;
}

} // namespace

int main(int argc, char **argv) {
    if (asks_for_version(argc, argv)) {
        std::fputs("orvexerKAT (Orvexer) " ORVEXER_VERSION_STRING "\n"
                   "Copyright (C) 2026 The Orvexer Authors.\n"
                   "License Apache-2.0: Apache License, Version 2.0 "
                   "<https://www.apache.org/licenses/LICENSE-2.0>.\n"
                   "This is free software: you are free to change and redistribute it.\n"
                   "There is NO WARRANTY, to the extent permitted by law.\n",
                   stdout);
        return close_standard_output() ? 0 : 1;
    }
    // The run goes on when its messages cannot be shown: the result files
    // are written and checked as always. A run that failed keeps its own
    // code; one that succeeded ends with 1, since nobody saw it succeed.
    const int code = orvexer::kat::runAllKAT();
    const bool shown = close_standard_output();
    if (code != orvexer::kat::KAT_OK) return code;
    return shown ? orvexer::kat::KAT_OK : orvexer::kat::KAT_OPEN_FAILED;
}
