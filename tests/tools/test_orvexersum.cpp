// SPDX-License-Identifier: Apache-2.0
// orvexersum as a program: output formats, names, errors, exit status and
// the check mode, with coreutils' sha256sum as the peer for check files.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include <orvexer/orvexer.h>
#include <orvexer/orvexer.hpp>

#include "check_line.h"
#include "emulator.h"
#include "hash_file.h"
#include "process.h"
#include "run_in_order.h"

namespace orvexer::test {
namespace {

namespace fs = std::filesystem;

const std::string tool = ORVEXERSUM_PATH;
const std::string abc_256 = "e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083";
const std::string empty_256 = "cc043565d3016a5f4f0635ff0de23eef069ce518266a488748db9d69f0664484";

std::string hex_of(int bits, const std::string &content) { return orvexer::hash(bits, content).hex(); }

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A directory of small files: "a" holds abc, "empty" nothing, "d" is a
// directory, and three names need escaping.
class Sum : public ::testing::Test {
protected:
    void SetUp() override {
        files = {{"a", "abc"},         {"empty", ""},     {"b\\c", "backslash"},
                 {"n\nl", "newline"}, {"cr\rx", "cr"},   {"sp ace", "space"},
                 {"big", big_content()}};
        for (const auto &[name, content] : files) write_file(dir + "/" + name, content);
        fs::create_directory(dir + "/d");
    }

    static std::string big_content() {
        std::mt19937 rng(7);
        std::string s(3 * 256 * 1024 + 123, '\0');  // several read blocks
        for (char &c : s) c = static_cast<char>(rng());
        return s;
    }

    process_result sum(std::vector<std::string> args, const std::string &stdin_content = "") {
        write_file(dir + "/.stdin", stdin_content);
        args.insert(args.begin(), tool);
        return run_program(args, {.cwd = dir, .stdin_path = dir + "/.stdin"});
    }

    process_result peer(std::vector<std::string> args, const std::string &stdin_content = "") {
        write_file(dir + "/.stdin", stdin_content);
        args.insert(args.begin(), "sha256sum");
        return run_program(args, {.cwd = dir, .stdin_path = dir + "/.stdin", .build_machine = true});
    }

    // A line of a check file, made by orvexersum or by the peer with its own
    // digests: "good NAME", "tag NAME" (BSD style), "bad NAME" (a digit
    // changed), "missing NAME" (the digest of a, another name), "star NAME"
    // ('*' before the name), "upper NAME" (upper-case hex), "badescape NAME"
    // (an unknown escape), "short NAME" (four digits fewer), "single NAME"
    // (one space between digest and name), "tab NAME" and "tabstar NAME" (a
    // tab, a tab and '*'); anything else is taken as it is. Leading blanks and a final '\r' are kept.
    std::string line_for(std::string recipe, bool is_peer) {
        std::size_t k = recipe.find_first_not_of(" \t");
        if (k == std::string::npos) k = recipe.size();
        const std::string lead = recipe.substr(0, k);
        recipe = recipe.substr(k);
        std::string trail;
        if (!recipe.empty() && recipe.back() == '\r') {
            trail = "\r";
            recipe.pop_back();
        }
        const std::size_t sp = recipe.find(' ');
        const std::string kind = recipe.substr(0, sp), name = sp == std::string::npos ? "" : recipe.substr(sp + 1);
        auto run = [&](std::vector<std::string> args) { return is_peer ? peer(args, "abc").out : sum(args, "abc").out; };
        auto head = [](const std::string &line) { return line.substr(0, line.find("  ") + 2); };
        std::string line;
        if (kind == "good") {
            line = run({name});
        } else if (kind == "tag") {
            line = run({"--tag", name});
        } else if (kind == "bad") {
            line = run({name});
            const std::size_t h = line[0] == '\\' ? 1 : 0;
            line[h] = line[h] == '0' ? '1' : '0';
        } else if (kind == "missing") {
            line = head(run({"a"})) + name + "\n";
        } else if (kind == "star") {
            line = run({name});
            line.replace(line.find("  "), 2, " *");
        } else if (kind == "upper") {
            line = run({name});
            for (std::size_t i = 0; i < line.find(' '); ++i) line[i] = static_cast<char>(std::toupper(line[i]));
        } else if (kind == "badescape") {
            line = "\\" + head(run({"a"})) + name + "\\x\n";
        } else if (kind == "short") {
            line = run({name}).substr(4);
        } else if (kind == "single" || kind == "tab" || kind == "tabstar") {
            line = run({name});
            line.replace(line.find("  "), 2, kind == "single" ? " " : kind == "tab" ? "\t" : "\t*");

        } else {
            line = recipe + "\n";
        }
        line.insert(line.size() - 1, trail);
        return lead + line;
    }

    // The peer's messages in our words: its name, its hash name, its files.
    static std::string normalise(std::string text) {
        const std::pair<std::string, std::string> words[] = {
            {"sha256sum:", "orvexersum:"}, {"'sha256sum ", "'orvexersum "}, {"SHA256 checksum", "ORVEXER checksum"}, {"theirs", "ours"}};
        for (const auto &[from, to] : words)
            for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
        return text;
    }

