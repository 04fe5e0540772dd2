// SPDX-License-Identifier: Apache-2.0
// Starting the build's own programs from a test. A cross build runs them
// under the emulator that CTest uses for the tests themselves (qemu-user:
// a container seldom has the binfmt handler that would let the kernel start
// a foreign program directly). Every place that starts a program of the
// build passes its arguments through with_emulator (support/process.h does
// so for the child processes of the tests); programs of the build machine
// (sha256sum, the shell) are started as they are.
#ifndef ORVEXER_TESTS_EMULATOR_H
#define ORVEXER_TESTS_EMULATOR_H

#include <string>
#include <vector>

#include "orvexer_test_emulator_words.h"

namespace orvexer::test {

// The emulator command and its options; empty in a native build.
inline const std::vector<std::string> &emulator_words() {
    static const std::vector<std::string> words = {ORVEXER_TEST_EMULATOR_WORDS};
    return words;
}

// argv (a program of the build and its arguments) as the command that runs it.
inline std::vector<std::string> with_emulator(std::vector<std::string> argv) {
    argv.insert(argv.begin(), emulator_words().begin(), emulator_words().end());
    return argv;
}

// For a command line given to the shell (popen): the emulator's words, each
// quoted, each followed by a blank; empty in a native build.
inline std::string shell_emulator_prefix() {
    std::string prefix;
    for (const std::string &word : emulator_words()) {
        prefix += '\'';
        for (char c : word) {
            if (c == '\'') prefix += "'\\''";
            else prefix += c;
        }
        prefix += "' ";
    }
    return prefix;
}

} // namespace orvexer::test

#endif // ORVEXER_TESTS_EMULATOR_H
