// SPDX-License-Identifier: Apache-2.0
// What the programs (orvexerKAT, orvexer_sbox, orvexersum) have in common.
#ifndef ORVEXER_PROGRAM_H
#define ORVEXER_PROGRAM_H

#include <cstdio>
#include <cstring>

// The lines that --version prints after the program's name and version, as
// coreutils words them.
#define ORVEXER_VERSION_NOTICE                                                                 \
    "Copyright (C) 2026 The Orvexer Authors.\n"                                                \
    "License Apache-2.0: Apache License, Version 2.0 <https://www.apache.org/licenses/LICENSE-2.0>.\n" \
    "This is free software: you are free to change and redistribute it.\n"                     \
    "There is NO WARRANTY, to the extent permitted by law.\n"

namespace orvexer::program {

// Flushes and closes standard output; false when anything written to it
// failed to arrive (a full device, a closed descriptor, a pipe whose reader
// has gone).
inline bool close_standard_output() {
    const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    return std::fclose(stdout) == 0 && written;
}

// Whether "--version" is among the arguments (the programs that take no
// other options look for it anywhere).
inline bool asks_for_version(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) return true;
    return false;
}

} // namespace orvexer::program

#endif // ORVEXER_PROGRAM_H
