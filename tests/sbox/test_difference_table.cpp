// SPDX-License-Identifier: Apache-2.0
// The difference table of the S-box and the byte-difference measures.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>

#include "orvexer_sbox.h"

namespace orvexer::sbox_report {
namespace {

// The counts are 65536 entries stored row by row, one row for each input difference dx and one
// column for each output difference dy, so dx = 1, dy = 31 is entry 287.
std::uint32_t count(const diff_table &t, unsigned dx, unsigned dy) { return t[dx * 256 + dy]; }
std::uint32_t total(const diff_table &t, unsigned dx) { return t[total_offset + dx]; }
std::uint32_t most_common(const diff_table &t, unsigned dx) { return t[most_common_offset + dx]; }

// One computed table for all tests that only read it.
class DifferenceTable : public ::testing::Test {
protected:
    // init must run first because sbox_xor_diff adds to the counts it finds. Tests that want to
    // change the table work on a copy.
    static void SetUpTestSuite() {
        table = std::make_unique<diff_table>();
        init(*table);
        sbox_xor_diff(*table);
    }
    static void TearDownTestSuite() { table.reset(); }
    static std::unique_ptr<diff_table> table;
};
std::unique_ptr<diff_table> DifferenceTable::table;

// The histogram shows that each of the 256 values occurs exactly once. The zero column checked
// further down rests on this: two different inputs can't share an output.
TEST(Sbox, KnownEntriesAndPermutation) {
    EXPECT_EQ(sbox[0x00], 0x63);
    EXPECT_EQ(sbox[0x01], 0x7c);
    EXPECT_EQ(sbox[0x80], 0xcd);
    EXPECT_EQ(sbox[0xff], 0x16);
    std::array<int, 256> seen{};
    for (std::uint8_t v : sbox) ++seen[v];
    for (unsigned v = 0; v < 256; ++v) EXPECT_EQ(seen[v], 1) << "value " << v;
}

TEST(Init, ClearsEveryEntry) {
    auto t = std::make_unique<diff_table>();
    // The nonzero pattern makes an entry that init leaves out show up; a table that already held
    // zeros would pass without init doing anything.
    t->fill(0xdeadbeef);
    init(*t);
    for (std::size_t i = 0; i < table_entries; ++i) ASSERT_EQ((*t)[i], 0u) << "entry " << i;
}

TEST_F(DifferenceTable, InvariantsOfAComputedTable) {
    const diff_table &t = *table;
    std::uint64_t all = 0;
    for (unsigned dx = 0; dx < 256; ++dx) {
        std::uint64_t row = 0;
        for (unsigned dy = 0; dy < 256; ++dy) {
            row += count(t, dx, dy);
            // For dx other than 0, x and x ^ dx are two different inputs with the same output
            // difference, so they are counted in twos. In row 0 each x is its own partner and this
            // argument does not hold.
            if (dx != 0) {
                EXPECT_EQ(count(t, dx, dy) % 2, 0u) << "odd count at " << dx << "," << dy;
            }
        }
        EXPECT_EQ(row, 256u) << "counts of row " << dx;
        EXPECT_EQ(total(t, dx), 256u) << "row total of " << dx;
        // Column 0 would need sbox[x] == sbox[x ^ dx] for two different inputs, which a
        // permutation rules out.
        if (dx != 0) {
            EXPECT_EQ(count(t, dx, 0), 0u) << "column 0 of row " << dx;
        }
        all += row;
    }
    EXPECT_EQ(all, 65536u);

    // With dx = 0 both outputs are the same, so all 256 inputs land in column 0, which is then
    // also the most common difference.
    EXPECT_EQ(count(t, 0, 0), 256u);
    for (unsigned dy = 1; dy < 256; ++dy) EXPECT_EQ(count(t, 0, dy), 0u) << "row 0, column " << dy;
    EXPECT_EQ(most_common(t, 0), 0u);
}

// Each count read the other way round: the number of x with
// sbox[x] ^ sbox[x ^ dx] = dy.
TEST_F(DifferenceTable, CountsMatchTheDefinition) {
    auto expected = std::make_unique<std::array<std::uint32_t, 65536>>();
    expected->fill(0);
    // For dx = 1 and x = 0 this is 0x63 ^ 0x7c = 0x1f, so entry 256 + 31 goes up by one; x = 1
    // raises the same entry again.
    for (unsigned dx = 0; dx < 256; ++dx)
        for (unsigned x = 0; x < 256; ++x) ++(*expected)[dx * 256 + (sbox[x] ^ sbox[x ^ dx])];
    for (unsigned i = 0; i < 65536; ++i)
        ASSERT_EQ((*table)[i], (*expected)[i]) << "input difference " << i / 256 << ", output difference " << i % 256;
}

// The AES S-box is differentially 4-uniform: every row other than 0 holds
// 129 zeros, 126 twos and a single four, which is its most common output
// difference.
TEST_F(DifferenceTable, EveryRowHasOneFourAsItsMostCommonDifference) {
    const diff_table &t = *table;
    for (unsigned dx = 1; dx < 256; ++dx) {
        int zeros = 0, twos = 0, fours = 0;
        // 256 is no valid column, so a row without a four also fails the comparison with the most
        // common difference below.
        unsigned four_at = 256;
        for (unsigned dy = 0; dy < 256; ++dy) {
            const std::uint32_t n = count(t, dx, dy);
            zeros += n == 0;
            twos += n == 2;
            if (n == 4) {
                ++fours;
                four_at = dy;
            }
        }
        EXPECT_EQ(zeros, 129) << "row " << dx;
        EXPECT_EQ(twos, 126) << "row " << dx;
        EXPECT_EQ(fours, 1) << "row " << dx;
        EXPECT_EQ(most_common(t, dx), four_at) << "row " << dx;
    }
}

// Calling sbox_xor_diff again adds the same counts once more: each total goes from 256 to 512, and
// the largest count of a row stays in its column. The copy keeps the shared table unchanged for
// the other tests.
TEST_F(DifferenceTable, SecondCallWithoutInitDoublesCountsAndKeepsMostCommon) {
    auto twice = std::make_unique<diff_table>(*table);
    sbox_xor_diff(*twice);
    for (unsigned i = 0; i < 65536; ++i)
        ASSERT_EQ((*twice)[i], 2 * (*table)[i]) << "count " << i / 256 << "," << i % 256;
    for (unsigned dx = 0; dx < 256; ++dx) {
        EXPECT_EQ(total(*twice, dx), 512u) << "row " << dx;
        EXPECT_EQ(most_common(*twice, dx), most_common(*table, dx)) << "row " << dx;
    }
}

// x ^ 4 * (bit 0 and bit 1 of x) is an involution, and the difference 1
// leads to 1 or 5 in 128 pairs each: the tie goes to the smaller one.
TEST(SboxXorDiffOf, TieNamesTheSmallestOutputDifference) {
    // Inputs 0 and 1 map to themselves and differ by 1. Input 2 stays 2 while 3 becomes 7, so they
    // differ by 5. Bit 1 of x decides between the two, which splits the 256 inputs evenly.
    std::array<std::uint8_t, 256> permutation{};
    for (unsigned x = 0; x < 256; ++x)
        permutation[x] = static_cast<std::uint8_t>(x ^ (((x & 1) & (x >> 1)) << 2));
    auto t = std::make_unique<diff_table>();
    init(*t);
    sbox_xor_diff_of(*t, permutation);
    // Both halves of the tie are asserted first, since the check of the winner means nothing
    // without a tie.
    ASSERT_EQ(count(*t, 1, 1), 128u);
    ASSERT_EQ(count(*t, 1, 5), 128u);
    EXPECT_EQ(most_common(*t, 1), 1u);
    EXPECT_EQ(total(*t, 1), 256u);
}

// The expected sum is an int because it can pass 255, as 255 + 255 = 510 does.
struct byte_case {
    std::uint8_t a, b;
    int bits, xored, added;
};

TEST(ByteMeasures, Cases) {
    const byte_case cases[] = {
        {0x0F, 0xF0, 8, 0xFF, 255}, {0x80, 0x01, 2, 0x81, 129}, {0x5A, 0x5A, 0, 0, 180},
        {0x00, 0x00, 0, 0, 0},      {255, 255, 0, 0, 510},       {200, 100, 4, 0xAC, 300},
        {0x00, 0xFF, 8, 0xFF, 255}, {0x01, 0x00, 1, 0x01, 1},
    };
    for (const byte_case &c : cases) {
        // The bytes are widened to int so that the message shows numbers and not characters.
        SCOPED_TRACE(testing::Message() << "a=" << int{c.a} << " b=" << int{c.b});
        EXPECT_EQ(byte_diff(c.a, c.b), c.bits);
        EXPECT_EQ(xor_diff(c.a, c.b), c.xored);
        EXPECT_EQ(add_diff(c.a, c.b), c.added);
    }
}

TEST(ByteMeasures, ByteDiffIsTheHammingDistance) {
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b)
            ASSERT_EQ(byte_diff(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)), std::popcount(a ^ b))
                << a << ", " << b;
}

}  // namespace
}  // namespace orvexer::sbox_report
