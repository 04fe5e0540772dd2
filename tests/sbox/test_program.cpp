// SPDX-License-Identifier: Apache-2.0
// The orvexer_sbox program against the places its standard output may lead
// to: a file, a full device, a closed descriptor, a pipe whose reader has
// gone, a file that may not grow past a size; and its arguments. Each case
// checks the exit status, what arrived and that nothing went to standard
// error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <orvexer/orvexer.h>

#include "emulator.h"

namespace orvexer::sbox_report {
namespace {

enum class sink {
    file,                 // a regular file
    full_device,          // /dev/full: every write fails
    closed,               // no standard output at all
    pipe_without_reader,  // EPIPE, with SIGPIPE ignored
    limited_file,         // a regular file that may not grow past limit_bytes
};

struct program_result {
    int status = -1;      // exit status, -1 when ended by a signal
    std::string arrived;  // what reached the file (file sinks only)
    std::string err;
};

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the program with args, its standard output sent to `to`.
program_result run_program(const std::vector<std::string> &args, sink to, long limit_bytes = 0) {
    std::string folder = (std::filesystem::temp_directory_path() / "orvexer-sbox-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return {};
    }
    const std::string out_path = folder + "/out.tex";
    const std::string err_path = folder + "/err.txt";

    std::vector<std::string> argv{ORVEXER_SBOX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const orvexer::test::program_command command(argv);

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        close(err);
        int out = -1;
        int ends[2];
        switch (to) {
        case sink::file:
        case sink::limited_file:
            out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            break;
        case sink::full_device: out = open("/dev/full", O_WRONLY); break;
        case sink::closed: break;
        case sink::pipe_without_reader:
            if (pipe(ends) != 0) _exit(125);
            close(ends[0]);
            out = ends[1];
            std::signal(SIGPIPE, SIG_IGN);  // kept across exec
            break;
        }
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            close(out);
        } else {
            close(STDOUT_FILENO);
        }
        if (to == sink::limited_file) {
            std::signal(SIGXFSZ, SIG_IGN);  // EFBIG instead of death
            const rlimit limit{static_cast<rlim_t>(limit_bytes), static_cast<rlim_t>(limit_bytes)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        command.exec();
        _exit(127);
    }
    program_result r;
    int ws = 0;
    if (pid < 0 || waitpid(pid, &ws, 0) != pid) ADD_FAILURE() << "the program did not run";
    if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
    if (to == sink::file || to == sink::limited_file) r.arrived = read_all(out_path);
    r.err = read_all(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    rmdir(folder.c_str());
    return r;
}

// The document as the program writes it to a pipe that is read to its end.
const std::string &document() {
    static const std::string text = [] {
        std::string t;
        const std::string command = orvexer::test::shell_emulator_prefix() + "'" ORVEXER_SBOX_PROGRAM "'";
        std::FILE *pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return t;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) t.append(buffer, n);
        const int status = pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return t;
    }();
    return text;
}

const std::string version_text =
    "orvexer_sbox (Orvexer) " ORVEXER_VERSION_STRING "\n"
    "Copyright (C) 2026 The Orvexer Authors.\n"
    "License Apache-2.0: Apache License, Version 2.0 <https://www.apache.org/licenses/LICENSE-2.0>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

struct output_case {
    const char *name;
    std::vector<std::string> args;
    sink to;
    // File size limit, relative to the size of the document (limited_file).
    long limit_from_document_size;
    int status;
    // What must arrive (file sinks): the document, the version text, or the
    // document cut at the size limit.
    enum { document_whole, version, document_cut, nothing_checked } arrives;
};

void PrintTo(const output_case &c, std::ostream *os) { *os << c.name; }

class ProgramOutput : public testing::TestWithParam<output_case> {};

TEST_P(ProgramOutput, ExitStatusAndWhatArrived) {
    const output_case &c = GetParam();
    ASSERT_GT(document().size(), 1000u);
    const long limit = static_cast<long>(document().size()) + c.limit_from_document_size;
    const program_result r = run_program(c.args, c.to, limit);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "") << "nothing goes to standard error";
    switch (c.arrives) {
    case output_case::document_whole: EXPECT_TRUE(r.arrived == document()); break;
    case output_case::version: EXPECT_EQ(r.arrived, version_text); break;
    case output_case::document_cut:
        EXPECT_TRUE(r.arrived == document().substr(0, static_cast<std::size_t>(limit)))
            << r.arrived.size() << " bytes arrived, the limit is " << limit;
        break;
    case output_case::nothing_checked: break;
    }
}

const output_case output_cases[] = {
    {"to_a_file", {}, sink::file, 0, 0, output_case::document_whole},
    {"to_the_full_device", {}, sink::full_device, 0, 1, output_case::nothing_checked},
    {"to_a_closed_descriptor", {}, sink::closed, 0, 1, output_case::nothing_checked},
    {"to_a_pipe_without_reader", {}, sink::pipe_without_reader, 0, 1, output_case::nothing_checked},
    // The last byte of the document is what matters: room for all of it is
    // success, one byte less is failure.
    {"to_a_file_with_room_for_all", {}, sink::limited_file, 0, 0, output_case::document_whole},
    {"to_a_file_one_byte_short", {}, sink::limited_file, -1, 1, output_case::document_cut},
    {"to_a_file_10000_bytes_short", {}, sink::limited_file, -10000, 1, output_case::document_cut},
    // Arguments: "--version" only; any other is ignored.
    {"version", {"--version"}, sink::file, 0, 0, output_case::version},
    {"version_after_another_argument", {"x", "--version"}, sink::file, 0, 0, output_case::version},
    {"version_to_the_full_device", {"--version"}, sink::full_device, 0, 1, output_case::nothing_checked},
    {"help_is_ignored", {"--help"}, sink::file, 0, 0, output_case::document_whole},
    {"version_with_value_is_ignored", {"--version=1"}, sink::file, 0, 0, output_case::document_whole},
};

INSTANTIATE_TEST_SUITE_P(Sbox, ProgramOutput, testing::ValuesIn(output_cases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvexer::sbox_report
