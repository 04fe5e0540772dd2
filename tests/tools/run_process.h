// Runs a program with given arguments and standard input, and collects its
// exit status, standard output and standard error.
#ifndef ORVEXER_TESTS_RUN_PROCESS_H
#define ORVEXER_TESTS_RUN_PROCESS_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvexer::test {

struct process_result {
    int status = -1;  // exit status, or 128 + signal number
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

// Runs argv[0] (a path, or a name looked up in PATH) in directory cwd. Standard input comes from the file
// stdin_path; standard output goes to stdout_path when it is given.
inline process_result run_process(const std::vector<std::string> &argv, const std::string &cwd,
                                  const std::string &stdin_path = "/dev/null",
                                  const std::string &stdout_path = "") {
    char tmpl[] = "/tmp/orvexer-run-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (dir == nullptr) return {};
    const std::string out_path = stdout_path.empty() ? std::string(dir) + "/out" : stdout_path;
    const std::string err_path = std::string(dir) + "/err";

    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(stdin_path.c_str(), O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    process_result r;
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid)
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (stdout_path.empty()) r.out = read_file(out_path);
    r.err = read_file(err_path);
    if (stdout_path.empty()) unlink(out_path.c_str());
    unlink(err_path.c_str());
    rmdir(dir);
    return r;
}

} // namespace orvexer::test

#endif // ORVEXER_TESTS_RUN_PROCESS_H