    scratch_folder folder;
    const std::string dir = folder.path().string();
    std::map<std::string, std::string> files;
};

TEST_F(Sum, PrintsOneLinePerFileInArgumentOrder) {
    const auto r = sum({"a", "empty", "big", "a"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, abc_256 + "  a\n" + empty_256 + "  empty\n" + hex_of(256, files["big"]) + "  big\n" +
                         abc_256 + "  a\n");
}

TEST_F(Sum, ReadsStandardInputWithoutFilesAndForDash) {
    EXPECT_EQ(sum({}, "abc").out, abc_256 + "  -\n");
    EXPECT_EQ(sum({"-"}, "abc").out, abc_256 + "  -\n");
    // Standard input is read once; a second "-" finds it at its end, also
    // when it is a file large enough to be mapped.
    EXPECT_EQ(sum({"-", "a", "-"}, "abc").out, abc_256 + "  -\n" + abc_256 + "  a\n" + empty_256 + "  -\n");
    const std::string large(3u << 20, 'L');
    EXPECT_EQ(sum({"-", "-"}, large).out, hex_of(256, large) + "  -\n" + empty_256 + "  -\n");
}

TEST_F(Sum, LengthOptionSelectsEverySize) {
    for (int bits = 32; bits <= 512; bits += 32) {
        const std::string b = std::to_string(bits);
        const std::string expected = hex_of(bits, "abc") + "  a\n";
        EXPECT_EQ(sum({"-l", b, "a"}).out, expected) << bits;
        EXPECT_EQ(sum({"-l" + b, "a"}).out, expected) << bits;
        EXPECT_EQ(sum({"--length=" + b, "a"}).out, expected) << bits;
        EXPECT_EQ(sum({"--length", b, "--tag", "a"}).out, "ORVEXER-" + b + " (a) = " + hex_of(bits, "abc") + "\n");
    }
}

TEST_F(Sum, RejectsOtherLengths) {
    for (const char *bad : {"16", "31", "33", "100", "544", "1024", "-32", "abc", "", "256x", " 256",
                            "99999999999999999999999"}) {
        const auto r = sum({"-l", bad, "a"});
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(r.out, "") << bad;
        EXPECT_NE(r.err.find("orvexersum: invalid length: '"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("multiple of 32 from 32 to 512"), std::string::npos) << r.err;
    }
}

TEST_F(Sum, LengthZeroIsTheDefault) {
    for (const char *zero : {"0", "00"}) {
        EXPECT_EQ(sum({"-l", zero, "a"}).out, abc_256 + "  a\n") << zero;
        EXPECT_EQ(sum({"--length=" + std::string(zero), "--tag", "a"}).out, "ORVEXER-256 (a) = " + abc_256 + "\n");
    }
}

TEST_F(Sum, TagLines) {
    EXPECT_EQ(sum({"--tag", "a", "-"}, "").out, "ORVEXER-256 (a) = " + abc_256 + "\nORVEXER-256 (-) = " + empty_256 + "\n");
}

TEST_F(Sum, EscapesNamesWithBackslashNewlineOrCarriageReturn) {
    const auto r = sum({"b\\c", "n\nl", "cr\rx", "sp ace"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\\" + hex_of(256, "backslash") + "  b\\\\c\n" + "\\" + hex_of(256, "newline") +
                         "  n\\nl\n" + "\\" + hex_of(256, "cr") + "  cr\\rx\n" + hex_of(256, "space") +
                         "  sp ace\n");
    EXPECT_EQ(sum({"--tag", "n\nl"}).out, "\\ORVEXER-256 (n\\nl) = " + hex_of(256, "newline") + "\n");
    // The same lines as the peer writes, apart from the digest.
    const auto p = peer({"b\\c", "n\nl", "cr\rx", "sp ace"});
    const auto ours = lines_of(r.out), theirs = lines_of(p.out);
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const std::size_t at = ours[i].find("  "), peer_at = theirs[i].find("  ");
        EXPECT_EQ(ours[i].substr(at), theirs[i].substr(peer_at));
        EXPECT_EQ(ours[i][0] == '\\', theirs[i][0] == '\\');
    }
}

TEST_F(Sum, ZeroEndsLinesWithNulAndDoesNotEscape) {
    const std::string nul(1, '\0');
    EXPECT_EQ(sum({"-z", "n\nl", "b\\c"}).out,
              hex_of(256, "newline") + "  n\nl" + nul + hex_of(256, "backslash") + "  b\\c" + nul);
    EXPECT_EQ(sum({"--zero", "--tag", "a"}).out, "ORVEXER-256 (a) = " + abc_256 + nul);
}

TEST_F(Sum, ReportsUnreadableFilesAndGoesOn) {
    const auto r = sum({"a", "d", "missing", "n\nl", "empty"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, abc_256 + "  a\n" + "\\" + hex_of(256, "newline") + "  n\\nl\n" + empty_256 + "  empty\n");
    EXPECT_EQ(r.err, "orvexersum: d: Is a directory\n"
                     "orvexersum: missing: No such file or directory\n");
    // A name that would break the message line is quoted.
    EXPECT_EQ(sum({"no\nsuch"}).err, "orvexersum: 'no'$'\\n''such': No such file or directory\n");
    EXPECT_EQ(sum({"no such"}).err, "orvexersum: 'no such': No such file or directory\n");
}

TEST_F(Sum, ReportsAFileWithoutReadPermission) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
    chmod((dir + "/a").c_str(), 0);
    const auto r = sum({"a"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orvexersum: a: Permission denied\n");
}

TEST_F(Sum, ReadsAFifo) {
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { write_file(fifo, files["big"]); });
    const auto r = sum({"fifo"});
    writer.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, hex_of(256, files["big"]) + "  fifo\n");
}

// Writes content into a FIFO in pieces of 1 byte to 200 KiB, now and then
// after a pause, as a producer of a pipe does. Stops at the first failed
// write: when the reader has gone, the write fails (SIGPIPE is blocked in
// this thread).
// Opens a FIFO for writing, from a thread in which SIGPIPE is blocked from
// then on; -1 when it cannot.
int open_fifo_writer(const std::string &fifo) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    return open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
}

void write_in_pieces(const std::string &fifo, const std::string &content, unsigned seed) {
    const int fd = open_fifo_writer(fifo);
    if (fd < 0) return;
    std::mt19937 rng(seed);
    for (std::size_t at = 0; at < content.size();) {
        const std::size_t piece = std::min<std::size_t>(content.size() - at, 1 + rng() % (200 * 1024));
        const ssize_t n = write(fd, content.data() + at, piece);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
        if (rng() % 8 == 0) usleep(200);
    }
    close(fd);
}

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char &c : s) c = static_cast<char>(rng());
    return s;
}

TEST_F(Sum, ReadsAPipeWrittenInPieces) {
    // A pipe is read into two buffers in turn, one filling while the other
    // is hashed: lengths around their size, and many times it.
    constexpr std::size_t buffer = orvexer::sum::file_hasher::stream_buffer_bytes;
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, buffer - 1, buffer, buffer + 1, 2 * buffer,
                                   3 * buffer + 5, 20 * buffer + 7}) {
        const std::string content = random_bytes(size, static_cast<unsigned>(size));
        std::thread writer(write_in_pieces, fifo, content, static_cast<unsigned>(size));
        const auto r = run_program({tool, "-", "a"}, {.cwd = dir, .stdin_path = fifo});
        writer.join();
        EXPECT_EQ(r.status, 0) << size << ": " << r.err;
        EXPECT_EQ(r.out, hex_of(256, content) + "  -\n" + abc_256 + "  a\n") << size;
    }
}

