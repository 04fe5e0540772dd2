// SPDX-License-Identifier: Apache-2.0
// The LaTeX writers: the frame texts, the statistics rows on hand-made and
// computed tables, the count tables, the caption numbering, and the shape of
// the document that the program writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "capture.h"
#include "emulator.h"
#include "orvexer_sbox.h"

namespace orvexer::sbox_report {
namespace {

using test::capture_stdout;
using test::split_lines;
using lines = std::vector<std::string>;

// The two empty strings stand for the blank lines after \clearpage. The closing newline adds no
// element of its own in split_lines.
const lines table_end = {"\\end{tabular}", "\\end{table}", "\\clearpage", "", ""};

// These six lines follow the \begin{table} and \caption lines, so the first row of a statistics
// table is at index 8.
const lines statistics_head = {
    "\\centering",
    "\\begin{tabular}{|c||c|c|c||}",
    "\\hline%",
    "Output diff & Most common difference & standard expectation & Total commonness\\\\",
    "\\hline%",
    "\\hline%",
};

// The caption numbers of one kind of table, in the order printed.
std::vector<int> caption_numbers(const std::string &text, const std::string &caption) {
    std::vector<int> numbers;
    // The caption goes into the pattern as it is, so it must not hold characters with a meaning in
    // regular expressions. It has to follow the opening brace directly, which keeps the two kinds
    // of caption apart.
    const std::regex pattern("\\\\caption\\{" + caption + " table ([0-9]+)\\}");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stoi((*it)[1]));
    return numbers;
}

const std::string statistic_caption = "Statistic about the distribution of differences";
const std::string count_caption = "Distribution of the differences";

// Both ends are included: one_to(9, 136) gives 128 numbers.
std::vector<int> one_to(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

// Checks that lines[at...] equal the expected block; says which line differs.
void expect_block(const lines &got, std::size_t at, const lines &expected, const std::string &what) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // A failed ASSERT leaves only this helper, not the test that called it, so callers check
        // the number of lines themselves before they index further.
        ASSERT_LT(at + i, got.size()) << what << ": output ends before line " << i;
        EXPECT_EQ(got[at + i], expected[i]) << what << ", line " << i;
    }
}

// The computed table is shared by the whole suite and must stay unchanged; HandMadeRows edits a
// copy. The caption counter of the writers is shared as well and carries over from test to test.
class Report : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        computed = std::make_unique<diff_table>();
        init(*computed);
        sbox_xor_diff(*computed);
    }
    static void TearDownTestSuite() { computed.reset(); }
    static std::unique_ptr<diff_table> computed;
};
std::unique_ptr<diff_table> Report::computed;

TEST(Frame, HeadTailAndTableEnd) {
    EXPECT_EQ(capture_stdout(output_tex_head),
              "\\documentclass[10pt]{article}\n"
              "\\setlength{\\evensidemargin}{0.1pt}\n"
              "\\setlength{\\oddsidemargin}{0.1pt}\n"
              "\\begin{document}\n"
              "\\section{Difference Distribution Tables}\n"
              "\n");
    EXPECT_EQ(capture_stdout(output_tex_tail), "\\end{document}\n");
    EXPECT_EQ(capture_stdout(output_tail), "\\end{tabular}\n\\end{table}\n\\clearpage\n\n\n");
}

TEST_F(Report, StatisticsTableOnTheComputedTable) {
    const std::string text = capture_stdout([] { output_statistic_table(*computed, 0); });
    const lines got = split_lines(text);
    // 2 + 6 + 64 + 5 = 77 lines, where 64 is 32 rows with an \hline% after each.
    ASSERT_EQ(got.size(), 2 + statistics_head.size() + 64 + table_end.size());
    EXPECT_EQ(got[0], "\\begin{table}[ht]");
    // The number itself is left open because it depends on which writers ran earlier in the same
    // process.
    EXPECT_TRUE(std::regex_match(got[1], std::regex("\\\\caption\\{" + statistic_caption + " table [0-9]+\\}")))
        << got[1];
    expect_block(got, 2, statistics_head, "table head");
    // The last percentage is the row total as a share of all 65536 pairs: 256 / 65536 = 0.39%.
    EXPECT_EQ(got[8], "0 & 0 (256 $\\equiv$ 100.00\\%) & 0.00 & 256 (0.39\\%)\\\\");
    for (int dx = 0; dx < 32; ++dx) {
        const std::string &row = got[8 + 2 * static_cast<std::size_t>(dx)];
        // rfind with position 0 looks only at the start of the string, so this is a prefix test.
        // The " & " keeps row 3 from matching row 30.
        EXPECT_EQ(row.rfind(std::to_string(dx) + " & ", 0), 0u) << row;
        EXPECT_EQ(got[9 + 2 * static_cast<std::size_t>(dx)], "\\hline%") << "after row " << dx;
    }
    // The rows and their rules fill indexes 8 to 71.
    expect_block(got, 72, table_end, "table end");
}

