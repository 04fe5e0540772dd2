// SPDX-License-Identifier: Apache-2.0
// The KAT generators on random input files.
//
// The first byte of an input picks the generator, the second the digest
// size; the rest becomes that generator's input file in a temporary folder
// that the fuzzer works in. Built twice: fuzz_kat_gen runs the short-message,
// long-message and extremely long message tests, fuzz_kat_montecarlo
// (ORVEXER_FUZZ_MONTE_CARLO) the Monte Carlo test alone, whose 100 000
// hashes per call would otherwise take nearly all of the time. A generator must return one of its codes and
// print exactly one line: its "finished" line for code 0, a message for any
// other code.
//
// The extremely long message test hashes Repeat blocks, and a fuzzed Repeat
// can ask for 2^31 of them. Inputs in which any "Repeat = " is followed by a
// number of more than 64 in magnitude (after blanks and a sign, counted with
// saturation, so that no overflow can turn a large count into a small one)
// are passed over before the generator is called.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "orvexerKAT.h"

namespace {

using namespace orvexer::kat;

[[noreturn]] void fail(const char *what, const std::string &detail) {
    std::fprintf(stderr, "fuzz_kat_gen: %s\n%s\n", what, detail.c_str());
    std::abort();
}

constexpr long max_repeat = 64;

bool repeat_bounded(const std::string &in) {
    static const std::string marker = "Repeat = ";
    for (std::size_t at = in.find(marker); at != std::string::npos; at = in.find(marker, at + 1)) {
        std::size_t i = at + marker.size();
        while (i < in.size() && std::isspace(static_cast<unsigned char>(in[i]))) ++i;
        if (i < in.size() && (in[i] == '+' || in[i] == '-')) ++i;
        long value = 0;
        for (; i < in.size() && in[i] >= '0' && in[i] <= '9'; ++i) {
            value = 10 * value + (in[i] - '0');
            if (value > max_repeat) return false;
        }
    }
    return true;
}

std::string slurp(const char *name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The generators with their file names and "finished" lines, as the KAT
// program has them.
using generator = kat_test;
const auto &generators = kat_tests;
#if ORVEXER_FUZZ_MONTE_CARLO
constexpr std::size_t first_generator = 3, generator_count = 1;
#else
constexpr std::size_t first_generator = 0, generator_count = 3;
#endif

std::string folder;

void remove_folder() {
    for (const generator &g : generators) {
        std::remove((folder + "/" + g.input).c_str());
        for (int bits : {224, 256, 384, 512}) {
            char name[64];
            std::snprintf(name, sizeof name, g.result_pattern, bits);
            std::remove((folder + "/" + name).c_str());
        }
    }
    std::remove((folder + "/stdout.txt").c_str());
    rmdir(folder.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvexer-fuzz-kat.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::perror("fuzz_kat_gen: temporary folder");
        std::exit(1);
    }
    folder = pattern;
    std::atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    const generator &g = generators[first_generator + data[0] % generator_count];
    static const int sizes[] = {224, 256, 384, 512};
    const int bits = sizes[data[1] % 4];
    const std::string in(reinterpret_cast<const char *>(data) + 2, size - 2);
    if (&g == &generators[2] && !repeat_bounded(in)) return -1;

    {
        std::ofstream f(g.input, std::ios::binary | std::ios::trunc);
        f.write(in.data(), static_cast<std::streamsize>(in.size()));
    }
    // The generator's messages go to a file, to be checked below.
    std::fflush(stdout);
    if (std::freopen("stdout.txt", "w", stdout) == nullptr) fail("cannot redirect stdout", "");
    const int code = g.run(bits);
    std::fflush(stdout);
    const std::string out = slurp("stdout.txt");

    char finished[64];
    std::snprintf(finished, sizeof finished, g.finished, bits);
    if (code < 0 || code > 4) fail("result code out of range", out);
    if (code == 0 && out != finished) fail("code 0 without its finished line", out);
    if (code != 0) {
        if (out.empty() || out.back() != '\n' || out.find('\n') != out.size() - 1)
            fail("a failure without exactly one message line", out);
        if (out == finished) fail("a failure reported with the finished line", out);
    }
    char result[64];
    std::snprintf(result, sizeof result, g.result_pattern, bits);
    const std::string written = slurp(result);
    if (written.rfind(std::string("# ") + result + "\n", 0) != 0)
        fail("the result file does not start with its name", written.substr(0, 80));
    return 0;
}
