// SPDX-License-Identifier: Apache-2.0
// What the tests that run programs share: scratch folders, whole files read
// and written, and child processes started with a chosen working directory,
// standard input and output, resource limits and environment, whose exit
// status (or the signal that ended them), standard output and standard error
// come back to the test.
//
// A program of the build starts through the emulator of a cross build
// (emulator.h); a program of the build machine (sha256sum, the shell) starts
// as it is. Everything the child needs is made before the fork: between fork
// and exec the child only calls async-signal-safe functions, so that a test
// with threads of its own may start programs too.
#ifndef ORVEXER_TESTS_SUPPORT_PROCESS_H
#define ORVEXER_TESTS_SUPPORT_PROCESS_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "emulator.h"

extern char **environ;

namespace orvexer::test {

// The temporary directory: $TMPDIR, or /tmp when it is unset or empty.
inline std::string temporary_directory() {
    const char *tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// A fresh folder under the temporary directory, removed with its contents at
// the end of its scope; kept, and its path printed, when the test failed. Its
// path is canonical, as the kernel shows it (in /proc/PID/maps, say).
class scratch_folder {
public:
    scratch_folder() {
        std::string pattern = temporary_directory() + "/orvexer-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        path_ = std::filesystem::canonical(pattern);
    }
    ~scratch_folder() {
        if (testing::Test::HasFailure()) {
            std::printf("kept the folder of the failed test: %s\n", path_.c_str());
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder &) = delete;
    scratch_folder &operator=(const scratch_folder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The bytes of a file; nullopt when it cannot be opened.
inline std::optional<std::string> read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the file, or empties it, and writes these bytes; throws when it cannot.
inline void write_file(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Where the child's standard output goes.
enum class output {
    capture,              // an unnamed regular file, whose bytes come back as `out`
    full_device,          // /dev/full: every write fails with ENOSPC
    closed,               // descriptor 1 is not open
    pipe_without_reader,  // a pipe whose reading end is closed: writes fail with EPIPE
                          // (SIGPIPE is ignored, so that they fail instead of killing)
};

// How a child starts. Standard error is always captured.
struct process_options {
    std::filesystem::path cwd = {};                  // empty: the test's own
    std::filesystem::path stdin_path = "/dev/null";  // standard input, opened before the chdir
    off_t stdin_offset = 0;                          // where reading it starts
    output stdout_to = output::capture;
    std::vector<std::pair<int, rlim_t>> limits = {};  // RLIMIT_... and its value, soft and hard
    std::vector<int> ignored_signals = {};  // kept across exec; SIGXFSZ: writes past RLIMIT_FSIZE fail (EFBIG)
    std::vector<std::string> environment = {};        // NAME=VALUE, added or replacing the test's own
    // A library built for the target, preloaded into the program. In a cross
    // build the emulator, a program of the build machine, must not load it:
    // qemu-user's -E hands LD_PRELOAD to the emulated program alone.
    std::filesystem::path preload = {};
    bool build_machine = false;  // a program of the build machine: never under the emulator
};

struct process_result {
    int status = -1;       // exit status; -1 when a signal ended the process
    int signal = 0;        // the signal that ended it; 0 when it exited
    std::string out;       // standard output (output::capture only)
    std::string err;       // standard error
    long max_rss_kib = 0;  // peak resident memory (finish_watching_memory only)
    long voluntary_switches = 0;  // times the process waited (its threads' too, from wait4)
};

namespace detail {

inline std::string read_all(int fd) {
    std::string s;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n > 0) {
            s.append(buffer, static_cast<std::size_t>(n));
            at += n;
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    return s;
}

// An unnamed file for what the child writes: made and unlinked at once,
// above descriptor 2, closed on exec (the child's copy is its dup2).
inline int unnamed_file() {
    std::string pattern = temporary_directory() + "/orvexer-output-XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "mkostemp " + pattern);
    unlink(pattern.c_str());
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    if (high < 0) throw std::system_error(errno, std::generic_category(), "fcntl");
    return high;
}

// The test's environment with these NAME=VALUE settings added, each
// replacing a variable of the same name.
inline std::vector<std::string> environment_with(const std::vector<std::string> &settings) {
    const auto name_of = [](const std::string &s) { return s.substr(0, s.find('=')); };
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (std::none_of(settings.begin(), settings.end(),
                         [&](const std::string &s) { return name_of(s) == name_of(entry); }))
            env.push_back(entry);
    }
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

inline std::vector<char *> pointers_to(std::vector<std::string> &words) {
    std::vector<char *> pointers;
    for (std::string &w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace detail

// A started child: finish() waits for it and collects what it wrote. One
// dropped without finish() is killed and waited for.
class running_process {
public:
    running_process(pid_t pid, int out_fd, int err_fd) : pid_(pid), out_fd_(out_fd), err_fd_(err_fd) {}
    running_process(running_process &&other) noexcept
        : pid_(std::exchange(other.pid_, -1)), out_fd_(std::exchange(other.out_fd_, -1)),
          err_fd_(std::exchange(other.err_fd_, -1)) {}
    running_process(const running_process &) = delete;
    running_process &operator=(const running_process &) = delete;
    running_process &operator=(running_process &&) = delete;
    ~running_process() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            finish();
        }
    }

    pid_t pid() const { return pid_; }

    process_result finish() {
        process_result r;
        int ws = 0;
        pid_t waited = -1;
        struct rusage usage {};
        while (pid_ > 0 && (waited = wait4(pid_, &ws, 0, &usage)) < 0 && errno == EINTR) {
        }
        if (pid_ > 0 && waited == pid_) {
            if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
            if (WIFSIGNALED(ws)) r.signal = WTERMSIG(ws);
            r.voluntary_switches = usage.ru_nvcsw;
        }
        pid_ = -1;
        for (auto [fd, text] : {std::pair{&out_fd_, &r.out}, std::pair{&err_fd_, &r.err}}) {
            if (*fd < 0) continue;
            *text = detail::read_all(*fd);
            close(*fd);
            *fd = -1;
        }
        return r;
    }

    // The peak resident memory of the program (not of the test's copy that
    // was forked to start it, which getrusage would count too), watched
    // through /proc until it ends; then finish().
    process_result finish_watching_memory() {
        long peak = 0;
        const std::string proc = "/proc/" + std::to_string(pid_);
        const auto exe_of = [](const std::string &link) {
            char buf[4096];
            const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
            return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
        };
        const std::string self = exe_of("/proc/self/exe");
        for (;;) {
            siginfo_t info{};
            if (pid_ <= 0 ||
                waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid != 0)
                break;
            // Counted once the child runs the program, not the test's copy.
            const std::string status = read_file(proc + "/status").value_or("");
            const std::size_t at = status.find("VmHWM:");
            if (exe_of(proc + "/exe") != self && at != std::string::npos)
                peak = std::max(peak, std::atol(status.c_str() + at + 6));
            usleep(2000);
        }
        process_result r = finish();
        r.max_rss_kib = peak;
        return r;
    }

private:
    pid_t pid_;
    int out_fd_, err_fd_;  // -1: not captured, or already read
};

namespace detail {

// Forks a child set up as options say, with environment `env`, in which
// in_child runs; in_child does not return.
inline running_process start_child(const process_options &options, std::vector<std::string> env,
                                   const std::function<void()> &in_child) {
    const bool capture = options.stdout_to == output::capture;
    const int out_fd = capture ? unnamed_file() : -1;
    int err_fd = -1;
    try {
        err_fd = unnamed_file();
    } catch (...) {
        if (out_fd >= 0) close(out_fd);
        throw;
    }
    std::vector<char *> envp = pointers_to(env);
    const std::string stdin_path = options.stdin_path.string();
    const std::string cwd = options.cwd.string();

    std::fflush(nullptr);  // nothing buffered may be written twice
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        if (out_fd >= 0) close(out_fd);
        close(err_fd);
        throw std::system_error(error, std::generic_category(), "fork");
    }
    if (pid == 0) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        const int in = open(stdin_path.c_str(), O_RDONLY);
        if (in < 0) _exit(126);
        if (options.stdin_offset != 0 && lseek(in, options.stdin_offset, SEEK_SET) != options.stdin_offset)
            _exit(126);
        if (in != STDIN_FILENO) {
            dup2(in, STDIN_FILENO);
            close(in);
        }
        switch (options.stdout_to) {
        case output::capture: dup2(out_fd, STDOUT_FILENO); break;
        case output::full_device: {
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0) _exit(126);
            dup2(full, STDOUT_FILENO);
            if (full != STDOUT_FILENO) close(full);
            break;
        }
        case output::closed: close(STDOUT_FILENO); break;
        case output::pipe_without_reader: {
            int ends[2];
            if (pipe(ends) != 0) _exit(126);
            close(ends[0]);
            dup2(ends[1], STDOUT_FILENO);
            if (ends[1] != STDOUT_FILENO) close(ends[1]);
            sigaction(SIGPIPE, &ignore, nullptr);  // kept across exec
            break;
        }
        }
        dup2(err_fd, STDERR_FILENO);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        for (const int sig : options.ignored_signals) sigaction(sig, &ignore, nullptr);
        for (const auto &[resource, value] : options.limits) {
            const struct rlimit limit {value, value};
            if (setrlimit(resource, &limit) != 0) _exit(125);
        }
        environ = envp.data();
        in_child();
        _exit(127);
    }
    return running_process(pid, out_fd, err_fd);
}

} // namespace detail

// Starts argv[0] (a path, or a name looked up in PATH) with its arguments.
inline running_process start_program(std::vector<std::string> argv, const process_options &options = {}) {
    std::vector<std::string> settings = options.environment;
    if (!options.build_machine) argv = with_emulator(std::move(argv));
    if (!options.preload.empty()) {
        const std::string preload = "LD_PRELOAD=" + options.preload.string();
        if (options.build_machine || emulator_words().empty()) settings.push_back(preload);
        else argv.insert(argv.begin() + 1, {"-E", preload});
    }
    std::vector<char *> args = detail::pointers_to(argv);
    return detail::start_child(options, detail::environment_with(settings), [&] {
        execvp(args[0], args.data());
    });
}

inline process_result run_program(std::vector<std::string> argv, const process_options &options = {}) {
    return start_program(std::move(argv), options).finish();
}

// Runs body in a child process set up as options say (preload and
// build_machine aside, which concern programs); the child exits with body's
// result once its streams are flushed.
inline process_result run_in_child(const std::function<int()> &body, const process_options &options = {}) {
    return detail::start_child(options, detail::environment_with(options.environment), [&] {
               const int code = body();
               std::fflush(nullptr);
               _exit(code);
           }).finish();
}

} // namespace orvexer::test

#endif // ORVEXER_TESTS_SUPPORT_PROCESS_H
