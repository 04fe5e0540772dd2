// Runs the KAT program in a folder of its own and collects what it printed.
#ifndef ORVEXER_HOSTILE_KAT_RUNNER_H
#define ORVEXER_HOSTILE_KAT_RUNNER_H

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "emulator.h"

namespace orvexer::test {

// A fresh folder under the temporary directory, removed with its contents.
class temp_folder {
public:
    temp_folder() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvexer-hostile.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~temp_folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    temp_folder(const temp_folder &) = delete;
    temp_folder &operator=(const temp_folder &) = delete;

    const std::filesystem::path &path() const { return path_; }

    void write(const std::string &name, const std::string &bytes) const {
        std::ofstream out(path_ / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + name);
    }

    // The file's bytes, or nullopt-like "<missing>" marker via exists().
    bool exists(const std::string &name) const { return std::filesystem::exists(path_ / name); }
    std::string read(const std::string &name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};

struct run_result {
    int status = -1;         // exit status, or -1 when killed by a signal
    int signal = 0;          // the signal that ended it, if any
    std::string out;         // standard output
    std::string err;         // standard error
};

inline std::string drain(int fd) {
    std::string s;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) s.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    return s;
}

// Runs program without arguments in folder. Standard error goes to a file,
// so that neither pipe can fill up while the other is read.
inline run_result run_in(const std::string &program, const std::filesystem::path &folder) {
    int out_pipe[2];
    if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
    const std::string err_file = (folder / ".stderr").string();
    const program_command command({program});
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        dup2(out_pipe[1], STDOUT_FILENO);
        close(out_pipe[0]);
        close(out_pipe[1]);
        std::FILE *err = std::fopen(err_file.c_str(), "w");
        if (err) dup2(fileno(err), STDERR_FILENO);
        command.exec();
        _exit(127);
    }
    close(out_pipe[1]);
    run_result r;
    r.out = drain(out_pipe[0]);
    close(out_pipe[0]);
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
    if (WIFSIGNALED(ws)) r.signal = WTERMSIG(ws);
    std::ifstream in(err_file, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(err_file);
    return r;
}

} // namespace orvexer::test

#endif // ORVEXER_HOSTILE_KAT_RUNNER_H
