// The orvexerKAT program as users run it: a scratch folder per case holding
// four small input files (a repeat count of 2 keeps the extremely long test
// short), one input changed or removed, and then exactly what it prints, its
// exit status, and which result files it leaves with what in them.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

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
    write_file(folder / "ShortMsgKAT.txt", short_input());
    write_file(folder / "LongMsgKAT.txt", long_input());
    write_file(folder / "ExtremelyLongMsgKAT.txt", extremely_long_input());
    write_file(folder / "MonteCarlo.txt", monte_carlo_input());
    c.change(folder.path());

    const run_result r = run_program(folder.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");

    std::vector<std::string> expected_names;
    for (const auto &[name, content] : c.files) expected_names.push_back(name);
    EXPECT_EQ(result_files(folder.path()), expected_names);
    for (const auto &[name, content] : c.files) {
        const auto actual = read_file(folder / name);
        if (actual) {
            EXPECT_TRUE(same_text(*actual, content)) << name;
        }
    }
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

#if !ORVEXER_KAT_CHAINS
// A result file whose writes fail (here one that leads to the full device)
// is an error, not a finished test over a truncated file.
TEST(ProgramWriteErrors, FailedWriteIsReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    scratch_folder folder;
    write_file(folder / "ShortMsgKAT.txt", short_input());
    fs::create_symlink("/dev/full", folder / "ShortMsgKAT_224.txt");
    const run_result r = run_program(folder.path());
    EXPECT_EQ(r.status, KAT_OPEN_FAILED);
    EXPECT_EQ(r.out, "Couldn't write <ShortMsgKAT_224.txt>\n");
    EXPECT_EQ(r.err, "");
}
#endif

#if ORVEXER_KAT_CHAINS
INSTANTIATE_TEST_SUITE_P(KatChains, ProgramCases, testing::ValuesIn(chain_cases),
                         [](const auto &info) { return std::string(info.param.name); });
#else
INSTANTIATE_TEST_SUITE_P(Kat, ProgramCases, testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });
#endif

} // namespace
} // namespace orvexer::kat::test
