// SPDX-License-Identifier: Apache-2.0
// Backend selection as a function of the processor's features, and the
// pin through ORVEXER_BACKEND.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "emulator.h"
#include "orvexer_backend.h"

namespace orvexer::test {
namespace {

std::vector<std::string> names(const backend_list &list) {
    std::vector<std::string> v;
    for (const backend *b : list) v.emplace_back(b->name);
    return v;
}

// Only the backends this build compiled can be expected.
std::vector<std::string> compiled(std::vector<std::string> wanted) {
    const auto all = names(backends_for(~std::uint32_t{0}));
    std::erase_if(wanted, [&](const std::string &n) {
        return std::find(all.begin(), all.end(), n) == all.end();
    });
    return wanted;
}

using namespace feature;

struct mask_case {
    const char *what;
    std::uint32_t features;
    std::vector<std::string> expected;  // fastest first
};

// The table-driven portable backend reads memory at addresses made from the
// data, so it is last and never chosen unless pinned: where no SIMD
// backend runs, the constant-time portable_ct is.
const mask_case mask_cases[] = {
    {"nothing", 0, {"portable_ct", "portable"}},
    {"SSSE3 without AES-NI", ssse3, {"portable_ct", "portable"}},
    {"AES-NI without SSSE3", aesni, {"portable_ct", "portable"}},
    {"SSSE3 and AES-NI, without AVX2", ssse3 | aesni, {"ssse3_aesni", "portable_ct", "portable"}},
    // AVX2 with AES-NI but no VAES (Haswell to Skylake, Zen 1 and 2): the
    // two-register engine with 128-bit AES rounds, ahead of ssse3_aesni.
    {"AVX2 and AES-NI without VAES or GFNI", ssse3 | aesni | avx2,
     {"avx2_aesni", "ssse3_aesni", "portable_ct", "portable"}},
    {"AVX2 without AES-NI", ssse3 | avx2, {"portable_ct", "portable"}},
    {"GFNI without AVX2 or AVX-512", ssse3 | aesni | gfni, {"ssse3_aesni", "portable_ct", "portable"}},
    {"AVX2 and GFNI without AES-NI", ssse3 | avx2 | gfni, {"avx2_gfni", "portable_ct", "portable"}},
    {"AVX2, AES-NI and GFNI", ssse3 | aesni | avx2 | gfni,
     {"avx2_gfni", "avx2_aesni", "ssse3_aesni", "portable_ct", "portable"}},
    {"AVX-512 without GFNI", ssse3 | aesni | avx2 | avx512, {"avx2_aesni", "ssse3_aesni", "portable_ct", "portable"}},
    {"AVX-512 and GFNI without AVX2", avx512 | gfni, {"avx512_gfni", "portable_ct", "portable"}},
    {"aarch64 with the AES instructions", arm_aes, {"neon_aes", "portable_ct", "portable"}},
    {"everything", ssse3 | aesni | avx2 | gfni | avx512,
     {"avx512_gfni", "avx2_gfni", "avx2_aesni", "ssse3_aesni", "portable_ct", "portable"}},
    // VAES (Ice Lake, Zen 3): its backend first, the one without it next.
    {"AVX2, AES-NI and VAES", ssse3 | aesni | avx2 | vaes,
     {"avx2_vaes", "avx2_aesni", "ssse3_aesni", "portable_ct", "portable"}},
    {"VAES without AVX2", ssse3 | aesni | vaes, {"ssse3_aesni", "portable_ct", "portable"}},
    {"VAES and AVX2 without AES-NI", ssse3 | avx2 | vaes, {"portable_ct", "portable"}},
    {"VAES, AVX2 and AES-NI without SSSE3", aesni | avx2 | vaes,
     {"avx2_vaes", "avx2_aesni", "portable_ct", "portable"}},
    {"everything with VAES", ssse3 | aesni | avx2 | gfni | avx512 | vaes,
     {"avx512_gfni", "avx2_gfni", "avx2_vaes", "avx2_aesni", "ssse3_aesni", "portable_ct", "portable"}},
    // The 256-bit AVX-512 backend goes first where the processor has VL;
    // VL alone is no AVX-512.
    {"AVX-512 with VL and GFNI", ssse3 | aesni | avx2 | gfni | avx512 | avx512vl,
     {"avx512vl_gfni", "avx512_gfni", "avx2_gfni", "avx2_aesni", "ssse3_aesni", "portable_ct", "portable"}},
    {"AVX-512 with VL, without GFNI", ssse3 | aesni | avx2 | avx512 | avx512vl,
     {"avx2_aesni", "ssse3_aesni", "portable_ct", "portable"}},
    {"VL without the rest of AVX-512", ssse3 | aesni | avx2 | gfni | avx512vl,
     {"avx2_gfni", "avx2_aesni", "ssse3_aesni", "portable_ct", "portable"}},
    {"everything with VL and VAES", ssse3 | aesni | avx2 | gfni | avx512 | avx512vl | vaes,
     {"avx512vl_gfni", "avx512_gfni", "avx2_gfni", "avx2_vaes", "avx2_aesni", "ssse3_aesni", "portable_ct",
      "portable"}},
};

TEST(Dispatch, BackendsForFeatureMasks) {
    for (const mask_case &c : mask_cases) {
        const auto expected = compiled(c.expected);
        EXPECT_EQ(names(backends_for(c.features)), expected) << c.what;
        EXPECT_EQ(select_backend(c.features, "").name, expected.front()) << c.what;
        EXPECT_NE(&select_backend(c.features, ""), &backends::portable) << c.what;
        EXPECT_NE(&select_backend(c.features, "no such backend"), &backends::portable) << c.what;
        EXPECT_EQ(&select_backend(c.features, "portable"), &backends::portable) << c.what;
    }
}

TEST(Dispatch, PinnedNames) {
    const std::uint32_t all = ssse3 | aesni | avx2 | gfni | avx512 | avx512vl | vaes;
    const std::string fastest = names(backends_for(all)).front();
    // Any available backend can be pinned; a name that is unknown, or whose
    // backend the processor cannot run, leaves the automatic choice.
    for (const backend *b : backends_for(all)) EXPECT_STREQ(select_backend(all, b->name).name, b->name);
    EXPECT_EQ(select_backend(all, "no such backend").name, fastest);
    EXPECT_EQ(select_backend(all, "PORTABLE").name, fastest);
    EXPECT_STREQ(select_backend(0, "ssse3_aesni").name, "portable_ct");
}

TEST(Dispatch, ThisProcessor) {
    EXPECT_EQ(names(available_backends()), names(backends_for(processor_features())));
    EXPECT_EQ(available_backends().back(), &backends::portable);
    EXPECT_NE(available_backends().front(), &backends::portable);
    EXPECT_EQ(find_backend("portable"), &backends::portable);
    EXPECT_EQ(find_backend("no such backend"), nullptr);
}

// The pin is read by a program of its own (print_backend), run with each
// value of the variable.
std::string backend_of_child(const char *pin) {
    std::string command = pin ? std::string("ORVEXER_BACKEND='") + pin + "' " : "env -u ORVEXER_BACKEND ";
    command += shell_emulator_prefix() + ORVEXER_PRINT_BACKEND;
    std::FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return "popen failed";
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = pclose(p);
    return status == 0 ? out : "exit status " + std::to_string(status) + ": " + out;
}

TEST(Dispatch, EnvironmentPinsTheBackendForTheProgram) {
    const std::string automatic = backend_of_child(nullptr);
    EXPECT_EQ(automatic, std::string(available_backends().front()->name) + " ok\n");
    for (const backend *b : available_backends())
        EXPECT_EQ(backend_of_child(b->name), std::string(b->name) + " ok\n");
    EXPECT_EQ(backend_of_child("no such backend"), automatic);
    EXPECT_EQ(backend_of_child(""), automatic);
}

} // namespace
} // namespace orvexer::test
