// SPDX-License-Identifier: Apache-2.0
// orvexerKAT: writes the sixteen known-answer-test result files from the four
// input files in the current directory. Takes no arguments, except that
// "--version" prints the version and exits; any other argument is ignored.
// Exit status 0, or the code of the first generator that failed; 1 when the
// run succeeded but its messages could not be written to standard output.
#include <cstdio>

#include <orvexer/orvexer.h>

#include "orvexerKAT.h"
#include "orvexer_program.h"

using orvexer::program::asks_for_version;
using orvexer::program::close_standard_output;
using orvexer::program::exit_when_memory_runs_out;

int main(int argc, char **argv) {
    exit_when_memory_runs_out("orvexerKAT");
    if (asks_for_version(argc, argv)) {
        std::fputs("orvexerKAT (Orvexer) " ORVEXER_VERSION_STRING "\n" ORVEXER_VERSION_NOTICE, stdout);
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