TEST_F(Sum, ReportsAReadErrorOnAPipe) {
    // The read that fails: the first, the one that would have found the end,
    // and one deep into a long stream. The error is reported for the pipe,
    // no digest is given for it, and the next file is hashed.
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const char *asan = std::getenv("ASAN_OPTIONS");
    const struct {
        std::size_t size;
        unsigned failing_read;
    } cases[] = {{10000, 1}, {10000, 2}, {std::size_t{5} << 20, 20}};
    for (const auto &c : cases) {
        std::thread writer(write_in_pieces, fifo, random_bytes(c.size, 3), 3);
        const auto r = run_program(
            {tool, "-", "a"},
            {.cwd = dir,
             .stdin_path = fifo,
             .environment = {"ORVEXER_FAIL_STREAM_READ_AT=" + std::to_string(c.failing_read),
                             "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
             .preload = ORVEXER_FAIL_STREAM_READ_SHIM});
        writer.join();
        EXPECT_EQ(r.status, 1) << c.failing_read;
        EXPECT_EQ(r.out, abc_256 + "  a\n") << c.failing_read;
        EXPECT_EQ(r.err, "orvexersum: -: Input/output error\n") << c.failing_read;
    }
}

TEST_F(Sum, ReadsFilesWhoseSizeIsNotTheirLength) {
    // /proc files report size 0 and hold more; sysfs attributes report 4096
    // and hold a few bytes. Either is read to its end: named (read whole
    // with other small files), on standard input, with -j and when checked.
    int checked = 0;
    for (const std::string path : {"/proc/version", "/sys/devices/system/cpu/online"}) {
        const std::string content = read_file(path).value_or("");
        if (content.empty()) {
            std::printf("%s cannot be read here\n", path.c_str());
            continue;
        }
        const std::string hex = hex_of(256, content);
        write_file(dir + "/sums", hex + "  " + path + "\n");
        const struct {
            std::vector<std::string> args;
            bool on_stdin;
            std::string out;
        } runs[] = {
            {{path}, false, hex + "  " + path + "\n"},
            {{"-j", "2", "a", path}, false, abc_256 + "  a\n" + hex + "  " + path + "\n"},
            {{"-"}, true, hex + "  -\n"},
            {{"-c", "sums"}, false, path + ": OK\n"},
        };
        for (const auto &run : runs) {
            auto args = run.args;
            args.insert(args.begin(), tool);
            const auto r = run_program(args, {.cwd = dir, .stdin_path = run.on_stdin ? path : "/dev/null"});
            EXPECT_EQ(r.status, 0) << path << " " << args[1] << ": " << r.err;
            EXPECT_EQ(r.out, run.out) << path << " " << args[1];
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(Sum, StandardInputAtOrPastItsEndIsEmpty) {
    // Standard input whose offset is at or past the end of its file holds
    // nothing: the digest of the empty message, exit 0, as for the peer.
    write_file(dir + "/sums", empty_256 + "  -\n");
    for (const off_t offset : {3, 4, 1000}) {
        const process_options at{.cwd = dir, .stdin_path = dir + "/a", .stdin_offset = offset};
        const auto r = run_program({tool, "-", "a"}, at);
        EXPECT_EQ(r.status, 0) << offset << ": " << r.err;
        EXPECT_EQ(r.out, empty_256 + "  -\n" + abc_256 + "  a\n") << offset;
        const auto c = run_program({tool, "-c", "sums"}, at);
        EXPECT_EQ(c.status, 0) << offset << ": " << c.err;
        EXPECT_EQ(c.out, "-: OK\n") << offset;
    }
}

TEST_F(Sum, SurvivesAFileThatChangesSizeWhileRead) {
    const std::string path = dir + "/changing";
    write_file(path, files["big"]);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        for (int i = 0; !stop; ++i) {
            if (i % 2) write_file(path, files["big"] + files["big"]);
            else EXPECT_EQ(truncate(path.c_str(), 1000), 0);
        }
    });
    // Each run gives one well-formed line, or, when every pass of the
    // bounded retries saw a change (likely on a slow or emulated machine),
    // the error for it; never a crash or a half-written line.
    for (int i = 0; i < 20; ++i) {
        const auto r = sum({"changing"});
        if (r.status == 0) {
            EXPECT_EQ(r.out.size(), 64 + 2 + 8 + 1u) << r.out;
            EXPECT_EQ(r.out.substr(64), "  changing\n");
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "orvexersum: changing: file changed while it was read\n");
        }
    }
    stop = true;
    changer.join();
}

TEST_F(Sum, ReadsAgainAMappedFileThatShrinks) {
    // A large file is mapped; truncating it under the mapping makes its
    // pages vanish. Once the file shows in the program's mappings it is cut
    // to 1000 bytes: the result must be the digest of the file as it is now
    // (read again), or of all of it if the hashing was already done.
    const std::string path = dir + "/shrinking";
    std::string content = files["big"];
    while (content.size() < (std::size_t{48} << 20)) content += content;
    write_file(path, content);
    running_process p = start_program({tool, "shrinking"}, {.cwd = dir});
    bool seen = false;
    for (int i = 0; i < 20000 && !seen; ++i) {
        seen = read_file("/proc/" + std::to_string(p.pid()) + "/maps").value_or("").find(path) != std::string::npos;
        if (!seen) usleep(500);
    }
    EXPECT_EQ(truncate(path.c_str(), 1000), 0);
    const auto r = p.finish();
    EXPECT_TRUE(seen);
    EXPECT_EQ(r.status, 0) << r.err;
    if (r.out != hex_of(256, content.substr(0, 1000)) + "  shrinking\n") {
        EXPECT_EQ(r.out, hex_of(256, content) + "  shrinking\n");
    }
}

TEST_F(Sum, JobsKeepTheOrderOfTheArguments) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("f" + std::to_string(i));
        write_file(dir + "/" + names.back(), std::string(static_cast<std::size_t>(i * 7919 % 300000), char(i)));
    }
    auto args = names;
    args.insert(args.begin() + 20, "-");
    args.insert(args.begin() + 5, "d");
    const auto one = sum(args, "stdin data");
    for (const std::string jobs : {"-j4", "--jobs=16", "-j0"}) {
        auto more = args;
        more.insert(more.begin(), jobs);
        const auto r = sum(more, "stdin data");
        EXPECT_EQ(r.status, 1) << jobs;
        EXPECT_EQ(r.out, one.out) << jobs;
        EXPECT_EQ(r.err, "orvexersum: d: Is a directory\n");
    }
    EXPECT_NE(one.out.find(hex_of(256, "stdin data") + "  -\n"), std::string::npos);
    for (const char *bad : {"-jx", "-j-1", "--jobs=1025", "--jobs="}) {
        const auto r = sum({bad, "a"});
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_NE(r.err.find("invalid number of jobs"), std::string::npos) << r.err;
    }
}

TEST_F(Sum, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--no-such-option"}, {"-x"}, {"-l"}, {"--s", "-c"},  // ambiguous: --status, --strict
        {"--quiet", "a"}, {"--status", "a"}, {"-w", "a"}, {"--strict", "a"}, {"--ignore-missing", "a"},
        {"-c", "--tag", "x"}, {"-c", "-z", "x"},
    };
    for (const auto &args : cases) {
        const auto r = sum(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_NE(r.err.find("Try 'orvexersum --help' for more information."), std::string::npos) << r.err;
    }
}

TEST_F(Sum, HelpAndVersion) {
    for (const char *h : {"-h", "--help"}) {
        const auto r = sum({h});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Usage: orvexersum [OPTION]... [FILE]...\n", 0), 0u);
        for (const char *opt : {"--binary", "--text", "--length", "--tag", "--zero", "--check", "--quiet",
                                "--status", "--warn", "--strict", "--ignore-missing", "--jobs", "--version"})
            EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
    }
    const auto v = sum({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("orvexersum (Orvexer) ") + ORVEXER_VERSION_STRING +
                         "\n"
                         "Copyright (C) 2026 The Orvexer Authors.\n"
                         "License Apache-2.0: Apache License, Version 2.0 "
                         "<https://www.apache.org/licenses/LICENSE-2.0>.\n"
                         "This is free software: you are free to change and redistribute it.\n"
                         "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(v.err, "");
}

TEST_F(Sum, ReportsWriteErrors) {
    write_file(dir + "/sums", abc_256 + "  a\n");
    const std::vector<std::vector<std::string>> cases = {
        {"a"}, {"--help"}, {"-h"}, {"--version"}, {"-c", "sums"}, {"--tag", "-j4", "a", "big", "-"},
    };
    for (auto args : cases) {
        args.insert(args.begin(), tool);
        const auto r = run_program(args, {.cwd = dir, .stdout_to = output::full_device});
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(r.err, "orvexersum: write error: No space left on device\n") << args[1];
    }
}

// Lines of digest output with the digests and the hash's names made alike,
// so that the layout of both programs' lines can be compared.
std::string layout_of(std::string text) {
    for (const char *from : {"SHA256 (", "ORVEXER-256 ("})
        for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, std::strlen(from), "TAG (");
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 0;
        while (i + n < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + n]))) ++n;
        if (n >= 64) {
            out += "HEX";
            i += n;
        } else {
            out += text[i++];
        }
    }
    return out;
}

