// SPDX-License-Identifier: Apache-2.0
// orvexer_sbox: writes to standard output a LaTeX document with eight tables
// of statistics about the XOR difference distribution table of the AES S-box.
// Takes no arguments, except that "--version" prints the version and exits;
// any other argument is ignored. Exit status 0 when the whole document was
// written, 1 when standard output failed (a full device, a closed
// descriptor, a pipe whose reader has gone).
#include <cstdio>

#include <orvexer/orvexer.h>

#include "orvexer_program.h"
#include "orvexer_sbox.h"

using orvexer::program::asks_for_version;
using orvexer::program::close_standard_output;
using orvexer::program::exit_when_memory_runs_out;

int main(int argc, char **argv) {
    exit_when_memory_runs_out("orvexer_sbox");
    if (asks_for_version(argc, argv)) {
        std::fputs("orvexer_sbox (Orvexer) " ORVEXER_VERSION_STRING "\n" ORVEXER_VERSION_NOTICE, stdout);
        return close_standard_output() ? 0 : 1;
    }
    using namespace orvexer::sbox_report;
    diff_table table;  // 264192 bytes on the stack
    init(table);
    sbox_xor_diff(table);
    output_tex_head();
    output_statistics(table);
    output_tex_tail();
    return close_standard_output() ? 0 : 1;
}