// A hand-made row: its counts, total and most common output difference are
// set directly, in a table whose other rows are the computed ones.
struct hand_row {
    const char *what;
    unsigned dx;
    // Output differences that are not listed get the count 0.
    std::vector<std::pair<unsigned, std::uint32_t>> counts;  // (output difference, count)
    // Stored on its own and not summed from the counts; both percentages in the row are based on
    // it.
    std::uint32_t total;
    std::uint32_t most_common;
    std::string expected;
};

TEST_F(Report, HandMadeRows) {
    // The third number is the root of the mean of dy * dy less the mean of dy: 128 zeros and 128
    // fours give sqrt(8 - 2) = 2.45. The first percentage is the named count over the row total, 2
    // / 3 = 66.67%, and the last is the total over 65536, so 1048576 gives 1600.00%.
    const hand_row rows[] = {
        {"two maxima, the first named", 37, {{0, 128}, {4, 128}}, 256, 0,
         "37 & 0 (128 $\\equiv$ 50.00\\%) & 2.45 & 256 (0.39\\%)\\\\"},
        {"only 0 and 1", 37, {{0, 192}, {1, 64}}, 256, 0,
         "37 & 0 (192 $\\equiv$ 75.00\\%) & 0.00 & 256 (0.39\\%)\\\\"},
        {"everything at 255", 37, {{255, 256}}, 256, 255,
         "37 & 255 (256 $\\equiv$ 100.00\\%) & 254.50 & 256 (0.39\\%)\\\\"},
        {"a third of the row", 37, {{3, 1}, {2, 2}}, 3, 2,
         "37 & 2 (2 $\\equiv$ 66.67\\%) & 1.83 & 3 (0.00\\%)\\\\"},
        // 255 * 255 * 2^20 does not fit in 32 bits; the root of 65025 - 255
        // needs the product in full.
        {"counts too large for 32-bit products", 255, {{255, 1u << 20}}, 1u << 20, 255,
         "255 & 255 (1048576 $\\equiv$ 100.00\\%) & 254.50 & 1048576 (1600.00\\%)\\\\"},
        // A most common entry outside the row is printed as it stands, with
        // the count 0 instead of a read past the table.
        {"most common difference outside the row", 255, {{7, 256}}, 256, 800,
         "255 & 800 (0 $\\equiv$ 0.00\\%) & 6.48 & 256 (0.39\\%)\\\\"},
        {"most common difference far outside the row", 255, {{7, 256}}, 256, 0xffffffffu,
         "255 & 4294967295 (0 $\\equiv$ 0.00\\%) & 6.48 & 256 (0.39\\%)\\\\"},
    };
    for (const hand_row &r : rows) {
        SCOPED_TRACE(r.what);
        auto t = std::make_unique<diff_table>(*computed);
        // The row still holds its computed counts from the copy; left in place, they would add to
        // the hand-made ones.
        for (unsigned dy = 0; dy < 256; ++dy) (*t)[r.dx * 256 + dy] = 0;
        for (const auto &[dy, n] : r.counts) (*t)[r.dx * 256 + dy] = n;
        (*t)[total_offset + r.dx] = r.total;
        (*t)[most_common_offset + r.dx] = r.most_common;

        // Rounds down to the table that holds the row: 37 gives 32 and 255 gives 224.
        const int r0 = static_cast<int>(r.dx / 32 * 32);
        const lines got = split_lines(capture_stdout([&] { output_statistic_table(*t, r0); }));
        // Each row takes two lines, so row 37 is at 8 + 2 * 5 = 18 and row 255 at 70.
        const std::size_t at = 8 + 2 * (r.dx - static_cast<unsigned>(r0));
        ASSERT_LT(at, got.size());
        EXPECT_EQ(got[at], r.expected);
    }
}