TEST_F(Sum, CommandLinesAgreeWithThePeer) {
    // Every command line runs through both programs; exit status, stderr
    // and the layout of stdout must be the same.
    const std::vector<std::vector<std::string>> cases = {
        {"a"}, {"-b", "a"}, {"--binary", "a", "-"}, {"-t", "a"}, {"--text", "a"}, {"-b", "-t", "a"},
        {"-t", "-b", "a"}, {"-bz", "a", "n\nl"}, {"-b", "b\\c", "cr\rx"}, {"--tag", "a"}, {"-b", "--tag", "a"},
        {"-t", "--tag", "a"}, {"--tag", "-b", "a"}, {"--tag", "-t", "a"}, {"--tag", "-t", "-b", "a"},
        {"-b", "--tag", "-t", "a"}, {"-c", "-b", "x"}, {"-c", "--text", "x"}, {"-c", "--tag", "-t", "x"},
        {"-c", "-b", "--tag", "x"}, {"-c", "-z", "-b", "x"}, {"-c", "--strict", "-z", "x"},
        {"-b", "--quiet", "a"}, {"-t", "--status", "a"}, {"--ignore-missing", "--strict", "--quiet", "a"},
        {"--strict", "-w", "a"}, {"a", "missing", "d", "empty"}, {"-b", "-", "-"},
    };
    for (const auto &args : cases) {
        std::string label;
        for (const auto &a : args) label += " " + a;
        const auto r = sum(args, "abc"), p = peer(args, "abc");
        EXPECT_EQ(r.status, p.status) << label << "\nours: " << r.err << "theirs: " << p.err;
        EXPECT_EQ(normalise(r.err), normalise(p.err)) << label;
        EXPECT_EQ(layout_of(r.out), layout_of(p.out)) << label;
    }
}

TEST_F(Sum, QuotesNamesInMessagesAsThePeer) {
    const std::vector<std::string> names = {
        "it's missing", "a:b", "a b", "a\"b", "a$b", "a'b c", "a'$b", "a\nb", "it's\nx", "#x", "x#", "~x", "x~",
        "a=b", "{", "}", "a{", "{}", "a!b", "a\\b", "a'\\b", "\xc3\xa9", "\xff", "a'\xc3\xa9", "\xc3", "a\tb",
        "a*b", "[x", "x]", "a,b", "a%b", "a@b", "a^b", "a|b", "a?b", "\n\n", "a\n", "\na", "'", "''", "a'",
        "'a", "'\n", "a\x01" "b", "a\x7f" "b", "\xff\xfe", "a\n'b c", "a\rb", "\x1b", "\ab", "\xe2\x80\x8b",
        "x_y.z-1/+2,3%4@5", "\xe2\x82\xac 1", "", "a'\xc3", "a'\n", "'\xc3", "a'b\xc3", "\xc3'a", "a b\xc3",
        "a'\xff" "b", "a'\x01", "a'\xc3x'y", "''\xc3",
    };
    for (const char *locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
        const process_options ours{.cwd = dir, .environment = {locale}};
        const process_options theirs{.cwd = dir, .environment = {locale}, .build_machine = true};
        for (const std::string &name : names) {
            const std::string &missing = name;
            const auto r = run_program({tool, missing}, ours);
            const auto p = run_program({"sha256sum", missing}, theirs);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(normalise(r.err), normalise(p.err)) << locale;
        }
        // The check file's name in the messages of check mode, too.
        write_file(dir + "/it's sums", "junk\n");
        const auto r = run_program({tool, "-c", "-w", "it's sums", "no such'"}, ours);
        const auto p = run_program({"sha256sum", "-c", "-w", "it's sums", "no such'"}, theirs);
        EXPECT_EQ(r.status, p.status);
        EXPECT_EQ(normalise(r.err), normalise(p.err)) << locale;
    }
}

// --- limits and files that change ---

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool memory_is_measurable = false;  // the sanitizer's allocator and shadow memory count too
#else
constexpr bool memory_is_measurable = true;
#endif

TEST_F(Sum, CheckStreamsInBoundedMemory) {
    if (!memory_is_measurable) GTEST_SKIP() << "peak memory means nothing under AddressSanitizer";
    // 3,000,000 lines, 72 MB: a check file read whole, or its lines kept,
    // would take more than the bounds. One line in a thousand checks a,
    // one in a hundred names a missing file, the rest are not checksum lines.
    const std::string a32 = hex_of(32, "abc");
    std::string text;
    text.reserve(72u << 20);
    const std::string junk = "not a checksum line ....\n";
    for (int i = 0; i < 3'000'000; ++i)
        text += i % 1000 == 0 ? a32 + "  a\n" : i % 100 == 0 ? a32 + "  gone\n" : junk;
    ASSERT_GT(text.size(), std::size_t{70'000'000});
    write_file(dir + "/huge.sum", text);
    std::string().swap(text);
    std::string ok;
    for (int i = 0; i < 3000; ++i) ok += "a: OK\n";
    const struct {
        std::vector<std::string> args;
        long bound_kib;
    } cases[] = {{{"-c", "--ignore-missing", "huge.sum"}, 20 * 1024}, {{"-j8", "-c", "--ignore-missing", "huge.sum"}, 64 * 1024}};
    for (auto c : cases) {
        c.args.insert(c.args.begin(), tool);
        const auto r = start_program(c.args, {.cwd = dir}).finish_watching_memory();
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.out, ok) << c.args[0];
        EXPECT_EQ(r.err, "orvexersum: WARNING: 2970000 lines are improperly formatted\n");
        EXPECT_GT(r.max_rss_kib, 0);
        EXPECT_LT(r.max_rss_kib, c.bound_kib) << c.args[1];
        std::printf("peak resident memory of %s: %ld KiB\n", c.args[1].c_str(), r.max_rss_kib);
    }
    fs::remove(dir + "/huge.sum");
}

// A limit on the address space means nothing to a program under a
// sanitizer, which reserves terabytes for its shadow memory, or under
// qemu-user, which reserves the guest's address space.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVEXER_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVEXER_TEST_SANITIZED 1
#endif
#endif
bool address_space_can_be_limited() {
#if defined(ORVEXER_TEST_SANITIZED)
    return false;
#else
    return emulator_words().empty();
#endif
}

