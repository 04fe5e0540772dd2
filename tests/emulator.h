// SPDX-License-Identifier: Apache-2.0
// Starting the build's own programs from a test. A cross build runs them
// under the emulator that CTest uses for the tests themselves (qemu-user:
// a container seldom has the binfmt handler that would let the kernel start
// a foreign program directly). Every place that starts a program of the
// build passes its arguments through with_emulator; programs of the build
// machine (sha256sum, the shell) are started as they are.
#ifndef ORVEXER_TESTS_EMULATOR_H
#define ORVEXER_TESTS_EMULATOR_H

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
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

// A program of the build with its arguments, made ready before a fork, so
// that the child only calls exec: nothing is allocated there.
class program_command {
public:
    explicit program_command(std::vector<std::string> argv) : words_(with_emulator(std::move(argv))) {
        for (std::string &w : words_) pointers_.push_back(w.data());
        pointers_.push_back(nullptr);
    }
    program_command(const program_command &) = delete;
    program_command &operator=(const program_command &) = delete;

    // Replaces the process; returns only when the program cannot be started.
    //
    // A library preloaded into the program (LD_PRELOAD, set by the caller
    // after the fork) is built for the target: the emulator, a program of
    // the build machine, must not see it, so it is handed to the program
    // through qemu-user's -E option instead. Only then is anything
    // allocated here, and only in a cross build.
    void exec() const {
        const char *preload = std::getenv("LD_PRELOAD");
        if (preload == nullptr || emulator_words().empty()) {
            execvp(pointers_[0], pointers_.data());
            return;
        }
        std::vector<std::string> words = words_;
        words.insert(words.begin() + 1, {"-E", std::string("LD_PRELOAD=") + preload});
        unsetenv("LD_PRELOAD");
        std::vector<char *> pointers;
        for (std::string &w : words) pointers.push_back(w.data());
        pointers.push_back(nullptr);
        execvp(pointers[0], pointers.data());
    }

private:
    std::vector<std::string> words_;
    std::vector<char *> pointers_;
};

} // namespace orvexer::test

#endif // ORVEXER_TESTS_EMULATOR_H