// Every number of every row, read back and compared with the table.
TEST_F(Report, StatisticsRowsCarryTheTableValues) {
    const lines got = split_lines(capture_stdout([] { output_statistics(*computed); }));
    int dx_expected = 0;
    for (const std::string &line : got) {
        int dx = -1;
        unsigned m = 0, k = 0, c = 0;
        double p = 0, e = 0, q = 0;
        char end[4] = {};
        // Only a complete data row fills all eight fields; captions, heads, rules and blank lines
        // stop early and are skipped. %3s reads at most three characters, which with the
        // terminator fill end exactly.
        if (std::sscanf(line.c_str(), "%d & %u (%u $\\equiv$ %lf\\%%) & %lf & %u (%lf\\%%)%3s", &dx, &m, &k, &p, &e,
                        &c, &q, end) != 8)
            continue;
        SCOPED_TRACE(line);
        // Rows must come in ascending order across the eight tables. A mismatch ends the test,
        // since the later rows would all be off too.
        ASSERT_EQ(dx, dx_expected);
        const unsigned row = static_cast<unsigned>(dx);
        EXPECT_EQ(m, (*computed)[most_common_offset + row]);
        EXPECT_EQ(k, (*computed)[row * 256 + m]);
        EXPECT_EQ(c, (*computed)[total_offset + row]);
        // Outside row 0 the largest count is 4, and 4 / 256 = 1.5625% is printed as 1.56.
        EXPECT_DOUBLE_EQ(p, dx == 0 ? 100.0 : 1.56);
        if (dx == 0) {
            EXPECT_EQ(e, 0.0);
        }
        if (dx != 0) {
            EXPECT_GT(e, 100.0);
        }
        EXPECT_DOUBLE_EQ(q, 0.39);
        EXPECT_STREQ(end, "\\\\");
        ++dx_expected;
    }
    // Without this count the test would also pass if no line had matched the format.
    EXPECT_EQ(dx_expected, 256);
}

TEST_F(Report, CountTableHead) {
    const lines got = split_lines(capture_stdout([] { output_head(16); }));
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[0], "\\begin{table}[ht]");
    expect_block(got, 2,
                 {"\\centering", "\\begin{tabular}{|c||c|c|c|c|c|c|c|c|c|c|c|c|c|c|c|c|}", "\\hline%", "",
                  " & 16 & 17 & 18 & 19 & 20 & 21 & 22 & 23 & 24 & 25 & 26 & 27 & 28 & 29 & 30 & 31\\\\", "\\hline%"},
                 "count table head");
    EXPECT_EQ(got[8], "\\hline%");
}

// All 128 count tables: r0 outer, c0 inner; each row label and count read
// back and compared with the table, so every count is printed exactly once.
TEST_F(Report, CountTablesHoldEveryCountInOrder) {
    const lines got = split_lines(capture_stdout([] { output_ddt(*computed); }));
    // 9 head lines, 64 lines for the rows and 5 closing lines make 78 per table.
    const std::size_t per_table = 9 + 64 + table_end.size();
    ASSERT_EQ(got.size(), 128 * per_table);
    for (std::size_t i = 0; i < 128; ++i) {
        const std::size_t base = i * per_table;
        // Sixteen tables side by side cover the 256 columns before the rows move on by 32. Table
        // 17 starts at row 17 / 16 * 32 = 32 and column 17 % 16 * 16 = 16.
        const unsigned r0 = static_cast<unsigned>(i / 16 * 32), c0 = static_cast<unsigned>(i % 16 * 16);
        SCOPED_TRACE(testing::Message() << "table " << i << " (rows from " << r0 << ", columns from " << c0 << ")");
        std::string header = " & ";
        for (unsigned c = c0; c < c0 + 15; ++c) header += std::to_string(c) + " & ";
        header += std::to_string(c0 + 15) + "\\\\";
        ASSERT_EQ(got[base + 6], header);
        for (unsigned r = 0; r < 32; ++r) {
            const unsigned dx = r0 + r;
            std::string row = std::to_string(dx) + " & ";
            for (unsigned dy = c0; dy < c0 + 16; ++dy)
                row += std::to_string((*computed)[dx * 256 + dy]) + (dy == c0 + 15 ? "\\\\" : " & ");
            ASSERT_EQ(got[base + 9 + 2 * r], row);
            ASSERT_EQ(got[base + 10 + 2 * r], "\\hline%");
        }
        expect_block(got, base + 73, table_end, "table end");
    }
}

TEST_F(Report, CaptionNumberingAcrossWriters) {
    // output_statistics starts its numbering at 1 whatever ran before, so this call makes the rest
    // of the test independent of test order. The captures below build on one another and must keep
    // their order.
    const std::string first = capture_stdout([] { output_statistics(*computed); });
    EXPECT_EQ(caption_numbers(first, statistic_caption), one_to(1, 8));

    // The count tables carry on from the eight statistics tables: 8 + 128 = 136.
    const std::string counts = capture_stdout([] { output_ddt(*computed); });
    EXPECT_EQ(caption_numbers(counts, count_caption), one_to(9, 136));

    const std::string single = capture_stdout([] { output_sub_ddt(*computed, 32, 48); });
    EXPECT_EQ(caption_numbers(single, count_caption), std::vector<int>{137});

    const std::string again = capture_stdout([] { output_statistics(*computed); });
    EXPECT_EQ(caption_numbers(again, statistic_caption), one_to(1, 8));

    // Unlike output_statistics, a single statistics table continues the numbering. Its first row,
    // 5, also shows that r0 need not be a multiple of 32.
    const std::string next = capture_stdout([] { output_statistic_table(*computed, 5); });
    EXPECT_EQ(caption_numbers(next, statistic_caption), std::vector<int>{9});
}