// Writes into a FIFO, in turn, each piece's text and then filler_bytes
// bytes of 'x' (64 KiB a write). Stops at the first failed write: when the
// reader has gone, the write fails (SIGPIPE is blocked in this thread).
struct fifo_piece {
    std::string text;
    std::size_t filler_bytes = 0;
};
void write_fifo_pieces(const std::string &fifo, const std::vector<fifo_piece> &pieces) {
    const int fd = open_fifo_writer(fifo);
    if (fd < 0) return;
    const std::string filler(64 * 1024, 'x');
    auto put = [&](const char *data, std::size_t size) {
        for (std::size_t at = 0; at < size;) {
            const ssize_t n = write(fd, data + at, size - at);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    };
    bool ok = true;
    for (const fifo_piece &p : pieces) {
        ok = ok && put(p.text.data(), p.text.size());
        for (std::size_t left = p.filler_bytes; ok && left > 0;) {
            const std::size_t n = std::min(left, filler.size());
            ok = put(filler.data(), n);
            left -= n;
        }
    }
    close(fd);
}

TEST_F(Sum, CheckPassesOverOverlongLinesWithoutKeepingThem) {
    // A check file whose line never ends (/dev/zero, say) must not fill
    // memory: a line longer than any line that can name a file is
    // improperly formatted and read to its newline without being kept.
    // 128 MiB of one line come through a FIFO to a program held to 64 MiB
    // of address space; the lines around it are checked, and so is the end
    // of a last overlong line without a newline.
    const std::string fifo = dir + "/fifo.sum";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer(write_fifo_pieces, fifo,
                       std::vector<fifo_piece>{{abc_256 + "  a\n", std::size_t{128} << 20},
                                               {"\n" + abc_256 + "  a\n", 20000}});
    process_options options{.cwd = dir};
    if (address_space_can_be_limited()) options.limits = {{RLIMIT_AS, rlim_t{64} << 20}};
    const auto r = run_program({tool, "-c", "-w", "fifo.sum"}, options);
    writer.join();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a: OK\na: OK\n");
    EXPECT_EQ(r.err, "orvexersum: fifo.sum: 2: improperly formatted ORVEXER checksum line\n"
                     "orvexersum: fifo.sum: 4: improperly formatted ORVEXER checksum line\n"
                     "orvexersum: WARNING: 2 lines are improperly formatted\n");
}

TEST_F(Sum, CheckTakesLinesUpToTheLongestThatCanNameAFile) {
    // The longest name open(2) takes (PATH_MAX - 1 bytes, most of them
    // backslashes, which escaping doubles) in the longest form of line is
    // checked; a line of exactly the bound is read, one byte more is not.
    const std::string part(200, '\\');
    std::string folders;
    while (folders.size() + part.size() + 1 + 64 < PATH_MAX - 1) folders += part + "/";
    fs::create_directories(dir + "/" + folders);
    const std::string leaf(PATH_MAX - 1 - folders.size(), 'f');
    const std::string name = folders + leaf;
    ASSERT_EQ(name.size(), std::size_t{PATH_MAX - 1});
    {
        // Its absolute path is longer than PATH_MAX: made from its folder.
        const int folder = open((dir + "/" + folders).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        const int fd = openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        close(folder);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "abc", 3), 3);
        close(fd);
    }
    const std::string longest =
        "\\ORVEXER-512 (" + orvexer::sum::escape_name(name) + ") = " + hex_of(512, "abc") + "\r";
    ASSERT_LE(longest.size(), orvexer::sum::max_check_line_bytes);
    const std::string untagged = abc_256 + "  a";
    const std::string at_bound = std::string(orvexer::sum::max_check_line_bytes - untagged.size(), ' ') + untagged;
    write_file(dir + "/sums", longest + "\n" + at_bound + "\n " + at_bound + "\n");
    const auto r = sum({"-c", "-w", "sums"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == "\\" + orvexer::sum::escape_name(name) + ": OK\na: OK\n") << r.out.substr(r.out.size() - 20);
    EXPECT_EQ(r.err, "orvexersum: sums: 3: improperly formatted ORVEXER checksum line\n"
                     "orvexersum: WARNING: 1 line is improperly formatted\n");
}

TEST_F(Sum, ReportsMemoryExhaustedInsteadOfAborting) {
    if (!address_space_can_be_limited()) GTEST_SKIP() << "the address space cannot be limited here";
    // Runs under ever larger limits of address space, from the least the
    // dynamic loader needs to one where all goes well, 32 KiB apart, so
    // that allocations fail at every point of a run with -j: options,
    // workers, buffers, check lines, a pipe on standard input. Each run
    // either succeeds, or says it ran out of memory and exits 1 after whole
    // lines of right output; none may die of a signal.
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string piped = random_bytes(600 * 1024, 5);
    std::string lines, expected;
    for (const std::string name : {"a", "big", "empty", "sp ace", "-", "a"}) {
        const std::string content = name == "-" ? piped : files[name];
        lines += hex_of(256, content) + "  " + name + "\n";
        expected += name + ": OK\n";
    }
    write_file(dir + "/sums", lines);
    auto run_under = [&](rlim_t limit_bytes) {
        std::thread writer(write_in_pieces, fifo, piped, 9);
        const auto r = run_program({tool, "-j", "4", "-c", "sums"},
                                   {.cwd = dir, .stdin_path = fifo, .limits = {{RLIMIT_AS, limit_bytes}}});
        writer.join();
        return r;
    };
    const auto loads = [](const process_result &r) {
        return !(r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos);
    };
    // Below some limit exec(2) fails (SIGSEGV, SIGKILL) or the loader does.
    rlim_t limit = 1 << 20;
    for (;; limit += 128 << 10) {
        ASSERT_LT(limit, rlim_t{256} << 20) << "the program never started";
        const auto r = run_under(limit);
        if (r.signal == 0 && loads(r)) break;
    }
    int exhausted = 0;
    for (int step = 0; step < 1000; ++step, limit += 32 << 10) {
        const auto r = run_under(limit);
        const std::string label = std::to_string(limit >> 10) + " KiB";
        EXPECT_EQ(r.signal, 0) << label << ": " << r.err;
        if (!loads(r)) continue;
        if (r.status == 0) {
            EXPECT_EQ(r.out, expected) << label;
            EXPECT_EQ(r.err, "") << label;
            break;
        }
        EXPECT_EQ(r.status, 1) << label;
        EXPECT_TRUE(r.err.ends_with("orvexersum: memory exhausted\n")) << label << ": " << r.err;
        EXPECT_TRUE(expected.starts_with(r.out)) << label << ": " << r.out;
        ++exhausted;
        if (testing::Test::HasFailure()) break;
    }
    // Else the allocations were never reached before all went well.
    EXPECT_GT(exhausted, 0);
    std::printf("runs out of memory: %d, up to %lu KiB\n", exhausted, static_cast<unsigned long>(limit >> 10));
}

TEST_F(Sum, ReadsNoMorePipesAtOnceThanWorkersCanUse) {
    // Each pipe being read holds a worker and its buffers. -j 1024 over
    // more FIFOs than workers are of use: the writers are opened as readers
    // come, and nothing is written until no new reader has come for half a
    // second; then each gets its content and the next ones are served.
    const unsigned cap = orvexer::sum::useful_workers();
    if (cap + 24 > 1024) GTEST_SKIP() << "more processors than -j 1024 reaches";
    std::vector<std::string> args = {tool, "-j", "1024"};
    std::vector<std::string> paths;
    std::string expected;
    for (unsigned i = 0; i < cap + 24; ++i) {
        paths.push_back(dir + "/p" + std::to_string(i));
        ASSERT_EQ(mkfifo(paths.back().c_str(), 0600), 0);
        args.push_back("p" + std::to_string(i));
        expected += hex_of(256, "pipe " + std::to_string(i)) + "  p" + std::to_string(i) + "\n";
    }
    running_process p = start_program(args, {.cwd = dir});
    std::vector<int> writers(paths.size(), -1);
    auto open_writers = [&] {
        unsigned opened = 0;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (writers[i] != -1) continue;
            writers[i] = open(paths[i].c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO: no reader yet
            if (writers[i] >= 0) ++opened;
        }
        return opened;
    };
    unsigned at_once = 0;
    for (int quiet_ms = 0; quiet_ms < 500; quiet_ms += 10) {
        if (const unsigned opened = open_writers(); opened > 0) {
            at_once += opened;
            quiet_ms = 0;
        }
        usleep(10000);
    }
    EXPECT_GT(at_once, 0u);
    EXPECT_LE(at_once, cap);
    std::size_t served = 0;
    for (int waits = 0; served < paths.size() && waits < 20000; ++waits) {
        open_writers();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (writers[i] < 0) continue;
            const std::string content = "pipe " + std::to_string(i);
            fcntl(writers[i], F_SETFL, 0);
            EXPECT_EQ(write(writers[i], content.data(), content.size()), static_cast<ssize_t>(content.size()));
            close(writers[i]);
            writers[i] = -2;  // served
            ++served;
        }
        usleep(1000);
    }
    const auto r = p.finish();
    EXPECT_EQ(served, paths.size());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << "the digests differ";
}

