// Runs a program with given arguments and standard input, and collects its
// exit status, standard output and standard error.
#ifndef ORVEXER_TESTS_RUN_PROCESS_H
#define ORVEXER_TESTS_RUN_PROCESS_H

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace orvexer::test {

struct process_result {
    int status = -1;  // exit status, or 128 + signal number
    long max_rss_kib = 0;  // the peak resident memory of the process, as getrusage says
    std::string out;
    std::string err;
};

inline std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void write_file(const std::string &path, const std::string &content) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
}

// A started program; finish() waits for it and collects its output.
struct running_process {
    pid_t pid = -1;
    std::string dir, out_path, err_path;
    bool own_out = true;

    // The peak resident memory of the program (not of the test process it
    // was forked from, which getrusage would count too), watched through
    // /proc until it ends; then finish() as below.
    process_result finish_watching_memory() {
        long peak = 0;
        const std::string proc = "/proc/" + std::to_string(pid);
        const auto exe_of = [](const std::string &link) {
            char buf[4096];
            const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
            return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
        };
        const std::string self = exe_of("/proc/self/exe");
        for (;;) {
            siginfo_t info{};
            if (pid <= 0 || waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                info.si_pid != 0)
                break;
            // Counted once the child runs the program, not the test's copy.
            const std::string status = read_file(proc + "/status");
            const std::size_t at = status.find("VmHWM:");
            if (exe_of(proc + "/exe") != self && at != std::string::npos)
                peak = std::max(peak, std::atol(status.c_str() + at + 6));
            usleep(2000);
        }
        process_result r = finish();
        r.max_rss_kib = peak;
        return r;
    }

    process_result finish() {
        process_result r;
        int wstatus = 0;
        struct rusage usage {};
        if (pid > 0 && wait4(pid, &wstatus, 0, &usage) == pid) {
            r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
            r.max_rss_kib = usage.ru_maxrss;
        }
        if (own_out) r.out = read_file(out_path);
        r.err = read_file(err_path);
        if (own_out) unlink(out_path.c_str());
        unlink(err_path.c_str());
        rmdir(dir.c_str());
        return r;
    }
};

// What the child gets besides its arguments: resource limits (soft and hard),
// environment variables (NAME=VALUE) set before it starts, and where its
// standard input starts.
struct child_setup {
    std::vector<std::pair<int, rlim_t>> limits;
    std::vector<std::string> environment;
    off_t stdin_offset = 0;
};

// Starts argv[0] (a path, or a name looked up in PATH) in directory cwd.
// Standard input comes from the file stdin_path; standard output goes to
// stdout_path when it is given.
inline running_process start_process(const std::vector<std::string> &argv, const std::string &cwd,
                                     const std::string &stdin_path = "/dev/null",
                                     const std::string &stdout_path = "", const child_setup &setup = {}) {
    running_process p;
    char tmpl[] = "/tmp/orvexer-run-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (dir == nullptr) return p;
    p.dir = dir;
    p.own_out = stdout_path.empty();
    p.out_path = p.own_out ? p.dir + "/out" : stdout_path;
    p.err_path = p.dir + "/err";

    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    std::fflush(nullptr);
    p.pid = fork();
    if (p.pid == 0) {
        const int in = open(stdin_path.c_str(), O_RDONLY);
        const int out = open(p.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(p.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        if (setup.stdin_offset != 0 && lseek(in, setup.stdin_offset, SEEK_SET) != setup.stdin_offset) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (int fd : {in, out, err})
            if (fd > 2) close(fd);
        for (const auto &[resource, value] : setup.limits) {
            const struct rlimit l {value, value};
            if (setrlimit(resource, &l) != 0) _exit(125);
        }
        for (const std::string &e : setup.environment) putenv(const_cast<char *>(e.c_str()));
        execvp(args[0], args.data());
        _exit(127);
    }
    return p;
}

inline process_result run_process(const std::vector<std::string> &argv, const std::string &cwd,
                                  const std::string &stdin_path = "/dev/null",
                                  const std::string &stdout_path = "", const child_setup &setup = {}) {
    return start_process(argv, cwd, stdin_path, stdout_path, setup).finish();
}

} // namespace orvexer::test

#endif // ORVEXER_TESTS_RUN_PROCESS_H
