// SPDX-License-Identifier: Apache-2.0
// process.h with the build machine's shell as the child: every option
// reaches the child as it says, and the status, the signal and both outputs
// come back. The tests of the programs rely on each of these; here a fault
// shows by itself, not as a program's test that passes for the wrong reason
// (an environment setting that loses to the test's own, say).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "process.h"

namespace orvexer::test {
namespace {

namespace fs = std::filesystem;

struct shell_case {
    const char *name;
    const char *script;  // for sh -c
    std::function<process_options(const fs::path &folder)> options;
    int status;
    int signal;
    std::string out;  // "<folder>" stands for the folder's path
    std::string err;
};

void PrintTo(const shell_case &c, std::ostream *os) { *os << c.name; }

class Shell : public testing::TestWithParam<shell_case> {};

TEST_P(Shell, GetsTheOptionsAndGivesBackWhatItDid) {
    const shell_case &c = GetParam();
    scratch_folder folder;
    write_file(folder / "input", "0123456789");
    process_options options = c.options(folder.path());
    options.build_machine = true;
    const process_result r = run_program({"sh", "-c", c.script}, options);
    std::string out = c.out;
    if (const std::size_t at = out.find("<folder>"); at != std::string::npos)
        out.replace(at, 8, folder.path().string());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, c.err);
}

process_options plain(const fs::path &) { return {}; }

const shell_case shell_cases[] = {
    {"exit_status_and_both_outputs", "printf out; printf err >&2; exit 3", plain, 3, 0, "out", "err"},
    {"ended_by_a_signal", "printf before; kill -TERM $$; printf after", plain, -1, SIGTERM, "before", ""},
    {"working_directory", "pwd -P", [](const fs::path &f) { return process_options{.cwd = f}; }, 0, 0,
     "<folder>\n", ""},
    {"standard_input_is_empty_by_default", "test /proc/$$/fd/0 -ef /dev/null && cat", plain, 0, 0, "", ""},
    {"standard_input_from_an_offset", "cat",
     [](const fs::path &f) { return process_options{.stdin_path = f / "input", .stdin_offset = 4}; }, 0, 0,
     "456789", ""},
    // Each output case exits 0 only when descriptor 1 is what it should be
    // and a write to it fails.
    {"output_to_the_full_device", "test /proc/$$/fd/1 -ef /dev/full && ! printf x 2>/dev/null",
     [](const fs::path &) { return process_options{.stdout_to = output::full_device}; }, 0, 0, "", ""},
    {"output_closed", "! test -e /proc/$$/fd/1 && ! printf x 2>/dev/null",
     [](const fs::path &) { return process_options{.stdout_to = output::closed}; }, 0, 0, "", ""},
    // SIGPIPE is ignored: the shell survives it, and its write fails instead.
    {"output_to_a_pipe_without_reader", "test -p /proc/$$/fd/1 && kill -PIPE $$ && ! printf x 2>/dev/null",
     [](const fs::path &) { return process_options{.stdout_to = output::pipe_without_reader}; }, 0, 0, "",
     ""},
    {"resource_limit_soft_and_hard", "ulimit -n; ulimit -Hn",
     [](const fs::path &) { return process_options{.limits = {{RLIMIT_NOFILE, 32}}}; }, 0, 0, "32\n32\n",
     ""},
    {"ignored_signal", "kill -XFSZ $$; echo alive",
     [](const fs::path &) { return process_options{.ignored_signals = {SIGXFSZ}}; }, 0, 0, "alive\n", ""},
    {"signal_not_ignored", "kill -XFSZ $$; echo alive", plain, -1, SIGXFSZ, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Process, Shell, testing::ValuesIn(shell_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The environment exactly as the program gets it (a shell would hide a
// variable given twice): a setting replaces the test's own variable of that
// name, which would otherwise come first and win.
TEST(Process, EnvironmentSettingsAddAndReplace) {
    ASSERT_EQ(setenv("ORVEXER_TEST_OLD", "old", 1), 0);
    const process_result r = run_program(
        {"env"}, {.environment = {"ORVEXER_TEST_OLD=new", "ORVEXER_TEST_NEW=added"}, .build_machine = true});
    unsetenv("ORVEXER_TEST_OLD");
    EXPECT_EQ(r.status, 0);
    std::string ours;
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t end = r.out.find('\n', at);
        const std::string line = r.out.substr(at, end - at);
        if (line.rfind("ORVEXER_TEST_", 0) == 0) ours += line + "\n";
        at = end == std::string::npos ? r.out.size() : end + 1;
    }
    EXPECT_EQ(ours, "ORVEXER_TEST_OLD=new\nORVEXER_TEST_NEW=added\n") << "the child's environment:\n" << r.out;
}

TEST(Process, RunsAFunctionInAChildWithItsStreamsFlushed) {
    scratch_folder folder;
    const process_result r = run_in_child(
        [] {
            std::printf("in %s", fs::current_path().c_str());
            std::fprintf(stderr, "err");
            return 5;
        },
        {.cwd = folder.path()});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "in " + folder.path().string());
    EXPECT_EQ(r.err, "err");
}

TEST(Process, ScratchFolderUnderTmpdirGoesWithItsContents) {
    scratch_folder outer;
    const char *saved = std::getenv("TMPDIR");
    const std::string saved_value = saved != nullptr ? saved : "";
    ASSERT_EQ(setenv("TMPDIR", outer.path().c_str(), 1), 0);
    fs::path inner;
    {
        scratch_folder folder;
        inner = folder.path();
        fs::create_directory(folder / "sub");
        write_file(folder / "sub" / "file", std::string("a\0b", 3));
        EXPECT_EQ(read_file(folder / "sub" / "file"), std::string("a\0b", 3));
    }
    if (saved != nullptr) setenv("TMPDIR", saved_value.c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_EQ(inner.parent_path(), outer.path());
    EXPECT_FALSE(fs::exists(inner));
    EXPECT_EQ(read_file(inner / "sub" / "file"), std::nullopt);
}

} // namespace
} // namespace orvexer::test