TEST_F(Sum, ManyJobsOverCheapLinesWakeFewThreads) {
    // 50,000 lines naming a file of three bytes with -j 1024: each line is
    // less work than waking a thread for it, and the emitter finishes lines
    // faster than workers could be woken one by one. Few waits in all: less
    // than one for two lines (a woken herd of idle workers per line makes
    // tens).
    std::string lines;
    for (int i = 0; i < 50000; ++i) lines += abc_256 + "  a\n";
    write_file(dir + "/sums", lines);
    const auto r = sum({"-j", "1024", "-c", "--quiet", "sums"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::printf("voluntary context switches: %ld\n", r.voluntary_switches);
#if !defined(ORVEXER_TEST_SANITIZED)
    // (A sanitizer's own locks wait too, and an emulator's threads: the
    // count means nothing there.)
    if (emulator_words().empty()) {
        EXPECT_LT(r.voluntary_switches, 25000);
    }
#endif
}

// Feeds each FIFO in order with its content once a reader has it open;
// gives up on one after about a second without a reader.
void feed_fifos(const std::vector<std::string> &paths, const std::vector<std::string> &contents) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        int fd = -1;
        for (int tries = 0; fd < 0 && tries < 1000; ++tries) {
            fd = open(paths[i].c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) usleep(1000);
        }
        if (fd < 0) continue;
        fcntl(fd, F_SETFL, 0);
        if (write(fd, contents[i].data(), contents[i].size()) < 0) {
        }
        close(fd);
    }
}

TEST_F(Sum, StaysWithinTheOpenFileLimit) {
    // 1,024 jobs and 32 descriptors over 64 FIFOs, which keep their readers
    // waiting (each with a descriptor), and 5,000 files: every one is
    // hashed, none fails for want of a descriptor.
    fs::create_directory(dir + "/many");
    std::vector<std::string> names, fifos, fifo_contents;
    std::string expected, sums;
    for (int i = 0; i < 5064; ++i) {
        names.push_back("many/f" + std::to_string(i));
        const std::string content = "file " + std::to_string(i);
        if (i < 64) {
            ASSERT_EQ(mkfifo((dir + "/" + names.back()).c_str(), 0600), 0);
            fifos.push_back(dir + "/" + names.back());
            fifo_contents.push_back(content);
        } else {
            write_file(dir + "/" + names.back(), content);
        }
        expected += hex_of(256, content) + "  " + names.back() + "\n";
        sums += names.back() + ": OK\n";
    }
    write_file(dir + "/many.sum", expected);
    const process_options limited{.cwd = dir, .limits = {{RLIMIT_NOFILE, 32}}};
    auto args = names;
    args.insert(args.begin(), {tool, "-j", "1024"});
    std::thread feeder(feed_fifos, fifos, fifo_contents);
    const auto r = run_program(args, limited);
    feeder.join();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.substr(0, 500), "");
    EXPECT_TRUE(r.out == expected) << "the digests differ";
    feeder = std::thread(feed_fifos, fifos, fifo_contents);
    const auto c = run_program({tool, "-c", "-j", "1024", "many.sum"}, limited);
    feeder.join();
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err.substr(0, 500), "");
    EXPECT_TRUE(c.out == sums) << "the check lines differ";
}

// Tests that hash tens of megabytes several times over: seconds in an
// optimised build, minutes under the sanitizers, so labelled slow.
class SumSlow : public Sum {};

// Waits until cond() holds, polling, for at most about ten seconds.
bool wait_until(const std::function<bool()> &cond) {
    for (int i = 0; i < 50000; ++i) {
        if (cond()) return true;
        usleep(200);
    }
    return false;
}

// The read position of a process's descriptor, from /proc.
long long position_of(pid_t pid, int fd) {
    const std::string info = read_file("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd)).value_or("");
    return info.rfind("pos:", 0) == 0 ? std::atoll(info.c_str() + 4) : -1;
}

TEST_F(SumSlow, DigestIsOfContentTheFileHeld) {
    // A file is changed once while it is hashed: cut by less than a page, by
    // more, grown, or rewritten at both ends in place. The digest must be
    // that of the file before or after the change, never of a mixture or of
    // bytes it never held. A named file is mapped; standard input that does
    // not start at the beginning of the file is read with read(2).
    std::mt19937 rng(11);
    std::string original((std::size_t{24} << 20) + 3000, '\0');
    for (char &c : original) c = static_cast<char>(rng());
    const std::string path = dir + "/changing";
    struct change {
        const char *label;
        std::function<void()> apply;
        std::string after;
    };
    std::string rewritten = original;
    std::fill_n(rewritten.begin(), 4096, 'x');
    std::fill_n(rewritten.end() - 4096, 4096, 'y');
    const std::vector<change> changes = {
        {"cut by less than a page", [&] { EXPECT_EQ(truncate(path.c_str(), (24 << 20) + 1000), 0); },
         original.substr(0, (std::size_t{24} << 20) + 1000)},
        {"cut by more than a page", [&] { EXPECT_EQ(truncate(path.c_str(), 1000), 0); }, original.substr(0, 1000)},
        {"grown", [&] {
             std::ofstream f(path, std::ios::binary | std::ios::app);
             f << std::string(5000, 'z');
         }, original + std::string(5000, 'z')},
        {"rewritten at both ends", [&] {
             std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(0);
             f << std::string(4096, 'x');
             f.seekp(static_cast<std::streamoff>(original.size() - 4096));
             f << std::string(4096, 'y');
         }, rewritten},
    };
    for (const bool on_stdin : {false, true}) {
        for (const change &c : changes) {
            const std::string label = std::string(c.label) + (on_stdin ? ", standard input" : ", mapped");
            const std::size_t from = on_stdin ? 1 : 0;
            const std::string before = hex_of(256, original.substr(from)), after = hex_of(256, c.after.substr(from));
            for (int run = 0; run < 2; ++run) {
                write_file(path, original);
                running_process p = on_stdin ? start_program({tool, "-"}, {.cwd = dir, .stdin_path = path, .stdin_offset = 1})
                                             : start_program({tool, "changing"}, {.cwd = dir});
                const std::string proc = "/proc/" + std::to_string(p.pid());
                // The change comes once hashing is under way: the file is
                // mapped, or a megabyte of it has been read.
                const bool started = wait_until([&] {
                    return on_stdin ? position_of(p.pid(), 0) > (1 << 20)
                                    : read_file(proc + "/maps").value_or("").find(path) != std::string::npos;
                });
                c.apply();
                const auto r = p.finish();
                EXPECT_TRUE(started) << label;
                EXPECT_EQ(r.status, 0) << label << ": " << r.err;
                const std::string digest = r.out.substr(0, 64);
                EXPECT_TRUE(digest == before || digest == after) << label << ": the digest of neither content";
            }
        }
    }
}

// Runs body with the calling thread (and so the children it starts) allowed
// on only the first `count` processors of its affinity mask; false when it
// has fewer.
bool on_processors(int count, const std::function<void()> &body) {
    cpu_set_t all, some;
    if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < count) return false;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some), ++taken;
    sched_setaffinity(0, sizeof some, &some);
    body();
    sched_setaffinity(0, sizeof all, &all);
    return true;
}

