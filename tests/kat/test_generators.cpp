// SPDX-License-Identifier: Apache-2.0
// Each generator on its own, in a child process in a scratch folder, on a
// small input file: what it prints, what it returns and the result file it
// leaves, for well-formed input and for input that does not fit its buffers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "kat_test_support.h"
#include "orvexerKAT.h"

namespace orvexer::kat::test {
namespace {

// The leading blank is part of the value: what follows the marker's colon is kept up to the line
// end, so "# Algorithm Name: Orvexer test" yields " Orvexer test".
const std::string algorithm = " Orvexer test";
// Holds two bytes outside ASCII, which must reach the result file unchanged. The literal is split
// because 'f' and 'e' are hex digits and would otherwise be read as part of the \xBC escape.
const std::string submitter = " A. Tester and B. Pr\xC3\xBC" "fer";
// Exactly 64 characters, the longest "Text" word the cases below expect to be accepted;
// extremely_long_text_65 appends one 'p' to go past it.
const std::string text64 = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno";

// One run: what goes in, then what must come out. The helpers below fill it by position, so a new
// or moved field has to be matched in each braced list.
struct generator_run {
    int (*generator)(int);
    int digest_bits;
    std::string input_name;
    std::string input;
    // Return value of the generator, seen by the test as the exit status of the child, which
    // carries only its low eight bits.
    int status;
    std::string out;
    // Expected even when the generator fails: the part written before the failure is compared as
    // well.
    std::string result_name;
    std::string result;
};

// The run is built by a function, so its expected hashes are computed when the test executes and
// not while the static arrays are being initialised.
struct generator_case {
    const char *name;
    std::function<generator_run()> make;
};

// googletest finds this by argument-dependent lookup and shows the case name in its messages
// instead of a dump of the object's bytes.
void PrintTo(const generator_case &c, std::ostream *os) { *os << c.name; }

class GeneratorCases : public testing::TestWithParam<generator_case> {};

TEST_P(GeneratorCases, PrintsReturnsAndWrites) {
    const generator_run c = GetParam().make();
    // A fresh folder for each case, since many cases share result names such as
    // ShortMsgKAT_256.txt and a leftover could pass for a new result.
    scratch_folder folder;
    write_file(folder / c.input_name, c.input);
    // The child ends without flushing its streams: the generator's messages
    // must be out by the time it returns.
    const process_result r =
        run_in_child([&]() -> int { _exit(c.generator(c.digest_bits)); }, {.cwd = folder.path()});
    // These checks do not stop the test, so one run shows a wrong status, wrong output and a wrong
    // file together. The check for the file's presence below must stop it, because the optional is
    // dereferenced right after.
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    const auto result = read_file(folder / c.result_name);
    ASSERT_TRUE(result.has_value()) << c.result_name << " not written";
    EXPECT_TRUE(same_text(*result, c.result)) << c.result_name;
}

// Valid headers for the four inputs. Cases about the header itself build their own text instead.
std::string short_header() { return input_header("ShortMsgKAT.txt", algorithm, submitter); }
std::string long_header() { return input_header("LongMsgKAT.txt", algorithm, submitter); }
std::string extremely_long_header() {
    return input_header("ExtremelyLongMsgKAT.txt", algorithm, submitter);
}
std::string monte_carlo_header() { return input_header("MonteCarlo.txt", algorithm, submitter); }

// An unusable "Len" is also reported as a missing 'Msg', so the cases for bad lengths and those
// for bad messages expect the same line.
constexpr const char *msg_short = "ERROR: unable to read 'Msg' from <ShortMsgKAT.txt>\n";
constexpr const char *msg_long = "ERROR: unable to read 'Msg' from <LongMsgKAT.txt>\n";
constexpr const char *text_error = "ERROR: unable to read 'Text' from <ExtremelyLongMsgKAT.txt>\n";
constexpr const char *repeat_error =
    "ERROR: unable to read 'Repeat' from <ExtremelyLongMsgKAT.txt>\n";

// Derives the result name and the expected file from the digest size. `written` lists the records
// that must appear in the result, not those in the input: short_len_over_2048 feeds two records
// and passes only the first here.
generator_run short_run(int bits, const std::string &input, int status, const std::string &out,
                        const std::vector<record> &written) {
    return {genShortMsg, bits, "ShortMsgKAT.txt", input, status, out,
            "ShortMsgKAT_" + std::to_string(bits) + ".txt",
            expected_message_result(message_kind::short_messages, bits, algorithm, submitter,
                                    written)};
}

// Same scheme as short_run. The run is returned by value, so a case with an unusual header can
// replace `result` afterwards.
generator_run long_run(int bits, const std::string &input, int status, const std::string &out,
                       const std::vector<record> &written) {
    return {genLongMsg, bits, "LongMsgKAT.txt", input, status, out,
            "LongMsgKAT_" + std::to_string(bits) + ".txt",
            expected_message_result(message_kind::long_messages, bits, algorithm, submitter,
                                    written)};
}

// Puts a valid header in front of `fields`, so these cases vary only the data lines. The status
// picks the expected file: the complete result for KAT_OK, the bare header otherwise, in which
// case `repeat` and `text` are not used.
generator_run extremely_long_run(int bits, const std::string &fields, int status,
                                 const std::string &out, long long repeat,
                                 const std::string &text) {
    const std::string name = "ExtremelyLongMsgKAT_" + std::to_string(bits) + ".txt";
    return {genExtremelyLongMsg, bits, "ExtremelyLongMsgKAT.txt", extremely_long_header() + fields,
            status, out, name,
            status == KAT_OK
                ? expected_extremely_long_result(bits, algorithm, submitter, repeat, text)
                : expected_header(name, algorithm, submitter, true)};
}

// The line printed on success. `test` is not always the stem of the result file: Monte Carlo
// prints "MonteCarloKAT" but writes MonteCarlo_256.txt.
std::string finished(const char *test, int bits) {
    return "finished " + std::string(test) + " for <" + std::to_string(bits) + ">\n";
}

// Each build instantiates either this array or chain_cases, depending on ORVEXER_KAT_CHAINS; the
// attribute silences the warning for the one left out.
[[maybe_unused]] const generator_case cases[] = {
    // Well-formed records, among them the empty message, a 12-bit message
    // whose unused low bits are set, and the largest message that fits.
    {"short_records", [] {
         // 2047 bits leave one bit of the 256th byte unused, 2048 bits fill it.
         const std::vector<record> rs = {random_record(0, 1), random_record(12, 2),
                                         random_record(8, 3), random_record(2047, 4),
                                         random_record(2048, 5)};
         return short_run(224, short_header() + input_records(rs), KAT_OK,
                          finished("ShortMsgKAT", 224), rs);
     }},
    {"long_records", [] {
         // 2048 and 34304 are whole bytes (256 and 4288); 2111 = 263 * 8 + 7 ends in a partial
         // byte.
         const std::vector<record> rs = {random_record(2048, 6), random_record(2111, 7),
                                         random_record(34304, 8)};
         return long_run(512, long_header() + input_records(rs), KAT_OK,
                         finished("LongMsgKAT", 512), rs);
     }},
    // What files from elsewhere hold: comment lines, digests of an earlier
    // run, lower-case digits, a blank after a message, no final newline.
    {"short_quirks", [] {
         // Neither the comment nor the old digest 1234 may show up in the result: only the two
         // messages count, abCD as AB CD and the four bits of f0 as F0.
         const std::string input = short_header() +
                                   "# a comment\n\nLen = 16\nMsg = abCD \nMD = 1234\n\n"
                                   "Len = 4\nMsg = f0\nMD = ??";
         return short_run(384, input, KAT_OK, finished("ShortMsgKAT", 384),
                          {{16, {0xAB, 0xCD}}, {4, {0xF0}}});
     }},
    {"short_no_records", [] {
         // Running out of records is the normal end of a run, even before the first one. Compare
         // short_len_at_end_of_file, where "Len = " is there but no number follows.
         return short_run(256, short_header(), KAT_OK, finished("ShortMsgKAT", 256), {});
     }},
    {"long_no_records", [] {
         return long_run(256, long_header(), KAT_OK, finished("LongMsgKAT", 256), {});
     }},
    // Lengths that do not fit the message buffers, or are no lengths at
    // all, end the run like a missing message; earlier records stay.
    {"short_len_over_2048", [] {
         // One bit too many: 2048 bits take 256 bytes, 2049 would need a 257th. The second record
         // is well-formed otherwise, so only its length can end the run.
         const record first = random_record(8, 9);
         const std::string input = short_header() + input_records({first, random_record(2049, 10)});
         return short_run(256, input, KAT_FIELD_MISSING, msg_short, {first});
     }},
    {"long_len_over_34304", [] {
         // The same limit for long messages: 34304 bits are 4288 bytes, 34305 would need one more.
         const record first = random_record(2048, 11);
         const std::string input = long_header() + input_records({first, random_record(34305, 12)});
         return long_run(224, input, KAT_FIELD_MISSING, msg_long, {first});
     }},
    {"short_negative_len", [] {
         const record first = random_record(8, 13);
         const std::string input =
             short_header() + input_records({first}) + "Len = -8\nMsg = 00\nMD = ??\n";
         return short_run(224, input, KAT_FIELD_MISSING, msg_short, {first});
     }},
    {"long_len_not_a_number", [] {
         const std::string input = long_header() + "Len = x\nMsg = 00\nMD = ??\n";
         return long_run(224, input, KAT_FIELD_MISSING, msg_long, {});
     }},
    {"short_len_at_end_of_file", [] {
         return short_run(224, short_header() + "Len = ", KAT_FIELD_MISSING, msg_short, {});
     }},
    // 2^32 + 8 would wrap to 8 in an int.
    {"short_len_beyond_int", [] {
         // The message is a single byte on purpose: a length wrapped to 8 would make this a valid
         // record, and the run would end with KAT_OK instead of the error.
         const std::string input = short_header() + "Len = 4294967304\nMsg = 12\nMD = ??\n";
         return short_run(224, input, KAT_FIELD_MISSING, msg_short, {});
     }},
    // A header value keeps its first 127 characters; the rest of its line
    // is passed over and the records behind it are read as usual.
    {"header_value_over_127", [] {
         std::string long_name = " ";
         // Numbered words ("Name0 Name1 ...") make the text differ along its length, so a cut at
         // the wrong place shows in the comparison.
         for (int i = 0; long_name.size() < 200; ++i) long_name += "Name" + std::to_string(i) + " ";
         const std::vector<record> rs = {random_record(2048, 14)};
         const std::string input =
             input_header("LongMsgKAT.txt", long_name, submitter) + input_records(rs);
         generator_run run =
             long_run(256, input, KAT_OK, finished("LongMsgKAT", 256), rs);
         // long_run assumed the usual algorithm name, so the expected file is built again. The
         // leading blank counts towards the 127 characters.
         run.result = expected_message_result(message_kind::long_messages, 256,
                                              long_name.substr(0, 127), submitter, rs);
         return run;
     }},
    // A marker with nothing behind it gives an empty value, not the value
    // read before it.
    {"header_value_empty", [] {
         const std::vector<record> rs = {random_record(8, 15)};
         const std::string input =
             "# Algorithm Name: Orvexer test\n# Principal Submitter:\n\n" + input_records(rs);
         generator_run run =
             short_run(224, input, KAT_OK, finished("ShortMsgKAT", 224), rs);
         // Replaces the result short_run computed with the usual submitter. A value left over from
         // the line before would show up here as " Orvexer test".
         run.result = expected_message_result(message_kind::short_messages, 224,
                                              " Orvexer test", "", rs);
         return run;
     }},
    {"header_value_at_end_of_file", [] {
         // The input stops right after the colon. Both markers were found and no record was begun,
         // so the run still succeeds and leaves just a header.
         generator_run run = short_run(224, "# Algorithm Name: A\n# Principal Submitter:", KAT_OK,
                                       finished("ShortMsgKAT", 224), {});
         run.result = expected_header("ShortMsgKAT_224.txt", " A", "", false);
         return run;
     }},
    // The extremely long message, with small repeat counts.
    {"extremely_long_text_64", [] {
         return extremely_long_run(384, "Repeat = 3\nText = " + text64 + "\nMD = ??\n", KAT_OK,
                                   finished("ExtremelyLongMsgKAT", 384), 3, text64);
     }},
    // A shorter word is hashed with zero bytes behind it.
    {"extremely_long_text_short", [] {
         return extremely_long_run(256, "Repeat = 2\nText = abc\n", KAT_OK,
                                   finished("ExtremelyLongMsgKAT", 256), 2, "abc");
     }},
    {"extremely_long_text_65", [] {
         // The count is valid, so the failure must name 'Text'. The trailing 2 and "" only fill
         // the parameters, as a failed run expects the header alone.
         return extremely_long_run(256, "Repeat = 2\nText = " + text64 + "p\n", KAT_FIELD_MISSING,
                                   text_error, 2, "");
     }},
    {"extremely_long_text_without_word", [] {
         // A line end where the word should be counts as a missing field, not as an empty word.
         return extremely_long_run(256, "Repeat = 2\nText = \n", KAT_FIELD_MISSING, text_error, 2,
                                   "");
     }},
    {"extremely_long_repeat_0", [] {
         return extremely_long_run(512, "Repeat = 0\nText = " + text64 + "\n", KAT_OK,
                                   finished("ExtremelyLongMsgKAT", 512), 0, text64);
     }},
    {"extremely_long_repeat_negative", [] {
         // A negative count is accepted and passed on as -3 to the expected result, whereas a
         // negative "Len" ends the run.
         return extremely_long_run(224, "Repeat = -3\nText = " + text64 + "\n", KAT_OK,
                                   finished("ExtremelyLongMsgKAT", 224), -3, text64);
     }},
    {"extremely_long_repeat_not_a_number", [] {
         return extremely_long_run(224, "Repeat = many\nText = " + text64 + "\n",
                                   KAT_FIELD_MISSING, repeat_error, 0, "");
     }},
    {"extremely_long_repeat_beyond_int", [] {
         // 2^32 would wrap to 0 in an int, and 0 is a count that succeeds
         // (extremely_long_repeat_0), so a wrap would look like a good run.
         return extremely_long_run(224, "Repeat = 4294967296\nText = " + text64 + "\n",
                                   KAT_FIELD_MISSING, repeat_error, 0, "");
     }},
    // A seed of fewer digits is right-aligned and written back in full.
    {"monte_carlo_short_seed", [] {
         // The seed field is 128 bytes. The five digits abcde fill it from the right as 0A BC DE
         // in bytes 125 to 127, with zeros before them.
         bytes seed(128, 0);
         seed[125] = 0x0A;
         seed[126] = 0xBC;
         seed[127] = 0xDE;
         return generator_run{genMonteCarlo, 256, "MonteCarlo.txt",
                              monte_carlo_header() + "Seed = abcde\n", KAT_OK,
                              finished("MonteCarloKAT", 256), "MonteCarlo_256.txt",
                              expected_monte_carlo_result(256, algorithm, submitter, seed)};
     }},
};

// More Monte Carlo chains, left out of the sanitizer run (see test_program.cpp).
[[maybe_unused]] const generator_case chain_cases[] = {
    {"monte_carlo_full_seed", [] {
         // 1024 bits give 128 bytes, hence 256 digits: the field is filled exactly, with no
         // padding and no surplus.
         const bytes seed = random_record(1024, 16).message;
         std::string digits = upper_hex(seed);
         // Lowers every third digit. As 3 is odd, this hits the high digit of one byte and the low
         // digit of a later one in turn; decimal digits stay as they are.
         for (std::size_t i = 0; i < digits.size(); i += 3) digits[i] = static_cast<char>(std::tolower(digits[i]));
         return generator_run{genMonteCarlo, 512, "MonteCarlo.txt",
                              monte_carlo_header() + "Seed = " + digits + "\n", KAT_OK,
                              finished("MonteCarloKAT", 512), "MonteCarlo_512.txt",
                              expected_monte_carlo_result(512, algorithm, submitter, seed)};
     }},
};

#if ORVEXER_KAT_CHAINS
// The lambda turns the case name into the test name, so names must be unique within the array and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(KatChains, GeneratorCases, testing::ValuesIn(chain_cases),
                         [](const auto &info) { return std::string(info.param.name); });
#else
INSTANTIATE_TEST_SUITE_P(Kat, GeneratorCases, testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });
#endif

} // namespace
} // namespace orvexer::kat::test
