// orvexersum: prints or checks Orvexer digests of files, in the manner of
// the coreutils checksum programs.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <orvexer/orvexer.hpp>

#include "check_line.h"
#include "hash_file.h"
#include "run_in_order.h"

namespace orvexer::sum {
namespace {

// Turns the command line into either a list of file digests or a verification of earlier lists,
// and the outcome into an exit status. parse_options builds one options value, which main passes
// read-only to hash_files or check_files. Both modes give run_in_order three callbacks: one picks
// out the entries that name standard input, one hashes an entry with the hasher of a slot, and one
// reports it. The hashing callback leaves its digest in a vector element that the reporting
// callback then reads by the same index. Results go to stdout and messages to stderr, and main
// flushes stdout before it settles the status.
constexpr const char *program = "orvexersum";

// After parse_options, files holds at least one name and jobs is at least 1. The flags from quiet
// to ignore_missing are set only together with check, tag and zero only without it, and at most
// one of quiet, status and warn is true.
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
    unsigned jobs = 1;
    std::vector<std::string> files;
};

// A name as it appears in an error message: as it is when it is plain, in
// shell quotes otherwise, with control characters as $'\n' and the like, so
// that one message is always one line.
std::string quote(std::string_view name, bool always = false) {
    // An empty name is never plain, so it shows as a pair of quotes instead of vanishing from the
    // message.
    bool plain = !always && !name.empty();
    bool control = false;
    // The bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 names, count as
    // plain and not as negative values below 0x20.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) control = true;
        if (!(c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              std::strchr("-_./:,+@%=^~", c) != nullptr))
            plain = false;
    }
    if (plain) return std::string(name);
    std::string out = "'";
    for (unsigned char c : name) {
        if (c == '\'') {
            // A quote cannot be escaped inside single quotes, so the string is closed, an escaped
            // quote added and the string reopened: it's becomes 'it'\''s'.
            out += "'\\''";
        } else if (control && (c < 0x20 || c == 0x7f)) {
            // The longest escape is a backslash and three octal digits, \177 for 0x7f, which with
            // its NUL takes 5 of the 8 bytes.
            char esc[8];
            if (c == '\n') std::snprintf(esc, sizeof esc, "\\n");
            else if (c == '\t') std::snprintf(esc, sizeof esc, "\\t");
            else if (c == '\r') std::snprintf(esc, sizeof esc, "\\r");
            else std::snprintf(esc, sizeof esc, "\\%03o", c);
            // Closes the plain quotes, puts the escape in $'...' and reopens them: a, newline, b
            // comes out as 'a'$'\n''b'.
            out += "'$'";
            out += esc;
            out += "''";
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "'";
    return out;
}

// Only prints; the callers record the failure in their own status or count. The reason is printed
// by length because a string_view need not end in NUL.
void error(std::string_view name, std::string_view reason) {
    std::fprintf(stderr, "%s: %s: %.*s\n", program, quote(name).c_str(), static_cast<int>(reason.size()),
                 reason.data());
}

// Does not return, so callers need no code after it. A null message prints the hint alone, for the
// case where getopt_long has already reported the bad option.
void usage_error(const char *message) {
    if (message != nullptr) std::fprintf(stderr, "%s: %s\n", program, message);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
    std::exit(1);
}

void print_help() {
    std::printf(
        "Usage: %s [OPTION]... [FILE]...\n"
        "Print or check Orvexer checksums.\n"
        "\n"
        "With no FILE, or when FILE is -, read standard input.\n"
        "  -l, --length=BITS     digest size in bits: a multiple of 32 from 32 to 512;\n"
        "                          default 256\n"
        "  -c, --check           read checksums from the FILEs and check them\n"
        "      --tag             create a BSD-style checksum: ORVEXER-BITS (NAME) = HEX\n"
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
        "Exit status: 0 if all went well, 1 if a file could not be read, a checksum\n"
        "did not match, or (with --strict) a line was improperly formatted.\n",
        program);
}

bool parse_number(const char *text, unsigned long max, unsigned long &value) {
    // strtoul would accept leading blanks and a sign, and turn -1 into a huge value. Requiring a
    // digit first rules these out, along with empty text.
    if (*text < '0' || *text > '9') return false;
    // strtoul sets errno on overflow but does not clear it on success, so an old error would
    // otherwise look like an overflow.
    errno = 0;
    char *end = nullptr;
    value = std::strtoul(text, &end, 10);
    // The end test rejects trailing text such as 64k. value may have been changed even when the
    // result is false.
    return errno == 0 && *end == '\0' && value <= max;
}

options parse_options(int argc, char **argv) {
    // Long-only options are numbered from 256, above any character code, so they cannot clash with
    // the short option letters in the switch.
    enum { opt_tag = 256, opt_quiet, opt_status, opt_strict, opt_ignore_missing, opt_version };
    static const option long_options[] = {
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
    while ((c = getopt_long(argc, argv, "l:cwzj:h", long_options, nullptr)) != -1) {
        switch (c) {
        case 'l': {
            unsigned long v = 0;
            // The limit of 512 is checked first, so the cast to int cannot overflow. A 0 gets
            // through parse_number and is left to is_valid_digest_bits.
            if (!parse_number(optarg, 512, v) || !is_valid_digest_bits(static_cast<int>(v))) {
                std::fprintf(stderr,
                             "%s: invalid length: %s; the digest size must be a multiple of 32 "
                             "from 32 to 512 bits\n",
                             program, quote(optarg, true).c_str());
                std::exit(1);
            }
            o.digest_bits = static_cast<int>(v);
            break;
        }
        case 'j': {
            unsigned long v = 0;
            if (!parse_number(optarg, 1024, v)) {
                std::fprintf(stderr, "%s: invalid number of jobs: %s; expected 0 to 1024\n", program,
                             quote(optarg, true).c_str());
                std::exit(1);
            }
            // hardware_concurrency may return 0 when the count is unknown; max then still gives
            // one job.
            o.jobs = v != 0 ? static_cast<unsigned>(v) : std::max(1u, std::thread::hardware_concurrency());
            break;
        }
        case 'c': o.check = true; break;
        case 'z': o.zero = true; break;
        case opt_tag: o.tag = true; break;
        case opt_ignore_missing: o.ignore_missing = true; break;
        case opt_strict: o.strict = true; break;
        // As in coreutils, the last of --status, --warn and --quiet wins.
        case opt_status: o.status = true, o.warn = false, o.quiet = false; break;
        case 'w': o.status = false, o.warn = true, o.quiet = false; break;
        case opt_quiet: o.status = false, o.warn = false, o.quiet = true; break;
        // exit would also flush stdout but ignore a failure, so the flush is done here to let a
        // failed write show in the status.
        case 'h': print_help(); std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        case opt_version:
            std::printf("%s (Orvexer) %s\n", program, ORVEXER_VERSION);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        default: usage_error(nullptr);
        }
    }
    for (int i = optind; i < argc; ++i) o.files.emplace_back(argv[i]);
    if (o.files.empty()) o.files.emplace_back("-");

    // Conflicts are checked after the loop because options may come in any order: --quiet is fine
    // before -c as well as after it.
    if (o.check && o.tag) usage_error("the --tag option is meaningless when verifying checksums");
    if (o.check && o.zero) usage_error("the --zero option is not supported when verifying checksums");
    if (!o.check) {
        if (o.ignore_missing) usage_error("the --ignore-missing option is meaningful only when verifying checksums");
        if (o.quiet) usage_error("the --quiet option is meaningful only when verifying checksums");
        if (o.status) usage_error("the --status option is meaningful only when verifying checksums");
        if (o.warn) usage_error("the --warn option is meaningful only when verifying checksums");
        if (o.strict) usage_error("the --strict option is meaningful only when verifying checksums");
    }
    return o;
}

// Writes by length, so the NUL that ends a line under --zero is written too. The return value can
// be dropped because the stream keeps its error flag, which main tests at the end.
void write_out(const std::string &s) { std::fwrite(s.data(), 1, s.size(), stdout); }

int hash_files(const options &o) {
    // The slot number indexes this vector, so it may run from 0 to o.jobs. A hasher owns a read
    // buffer and must not serve two files at once.
    std::vector<file_hasher> hashers(o.jobs + 1);
    // Sized in advance, so the hashing callbacks write to separate elements and nothing is
    // reallocated under them.
    std::vector<file_digest> results(o.files.size());
    int status = 0;
    run_in_order(
        o.files.size(), o.jobs, [&](std::size_t i) { return o.files[i] == "-"; },
        [&](std::size_t i, unsigned slot) { results[i] = hashers[slot].hash(o.files[i], o.digest_bits); },
        [&](std::size_t i) {
            const file_digest &r = results[i];
            if (r.error != 0) {
                error(o.files[i], std::strerror(r.error));
                // One unreadable file makes the exit status 1, but the remaining files are still
                // hashed and printed.
                status = 1;
                return;
            }
            write_out(format_digest_line(o.digest_bits, r.value.hex(), o.files[i], o.tag, o.zero));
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

// Reads a whole check file (standard input for "-").
bool read_all(const std::string &name, std::string &content) {
    const bool is_stdin = name == "-";
    std::FILE *f = is_stdin ? stdin : std::fopen(name.c_str(), "rb");
    if (f == nullptr) {
        error(name, std::strerror(errno));
        return false;
    }
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
    // fread returns 0 both at end of file and on an error, so the stream has to be asked which it
    // was.
    const bool failed = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int err = errno;
    if (!is_stdin) std::fclose(f);
    if (failed) {
        error(is_stdin ? "standard input" : name, std::strerror(err));
        return false;
    }
    return true;
}

// Filled in two steps: the parsing loop sets line and number, the hashing callback sets result.
// The number is stored because ignored lines are dropped, so the index does not give the line's
// place in the file.
struct check_item {
    parsed_line line;
    std::size_t number = 0;
    file_digest result;
};

// Checks the lines of one check file; true when all went well.
bool check_one(const options &o, const std::string &check_name, std::vector<file_hasher> &hashers) {
    const bool from_stdin = check_name == "-";
    const std::string shown_check = from_stdin ? "standard input" : check_name;
    std::string content;
    if (!read_all(check_name, content)) return false;

    std::vector<check_item> items;
    std::size_t number = 0;
    // A last line without a newline ends at content.size(), which puts start one past it and stops
    // the loop. Both "a\nb" and "a\nb\n" give two lines, and empty content gives none.
    for (std::size_t start = 0; start < content.size();) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        check_item item;
        item.number = ++number;
        item.line = parse_check_line(std::string_view(content).substr(start, end - start));
        // A check file read from standard input cannot also name it.
        if (from_stdin && item.line.kind == line_kind::checksum && item.line.entry.name == "-")
            item.line.kind = line_kind::malformed;
        // Malformed lines are kept so that they are reported in their place among the results.
        if (item.line.kind != line_kind::ignored) items.push_back(std::move(item));
        start = end + 1;
    }

    std::size_t malformed = 0, proper = 0, unreadable = 0, mismatched = 0, matched = 0;
    run_in_order(
        items.size(), o.jobs,
        [&](std::size_t i) {
            return items[i].line.kind == line_kind::checksum && items[i].line.entry.name == "-";
        },
        [&](std::size_t i, unsigned slot) {
            check_item &it = items[i];
            // A malformed line is not hashed and keeps a result with error 0, so the report must
            // look at the kind before the result. The digest size comes from the line, not from
            // --length.
            if (it.line.kind == line_kind::checksum)
                it.result = hashers[slot].hash(it.line.entry.name, it.line.entry.digest_bits);
        },
        [&](std::size_t i) {
            check_item &it = items[i];
            if (it.line.kind == line_kind::malformed) {
                ++malformed;
                if (o.warn)
                    std::fprintf(stderr, "%s: %s: %zu: improperly formatted ORVEXER checksum line\n", program,
                                 quote(shown_check).c_str(), it.number);
                return;
            }
            // Counts lines that parsed, whatever becomes of their files, so a list of nothing but
            // missing files is still a properly formatted one.
            ++proper;
            const check_entry &e = it.line.entry;
            if (it.result.error != 0) {
                // A skipped file adds to neither unreadable nor matched; if all are skipped,
                // matched stays 0 and the check fails below.
                if (o.ignore_missing && it.result.error == ENOENT) return;
                error(e.name, std::strerror(it.result.error));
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
            it.result = {};
        });

    // Also reached for an empty check file. This fails without --strict too.
    if (proper == 0) {
        std::fprintf(stderr, "%s: %s: no properly formatted checksum lines found\n", program,
                     quote(shown_check).c_str());
        return false;
    }
    if (!o.status) {
        // Pushes out the buffered result lines first, so that the warnings on stderr follow them
        // when both go to one terminal.
        std::fflush(stdout);
        if (malformed != 0) warning(malformed, "line is improperly formatted", "lines are improperly formatted");
        if (unreadable != 0) warning(unreadable, "listed file could not be read", "listed files could not be read");
        if (mismatched != 0)
            warning(mismatched, "computed checksum did NOT match", "computed checksums did NOT match");
        if (o.ignore_missing && matched == 0)
            std::fprintf(stderr, "%s: %s: no file was verified\n", program, quote(shown_check).c_str());
    }
    // With three matches and one malformed line this is true, but false under --strict.
    return mismatched == 0 && unreadable == 0 && (!o.strict || malformed == 0) &&
           (!o.ignore_missing || matched != 0);
}

int check_files(const options &o) {
    std::vector<file_hasher> hashers(o.jobs + 1);
    bool ok = true;
    // check_one stands before ok so that it runs even after a failure; the other way round, &&
    // would skip the remaining check files.
    for (const std::string &name : o.files) ok = check_one(o, name, hashers) && ok;
    return ok ? 0 : 1;
}

} // namespace
} // namespace orvexer::sum

int main(int argc, char **argv) {
    using namespace orvexer::sum;
    const options o = parse_options(argc, argv);
    int status = o.check ? check_files(o) : hash_files(o);
    // The flush catches errors in output still buffered, ferror those of earlier writes. Either
    // one turns a successful run into status 1.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(errno));
        status = 1;
    }
    return status;
}