TEST_F(SumSlow, ReadsAPipeOnASecondThreadOnlyWithASecondProcessor) {
    // On one processor a second reading thread would only take turns with
    // the hashing one: the pipe is read where it is hashed. The threads are
    // counted while the program waits for more of the pipe.
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer has a thread of its own";
#endif
    if (!emulator_words().empty()) GTEST_SKIP() << "the emulator has threads of its own";
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string first(100000, 'p'), rest = "and the rest";
    for (const int processors : {1, 2}) {
        on_processors(processors, [&] {
            running_process p = start_program({tool, "fifo"}, {.cwd = dir});
            const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, first.data(), first.size()), static_cast<ssize_t>(first.size()));
            int in_pipe = 1;
            EXPECT_TRUE(wait_until([&] { return ioctl(fd, FIONREAD, &in_pipe) == 0 && in_pipe == 0; }));
            usleep(20000);
            const std::string status = read_file("/proc/" + std::to_string(p.pid()) + "/status").value_or("");
            const std::size_t at = status.find("Threads:");
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(std::atoi(status.c_str() + at + 8), processors) << processors << " processors";
            ASSERT_EQ(write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
            close(fd);
            const auto r = p.finish();
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, hex_of(256, first + rest) + "  fifo\n");
        });
    }
}

TEST_F(SumSlow, MapsTheNextWindowAheadAndSurvivesItsVanishing) {
    // With a second processor the next window of a mapped file is populated
    // on a second thread: a sparse file of three windows and a bit, with
    // data at the window edges, hashed whole on one processor and on two;
    // then cut to 1000 bytes while its second window is hashed.
    constexpr std::size_t window = orvexer::sum::file_hasher::map_window_bytes;
    const std::string path = dir + "/sparse";
    const std::size_t size = 3 * window + 12345;
    const std::vector<std::size_t> marks = {0, window - 7, window, 2 * window + 1, size - 7};
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        for (const std::size_t at : marks) ASSERT_EQ(pwrite(fd, "mark!!!", 7, static_cast<off_t>(at)), 7);
        close(fd);
    }
    // The digest of the same bytes, without holding all of them.
    orvexer::hasher h(256);
    const std::string zeros(1 << 20, '\0');
    for (std::size_t at = 0, m = 0; at < size;) {
        if (m < marks.size() && at == marks[m]) {
            h.update(std::string_view("mark!!!"));
            at += 7;
            ++m;
            continue;
        }
        const std::size_t until = m < marks.size() ? marks[m] : size;
        const std::size_t n = std::min(until - at, zeros.size());
        h.update(std::string_view(zeros.data(), n));
        at += n;
    }
    const std::string whole = h.finalize().hex() + "  sparse\n";
    for (const int processors : {1, 2}) {
        std::optional<process_result> r;
        if (!on_processors(processors, [&] { r = run_program({tool, "sparse"}, {.cwd = dir}); })) continue;
        EXPECT_EQ(r->status, 0) << processors << ": " << r->err;
        EXPECT_EQ(r->out, whole) << processors;
    }
    const std::string cut = hex_of(256, "mark!!!" + std::string(1000 - 7, '\0')) + "  sparse\n";
    on_processors(2, [&] {
        running_process p = start_program({tool, "sparse"}, {.cwd = dir});
        // Cut once a second window of it is mapped.
        const bool second = wait_until([&] {
            const std::string maps = read_file("/proc/" + std::to_string(p.pid()) + "/maps").value_or("");
            std::size_t n = 0;
            for (std::size_t at = 0; (at = maps.find(path, at)) != std::string::npos; ++at) ++n;
            return n >= 2;
        });
        EXPECT_EQ(truncate(path.c_str(), 1000), 0);
        const auto r = p.finish();
        EXPECT_TRUE(second);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == cut || r.out == whole) << r.out;
    });
}

TEST_F(SumSlow, GivesUpOnAFileThatKeepsChanging) {
    const std::string path = dir + "/busy";
    write_file(path, std::string(std::size_t{16} << 20, 'b'));
    for (const bool on_stdin : {false, true}) {
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            const int fd = open(path.c_str(), O_WRONLY);
            for (char c = 0; !stop; ++c) {
                if (pwrite(fd, &c, 1, 0) != 1) break;
                usleep(1000);
            }
            close(fd);
        });
        const auto r = on_stdin ? run_program({tool, "-"}, {.cwd = dir, .stdin_path = path}) : run_program({tool, "busy"}, {.cwd = dir});
        stop = true;
        writer.join();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("orvexersum: ") + (on_stdin ? "-" : "busy") + ": file changed while it was read\n");
    }
}

// --- check mode ---

TEST_F(Sum, ChecksWhatItWroteForEverySizeAndBothFormats) {
    for (int bits : {32, 64, 224, 256, 288, 384, 480, 512}) {
        for (bool tag : {false, true}) {
            std::vector<std::string> args = {"-l", std::to_string(bits), "a", "empty", "b\\c", "n\nl",
                                             "cr\rx", "sp ace"};
            if (tag) args.push_back("--tag");
            write_file(dir + "/sums", sum(args).out);
            const auto r = sum({"-c", "sums"});
            EXPECT_EQ(r.status, 0) << bits << " " << r.err;
            EXPECT_EQ(r.out, "a: OK\nempty: OK\n\\b\\\\c: OK\n\\n\\nl: OK\n\\cr\\rx: OK\nsp ace: OK\n");
            EXPECT_EQ(r.err, "");
            // The length option does not matter when checking.
            EXPECT_EQ(sum({"-c", "-l", "32", "sums"}).status, 0);
        }
    }
}

TEST_F(Sum, CheckTakesTheSizeFromTheLine) {
    const std::string h384 = hex_of(384, "abc");
    write_file(dir + "/sums", "ORVEXER-384 (a) = " + h384 + "\n" + h384 + "  a\n" + hex_of(32, "abc") +
                                  "  a\n" + "ORVEXER-512 (a) = " + h384 + "\n" + abc_256.substr(0, 60) +
                                  "  a\n" + "ORVEXER-256 (a) = " + hex_of(384, "abc").substr(0, 64) + "\n");
    const auto r = sum({"-c", "--warn", "sums"});
    EXPECT_EQ(r.status, 1);  // the last line is well formed, with a wrong digest
    EXPECT_EQ(r.out, "a: OK\na: OK\na: OK\na: FAILED\n");
    EXPECT_EQ(r.err, "orvexersum: sums: 4: improperly formatted ORVEXER checksum line\n"
                     "orvexersum: sums: 5: improperly formatted ORVEXER checksum line\n"
                     "orvexersum: WARNING: 2 lines are improperly formatted\n"
                     "orvexersum: WARNING: 1 computed checksum did NOT match\n");
}

