// SPDX-License-Identifier: Apache-2.0
// orvexersum: prints or checks Orvexer digests of files, in the manner of
// the coreutils checksum programs.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <orvexer/orvexer.h>
#include <orvexer/orvexer.hpp>

#include "check_line.h"
#include "hash_file.h"
#include "orvexer_program.h"
#include "quote.h"
#include "run_in_order.h"

namespace orvexer::sum {
namespace {

constexpr const char *program = "orvexersum";

struct options {
    int digest_bits = 256;
    bool tag = false;
    bool zero = false;
    bool check = false;
    bool quiet = false;
    bool status = false;
    bool warn = false;
    bool strict = false;
    bool ignore_missing = false;
    int binary = -1;  // -b: 1, -t: 0, neither: -1
    unsigned jobs = 1;
    std::vector<std::string> files;
};

// A value from the command line in a message: always in quotes.
std::string quote_value(std::string_view value) {
    std::string q = quote_name(value);
    return q.empty() || (q[0] != '\'' && q[0] != '"') ? "'" + q + "'" : q;
}

void error(std::string_view name, std::string_view reason) {
    std::fprintf(stderr, "%s: %s: %.*s\n", program, quote_name(name).c_str(), static_cast<int>(reason.size()),
                 reason.data());
}

void usage_error(const char *message) {
    if (message != nullptr) std::fprintf(stderr, "%s: %s\n", program, message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
    std::exit(1);
}

// Ends the program when standard output could not be written.
void check_stdout() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(errno));
        std::exit(1);
    }
}

void print_help() {
    std::printf(
        "Usage: %s [OPTION]... [FILE]...\n"
        "Print or check Orvexer checksums.\n"
        "\n"
        "With no FILE, or when FILE is -, read standard input.\n"
        "  -b, --binary          read in binary mode (marks the lines with '*')\n"
        "  -c, --check           read checksums from the FILEs and check them\n"
        "  -l, --length=BITS     digest size in bits: a multiple of 32 from 32 to 512;\n"
        "                          0 or no option: 256\n"
        "      --tag             create a BSD-style checksum: ORVEXER-BITS (NAME) = HEX\n"
        "  -t, --text            read in text mode (default)\n"
        "  -z, --zero            end each output line with NUL, not newline,\n"
        "                          and disable file name escaping\n"
        "  -j, --jobs=N          hash up to N files at once (0: one per processor);\n"
        "                          output stays in the order of the FILEs\n"
        "\n"
        "The following five options are useful only when verifying checksums:\n"
        "      --ignore-missing  don't fail or report status for missing files\n"
        "      --quiet           don't print OK for each successfully verified file\n"
        "      --status          don't output anything, status code shows success\n"
        "      --strict          exit non-zero for improperly formatted checksum lines\n"
        "  -w, --warn            warn about improperly formatted checksum lines\n"
        "\n"
        "  -h, --help            display this help and exit\n"
        "      --version         output version information and exit\n"
        "\n"
        "When checking, the digest size of a line comes from its tag (ORVEXER-384)\n"
        "or, for an untagged line, from its number of hex digits (4 bits each).\n"
        "There is no difference between binary mode and text mode.\n"
        "Exit status: 0 if all went well, 1 if a file could not be read, a checksum\n"
        "did not match, or (with --strict) a line was improperly formatted.\n",
        program);
    check_stdout();
}

void print_version() {
    std::printf("%s (Orvexer) %s\n" ORVEXER_VERSION_NOTICE, program, ORVEXER_VERSION_STRING);
    check_stdout();
}

bool parse_number(const char *text, unsigned long max, unsigned long &value) {
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char *end = nullptr;
    value = std::strtoul(text, &end, 10);
    return errno == 0 && *end == '\0' && value <= max;
}

