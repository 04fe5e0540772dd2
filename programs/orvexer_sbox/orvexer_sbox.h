// SPDX-License-Identifier: Apache-2.0
// The S-box difference report: the XOR difference distribution table of the
// AES substitution table and the LaTeX writers that print it.
//
// Everything here works on one caller-owned difference table of 66048
// unsigned 32-bit entries, made of three consecutive regions:
//
//   entries 0 to 65535      counts: entry dx * 256 + dy is the number of
//                           ordered byte pairs (x, x') with x ^ x' = dx and
//                           sbox[x] ^ sbox[x'] = dy
//   entries 65536 to 65791  row totals: entry 65536 + dx is the sum of row dx
//   entries 65792 to 66047  most common output difference: entry 65792 + dx
//                           is the smallest dy at which row dx reaches its
//                           largest count
//
// The writers print to standard output only, formatted (printf) or as a line
// (puts, which adds one newline even after a text ending in newlines).
#ifndef ORVEXER_SBOX_H
#define ORVEXER_SBOX_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvexer::sbox_report {

// ---------------------------------------------------------------------------
// The substitution table, derived at compile time from its definition: the
// multiplicative inverse in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (0x11b),
// with 0 mapped to 0, followed by the affine map
//   b ^ rotl(b, 1) ^ rotl(b, 2) ^ rotl(b, 3) ^ rotl(b, 4) ^ 0x63.

namespace detail {

constexpr std::uint8_t gf_mul(std::uint8_t a, std::uint8_t b) {
    unsigned product = 0;
    unsigned aa = a;
    for (unsigned bb = b; bb != 0; bb >>= 1) {
        if (bb & 1u) product ^= aa;
        aa <<= 1;
        if (aa & 0x100u) aa ^= 0x11bu;
    }
    return static_cast<std::uint8_t>(product);
}

// a^254 is the inverse of a in the multiplicative group of order 255, and 0
// for a = 0, which is exactly the convention the table needs.
constexpr std::uint8_t gf_inverse(std::uint8_t a) {
    std::uint8_t result = 1;
    std::uint8_t base = a;
    for (unsigned e = 254; e != 0; e >>= 1) {
        if (e & 1u) result = gf_mul(result, base);
        base = gf_mul(base, base);
    }
    return result;
}

constexpr std::uint8_t rotl8(std::uint8_t b, unsigned n) {
    return static_cast<std::uint8_t>((b << n) | (b >> (8 - n)));
}

constexpr std::array<std::uint8_t, 256> make_sbox() {
    std::array<std::uint8_t, 256> s{};
    for (unsigned x = 0; x < 256; ++x) {
        const std::uint8_t b = gf_inverse(static_cast<std::uint8_t>(x));
        s[x] = static_cast<std::uint8_t>(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);
    }
    return s;
}

constexpr bool is_permutation(const std::array<std::uint8_t, 256> &s) {
    std::array<bool, 256> seen{};
    for (std::uint8_t v : s) {
        if (seen[v]) return false;
        seen[v] = true;
    }
    return true;
}

}  // namespace detail

// The AES S-box, a permutation of 0 to 255.
inline constexpr std::array<std::uint8_t, 256> sbox = detail::make_sbox();

static_assert(sbox[0x00] == 0x63 && sbox[0x01] == 0x7c && sbox[0x02] == 0x77 && sbox[0x53] == 0xed);
static_assert(sbox[0x80] == 0xcd && sbox[0xc9] == 0xdd && sbox[0xfe] == 0xbb && sbox[0xff] == 0x16);
static_assert(detail::is_permutation(sbox));

// ---------------------------------------------------------------------------
// The difference table.

inline constexpr std::size_t count_entries = 65536;        // counts, row dx, column dy
inline constexpr std::size_t total_offset = 65536;         // row totals
inline constexpr std::size_t most_common_offset = 65792;   // most common output differences
inline constexpr std::size_t table_entries = 66048;

using diff_table = std::array<std::uint32_t, table_entries>;

// Sets all 66048 entries to 0.
void init(diff_table &table);

// Fills the three regions from sbox. The table must be all zero (see init):
// counts are added to what is there, each row total is set to the sum of its
// row, and a most common entry is written only where a row's running maximum
// strictly increases, so a second call without init doubles every count and
// row total and leaves the most common output differences as they were.
void sbox_xor_diff(diff_table &table);

// The same computation for any permutation of 0 to 255 in place of sbox.
void sbox_xor_diff_of(diff_table &table, const std::array<std::uint8_t, 256> &permutation);

// The number of bit positions in which a and b differ, 0 to 8.
int byte_diff(std::uint8_t a, std::uint8_t b);

// a XOR b, 0 to 255.
int xor_diff(std::uint8_t a, std::uint8_t b);

// The integer sum a + b, 0 to 510, not reduced modulo 256.
int add_diff(std::uint8_t a, std::uint8_t b);

// ---------------------------------------------------------------------------
// The LaTeX writers. Every table caption adds 1 to a counter with static
// storage (0 at program start) and prints the new value; output_statistics
// sets it back to 0 first, the count-table writers never reset it.

// The preamble, up to and including the section heading and an empty line.
void output_tex_head();

// The line "\end{document}".
void output_tex_tail();

// Sets the caption counter to 0, then writes the statistics tables for the
// input differences 0-31, 32-63, ..., 224-255, numbered 1 to 8.
void output_statistics(const diff_table &table);

// One statistics table for the input differences r0 to r0 + 31: for each, the
// most common output difference with its count and share of the row, the
// standard expectation sqrt(mean(j^2) - mean(j)) over the row's distribution
// of output differences j, and the row total with its share of all 65536
// pairs. Writes nothing unless 0 <= r0 <= 224.
void output_statistic_table(const diff_table &table, int r0);

// All 128 count tables: r0 = 0, 32, ..., 224 and, within each, c0 = 0, 16,
// ..., 240. Their caption numbers continue from the counter.
void output_ddt(const diff_table &table);

// One count table: the counts of rows r0 to r0 + 31 and columns c0 to
// c0 + 15. Writes nothing unless 0 <= r0 <= 224 and 0 <= c0 <= 240.
void output_sub_ddt(const diff_table &table, int r0, int c0);

// The caption, opening and column header (c0 to c0 + 15) of a count table.
void output_head(int c0);

// The closing lines of a table: "\end{tabular}", "\end{table}",
// "\clearpage" and two empty lines.
void output_tail();

}  // namespace orvexer::sbox_report

#endif