TEST_F(Sum, CheckReadsNamedStandardInput) {
    write_file(dir + "/sums", abc_256 + "  -\n");
    EXPECT_EQ(sum({"-c", "sums"}, "abc").out, "-: OK\n");
    // ... but not when the check lines come from there too.
    const auto r = sum({"-c"}, abc_256 + "  -\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orvexersum: 'standard input': no properly formatted checksum lines found\n");
}

TEST_F(Sum, CheckRefusesLinesWithNul) {
    write_file(dir + "/sums", abc_256 + "  a" + std::string(1, '\0') + "junk\n" + abc_256 + "  a\n");
    const auto r = sum({"-c", "--strict", "sums"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "a: OK\n");
    EXPECT_EQ(r.err, "orvexersum: WARNING: 1 line is improperly formatted\n");
}

TEST_F(Sum, CheckFixesTheSeparatorPerCheckFile) {
    // coreutils carries the form of the first untagged line over to the
    // check files after it, so that whether one file passes depends on the
    // file checked before it; here each file decides for itself.
    write_file(dir + "/one.sum", abc_256 + " a\n");
    write_file(dir + "/two.sum", abc_256 + "  a\n");
    for (const auto &order : {std::vector<std::string>{"-c", "one.sum", "two.sum"}, {"-c", "two.sum", "one.sum"}}) {
        const auto r = sum(order);
        EXPECT_EQ(r.status, 0) << order[1] << r.err;
        EXPECT_EQ(r.out, "a: OK\na: OK\n") << order[1];
    }
}

TEST_F(Sum, CheckWithJobsKeepsTheOrder) {
    write_file(dir + "/sums", abc_256 + "  d\n" + abc_256 + "  missing\n" + "junk\n" + sum({"a", "empty", "big"}).out +
                                  empty_256 + "  a\n" + sum({"sp ace", "n\nl"}).out + abc_256 + "  -\n");
    const auto one = sum({"-c", "sums"}, "abc");
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out, "d: FAILED open or read\nmissing: FAILED open or read\na: OK\nempty: OK\nbig: OK\n"
                       "a: FAILED\nsp ace: OK\n\\n\\nl: OK\n-: OK\n");
    const auto many = sum({"-c", "-j", "8", "sums"}, "abc");
    EXPECT_EQ(many.status, one.status);
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(many.err, one.err);
}

// The same check-file situations for both programs, each with its own
// digests: they must agree on the exit status, on stderr (after the program
// name and the hash name are made alike) and, where the names need no
// escaping, on stdout.
struct situation {
    const char *label;
    std::vector<std::string> lines;  // see line_for
    bool same_stdout = true;
};

TEST_F(Sum, CheckAgreesWithThePeer) {
    const std::vector<situation> situations = {
        {"all good", {"good a", "good empty", "good sp ace"}},
        {"tagged", {"tag a", "tag empty"}},
        {"one bad", {"good a", "bad empty"}},
        {"two bad", {"bad a", "bad empty", "good sp ace"}},
        {"missing", {"good a", "missing nothere"}},
        {"only missing", {"missing nothere", "missing gone"}},
        {"missing and bad", {"missing nothere", "bad a"}},
        {"directory", {"missing d", "good a"}},
        {"malformed", {"good a", "junk", "junk"}},
        {"only malformed", {"junk"}},
        {"only comments", {"# a comment", ""}},
        {"empty file", {}},
        {"everything", {"junk", "good a", "bad sp ace", "missing nothere", "", "# c", "tag empty", "missing d"}},
        {"blank lines and comments", {"", "# comment", "good a", ""}},
        {"crlf", {"good a\r", "tag empty\r"}},
        {"leading blanks", {"  good a", "\tgood empty"}},
        {"binary marker", {"star a"}},
        {"upper-case hex", {"upper a"}},
        {"escaped names", {"good b\\c", "good n\nl", "good cr\rx"}, false},
        {"bad escape", {"badescape a"}},
        {"short hex", {"short a"}},
        {"stdin name", {"good -"}},
        // The first untagged line decides how digest and name are parted.
        {"two spaces, then one", {"good a", "single empty", "tab a", "star empty"}},
        {"one space, then two", {"single a", "good a", "star a", "tab empty"}},
        {"tab, then two spaces", {"tab a", "good a", "single empty"}},
        {"tab and star, then one space", {"tabstar a", "single a", "good empty"}},
        {"tagged, then one space, then two", {"tag a", "single a", "good a"}},
        {"junk, then one space, then two", {"junk", "single a", "good empty"}},
        {"bad escape fixes the form", {"badescape a", "single a"}},
    };
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"--quiet"}, {"--status"}, {"-w"}, {"--strict"}, {"--ignore-missing"},
        {"--strict", "--ignore-missing", "-w"}, {"--status", "--warn"}, {"--warn", "--quiet"},
    };
    for (const situation &s : situations) {
        std::string ours, theirs;
        for (const std::string &recipe : s.lines) {
            ours += line_for(recipe, false);
            theirs += line_for(recipe, true);
        }
        write_file(dir + "/ours.sum", ours);
        write_file(dir + "/theirs.sum", theirs);
        for (const auto &opts : option_sets) {
            auto a = opts, b = opts;
            a.insert(a.begin(), "-c");
            b.insert(b.begin(), "-c");
            a.push_back("ours.sum");
            b.push_back("theirs.sum");
            std::string label = s.label;
            for (const auto &o : opts) label += " " + o;
            const auto r = sum(a, "abc"), p = peer(b, "abc");
            EXPECT_EQ(r.status, p.status) << label << "\nours:\n" << r.err << "theirs:\n" << p.err;
            EXPECT_EQ(normalise(r.err), normalise(p.err)) << label;
            if (s.same_stdout) {
                EXPECT_EQ(r.out, p.out) << label;
            }
        }
    }
    // Several check files in one call, and the check lines from stdin.
    write_file(dir + "/ours1.sum", line_for("good a", false));
    write_file(dir + "/theirs1.sum", line_for("good a", true));
    write_file(dir + "/ours2.sum", line_for("bad a", false) + "junk\n");
    write_file(dir + "/theirs2.sum", line_for("bad a", true) + "junk\n");
    const auto r = sum({"-c", "ours1.sum", "ours2.sum", "nonexistent.sum", "ours1.sum"});
    const auto p = peer({"-c", "theirs1.sum", "theirs2.sum", "nonexistent.sum", "theirs1.sum"});
    EXPECT_EQ(r.status, p.status);
    EXPECT_EQ(r.out, p.out);
    EXPECT_EQ(normalise(r.err), normalise(p.err));
    const auto rs = sum({"-c"}, line_for("good a", false) + "junk\n");
    const auto ps = peer({"-c", "-"}, line_for("good a", true) + "junk\n");
    EXPECT_EQ(rs.status, ps.status);
    EXPECT_EQ(rs.out, ps.out);
}

TEST_F(Sum, CheckAgreesWithThePeerOnAllGoodExitStatus) {
    write_file(dir + "/ours.sum", line_for("good a", false) + line_for("junk", false));
    write_file(dir + "/theirs.sum", line_for("good a", true) + line_for("junk", true));
    EXPECT_EQ(sum({"-c", "ours.sum"}).status, 0);
    EXPECT_EQ(peer({"-c", "theirs.sum"}).status, 0);
}

}  // namespace
}  // namespace orvexer::test
