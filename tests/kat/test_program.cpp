// SPDX-License-Identifier: Apache-2.0
// The orvexerKAT program as users run it: a scratch folder per case holding
// four small input files (a repeat count of 2 keeps the extremely long test
// short), one input changed or removed, and then exactly what it prints, its
// exit status, and which result files it leaves with what in them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <orvexer/orvexer.h>

#include "kat_test_support.h"
#include "orvexerKAT.h"

namespace orvexer::kat::test {
namespace {

const std::string algorithm = " Orvexer";
const std::string submitter = " The Orvexer team";
const std::string text64 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno";
constexpr int digest_sizes[] = {224, 256, 384, 512};

const std::vector<record> &short_records() {
    static const std::vector<record> rs = {random_record(0, 21), random_record(12, 22),
                                           random_record(1000, 23)};
    return rs;
}
const std::vector<record> &long_records() {
    static const std::vector<record> rs = {random_record(2048, 24), random_record(3054, 25)};
    return rs;
}
const bytes &seed() {
    static const bytes s = random_record(1024, 26).message;
    return s;
}

std::string short_input() {
    return input_header("ShortMsgKAT.txt", algorithm, submitter) + input_records(short_records());
}
std::string long_input() {
    return input_header("LongMsgKAT.txt", algorithm, submitter) + input_records(long_records());
}
std::string extremely_long_fields() { return "Repeat = 2\nText = " + text64 + "\nMD = ??\n"; }
std::string extremely_long_input() {
    return input_header("ExtremelyLongMsgKAT.txt", algorithm, submitter) + extremely_long_fields();
}
std::string monte_carlo_input() {
    return input_header("MonteCarlo.txt", algorithm, submitter) + "Seed = " + upper_hex(seed()) +
           "\n";
}

std::string name_of(const char *stem, int bits) {
    return std::string(stem) + "_" + std::to_string(bits) + ".txt";
}

// The complete result file of a run on the unchanged inputs; each one is
// computed once.
const std::string &complete(const std::string &name) {
    static std::map<std::string, std::string> files;
    if (auto it = files.find(name); it != files.end()) return it->second;
    std::string content;
    for (const int bits : digest_sizes) {
        if (name == name_of("ShortMsgKAT", bits))
            content = expected_message_result(message_kind::short_messages, bits, algorithm,
                                              submitter, short_records());
        if (name == name_of("LongMsgKAT", bits))
            content = expected_message_result(message_kind::long_messages, bits, algorithm,
                                              submitter, long_records());
        if (name == name_of("ExtremelyLongMsgKAT", bits))
            content = expected_extremely_long_result(bits, algorithm, submitter, 2, text64);
        if (name == name_of("MonteCarlo", bits))
            content = expected_monte_carlo_result(bits, algorithm, submitter, seed());
    }
    return files[name] = content;
}

// The result files and console lines of the first `count` generators of a
// run on the unchanged inputs, in the order of the run.
struct progress {
    std::string out;
    std::map<std::string, std::string> files;
};

progress first_generators(int count) {
    static const char *stems[] = {"ShortMsgKAT", "LongMsgKAT", "ExtremelyLongMsgKAT",
                                  "MonteCarlo"};
    static const char *tests[] = {"ShortMsgKAT", "LongMsgKAT", "ExtremelyLongMsgKAT",
                                  "MonteCarloKAT"};
    progress p;
    for (int i = 0; i < count; ++i) {
        const int bits = digest_sizes[i / 4];
        p.out += "finished " + std::string(tests[i % 4]) + " for <" + std::to_string(bits) + ">\n";
        const std::string name = name_of(stems[i % 4], bits);
        p.files[name] = complete(name);
    }
    return p;
}

// The four input files, unchanged, into folder.
void write_inputs(const fs::path &folder) {
    write_file(folder / "ShortMsgKAT.txt", short_input());
    write_file(folder / "LongMsgKAT.txt", long_input());
    write_file(folder / "ExtremelyLongMsgKAT.txt", extremely_long_input());
    write_file(folder / "MonteCarlo.txt", monte_carlo_input());
}

// The result files in folder are exactly these, with this content.
void expect_result_files(const fs::path &folder, const std::map<std::string, std::string> &files) {
    std::vector<std::string> expected_names;
    for (const auto &[name, content] : files) expected_names.push_back(name);
    EXPECT_EQ(result_files(folder), expected_names);
    for (const auto &[name, content] : files) {
        const auto actual = read_file(folder / name);
        if (actual) {
            EXPECT_TRUE(same_text(*actual, content)) << name;
        }
    }
}

struct program_run {
    std::function<void(const fs::path &)> change;  // applied to the unchanged inputs
    std::string out;
    int status;
    std::map<std::string, std::string> files;  // every result file left, with its content
};

struct program_case {
    const char *name;
    std::function<program_run()> make;
};

void PrintTo(const program_case &c, std::ostream *os) { *os << c.name; }

class ProgramCases : public testing::TestWithParam<program_case> {};

TEST_P(ProgramCases, PrintsExitsAndLeavesFiles) {
    const program_run c = GetParam().make();
    scratch_folder folder;
    write_inputs(folder.path());
    c.change(folder.path());

    const process_result r = run_kat_program(folder.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");

    expect_result_files(folder.path(), c.files);
}

// After `done` generators succeeded, the next one prints `message`, ends the
// run with `status` and leaves `partial` as its result file (if any).
program_run fails_after(int done, std::function<void(const fs::path &)> change,
                        const std::string &message, int status,
                        const std::string &partial_name = "", const std::string &partial = "") {
    progress p = first_generators(done);
    if (!partial_name.empty()) p.files[partial_name] = partial;
    return {std::move(change), p.out + message, status, p.files};
}

auto remove(const char *name) {
    return [name](const fs::path &folder) { fs::remove(folder / name); };
}
auto replace(const char *name, std::string content) {
    return [name, content](const fs::path &folder) { write_file(folder / name, content); };
}

[[maybe_unused]] const program_case cases[] = {
    // A missing input file ends the run where it is first needed.
    {"no_short_input", [] {
         return fails_after(0, remove("ShortMsgKAT.txt"),
                            "Couldn't open <ShortMsgKAT.txt> for read\n", KAT_OPEN_FAILED);
     }},
    {"no_long_input", [] {
         return fails_after(1, remove("LongMsgKAT.txt"), "Couldn't open <LongMsgKAT.txt> for read\n",
                            KAT_OPEN_FAILED);
     }},
    {"no_extremely_long_input", [] {
         return fails_after(2, remove("ExtremelyLongMsgKAT.txt"),
                            "Couldn't open <ExtremelyLongMsgKAT.txt> for read\n", KAT_OPEN_FAILED);
     }},
    {"no_monte_carlo_input", [] {
         return fails_after(3, remove("MonteCarlo.txt"), "Couldn't open <MonteCarlo.txt> for read\n",
                            KAT_OPEN_FAILED);
     }},
    // A folder in the way of a result file.
    {"extremely_long_224_not_writable", [] {
         return fails_after(
             2, [](const fs::path &f) { fs::create_directory(f / "ExtremelyLongMsgKAT_224.txt"); },
             "Couldn't open <ExtremelyLongMsgKAT_224.txt> for write\n", KAT_OPEN_FAILED);
     }},
    // Header markers missing or out of order.
    {"short_without_algorithm_name", [] {
         return fails_after(0,
                            replace("ShortMsgKAT.txt", "# Principal Submitter: S\n\n" +
                                                           input_records(short_records())),
                            "genShortMsg: Couldn't read Algorithm Name\n", KAT_HEADER_MISSING,
                            "ShortMsgKAT_224.txt", "# ShortMsgKAT_224.txt\n");
     }},
    {"long_submitter_before_algorithm_name", [] {
         return fails_after(
             1,
             replace("LongMsgKAT.txt", "# Principal Submitter: S\n# Algorithm Name: A\n\n" +
                                           input_records(long_records())),
             "genLongMsg: Couldn't read Principal Submitter\n", KAT_HEADER_MISSING,
             "LongMsgKAT_224.txt", "# LongMsgKAT_224.txt\n# Algorithm Name: A\n");
     }},
    {"extremely_long_without_submitter", [] {
         return fails_after(2,
                            replace("ExtremelyLongMsgKAT.txt",
                                    "# Algorithm Name: A\n\n" + extremely_long_fields()),
                            "genExtremelyLongMsg: Couldn't read Principal Submitter\n",
                            KAT_HEADER_MISSING, "ExtremelyLongMsgKAT_224.txt",
                            "# ExtremelyLongMsgKAT_224.txt\n# Algorithm Name: A\n");
     }},
    {"monte_carlo_without_algorithm_name", [] {
         return fails_after(3,
                            replace("MonteCarlo.txt", "# Principal Submitter: S\n\nSeed = " +
                                                          upper_hex(seed()) + "\n"),
                            "genMonteCarlo: Couldn't read Algorithm Name\n", KAT_HEADER_MISSING,
                            "MonteCarlo_224.txt", "# MonteCarlo_224.txt\n");
     }},
    // Data fields missing: the records before the failure stay.
    {"short_last_msg_missing", [] {
         return fails_after(0, replace("ShortMsgKAT.txt", short_input() + "Len = 8\nMD = ??\n"),
                            "ERROR: unable to read 'Msg' from <ShortMsgKAT.txt>\n",
                            KAT_FIELD_MISSING, "ShortMsgKAT_224.txt",
                            complete("ShortMsgKAT_224.txt"));
     }},
    {"long_last_msg_missing", [] {
         return fails_after(1, replace("LongMsgKAT.txt", long_input() + "Len = 2048\n"),
                            "ERROR: unable to read 'Msg' from <LongMsgKAT.txt>\n",
                            KAT_FIELD_MISSING, "LongMsgKAT_224.txt",
                            complete("LongMsgKAT_224.txt"));
     }},
    {"extremely_long_repeat_missing", [] {
         return fails_after(
             2,
             replace("ExtremelyLongMsgKAT.txt",
                     input_header("ExtremelyLongMsgKAT.txt", algorithm, submitter) +
                         "Text = " + text64 + "\n"),
             "ERROR: unable to read 'Repeat' from <ExtremelyLongMsgKAT.txt>\n", KAT_FIELD_MISSING,
             "ExtremelyLongMsgKAT_224.txt",
             expected_header("ExtremelyLongMsgKAT_224.txt", algorithm, submitter, true));
     }},
    {"extremely_long_text_missing", [] {
         return fails_after(
             2,
             replace("ExtremelyLongMsgKAT.txt",
                     input_header("ExtremelyLongMsgKAT.txt", algorithm, submitter) +
                         "Repeat = 2\n"),
             "ERROR: unable to read 'Text' from <ExtremelyLongMsgKAT.txt>\n", KAT_FIELD_MISSING,
             "ExtremelyLongMsgKAT_224.txt",
             expected_header("ExtremelyLongMsgKAT_224.txt", algorithm, submitter, true));
     }},
    {"monte_carlo_seed_missing", [] {
         return fails_after(
             3,
             replace("MonteCarlo.txt", input_header("MonteCarlo.txt", algorithm, submitter) +
                                           "Seeds: none\n"),
             "ERROR: unable to read 'Seed' from <MonteCarlo.txt>\n", KAT_FIELD_MISSING,
             "MonteCarlo_224.txt",
             expected_header("MonteCarlo_224.txt", algorithm, submitter, true));
     }},
};

// Runs that go through Monte Carlo chains, 100 000 hashes per digest size:
// a test program of their own, labelled slow, so that the sanitizer run
// leaves them out.
[[maybe_unused]] const program_case chain_cases[] = {
    {"all_sixteen", [] {
         const progress p = first_generators(16);
         return program_run{[](const fs::path &) {}, p.out, KAT_OK, p.files};
     }},
    // Past the first digest size.
    {"short_256_not_writable", [] {
         return fails_after(
             4, [](const fs::path &f) { fs::create_directory(f / "ShortMsgKAT_256.txt"); },
             "Couldn't open <ShortMsgKAT_256.txt> for write\n", KAT_OPEN_FAILED);
     }},
};

// Failures from outside the input text: a read that fails partway through
// an input file (injected by a preloaded library, which logs where it
// struck), a folder in place of an input, standard output that cannot be
// written; and a NUL byte inside the "Text" word. Each case checks the exit
// status, what reached standard output and every result file left.

struct outside_run {
    std::function<void(const fs::path &)> change;  // applied to the unchanged inputs
    process_options options;  // where standard output goes, what is preloaded
    int status;
    std::string out;  // empty when standard output goes elsewhere
    std::map<std::string, std::string> files;  // every result file left, with its content
    std::string injected;  // the line the preloaded library logs; empty: no read fails
    std::vector<std::string> args = {};
};

struct outside_case {
    const char *name;
    std::function<outside_run()> make;
};

void PrintTo(const outside_case &c, std::ostream *os) { *os << c.name; }

const char *const injection_log = ".fail_read.log";

class OutsideCases : public testing::TestWithParam<outside_case> {};

TEST_P(OutsideCases, ExitsPrintsAndLeavesFiles) {
    const outside_run c = GetParam().make();
    scratch_folder folder;
    write_inputs(folder.path());
    c.change(folder.path());

    const process_result r = run_kat_program(folder.path(), c.args, c.options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // The failure struck where the case says, or no read failed at all.
    EXPECT_EQ(read_file(folder / injection_log).value_or(""), c.injected);

    expect_result_files(folder.path(), c.files);
}

const auto unchanged = [](const fs::path &) {};
const process_options nothing_to_prepare{};

// Read number `at` of the first opening of `file` fails with EIO; every read
// before it delivers `chunk` bytes (0: as many as the stream asks for).
process_options read_fails(const char *file, std::size_t at, std::size_t chunk) {
    // A sanitizer build insists on its run-time coming first otherwise.
    const char *asan = std::getenv("ASAN_OPTIONS");
    return {.environment = {std::string("ORVEXER_FAIL_READ_FILE=") + file,
                            "ORVEXER_FAIL_READ_AT=" + std::to_string(at),
                            "ORVEXER_FAIL_READ_CHUNK=" + std::to_string(chunk),
                            std::string("ORVEXER_FAIL_READ_LOG=") + injection_log,
                            "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
                                ":verify_asan_link_order=0"},
            .preload = ORVEXER_FAIL_READ_SHIM};
}

// Where a text first holds `anchor` for the nth time.
std::size_t offset_of(const std::string &text, const std::string &anchor, int nth = 1) {
    std::size_t at = text.find(anchor);
    while (--nth > 0 && at != std::string::npos) at = text.find(anchor, at + 1);
    EXPECT_NE(at, std::string::npos) << anchor;
    return at;
}

// After `done` generators succeeded, the next one's input fails to read
// once `offset` bytes of it were delivered, `chunk` bytes per read (offset 0
// with chunk 0: the first read fails). That generator leaves `partial` and
// ends the run.
outside_run read_error(int done, const char *file, std::size_t offset, std::size_t chunk,
                       const std::string &partial) {
    EXPECT_TRUE(chunk == 0 ? offset == 0 : offset % chunk == 0) << offset << " " << chunk;
    const std::size_t at = chunk == 0 ? 1 : offset / chunk + 1;
    progress p = first_generators(done);
    const std::string name = partial.substr(2, partial.find('\n') - 2);  // from "# NAME"
    p.files[name] = partial;
    return {unchanged, read_fails(file, at, chunk), KAT_OPEN_FAILED,
            p.out + "Couldn't read <" + file + ">\n", p.files,
            std::string(file) + ": read " + std::to_string(at) + " failed with EIO after " +
                std::to_string(offset) + " bytes\n"};
}

// The result file of the first `kept` records at 224 bits.
std::string short_kept(std::size_t kept) {
    const auto &rs = short_records();
    return expected_message_result(message_kind::short_messages, 224, algorithm, submitter,
                                   {rs.begin(), rs.begin() + static_cast<std::ptrdiff_t>(kept)});
}
std::string long_kept(std::size_t kept) {
    const auto &rs = long_records();
    return expected_message_result(message_kind::long_messages, 224, algorithm, submitter,
                                   {rs.begin(), rs.begin() + static_cast<std::ptrdiff_t>(kept)});
}
std::string header_kept(const char *result_name) {
    return expected_header(result_name, algorithm, submitter, true);
}

// A run whose standard output the options send elsewhere: nothing reaches
// the capture and the result files are those of the run without it; a run
// that would succeed ends with 1, a failing one keeps its code.
outside_run unseen(program_run run, process_options options) {
    const int status = run.status == KAT_OK ? KAT_OPEN_FAILED : run.status;
    return {std::move(run.change), std::move(options), status, "", std::move(run.files), ""};
}

outside_run as_outside(program_run run) {
    return {std::move(run.change), nothing_to_prepare, run.status, std::move(run.out),
            std::move(run.files), ""};
}

auto folder_instead_of(const char *name) {
    return [name](const fs::path &folder) {
        fs::remove(folder / name);
        fs::create_directory(folder / name);
    };
}

const process_options output_to_full_device{.stdout_to = output::full_device};
const process_options output_closed{.stdout_to = output::closed};
const process_options output_to_pipe_without_reader{.stdout_to = output::pipe_without_reader};

// An extremely long message input with this "Text" word; the run stops at
// the missing Monte Carlo input.
outside_run with_text(const std::string &word, const std::string &hashed) {
    auto change = [word](const fs::path &f) {
        write_file(f / "ExtremelyLongMsgKAT.txt",
                   input_header("ExtremelyLongMsgKAT.txt", algorithm, submitter) +
                       "Repeat = 2\nText = " + word + "\nMD = ??\n");
        fs::remove(f / "MonteCarlo.txt");
    };
    progress p = first_generators(2);
    p.files["ExtremelyLongMsgKAT_224.txt"] =
        expected_extremely_long_result(224, algorithm, submitter, 2, hashed);
    return {change, nothing_to_prepare, KAT_OPEN_FAILED,
            p.out + "finished ExtremelyLongMsgKAT for <224>\n"
                    "Couldn't open <MonteCarlo.txt> for read\n",
            p.files, ""};
}

[[maybe_unused]] const outside_case outside_cases[] = {
    // Read errors, at several points of each input file.
    {"short_first_read_fails", [] {
         return read_error(0, "ShortMsgKAT.txt", 0, 0, "# ShortMsgKAT_224.txt\n");
     }},
    {"short_fails_inside_algorithm_name", [] {
         const std::size_t at = offset_of(short_input(), "Orvexer") + 3;
         return read_error(0, "ShortMsgKAT.txt", at, at, "# ShortMsgKAT_224.txt\n");
     }},
    {"short_fails_inside_third_length", [] {
         // After "Len = 1" of "Len = 1000": not a record of 1 bit.
         return read_error(0, "ShortMsgKAT.txt", offset_of(short_input(), "Len = ", 3) + 7, 1,
                           short_kept(2));
     }},
    {"short_fails_inside_third_message", [] {
         return read_error(0, "ShortMsgKAT.txt", offset_of(short_input(), "Msg = ", 3) + 6 + 101,
                           1, short_kept(2));
     }},
    {"short_fails_at_end_of_file", [] {
         // Every record was read; the read that would report the end fails.
         const std::size_t size = short_input().size();
         return read_error(0, "ShortMsgKAT.txt", size, size, short_kept(3));
     }},
    {"long_fails_inside_submitter_marker", [] {
         const std::size_t at = offset_of(long_input(), "# Principal Submitter:") + 5;
         return read_error(1, "LongMsgKAT.txt", at, at,
                           "# LongMsgKAT_224.txt\n# Algorithm Name:" + algorithm + "\n");
     }},
    {"long_fails_inside_first_message", [] {
         // Reads of 8 bytes; the failure some 300 digits into the field.
         const std::size_t at = (offset_of(long_input(), "Msg = ") + 6 + 300) / 8 * 8;
         return read_error(1, "LongMsgKAT.txt", at, 8, long_kept(0));
     }},
    {"long_fails_between_records", [] {
         return read_error(1, "LongMsgKAT.txt", offset_of(long_input(), "Len = ", 2) - 1, 1,
                           long_kept(1));
     }},
    {"extremely_long_fails_after_repeat_count", [] {
         // "Repeat = 2" read, the character after it not.
         return read_error(2, "ExtremelyLongMsgKAT.txt",
                           offset_of(extremely_long_input(), "Repeat = ") + 10, 1,
                           header_kept("ExtremelyLongMsgKAT_224.txt"));
     }},
    {"extremely_long_fails_inside_text", [] {
         return read_error(2, "ExtremelyLongMsgKAT.txt",
                           offset_of(extremely_long_input(), "Text = ") + 7 + 32, 1,
                           header_kept("ExtremelyLongMsgKAT_224.txt"));
     }},
    {"monte_carlo_first_read_fails", [] {
         return read_error(3, "MonteCarlo.txt", 0, 0, "# MonteCarlo_224.txt\n");
     }},
    {"monte_carlo_fails_inside_seed", [] {
         return read_error(3, "MonteCarlo.txt", offset_of(monte_carlo_input(), "Seed = ") + 7 + 128,
                           1, header_kept("MonteCarlo_224.txt"));
     }},
    // A folder can be opened for reading but not read: reported as not opened.
    {"short_input_is_a_folder", [] {
         return as_outside(fails_after(0, folder_instead_of("ShortMsgKAT.txt"),
                                       "Couldn't open <ShortMsgKAT.txt> for read\n",
                                       KAT_OPEN_FAILED));
     }},
    {"long_input_is_a_folder", [] {
         return as_outside(fails_after(1, folder_instead_of("LongMsgKAT.txt"),
                                       "Couldn't open <LongMsgKAT.txt> for read\n",
                                       KAT_OPEN_FAILED));
     }},
    {"extremely_long_input_is_a_folder", [] {
         return as_outside(fails_after(2, folder_instead_of("ExtremelyLongMsgKAT.txt"),
                                       "Couldn't open <ExtremelyLongMsgKAT.txt> for read\n",
                                       KAT_OPEN_FAILED));
     }},
    {"monte_carlo_input_is_a_folder", [] {
         return as_outside(fails_after(3, folder_instead_of("MonteCarlo.txt"),
                                       "Couldn't open <MonteCarlo.txt> for read\n",
                                       KAT_OPEN_FAILED));
     }},
    // The word ends at a NUL byte, for the line written and for the bytes
    // hashed alike.
    {"text_with_nul_inside", [] { return with_text(std::string("ab\0cd", 5), "ab"); }},
    {"text_starting_with_nul", [] { return with_text(std::string("\0", 1) + text64.substr(1), ""); }},
    {"text_with_nul_still_too_long", [] {
         return as_outside(fails_after(
             2,
             replace("ExtremelyLongMsgKAT.txt",
                     input_header("ExtremelyLongMsgKAT.txt", algorithm, submitter) +
                         "Repeat = 2\nText = ab" + std::string(1, '\0') + text64 + "\n"),
             "ERROR: unable to read 'Text' from <ExtremelyLongMsgKAT.txt>\n", KAT_FIELD_MISSING,
             "ExtremelyLongMsgKAT_224.txt", header_kept("ExtremelyLongMsgKAT_224.txt")));
     }},
    // Standard output that cannot be written: the run and its result files
    // are as always; a failing run keeps its own code.
    {"output_full_until_seed_missing", [] {
         return unseen(fails_after(3,
                                   replace("MonteCarlo.txt",
                                           input_header("MonteCarlo.txt", algorithm, submitter)),
                                   "", KAT_FIELD_MISSING, "MonteCarlo_224.txt",
                                   header_kept("MonteCarlo_224.txt")),
                       output_to_full_device);
     }},
    {"output_closed_until_header_missing", [] {
         return unseen(fails_after(1, replace("LongMsgKAT.txt", "# Principal Submitter: S\n"), "",
                                   KAT_HEADER_MISSING, "LongMsgKAT_224.txt",
                                   "# LongMsgKAT_224.txt\n"),
                       output_closed);
     }},
};

// Arguments: only "--version" is one; any other is ignored, so that these
// runs stop, as without arguments, at the missing short-message input.
std::string version_text() {
    return "orvexerKAT (Orvexer) " ORVEXER_VERSION_STRING "\n"
           "Copyright (C) 2026 The Orvexer Authors.\n"
           "License Apache-2.0: Apache License, Version 2.0 "
           "<https://www.apache.org/licenses/LICENSE-2.0>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

outside_run version_run(std::vector<std::string> args) {
    return {unchanged, nothing_to_prepare, KAT_OK, version_text(), {}, "", std::move(args)};
}

outside_run ignored(std::vector<std::string> args) {
    outside_run run = as_outside(fails_after(0, remove("ShortMsgKAT.txt"),
                                             "Couldn't open <ShortMsgKAT.txt> for read\n",
                                             KAT_OPEN_FAILED));
    run.args = std::move(args);
    return run;
}

[[maybe_unused]] const outside_case argument_cases[] = {
    // Prints, creates no result file although all inputs are there.
    {"version", [] { return version_run({"--version"}); }},
    {"version_after_another_argument", [] { return version_run({"extra", "--version"}); }},
    {"version_to_full_device", [] {
         outside_run run = version_run({"--version"});
         run.options = output_to_full_device;
         run.status = 1;
         run.out = "";
         return run;
     }},
    {"help_is_ignored", [] { return ignored({"--help"}); }},
    {"short_version_is_ignored", [] { return ignored({"-V"}); }},
    {"version_with_value_is_ignored", [] { return ignored({"--version=1"}); }},
    {"empty_argument_is_ignored", [] { return ignored({""}); }},
};

// Whole runs with standard output that cannot be written: every result
// file written as always, exit status 1 instead of 0.
[[maybe_unused]] const outside_case outside_chain_cases[] = {
    {"all_sixteen_output_full", [] {
         const progress p = first_generators(16);
         return unseen({unchanged, p.out, KAT_OK, p.files}, output_to_full_device);
     }},
    {"all_sixteen_output_closed", [] {
         const progress p = first_generators(16);
         return unseen({unchanged, p.out, KAT_OK, p.files}, output_closed);
     }},
    {"all_sixteen_output_pipe_without_reader", [] {
         const progress p = first_generators(16);
         return unseen({unchanged, p.out, KAT_OK, p.files}, output_to_pipe_without_reader);
     }},
};

#if !ORVEXER_KAT_CHAINS
// A result file whose writes fail (here one that leads to the full device)
// is an error, not a finished test over a truncated file.
TEST(ProgramWriteErrors, FailedWriteIsReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    scratch_folder folder;
    write_file(folder / "ShortMsgKAT.txt", short_input());
    fs::create_symlink("/dev/full", folder / "ShortMsgKAT_224.txt");
    const process_result r = run_kat_program(folder.path());
    EXPECT_EQ(r.status, KAT_OPEN_FAILED);
    EXPECT_EQ(r.out, "Couldn't write <ShortMsgKAT_224.txt>\n");
    EXPECT_EQ(r.err, "");
}
#endif

#if ORVEXER_KAT_CHAINS
INSTANTIATE_TEST_SUITE_P(KatChains, ProgramCases, testing::ValuesIn(chain_cases),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(KatChains, OutsideCases, testing::ValuesIn(outside_chain_cases),
                         [](const auto &info) { return std::string(info.param.name); });
#else
INSTANTIATE_TEST_SUITE_P(Kat, ProgramCases, testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(KatFailures, OutsideCases, testing::ValuesIn(outside_cases),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(KatArguments, OutsideCases, testing::ValuesIn(argument_cases),
                         [](const auto &info) { return std::string(info.param.name); });
#endif

} // namespace
} // namespace orvexer::kat::test
