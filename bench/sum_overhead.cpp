// SPDX-License-Identifier: Apache-2.0
// sum_overhead: what orvexersum costs on top of the hash.
//
//   sum_overhead [--rounds=N] [--pipe] [--bits=B] ORVEXERSUM FILE
//
// FILE is read into memory once. Each round then times, in an order drawn
// afresh, (1) orvexer_hash over those bytes in this process, and (2) a run
// of `ORVEXERSUM -l B FILE`, or with --pipe `ORVEXERSUM -l B` reading the
// same bytes from a pipe that a child of this program writes from its own
// copy of them (64 KiB a write), so that the writer reads no file. The run
// is timed from fork to exit, and its CPU time comes from wait4 (the writer
// is another process and is not counted). Every run's digest must be the
// one computed in memory.
//
// The figures are the minima over the rounds, and the overhead is
// orvexersum's time less the hash's, as a share of the hash's, for the wall
// time and for the CPU time. Pin the whole run with taskset to choose the
// processors that it and its children share: one (taskset -c 9) or two
// (taskset -c 9,10).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <orvexer/orvexer.h>

namespace {

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double seconds_of(const timeval &t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

std::string hex_of(const unsigned char *digest, int bits) {
    std::string hex;
    char two[3];
    for (int i = 0; i < bits / 8; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

struct run_times {
    double wall = 0, cpu = 0;
    std::string out;
};

// Runs argv with standard output into a pipe that is read here, and
// standard input from `input` (or /dev/null when it is null); a child
// process writes input into a pipe for it.
bool run(const std::vector<std::string> &argv, const std::vector<unsigned char> *input, run_times &t) {
    int out[2], in[2] = {-1, -1};
    if (pipe(out) != 0 || (input != nullptr && pipe(in) != 0)) return false;
    const double start = seconds_now();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (input != nullptr) {
            dup2(in[0], STDIN_FILENO);
        } else {
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
        }
        for (const int fd : {out[0], out[1], in[0], in[1]})
            if (fd > 2) close(fd);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    pid_t writer = -1;
    if (input != nullptr) {
        writer = fork();
        if (writer == 0) {
            close(in[0]);
            close(out[0]);
            close(out[1]);
            for (std::size_t at = 0; at < input->size();) {
                const ssize_t n = write(in[1], input->data() + at, std::min<std::size_t>(65536, input->size() - at));
                if (n <= 0) _exit(1);
                at += static_cast<std::size_t>(n);
            }
            _exit(0);
        }
        close(in[0]);
        close(in[1]);
    }
    close(out[1]);
    t.out.clear();
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) t.out.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    t.wall = seconds_now() - start;
    t.cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    if (writer > 0) waitpid(writer, nullptr, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv) {
    int rounds = 10, bits = 256;
    bool from_pipe = false;
    int arg = 1;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        if (std::strncmp(argv[arg], "--rounds=", 9) == 0) rounds = std::atoi(argv[arg] + 9);
        else if (std::strncmp(argv[arg], "--bits=", 7) == 0) bits = std::atoi(argv[arg] + 7);
        else if (std::strcmp(argv[arg], "--pipe") == 0) from_pipe = true;
        else break;
    }
    if (argc - arg != 2 || rounds < 1 || bits < 32 || bits > 512 || bits % 32 != 0) {
        std::fprintf(stderr, "usage: sum_overhead [--rounds=N] [--pipe] [--bits=B] ORVEXERSUM FILE\n");
        return 2;
    }
    const std::string program = argv[arg], path = argv[arg + 1];

    std::vector<unsigned char> bytes;
    {
        const int fd = open(path.c_str(), O_RDONLY);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            std::fprintf(stderr, "sum_overhead: cannot read %s\n", path.c_str());
            return 1;
        }
        bytes.resize(static_cast<std::size_t>(st.st_size));
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = read(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0) return 1;
            at += static_cast<std::size_t>(n);
        }
        close(fd);
    }

    const std::vector<std::string> command =
        from_pipe ? std::vector<std::string>{program, "-l", std::to_string(bits)}
                  : std::vector<std::string>{program, "-l", std::to_string(bits), path};
    double best_hash = 1e300, best_wall = 1e300, best_cpu = 1e300;
    std::string expected;
    std::mt19937 order(12345);
    for (int round = 0; round < rounds; ++round) {
        const bool hash_first = order() % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == hash_first) {
                unsigned char digest[64];
                const double start = seconds_now();
                orvexer_hash(static_cast<unsigned>(bits), bytes.data(), bytes.size(), digest);
                best_hash = std::min(best_hash, seconds_now() - start);
                expected = hex_of(digest, bits);
            } else {
                run_times t;
                if (!run(command, from_pipe ? &bytes : nullptr, t)) {
                    std::fprintf(stderr, "sum_overhead: %s failed\n", program.c_str());
                    return 1;
                }
                if (!expected.empty() && t.out.compare(0, expected.size(), expected) != 0) {
                    std::fprintf(stderr, "sum_overhead: wrong digest: %s", t.out.c_str());
                    return 1;
                }
                best_wall = std::min(best_wall, t.wall);
                best_cpu = std::min(best_cpu, t.cpu);
            }
        }
    }
    std::printf("%s, %zu bytes, %d rounds: orvexer_hash %.3f s; orvexersum wall %.3f s (%+.1f %%), "
                "CPU %.3f s (%+.1f %%)\n",
                from_pipe ? "pipe" : "file", bytes.size(), rounds, best_hash, best_wall,
                100 * (best_wall - best_hash) / best_hash, best_cpu, 100 * (best_cpu - best_hash) / best_hash);
    return 0;
}
