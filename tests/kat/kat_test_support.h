// SPDX-License-Identifier: Apache-2.0
// Helpers of the KAT tests: runs of the program in a folder (scratch
// folders and child processes come from process.h), input files in the
// competition layout, and the result files expected from them, with digests
// computed through the hash API by routes of their own (large Update calls,
// a separately written Monte Carlo chain).
#ifndef ORVEXER_KAT_TEST_SUPPORT_H
#define ORVEXER_KAT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "process.h"

namespace orvexer::kat::test {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

using orvexer::test::output;
using orvexer::test::process_options;
using orvexer::test::process_result;
using orvexer::test::read_file;
using orvexer::test::run_in_child;
using orvexer::test::run_program;
using orvexer::test::scratch_folder;
using orvexer::test::write_file;

// The names of the regular files in folder whose names end in "_<digits>.txt",
// sorted: the result files that a run left.
std::vector<std::string> result_files(const fs::path &folder);

// Runs the orvexerKAT program with these arguments in folder; options say
// where its standard output goes and what it preloads (their cwd is replaced
// by folder).
process_result run_kat_program(const fs::path &folder, const std::vector<std::string> &args = {},
                               process_options options = {});

std::string upper_hex(const bytes &b);
bytes bytes_from_hex(const std::string &hex);

// One record of a short- or long-message file: a length in bits and the
// (length + 7) / 8 message bytes.
struct record {
    int bits;
    bytes message;
};

// A message of the given length from a small seeded generator, with the
// unused low bits of a partial last byte set (the program must keep them in
// the result file and the hash must ignore them).
record random_record(int bits, std::uint64_t seed);

// The header lines of a competition input file: "# <name>", the two header
// markers each followed by its value (taken as it stands, a leading blank
// included), and a blank line.
std::string input_header(const std::string &name, const std::string &algorithm,
                         const std::string &submitter);

// "Len = ", "Msg = " and "MD = ??" lines of records, each followed by a blank line.
std::string input_records(const std::vector<record> &records);

enum class message_kind { short_messages, long_messages };

// The result files that orvexerKAT should write for these inputs. A result
// file that stops early after a failure is the same text with fewer records.
std::string expected_message_result(message_kind kind, int digest_bits,
                                    const std::string &algorithm, const std::string &submitter,
                                    const std::vector<record> &records);
std::string expected_extremely_long_result(int digest_bits, const std::string &algorithm,
                                           const std::string &submitter, long long repeat,
                                           const std::string &text);
std::string expected_monte_carlo_result(int digest_bits, const std::string &algorithm,
                                        const std::string &submitter, const bytes &seed);

// The header lines alone, as written before the first data field is read.
std::string expected_header(const std::string &result_name, const std::string &algorithm,
                            const std::string &submitter, bool blank_after);

// Equal texts, or the number of the first line that differs with both versions.
testing::AssertionResult same_text(const std::string &actual, const std::string &expected);

// A competition input file read back by lines: the header values (the rest
// of each marker's line) and the fields of its records. Used on input files
// that follow the layout; every "Msg = " holds 2 * ((Len + 7) / 8) digits,
// or "00" for Len = 0.
struct parsed_input {
    std::string algorithm, submitter;
    std::vector<record> records;  // short and long files
    long long repeat = 0;         // extremely long file
    std::string text;
    bytes seed;                   // Monte Carlo file
};
parsed_input parse_input(const std::string &content);

} // namespace orvexer::kat::test

#endif // ORVEXER_KAT_TEST_SUPPORT_H
