// SPDX-License-Identifier: Apache-2.0
// orvexer_sbox: writes to standard output a LaTeX document with eight tables
// of statistics about the XOR difference distribution table of the AES S-box.
// Takes no arguments, except that "--version" prints the version and exits;
// any other argument is ignored. Exit status 0 when the whole document was
// written, 1 when standard output failed (a full device, a closed
// descriptor, a pipe whose reader has gone).
#include <cstdio>
#include <cstring>

#include <orvexer/orvexer.h>

#include "orvexer_sbox.h"

namespace {

// Flushes and closes standard output; false when anything written to it
// failed to arrive.
bool close_standard_output() {
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    return std::fclose(stdout) == 0 && written;
}

bool asks_for_version(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    if (asks_for_version(argc, argv)) {
        std::fputs("orvexer_sbox (Orvexer) " ORVEXER_VERSION_STRING "\n"
                   "Copyright (C) 2026 The Orvexer Authors.\n"
                   "License Apache-2.0: Apache License, Version 2.0 "
                   "<https://www.apache.org/licenses/LICENSE-2.0>.\n"
                   "This is free software: you are free to change and redistribute it.\n"
                   "There is NO WARRANTY, to the extent permitted by law.\n",
                   stdout);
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