// First rows or columns that would run past the table print nothing and
// number nothing.
TEST_F(Report, TablesOutsideTheRangePrintNothing) {
    // A table spans 32 rows and 16 columns, so the last valid corner is 224, 240. Row 225 would
    // end at 257, and so would column 241.
    const std::pair<int, int> outside[] = {{-1, 0}, {225, 0}, {256, 0}, {0, -16}, {0, 241}, {224, 256}};
    capture_stdout([] { output_statistics(*computed); });  // caption counter now 8
    for (const auto &corner : outside) {
        const int r0 = corner.first, c0 = corner.second;
        SCOPED_TRACE(testing::Message() << "r0=" << r0 << " c0=" << c0);
        EXPECT_EQ(capture_stdout([&] { output_sub_ddt(*computed, r0, c0); }), "");
        // output_statistic_table takes no column, so only the corners with column 0 say something
        // about it.
        if (c0 == 0) {
            EXPECT_EQ(capture_stdout([&] { output_statistic_table(*computed, r0); }), "");
        }
    }
    // The last table that fits is still printed, and numbered next.
    const std::string last = capture_stdout([] { output_sub_ddt(*computed, 224, 240); });
    // The number 9 directly after 8 shows that none of the refused calls moved the counter.
    EXPECT_EQ(caption_numbers(last, count_caption), std::vector<int>{9});
    const lines got = split_lines(last);
    // Row 255 is at 9 + 2 * 31 = 71, the highest index read below.
    ASSERT_GT(got.size(), 71u);
    EXPECT_EQ(got[9].rfind("224 & ", 0), 0u) << got[9];
    EXPECT_EQ(got[71].rfind("255 & ", 0), 0u) << got[71];
}

// The document the program writes.
TEST(Program, WritesTheStatisticsDocument) {
    const std::string command = orvexer::test::shell_emulator_prefix() + "'" ORVEXER_SBOX_PROGRAM "'";
    std::FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    // Reads to the end before pclose, so the program can write its whole document and is not cut
    // off by a closed pipe.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    // pclose returns a wait status; WEXITSTATUS has a meaning only once WIFEXITED holds.
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const lines got = split_lines(text);
    expect_block(got, 0,
                 {"\\documentclass[10pt]{article}", "\\setlength{\\evensidemargin}{0.1pt}",
                  "\\setlength{\\oddsidemargin}{0.1pt}", "\\begin{document}",
                  "\\section{Difference Distribution Tables}", ""},
                 "preamble");
    EXPECT_EQ(caption_numbers(text, statistic_caption), one_to(1, 8));
    EXPECT_TRUE(caption_numbers(text, count_caption).empty());

    const std::size_t per_table = 2 + statistics_head.size() + 64 + table_end.size();
    // 6 lines of preamble, 8 tables of 77 lines and the closing line make 623. The fixed indexes
    // below rely on this size.
    ASSERT_EQ(got.size(), 6 + 8 * per_table + 1);
    for (std::size_t t = 0; t < 8; ++t) {
        SCOPED_TRACE(testing::Message() << "table " << t + 1);
        const std::size_t base = 6 + t * per_table;
        EXPECT_EQ(got[base], "\\begin{table}[ht]");
        EXPECT_EQ(got[base + 1], "\\caption{" + statistic_caption + " table " + std::to_string(t + 1) + "}");
        expect_block(got, base + 2, statistics_head, "table head");
        for (std::size_t r = 0; r < 32; ++r) {
            const std::string &row = got[base + 8 + 2 * r];
            const std::string dx = std::to_string(t * 32 + r);
            EXPECT_EQ(row.rfind(dx + " & ", 0), 0u) << row;
            const std::string ending = "256 (0.39\\%)\\\\";
            // The size is compared first because the subtraction is unsigned and would wrap around
            // for a row shorter than the ending.
            EXPECT_TRUE(row.size() > ending.size() && row.compare(row.size() - ending.size(), ending.size(), ending) == 0)
                << row;
            EXPECT_EQ(got[base + 9 + 2 * r], "\\hline%");
        }
        expect_block(got, base + 72, table_end, "table end");
    }
    EXPECT_EQ(got.back(), "\\end{document}");
    // split_lines gives the same lines with or without a final newline, so the raw text is
    // checked. The 16 characters are the 14 of \end{document} and a newline on either side.
    EXPECT_EQ(text.substr(text.size() - 16), "\n\\end{document}\n");
}

}  // namespace
}  // namespace orvexer::sbox_report
