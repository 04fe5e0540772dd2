// SPDX-License-Identifier: Apache-2.0
// The default input files that make_kat_inputs writes for the main job.
#include <gtest/gtest.h>

#include <string>

#include "kat_test_support.h"

namespace orvexer::kat::test {
namespace {

const char *const input_names[] = {"ShortMsgKAT.txt", "LongMsgKAT.txt", "ExtremelyLongMsgKAT.txt",
                                   "MonteCarlo.txt"};

process_result make_inputs(const fs::path &folder) {
    return run_program({ORVEXER_MAKE_KAT_INPUTS, "."}, {.cwd = folder});
}

// Each file is read back and written again in the competition layout: equal
// texts mean the layout is that one (upper-case digits, "MD = ??", blank
// lines) and the parsed fields are all there is.
TEST(KatDefaultInputs, HaveTheCompetitionLayout) {
    scratch_folder folder;
    const process_result r = make_inputs(folder.path());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    const auto content = [&](const char *name) { return read_file(folder / name).value_or(""); };

    const std::string short_text = content("ShortMsgKAT.txt");
    const parsed_input s = parse_input(short_text);
    ASSERT_EQ(s.records.size(), 2048u);
    for (int i = 0; i < 2048; ++i) {
        const record &rec = s.records[static_cast<std::size_t>(i)];
        ASSERT_EQ(rec.bits, i);
        if (i % 8 != 0) {  // unused low bits of a partial last byte are zero
            ASSERT_EQ(rec.message.back() & (0xFF >> (i % 8)), 0) << "Len = " << i;
        }
    }
    EXPECT_FALSE(s.algorithm.empty());
    EXPECT_FALSE(s.submitter.empty());
    EXPECT_TRUE(same_text(short_text, input_header("ShortMsgKAT.txt", s.algorithm, s.submitter) +
                                          input_records(s.records)));

    const std::string long_text = content("LongMsgKAT.txt");
    const parsed_input l = parse_input(long_text);
    ASSERT_EQ(l.records.size(), 513u);
    for (std::size_t i = 0; i < l.records.size(); ++i)
        ASSERT_EQ(l.records[i].bits, 2048 + 63 * static_cast<int>(i));
    EXPECT_EQ(l.records.back().bits, 34304);
    EXPECT_TRUE(same_text(long_text, input_header("LongMsgKAT.txt", l.algorithm, l.submitter) +
                                         input_records(l.records)));

    const std::string text = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno";
    const std::string extremely_long_text = content("ExtremelyLongMsgKAT.txt");
    const parsed_input x = parse_input(extremely_long_text);
    EXPECT_TRUE(same_text(extremely_long_text,
                          input_header("ExtremelyLongMsgKAT.txt", x.algorithm, x.submitter) +
                              "Repeat = 16777216\nText = " + text + "\nMD = ??\n"));

    const std::string monte_carlo_text = content("MonteCarlo.txt");
    const parsed_input m = parse_input(monte_carlo_text);
    ASSERT_EQ(m.seed.size(), 128u);
    EXPECT_TRUE(same_text(monte_carlo_text,
                          input_header("MonteCarlo.txt", m.algorithm, m.submitter) + "Seed = " +
                              upper_hex(m.seed) + "\n"));
}

// The messages come from a fixed generator: a second run writes the same bytes.
TEST(KatDefaultInputs, AreTheSameEveryTime) {
    scratch_folder first, second;
    ASSERT_EQ(make_inputs(first.path()).status, 0);
    ASSERT_EQ(make_inputs(second.path()).status, 0);
    for (const char *name : input_names)
        EXPECT_EQ(read_file(first / name), read_file(second / name)) << name;
}

TEST(KatDefaultInputs, ReportAFolderThatCannotBeWritten) {
    scratch_folder folder;
    const process_result r =
        run_program({ORVEXER_MAKE_KAT_INPUTS, "missing/folder"}, {.cwd = folder.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("make_kat_inputs: cannot write <missing/folder/ShortMsgKAT.txt>"),
              std::string::npos)
        << r.out;
}

// --help prints the usage; other words that start with '-' are not taken
// for folders. Nothing is written in either case.
TEST(KatDefaultInputs, OptionsAreNotFolders) {
    struct option_case {
        std::vector<std::string> args;
        int status;
        bool usage_on_stdout;
    };
    const option_case cases[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"--version"}, 2, false},
        {{"-x"}, 2, false},
        {{"one", "two"}, 2, false},
    };
    for (const option_case &c : cases) {
        scratch_folder folder;
        std::vector<std::string> argv = {ORVEXER_MAKE_KAT_INPUTS};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const process_result r = run_program(argv, {.cwd = folder.path()});
        const std::string &usage_stream = c.usage_on_stdout ? r.out : r.err;
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_EQ(usage_stream.rfind("usage: make_kat_inputs [FOLDER]\n", 0), 0u) << c.args[0];
        EXPECT_EQ((c.usage_on_stdout ? r.err : r.out), "") << c.args[0];
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << c.args[0] << " wrote files";
    }
}

} // namespace
} // namespace orvexer::kat::test
