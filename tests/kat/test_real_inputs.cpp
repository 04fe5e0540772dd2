// SPDX-License-Identifier: Apache-2.0
// A full run on the real competition input files, when this machine has
// them: every result file byte for byte, with every digest computed again
// through the hash API. Hashes 8 GiB in all; labelled slow.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "kat_test_support.h"
#include "orvexerKAT.h"

namespace orvexer::kat::test {
namespace {

// The order matters: the expected console output follows it, and extremely_long[i] holds the
// result for digest_sizes[i].
constexpr int digest_sizes[] = {224, 256, 384, 512};

std::size_t count_of(const std::string &text, const std::string &what) {
    // The search resumes one character past each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(KatRealInputs, FullRunMatchesTheHashApi) {
    const fs::path inputs = ORVEXER_KAT_INPUTS;
    // One missing input skips the whole test, before anything is copied or hashed.
    for (const kat_test &t : kat_tests)
        if (!fs::is_regular_file(inputs / t.input))
            GTEST_SKIP() << "no real KAT input files in " << inputs;

    scratch_folder folder;
    // The program runs on copies, and its result files are read back from the same scratch folder.
    for (const kat_test &t : kat_tests) fs::copy_file(inputs / t.input, folder / t.input);

    // The four 1 GiB digests are computed again alongside the run.
    const parsed_input x = parse_input(read_file(inputs / "ExtremelyLongMsgKAT.txt").value());
    // The tasks read x by reference, so x must be declared before these futures. The destructor of
    // a std::async future waits for its task, so x outlives the tasks even if an exception ends
    // the test early.
    std::vector<std::future<std::string>> extremely_long;
    for (const int bits : digest_sizes)
        extremely_long.push_back(std::async(std::launch::async, [&x, bits] {
            return expected_extremely_long_result(bits, x.algorithm, x.submitter, x.repeat, x.text);
        }));

    const process_result r = run_kat_program(folder.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The exact comparison also fixes the order: all four tests for one size before the next size,
    // 16 lines starting with "finished ShortMsgKAT for <224>".
    std::string finished;
    for (const int bits : digest_sizes)
        for (const char *test : {"ShortMsgKAT", "LongMsgKAT", "ExtremelyLongMsgKAT", "MonteCarloKAT"})
            finished += "finished " + std::string(test) + " for <" + std::to_string(bits) + ">\n";
    EXPECT_EQ(r.out, finished);

    const parsed_input s = parse_input(read_file(inputs / "ShortMsgKAT.txt").value());
    const parsed_input l = parse_input(read_file(inputs / "LongMsgKAT.txt").value());
    const parsed_input m = parse_input(read_file(inputs / "MonteCarlo.txt").value());
    // 16777216 repeats of 64 bytes make 1073741824 bytes, the 1 GiB message.
    EXPECT_EQ(x.repeat, 16777216);
    EXPECT_EQ(x.text.size(), 64u);
    EXPECT_EQ(m.seed.size(), 128u);

    for (std::size_t i = 0; i < std::size(digest_sizes); ++i) {
        const int bits = digest_sizes[i];
        const std::string tail = "_" + std::to_string(bits) + ".txt";
        SCOPED_TRACE(bits);

        // An unreadable result becomes empty text, so it shows up as failed checks and the
        // remaining files are still compared.
        const std::string short_result = read_file(folder / ("ShortMsgKAT" + tail)).value_or("");
        // The expected text is built from the parsed records, so a fixed count also catches
        // records lost from both sides. The leading newline limits matches to line starts.
        EXPECT_EQ(count_of(short_result, "\nLen = "), 2048u);
        EXPECT_TRUE(same_text(short_result,
                              expected_message_result(message_kind::short_messages, bits,
                                                      s.algorithm, s.submitter, s.records)));

        const std::string long_result = read_file(folder / ("LongMsgKAT" + tail)).value_or("");
        EXPECT_EQ(count_of(long_result, "\nLen = "), 513u);
        EXPECT_TRUE(same_text(long_result,
                              expected_message_result(message_kind::long_messages, bits,
                                                      l.algorithm, l.submitter, l.records)));

        const std::string monte_carlo = read_file(folder / ("MonteCarlo" + tail)).value_or("");
        EXPECT_EQ(count_of(monte_carlo, "\nj = "), 100u);
        EXPECT_TRUE(same_text(monte_carlo, expected_monte_carlo_result(bits, m.algorithm,
                                                                        m.submitter, m.seed)));

        // get() blocks until the digest for this size is ready, and can be called only once per
        // future.
        EXPECT_TRUE(same_text(read_file(folder / ("ExtremelyLongMsgKAT" + tail)).value_or(""),
                              extremely_long[i].get()));
    }
}

} // namespace
} // namespace orvexer::kat::test
