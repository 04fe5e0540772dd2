// SPDX-License-Identifier: Apache-2.0
#include "orvexer_sbox.h"

#include <cmath>
#include <cstdio>

namespace orvexer::sbox_report {

namespace {

// Number of the last caption written.
int counter = 0;

constexpr int rows_per_table = 32;
constexpr int columns_per_table = 16;

std::uint32_t count_at(const diff_table &table, unsigned dx, unsigned dy) {
    return table[dx * 256u + dy];
}

// sqrt(sum j*j*n_j/c - sum j*n_j/c), each term divided by c on its own and
// both sums taken over j = 0 to 255 in order. The products are formed in 64
// bits: for any table with row totals of 256 they equal the 32-bit products
// (at most 255 * 255 * 256), and they stay exact for hand-made rows with
// larger counts instead of wrapping.
double standard_expectation(const diff_table &table, unsigned dx, std::uint32_t c) {
    const double total = static_cast<double>(c);
    double squares = 0.0;
    double plain = 0.0;
    for (std::uint64_t j = 0; j < 256; ++j) {
        const std::uint64_t n = count_at(table, dx, static_cast<unsigned>(j));
        squares += static_cast<double>(j * j * n) / total;
        plain += static_cast<double>(j * n) / total;
    }
    return std::sqrt(squares - plain);
}

}  // namespace

void init(diff_table &table) {
    table.fill(0);
}

void sbox_xor_diff(diff_table &table) {
    sbox_xor_diff_of(table, sbox);
}

void sbox_xor_diff_of(diff_table &table, const std::array<std::uint8_t, 256> &permutation) {
    for (unsigned x = 0; x < 256; ++x) {
        for (unsigned x2 = 0; x2 < 256; ++x2) {
            const unsigned dx = x ^ x2;
            const unsigned dy = static_cast<unsigned>(permutation[x] ^ permutation[x2]);
            ++table[dx * 256u + dy];
        }
    }
    // The row total is stored as the sum of the row, not added to what the
    // entry held: it then always matches the counts, and a second call
    // without init doubles it together with them.
    for (unsigned dx = 0; dx < 256; ++dx) {
        std::uint32_t maximum = 0;
        std::uint32_t sum = 0;
        for (unsigned dy = 0; dy < 256; ++dy) {
            const std::uint32_t n = count_at(table, dx, dy);
            sum += n;
            if (n > maximum) {
                table[most_common_offset + dx] = dy;
                maximum = n;
            }
        }
        table[total_offset + dx] = sum;
    }
}

int byte_diff(std::uint8_t a, std::uint8_t b) {
    const unsigned d = static_cast<unsigned>(a ^ b);
    int bits = 0;
    for (unsigned i = 0; i < 8; ++i) bits += static_cast<int>((d >> i) & 1u);
    return bits;
}

int xor_diff(std::uint8_t a, std::uint8_t b) {
    return a ^ b;
}

int add_diff(std::uint8_t a, std::uint8_t b) {
    return a + b;
}

void output_tex_head() {
    std::puts("\\documentclass[10pt]{article}\n"
              "\\setlength{\\evensidemargin}{0.1pt}\n"
              "\\setlength{\\oddsidemargin}{0.1pt}\n"
              "\\begin{document}\n"
              "\\section{Difference Distribution Tables}\n");
}

void output_tex_tail() {
    std::puts("\\end{document}");
}

void output_tail() {
    std::puts("\\end{tabular}\n\\end{table}\n\\clearpage\n\n");
}

void output_statistics(const diff_table &table) {
    counter = 0;
    for (int r0 = 0; r0 < 256; r0 += rows_per_table) output_statistic_table(table, r0);
}

void output_statistic_table(const diff_table &table, int r0) {
    if (r0 < 0 || r0 > 256 - rows_per_table) return;

    ++counter;
    std::printf("\\begin{table}[ht]\n\\caption{Statistic about the distribution of differences table %d}\n",
                counter);
    std::puts("\\centering\n"
              "\\begin{tabular}{|c||c|c|c||}\n"
              "\\hline%\n"
              "Output diff & Most common difference & standard expectation & Total commonness\\\\\n"
              "\\hline%\n"
              "\\hline%");
    for (int dx = r0; dx < r0 + rows_per_table; ++dx) {
        const unsigned row = static_cast<unsigned>(dx);
        const std::uint32_t c = table[total_offset + row];
        const std::uint32_t m = table[most_common_offset + row];
        // A hand-made table may name an output difference outside the row;
        // its count is then taken as 0 rather than read from another row.
        const std::uint32_t k = m < 256 ? count_at(table, row, m) : 0;
        const double share = static_cast<double>(k) / static_cast<double>(c) * 100.0;
        const double of_all = static_cast<double>(c) / 65536.0 * 100.0;
        std::printf("%d & %u (%u $\\equiv$ %3.2lf\\%%) & ", dx, m, k, share);
        std::printf("%3.2lf & %u (%3.2lf\\%%)\\\\\n", standard_expectation(table, row, c), c, of_all);
        std::puts("\\hline%");
    }
    output_tail();
}

void output_ddt(const diff_table &table) {
    for (int r0 = 0; r0 < 256; r0 += rows_per_table)
        for (int c0 = 0; c0 < 256; c0 += columns_per_table) output_sub_ddt(table, r0, c0);
}

void output_sub_ddt(const diff_table &table, int r0, int c0) {
    if (r0 < 0 || r0 > 256 - rows_per_table || c0 < 0 || c0 > 256 - columns_per_table) return;

    output_head(c0);
    for (int dx = r0; dx < r0 + rows_per_table; ++dx) {
        std::printf("%d & ", dx);
        for (int dy = c0; dy < c0 + columns_per_table; ++dy) {
            std::printf("%u", count_at(table, static_cast<unsigned>(dx), static_cast<unsigned>(dy)));
            if (dy == c0 + columns_per_table - 1)
                std::puts("\\\\");
            else
                std::printf(" & ");
        }
        std::puts("\\hline%");
    }
    output_tail();
}

void output_head(int c0) {
    ++counter;
    std::printf("\\begin{table}[ht]\n\\caption{Distribution of the differences table %d}\n", counter);
    std::puts("\\centering\n"
              "\\begin{tabular}{|c||c|c|c|c|c|c|c|c|c|c|c|c|c|c|c|c|}\n"
              "\\hline%\n");
    std::printf(" & ");
    for (int c = c0; c < c0 + columns_per_table - 1; ++c) std::printf("%d & ", c);
    std::printf("%d\\\\\n", c0 + columns_per_table - 1);
    std::puts("\\hline%\n\\hline%");
}

}  // namespace orvexer::sbox_report