options parse_options(int argc, char **argv) {
    enum { opt_tag = 256, opt_quiet, opt_status, opt_strict, opt_ignore_missing, opt_version };
    static const option long_options[] = {
        {"binary", no_argument, nullptr, 'b'},
        {"text", no_argument, nullptr, 't'},
        {"length", required_argument, nullptr, 'l'},
        {"check", no_argument, nullptr, 'c'},
        {"tag", no_argument, nullptr, opt_tag},
        {"zero", no_argument, nullptr, 'z'},
        {"jobs", required_argument, nullptr, 'j'},
        {"ignore-missing", no_argument, nullptr, opt_ignore_missing},
        {"quiet", no_argument, nullptr, opt_quiet},
        {"status", no_argument, nullptr, opt_status},
        {"strict", no_argument, nullptr, opt_strict},
        {"warn", no_argument, nullptr, 'w'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, opt_version},
        {nullptr, 0, nullptr, 0},
    };
    // getopt's own messages start with argv[0].
    argv[0] = const_cast<char *>(program);
    options o;
    int c;
    while ((c = getopt_long(argc, argv, "bl:ctwzj:h", long_options, nullptr)) != -1) {
        switch (c) {
        case 'l': {
            unsigned long v = 0;
            // 0 stands for the default, as in b2sum.
            if (!parse_number(optarg, 512, v) || (v != 0 && !is_valid_digest_bits(static_cast<int>(v)))) {
                std::fprintf(stderr,
                             "%s: invalid length: %s; the digest size must be a multiple of 32 "
                             "from 32 to 512 bits\n",
                             program, quote_value(optarg).c_str());
                std::exit(1);
            }
            o.digest_bits = v != 0 ? static_cast<int>(v) : 256;
            break;
        }
        case 'j': {
            unsigned long v = 0;
            if (!parse_number(optarg, 1024, v)) {
                std::fprintf(stderr, "%s: invalid number of jobs: %s; expected 0 to 1024\n", program,
                             quote_value(optarg).c_str());
                std::exit(1);
            }
            o.jobs = v != 0 ? static_cast<unsigned>(v) : available_processors();
            break;
        }
        case 'b': o.binary = 1; break;
        case 't': o.binary = 0; break;
        case 'c': o.check = true; break;
        case 'z': o.zero = true; break;
        // As in coreutils, --tag implies binary mode; a later -t is an error.
        case opt_tag: o.tag = true, o.binary = 1; break;
        case opt_ignore_missing: o.ignore_missing = true; break;
        case opt_strict: o.strict = true; break;
        // As in coreutils, the last of --status, --warn and --quiet wins.
        case opt_status: o.status = true, o.warn = false, o.quiet = false; break;
        case 'w': o.status = false, o.warn = true, o.quiet = false; break;
        case opt_quiet: o.status = false, o.warn = false, o.quiet = true; break;
        case 'h': print_help(); std::exit(0);
        case opt_version: print_version(); std::exit(0);
        default: usage_error(nullptr);
        }
    }
    for (int i = optind; i < argc; ++i) o.files.emplace_back(argv[i]);
    if (o.files.empty()) o.files.emplace_back("-");

    // The order of these checks is coreutils' own.
    if (o.tag && o.binary == 0) usage_error("--tag does not support --text mode");
    if (o.check && o.zero) usage_error("the --zero option is not supported when verifying checksums");
    if (o.check && o.tag) usage_error("the --tag option is meaningless when verifying checksums");
    if (o.check && o.binary != -1)
        usage_error("the --binary and --text options are meaningless when verifying checksums");
    if (!o.check) {
        if (o.ignore_missing) usage_error("the --ignore-missing option is meaningful only when verifying checksums");
        if (o.quiet) usage_error("the --quiet option is meaningful only when verifying checksums");
        if (o.status) usage_error("the --status option is meaningful only when verifying checksums");
        if (o.warn) usage_error("the --warn option is meaningful only when verifying checksums");
        if (o.strict) usage_error("the --strict option is meaningful only when verifying checksums");
    }
    return o;
}

