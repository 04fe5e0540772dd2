// SPDX-License-Identifier: Apache-2.0
// What the programs (orvexerKAT, make_kat_inputs, orvexer_sbox, orvexersum)
// have in common.
#ifndef ORVEXER_PROGRAM_H
#define ORVEXER_PROGRAM_H

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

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

namespace detail {
inline const char *memory_program_name = "orvexer";

[[noreturn]] inline void report_memory_exhausted() {
    // Runs where an allocation failed, on whichever thread: nothing here may
    // allocate. Lines already written to standard output are whole and
    // right, so they go out; then the process ends at once, without running
    // destructors under threads that may still be working.
    std::fflush(stdout);
    const char *name = memory_program_name;
    const std::size_t length = std::strlen(name);
    constexpr char tail[] = ": memory exhausted\n";
    if (::write(STDERR_FILENO, name, length) == static_cast<ssize_t>(length)) {
        [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, tail, sizeof tail - 1);
    }
    ::_exit(1);
}
} // namespace detail

// From here on, an allocation that fails anywhere in the program (a string,
// a container, a thread's state) is reported as "NAME: memory exhausted" on
// standard error and ends it with exit status 1, instead of an uncaught
// std::bad_alloc and an abort. Called first thing in main.
inline void exit_when_memory_runs_out(const char *name) {
    detail::memory_program_name = name;
    std::set_new_handler(detail::report_memory_exhausted);
}

} // namespace orvexer::program

#endif // ORVEXER_PROGRAM_H