void write_out(const std::string &s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// One hasher per thread that hashes (the caller and the workers); each may
// read ahead on a thread of its own when there are processors enough for
// both.
std::vector<file_hasher> make_hashers(unsigned jobs) {
    const bool read_ahead = available_processors() >= 2 * jobs;
    std::vector<file_hasher> hashers;
    hashers.reserve(jobs + 1);
    for (unsigned i = 0; i <= jobs; ++i) hashers.emplace_back(read_ahead);
    return hashers;
}

// Items in flight with -j: enough to keep the workers busy behind a slow
// file, few enough to keep memory small.
std::size_t window_for(unsigned jobs) {
    return jobs <= 1 ? file_hasher::batch_files : std::clamp<std::size_t>(64 * jobs, 256, 4096);
}

int hash_files(const options &o, unsigned jobs) {
    std::vector<file_hasher> hashers = make_hashers(jobs);
    const std::size_t window = window_for(jobs);
    std::vector<file_digest> results(window);
    int status = 0;
    const bool binary = o.binary == 1 && !o.tag;
    run_in_order(
        jobs, window, file_hasher::batch_files, [&](std::size_t i) { return i < o.files.size(); },
        [&](std::size_t i) { return o.files[i] == "-"; },
        [&](const std::size_t *items, std::size_t count, unsigned slot) {
            file_hasher::request requests[file_hasher::batch_files];
            file_digest out[file_hasher::batch_files];
            for (std::size_t done = 0; done < count;) {
                const std::size_t n = std::min(count - done, file_hasher::batch_files);
                for (std::size_t k = 0; k < n; ++k) requests[k] = {&o.files[items[done + k]], o.digest_bits};
                hashers[slot].hash_batch(std::span(requests, n), std::span(out, n));
                for (std::size_t k = 0; k < n; ++k) results[items[done + k] % window] = std::move(out[k]);
                done += n;
            }
        },
        [&](std::size_t i) {
            const file_digest &r = results[i % window];
            if (r.error != 0) {
                error(o.files[i], r.reason());
                status = 1;
                return;
            }
            write_out(format_digest_line(o.digest_bits, r.value.hex(), o.files[i], o.tag, o.zero, binary));
        });
    return status;
}

// The name as a line of check output shows it: escaped behind a leading
// backslash when it holds a backslash, newline or carriage return.
std::string shown_name(const std::string &name) {
    return needs_escape(name) ? "\\" + escape_name(name) : name;
}

void warning(std::size_t n, const char *one, const char *many) {
    std::fprintf(stderr, "%s: WARNING: %zu %s\n", program, n, n == 1 ? one : many);
}

// The lines of a check file, one at a time: memory for one block and one
// line of at most max_check_line_bytes, however long the lines are.
class line_reader {
public:
    enum class result { line, overlong, end };
    explicit line_reader(int fd) : fd_(fd) {}
    // The next line without its newline (line); or overlong for a line of
    // more than max_check_line_bytes, which is read to its newline but not
    // kept; end at the end of the file or on a read error.
    result next(std::string_view &line) {
        bool overlong = false;
        for (;;) {
            const std::size_t nl = data_.find('\n', searched_);
            if ((nl == std::string::npos ? data_.size() : nl) - start_ > max_check_line_bytes) {
                // What was read of it is dropped at once; the rest as it comes.
                overlong = true;
                start_ = nl == std::string::npos ? data_.size() : nl;
            }
            if (nl != std::string::npos) {
                line = std::string_view(data_).substr(start_, nl - start_);
                start_ = searched_ = nl + 1;
                return overlong ? result::overlong : result::line;
            }
            searched_ = data_.size();
            if (at_end_) {
                if (start_ == data_.size() && !overlong) return result::end;
                line = std::string_view(data_).substr(start_);
                start_ = searched_ = data_.size();
                return overlong ? result::overlong : result::line;
            }
            data_.erase(0, start_);
            searched_ -= start_;
            start_ = 0;
            const std::size_t old = data_.size();
            data_.resize(old + block_bytes);
            ssize_t n;
            do n = ::read(fd_, data_.data() + old, block_bytes);
            while (n < 0 && errno == EINTR);
            data_.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            if (n < 0) failed_ = true;
            if (n <= 0) at_end_ = true;
        }
    }
    bool failed() const { return failed_; }

private:
    static constexpr std::size_t block_bytes = 64 * 1024;
    int fd_;
    std::string data_;
    std::size_t start_ = 0, searched_ = 0;  // the next line; how far it holds no newline
    bool at_end_ = false, failed_ = false;
};

struct check_item {
    parsed_line line;
    std::size_t number = 0;
    file_digest result;
};

// Checks the lines of one check file as they are read; true when all went
// well. Memory holds one line, or with -j the lines of one window.
bool check_one(const options &o, const std::string &check_name, std::vector<file_hasher> &hashers,
               unsigned jobs) {
    const bool from_stdin = check_name == "-";
    const std::string shown_check = from_stdin ? "standard input" : check_name;
    // Not through open_file: no worker holds a file between check files, so
    // there is nothing to wait for.
    const int fd = from_stdin ? STDIN_FILENO : ::open(check_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error(check_name, std::strerror(errno));
        return false;
    }
    line_reader reader(fd);

    const std::size_t window = window_for(jobs);
    std::vector<check_item> items(window);
    std::size_t number = 0;
    // The first untagged line fixes the form of the others, per check file.
    untagged_style style = untagged_style::unknown;
    auto next_line = [&](std::size_t i) {
        for (;;) {
            std::string_view line;
            const line_reader::result got = reader.next(line);
            if (got == line_reader::result::end) return false;
            check_item &item = items[i % window];
            item.number = ++number;
            // An overlong line names no file: improperly formatted.
            item.line = got == line_reader::result::line ? parse_check_line(line, style) : parsed_line{};
            item.result = {};
            if (item.line.kind == line_kind::ignored) continue;
            // A check file read from standard input cannot also name it.
            if (from_stdin && item.line.kind == line_kind::checksum && item.line.entry.name == "-")
                item.line.kind = line_kind::malformed;
            return true;
        }
    };

    std::size_t malformed = 0, proper = 0, unreadable = 0, mismatched = 0, matched = 0;
    run_in_order(
        jobs, window, file_hasher::batch_files, next_line,
        [&](std::size_t i) {
            // Standard input, and lines with nothing to do.
            const check_item &it = items[i % window];
            return it.line.kind != line_kind::checksum || it.line.entry.name == "-";
        },
        [&](const std::size_t *batch, std::size_t count, unsigned slot) {
            file_hasher::request requests[file_hasher::batch_files];
            file_digest out[file_hasher::batch_files];
            std::size_t which[file_hasher::batch_files];
            for (std::size_t done = 0; done < count;) {
                std::size_t n = 0;
                for (; done < count && n < file_hasher::batch_files; ++done) {
                    check_item &it = items[batch[done] % window];
                    if (it.line.kind != line_kind::checksum) continue;
                    requests[n] = {&it.line.entry.name, it.line.entry.digest_bits};
                    which[n++] = batch[done];
                }
                hashers[slot].hash_batch(std::span(requests, n), std::span(out, n));
                for (std::size_t k = 0; k < n; ++k) items[which[k] % window].result = std::move(out[k]);
            }
        },
        [&](std::size_t i) {
            const check_item &it = items[i % window];
            if (it.line.kind == line_kind::malformed) {
                ++malformed;
                if (o.warn)
                    std::fprintf(stderr, "%s: %s: %zu: improperly formatted ORVEXER checksum line\n", program,
                                 quote_name(shown_check).c_str(), it.number);
                return;
            }
            ++proper;
            const check_entry &e = it.line.entry;
            if (it.result.error != 0) {
                if (o.ignore_missing && it.result.error == ENOENT) return;
                error(e.name, it.result.reason());
                ++unreadable;
                if (!o.status) write_out(shown_name(e.name) + ": FAILED open or read\n");
                return;
            }
            if (it.result.value.hex() == e.hex) {
                ++matched;
                if (!o.status && !o.quiet) write_out(shown_name(e.name) + ": OK\n");
            } else {
                ++mismatched;
                if (!o.status) write_out(shown_name(e.name) + ": FAILED\n");
            }
        });
    if (!from_stdin) ::close(fd);
    if (reader.failed()) {
        std::fprintf(stderr, "%s: %s: read error\n", program, quote_name(shown_check).c_str());
        return false;
    }

    if (proper == 0) {
        std::fprintf(stderr, "%s: %s: no properly formatted checksum lines found\n", program,
                     quote_name(shown_check).c_str());
        return false;
    }
    if (!o.status) {
        std::fflush(stdout);
        if (malformed != 0) warning(malformed, "line is improperly formatted", "lines are improperly formatted");
        if (unreadable != 0) warning(unreadable, "listed file could not be read", "listed files could not be read");
        if (mismatched != 0)
            warning(mismatched, "computed checksum did NOT match", "computed checksums did NOT match");
        if (o.ignore_missing && matched == 0)
            std::fprintf(stderr, "%s: %s: no file was verified\n", program, quote_name(shown_check).c_str());
    }
    return mismatched == 0 && unreadable == 0 && (!o.strict || malformed == 0) &&
           (!o.ignore_missing || matched != 0);
}

int check_files(const options &o, unsigned jobs) {
    std::vector<file_hasher> hashers = make_hashers(jobs);
    bool ok = true;
    for (const std::string &name : o.files) ok = check_one(o, name, hashers, jobs) && ok;
    return ok ? 0 : 1;
}

} // namespace
} // namespace orvexer::sum

int main(int argc, char **argv) {
    using namespace orvexer::sum;
    orvexer::program::exit_when_memory_runs_out(program);
    // Names in messages are quoted by the characters of the user's locale.
    std::setlocale(LC_CTYPE, "");
    const options o = parse_options(argc, argv);
    // Each worker holds one file open at a time; two descriptors stay free
    // for the check file and the library.
    const unsigned jobs = usable_jobs(std::min(o.jobs, useful_workers()), 2);
    int status = o.check ? check_files(o, jobs) : hash_files(o, jobs);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(errno));
        status = 1;
    }
    return status;
}
