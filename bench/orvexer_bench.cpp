// SPDX-License-Identifier: Apache-2.0
// Speed of Orvexer on every backend this processor runs, side by side with
// OpenSSL's SHA-256, SHA-512, SHA3-256 and BLAKE2b-512, in one run.
//
// Rows. A row is a hash (with its backend) and a message set. Sets of one
// message: 64 B, 1 KiB, 16 KiB, 1 MiB, hashed with the one-shot call on each
// backend. Sets of many messages: 8 x 64 B, 8 x 4 KiB, 8 x 1 MiB and 1000
// messages of mixed lengths from 0 to 8 KiB, hashed with orvexer_hash_many
// and, for comparison, message by message on each backend. The peers go
// through libcrypto's EVP interface with a reused context and a pre-fetched
// digest (their fastest path), message by message.
//
// Method. Every row is timed in many short trials, each one full digest of
// its whole set. Trials run in rounds; a round visits every row, in an order
// shuffled afresh each time, and gives it about the same time (as many trials
// as fit, at least one, after an untimed one that warms the caches), so that
// load from elsewhere on a shared machine falls on every row alike. A row's
// figure is its fastest trial, less the fastest time of an empty trial (the
// cost of reading the timer). Trials are timed with the time-stamp counter
// where it runs at a constant rate, else with the steady clock, and turned
// into core cycles with a chain of dependent additions (one cycle each) timed
// a few times during the run, the fastest chain giving the clock. Every ratio
// divides two such minima from the same run.
//
// HMAC-Orvexer-256 (orvexer_hmac, one call per message under a 32-byte key)
// is measured beside orvexer_hash on every single message, and the ratio of
// the two times is printed under each table: the cost of the key's two
// extra blocks and the outer hash.
//
// When the build has the OpenSSL provider module, Orvexer-256 is measured
// through it as well ("via EVP": a reused context and a pre-fetched digest,
// as for the peers) beside the library's own orvexer_hash, for every single
// message, and the ratio of the two is printed under each table.
//
// Placement. Where the build has them, four copies of the avx2_vaes lane
// kernel, the same machine code at four addresses modulo 64 (0, 16, 32, 48
// bytes past a 64-byte boundary; bench/lane_kernel_placement.cpp), run
// orvexer_hash_many's path on 8 x 1 MiB for both digest variants as rows of
// the same rounds, and the spread of their figures is printed after the
// tables: how much the kernel's speed depends on where the linker puts it.
// --placement-limit=PCT makes a spread above PCT per cent the exit status 1.
//
// Google Benchmark's own listing of the same rows (iteration means, its
// repetitions and file formats) follows the tables when --gbench or one of
// its flags is given; --benchmark_filter selects the rows of both.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

#include <orvexer/orvexer.h>

#include "orvexer_backend.h"

#if defined(ORVEXER_BENCH_PLACEMENT)
namespace orvexer::placement {
#define ORVEXER_PLACEMENT_COPY(pad)                                                                        \
    void lane_kernel_at_##pad(unsigned digest_bits, const std::uint8_t *const *messages,                   \
                              const std::size_t *byte_lengths, std::uint8_t *const *digests) noexcept;
ORVEXER_PLACEMENT_COPY(0)
ORVEXER_PLACEMENT_COPY(16)
ORVEXER_PLACEMENT_COPY(32)
ORVEXER_PLACEMENT_COPY(48)
#undef ORVEXER_PLACEMENT_COPY
} // namespace orvexer::placement
#endif

namespace {

__attribute__((format(printf, 1, 2))) std::string format(const char *f, ...) {
    char text[256];
    va_list args;
    va_start(args, f);
    std::vsnprintf(text, sizeof text, f, args);
    va_end(args);
    return text;
}

// ---------------------------------------------------------------- options

struct options {
    unsigned rounds = 30;
    double row_ms = 1.0;         // time each row gets per round
    std::uint64_t chain_loops = 2'000'000;  // ten additions each
    int cpu = -1;                // pin to this processor; -1: leave it to the system
    bool gbench = false;         // run Google Benchmark's listing afterwards
    double placement_limit = 0;  // per cent; 0: report the placement spread only
    std::string filter;          // --benchmark_filter
    std::string json_path;       // --json: where the results go as JSON
};

void usage(std::FILE *to) {
    std::fprintf(to,
        "usage: orvexer_bench [--quick] [--rounds=N] [--row-ms=MS] [--cpu=N] [--json=FILE]\n"
        "                     [--gbench] [--placement-limit=PCT] [--benchmark_filter=REGEX]\n"
        "                     [other --benchmark_ flags]\n"
        "\n"
        "Times Orvexer on every backend and OpenSSL's digests in interleaved rounds of\n"
        "short trials and prints, per message set, MB/s, cycles per byte and ratios\n"
        "from the fastest trial of each row.\n"
        "\n"
        "  --rounds=N      rounds of trials (default 30)\n"
        "  --row-ms=MS     milliseconds of trials per row and round (default 1; a row\n"
        "                  whose single trial takes longer gets one trial)\n"
        "  --quick         3 rounds of 0.2 ms and short clock chains: proves that it\n"
        "                  runs, in a few seconds; the figures are rough\n"
        "  --cpu=N         pin the benchmark to logical processor N (Linux)\n"
        "  --placement-limit=PCT\n"
        "                  exit with status 1 when the lane kernel's copies at four\n"
        "                  addresses differ by more than PCT per cent on 8 x 1 MiB\n"
        "                  (rows named Orvexer-256/placement+16/8x1048576 and so on)\n"
        "  --json=FILE     also write the results to FILE as JSON: the processor, the\n"
        "                  method and every row's figures (bench/plot.py draws them)\n"
        "  --gbench        afterwards, Google Benchmark's own listing of the same rows\n"
        "                  (also run when any --benchmark_ flag other than the filter\n"
        "                  is given, e.g. --benchmark_repetitions=5 or\n"
        "                  --benchmark_out=FILE)\n"
        "  --benchmark_filter=REGEX\n"
        "                  measure only the rows whose name matches (POSIX extended\n"
        "                  regex; a leading '-' keeps those that do not), e.g.\n"
        "                  'Orvexer-256|OpenSSL' or '/64$'. Row names look like\n"
        "                  Orvexer-256/ssse3_aesni/1024, Orvexer-512/hash_many/8x4096,\n"
        "                  OpenSSL-BLAKE2b-512/1000xmixed.\n");
}

bool parse_unsigned(const char *text, unsigned long long max, unsigned long long &value) {
    if (*text < '0' || *text > '9') return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v > max) return false;
    value = v;
    return true;
}

bool parse_positive_double(const char *text, double max, double &value) {
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(v > 0) || v > max) return false;
    value = v;
    return true;
}

// Reads the program's own options from what Google Benchmark left of argv.
// Returns false, having said why, on anything it does not know.
bool parse_options(int argc, char **argv, options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value_of = [&](std::string_view name) -> const char * {
            if (arg.size() > name.size() && arg.substr(0, name.size()) == name &&
                arg[name.size()] == '=')
                return argv[i] + name.size() + 1;
            return nullptr;
        };
        unsigned long long n = 0;
        if (arg == "--quick") {
            o.rounds = 3;
            o.row_ms = 0.2;
            o.chain_loops = 200'000;
        } else if (arg == "--gbench") {
            o.gbench = true;
        } else if (const char *v = value_of("--rounds")) {
            if (!parse_unsigned(v, 1'000'000, n) || n == 0) {
                std::fprintf(stderr, "orvexer_bench: --rounds needs a whole number from 1 to 1000000, not '%s'\n", v);
                return false;
            }
            o.rounds = static_cast<unsigned>(n);
        } else if (const char *v = value_of("--row-ms")) {
            if (!parse_positive_double(v, 60'000, o.row_ms)) {
                std::fprintf(stderr, "orvexer_bench: --row-ms needs a number of milliseconds above 0 and up to 60000, not '%s'\n", v);
                return false;
            }
        } else if (const char *v = value_of("--placement-limit")) {
            if (!parse_positive_double(v, 1000, o.placement_limit)) {
                std::fprintf(stderr, "orvexer_bench: --placement-limit needs a percentage above 0 and up to 1000, not '%s'\n", v);
                return false;
            }
        } else if (const char *v = value_of("--json")) {
            if (*v == '\0') {
                std::fprintf(stderr, "orvexer_bench: --json needs a file name\n");
                return false;
            }
            o.json_path = v;
        } else if (const char *v = value_of("--cpu")) {
            if (!parse_unsigned(v, 1'000'000, n)) {
                std::fprintf(stderr, "orvexer_bench: --cpu needs the number of a logical processor, not '%s'\n", v);
                return false;
            }
            o.cpu = static_cast<int>(n);
        } else {
            std::fprintf(stderr, "orvexer_bench: unknown argument '%s' (--help lists the options)\n", argv[i]);
            return false;
        }
    }
    return true;
}

// Rows chosen by --benchmark_filter, read the way Google Benchmark reads it.
class row_filter {
public:
    bool set(const std::string &expression) {
        std::string pattern = expression;
        if (!pattern.empty() && pattern[0] == '-') {
            negate_ = true;
            pattern.erase(0, 1);
        }
        if (pattern.empty() || pattern == "all" || pattern == ".") {
            all_ = true;
            return true;
        }
        try {
            re_ = std::regex(pattern, std::regex::extended);
        } catch (const std::regex_error &) {
            std::fprintf(stderr, "orvexer_bench: --benchmark_filter: '%s' is not a valid regular expression\n", expression.c_str());
            return false;
        }
        return true;
    }
    bool selects(const std::string &name) const {
        const bool match = all_ || std::regex_search(name, re_);
        return match != negate_;
    }

private:
    std::regex re_;
    bool all_ = false, negate_ = false;
};

// ---------------------------------------------------------------- timing

// Trials are timed in ticks: of the time-stamp counter where it runs at a
// constant rate whatever the core's clock, else nanoseconds of the steady
// clock.
bool use_tsc = false;

bool tsc_is_invariant() {
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0x80000000u, &a, &b, &c, &d) == 0 || a < 0x80000007u) return false;
    __cpuid(0x80000007u, a, b, c, d);
    return (d & (1u << 8)) != 0;
#else
    return false;
#endif
}

std::uint64_t steady_ns() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Read once before and once after the timed code. The fences keep the timed
// instructions from starting before the first reading or finishing after the
// second.
inline std::uint64_t ticks() {
#if defined(__x86_64__)
    if (use_tsc) {
        _mm_lfence();
        const std::uint64_t t = __rdtsc();
        _mm_lfence();
        return t;
    }
#endif
    return steady_ns();
}

// Ticks taken by loops x 10 dependent additions, each of which takes one
// core cycle; 0 where no such chain is written for the architecture.
std::uint64_t time_add_chain(std::uint64_t loops) {
#if defined(__x86_64__) || defined(__aarch64__)
    std::uint64_t x = 0;
    const std::uint64_t t0 = ticks();
#if defined(__x86_64__)
    __asm__ volatile("1:\n\t"
                     "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                     "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                     "add $1, %0\n\tadd $1, %0\n\t"
                     "dec %1\n\tjnz 1b"
                     : "+r"(x), "+r"(loops)
                     :
                     : "cc");
#else
    __asm__ volatile("1:\n\t"
                     "add %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\t"
                     "add %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\tadd %0, %0, #1\n\t"
                     "add %0, %0, #1\n\tadd %0, %0, #1\n\t"
                     "subs %1, %1, #1\n\tb.ne 1b"
                     : "+r"(x), "+r"(loops)
                     :
                     : "cc");
#endif
    const std::uint64_t t1 = ticks();
    return t1 - t0;
#else
    (void)loops;
    return 0;
#endif
}

// Core cycles per tick, from the chains timed so far: the fastest chain
// wins, since a chain can only be slowed down (by another program, by the
// hypervisor), never sped up.
struct core_clock {
    double best = 0;                                       // cycles per tick
    double slowest_sample = std::numeric_limits<double>::infinity();
    unsigned samples = 0;

    void measure(std::uint64_t loops) {
        double sample = 0;
        for (int i = 0; i < 3; ++i) {
            const std::uint64_t t = time_add_chain(loops);
            if (t > 0) sample = std::max(sample, 10.0 * static_cast<double>(loops) / static_cast<double>(t));
        }
        if (sample <= 0) return;
        best = std::max(best, sample);
        slowest_sample = std::min(slowest_sample, sample);
        ++samples;
    }
    bool known() const { return samples > 0; }
};

// ---------------------------------------------------------------- processor

std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(" \t"));
    const auto end = s.find_last_not_of(" \t\r\n");
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
}

std::string cpuinfo_field(const char *field) {
    std::FILE *f = std::fopen("/proc/cpuinfo", "r");
    if (f == nullptr) return "";
    char line[512];
    std::string value;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, n) != 0) continue;
        const char *colon = std::strchr(line, ':');
        if (colon == nullptr || std::string_view(line + n, static_cast<std::size_t>(colon - line) - n)
                                        .find_first_not_of(" \t") != std::string_view::npos)
            continue;
        value = trimmed(colon + 1);
        break;
    }
    std::fclose(f);
    return value;
}

// The processor's name with its family, model and stepping, which tell
// apart generations that share a marketing name.
std::string processor_name() {
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::string brand;
    if (__get_cpuid(0x80000000u, &a, &b, &c, &d) != 0 && a >= 0x80000004u) {
        char text[49] = {};
        for (unsigned leaf = 0; leaf < 3; ++leaf) {
            unsigned r[4] = {};
            __cpuid(0x80000002u + leaf, r[0], r[1], r[2], r[3]);
            std::memcpy(text + 16 * leaf, r, 16);
        }
        brand = trimmed(text);
    }
    if (brand.empty()) brand = cpuinfo_field("model name");
    if (brand.empty()) brand = "unknown x86-64 processor";
    if (__get_cpuid(1, &a, &b, &c, &d) != 0) {
        const unsigned base_family = (a >> 8) & 0xf, base_model = (a >> 4) & 0xf;
        const unsigned family = base_family == 0xf ? base_family + ((a >> 20) & 0xff) : base_family;
        const unsigned model =
            base_family == 0x6 || base_family == 0xf ? base_model | (((a >> 16) & 0xf) << 4) : base_model;
        brand += " (family " + std::to_string(family) + ", model " + std::to_string(model) +
                 ", stepping " + std::to_string(a & 0xf) + ")";
    }
    return brand;
#else
    for (const char *field : {"model name", "Processor", "cpu model", "cpu", "uarch", "Hardware"}) {
        const std::string v = cpuinfo_field(field);
        if (!v.empty()) return v;
    }
    const std::string part = cpuinfo_field("CPU part");
    if (!part.empty()) return "implementer " + cpuinfo_field("CPU implementer") + ", part " + part;
    return "unknown processor";
#endif
}

// ---------------------------------------------------------------- messages

struct message_set {
    std::string label;  // as printed: "1 MiB", "8 × 4 KiB"
    std::string tag;    // in row names: "1048576", "8x4096", "1000xmixed"
    bool many = false;
    std::vector<const std::uint8_t *> messages;
    std::vector<std::size_t> lengths;
    std::uint64_t total_bytes = 0;
};

struct xorshift {
    std::uint64_t x;
    std::uint64_t next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
};

std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint64_t seed) {
    std::vector<std::uint8_t> v(n);
    xorshift r{seed};
    for (auto &b : v) b = static_cast<std::uint8_t>(r.next() >> 56);
    return v;
}

std::string size_label(std::size_t bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " B";
}

const std::size_t single_sizes[] = {64, 1024, 16 * 1024, 1024 * 1024};
const std::size_t many_sizes[] = {64, 4 * 1024, 1024 * 1024};  // eight of each
const std::size_t mixed_count = 1000, mixed_max_bytes = 8 * 1024;
const std::uint64_t mixed_seed = 0x6a09e667f3bcc908u;

// The message sets and the memory behind them. The messages of a many set lie
// one after the other in a buffer of their own.
struct message_sets {
    std::vector<std::vector<std::uint8_t>> buffers;
    std::vector<message_set> sets;

    message_sets() {
        sets.reserve(std::size(single_sizes) + std::size(many_sizes) + 1);
        const std::uint8_t *one = keep(random_bytes(single_sizes[std::size(single_sizes) - 1], 1));
        for (std::size_t bytes : single_sizes) {
            message_set s{size_label(bytes), std::to_string(bytes), false, {one}, {bytes}, bytes};
            sets.push_back(std::move(s));
        }
        std::uint64_t seed = 2;
        for (std::size_t bytes : many_sizes) {
            const std::uint8_t *base = keep(random_bytes(8 * bytes, seed++));
            message_set s{"8 × " + size_label(bytes), "8x" + std::to_string(bytes), true, {}, {}, 0};
            for (std::size_t i = 0; i < 8; ++i) add(s, base + i * bytes, bytes);
            sets.push_back(std::move(s));
        }
        xorshift r{mixed_seed};
        std::vector<std::size_t> lengths(mixed_count);
        std::size_t total = 0;
        for (auto &n : lengths) total += n = static_cast<std::size_t>(r.next() % (mixed_max_bytes + 1));
        const std::uint8_t *base = keep(random_bytes(total + 1, seed));
        message_set s{std::to_string(mixed_count) + " × 0–" + size_label(mixed_max_bytes) + " (mixed)",
                      std::to_string(mixed_count) + "xmixed", true, {}, {}, 0};
        for (std::size_t n : lengths) {
            add(s, base, n);
            base += n;
        }
        sets.push_back(std::move(s));
    }

private:
    const std::uint8_t *keep(std::vector<std::uint8_t> v) {
        buffers.push_back(std::move(v));
        return buffers.back().data();
    }
    static void add(message_set &s, const std::uint8_t *p, std::size_t n) {
        s.messages.push_back(p);
        s.lengths.push_back(n);
        s.total_bytes += n;
    }
};

// ---------------------------------------------------------------- rows

struct peer {
    const char *label;     // as printed
    const char *evp_name;  // for EVP_MD_fetch
    unsigned digest_bits;
};
const peer peers[] = {
    {"SHA-256", "SHA256", 256},
    {"SHA-512", "SHA512", 512},
    {"SHA3-256", "SHA3-256", 256},
    {"BLAKE2b-512", "BLAKE2B-512", 512},
};

const unsigned single_digest_bits[] = {224, 256, 384, 512};
const unsigned many_digest_bits[] = {256, 512};

enum class row_kind {
    empty,
    orvexer_one,   // the one-shot call on one backend, message by message
    orvexer_hash,  // the public orvexer_hash
    orvexer_many,  // orvexer_hash_many
    orvexer_placement,  // orvexer_hash_many's path with a copy of a lane kernel
    orvexer_evp,   // through the provider module
    orvexer_hmac,  // the public orvexer_hmac, under hmac_key
    peer,
};

const std::uint8_t hmac_key[32] = {0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
                                   0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b,
                                   0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b, 0x0b};

struct row {
    std::string name;   // the filter's subject: "Orvexer-256/ssse3_aesni/1024"
    std::string label;  // in the tables
    row_kind kind = row_kind::empty;
    const message_set *set = nullptr;
    unsigned bits = 0;                       // Orvexer rows
    const orvexer::backend *b = nullptr;     // orvexer_one rows
    std::size_t peer = 0;                    // peer rows: index into peers
    unsigned placement = 0;                  // placement rows: bytes past a 64-byte boundary
    const EVP_MD *md = nullptr;
    EVP_MD_CTX *ctx = nullptr;
    std::size_t digest_stride = 0;
    std::vector<std::uint8_t> out;           // the digests of the last trial
    bool failed = false;

    unsigned trials_per_round = 1;
    unsigned repeats = 1;                    // full digests of the set in one timed trial
    bool warm_up = false;                    // an untimed trial before each round's
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();  // ticks
    std::vector<std::uint64_t> round_best;
};

// One trial: one full digest of every message of the set.
__attribute__((noinline)) void run_trial(row &r) {
    const message_set &s = *r.set;
    switch (r.kind) {
    case row_kind::empty:
        break;
    case row_kind::orvexer_one:
        for (std::size_t i = 0; i < s.messages.size(); ++i)
            if (orvexer::hash_with(*r.b, r.bits, s.messages[i], 8 * std::uint64_t{s.lengths[i]},
                                   r.out.data() + i * r.digest_stride) != ORVEXER_OK)
                r.failed = true;
        break;
    case row_kind::orvexer_hash:
        for (std::size_t i = 0; i < s.messages.size(); ++i)
            if (orvexer_hash(r.bits, s.messages[i], s.lengths[i], r.out.data() + i * r.digest_stride) !=
                ORVEXER_OK)
                r.failed = true;
        break;
    case row_kind::orvexer_hmac:
        for (std::size_t i = 0; i < s.messages.size(); ++i)
            if (orvexer_hmac(r.bits, hmac_key, sizeof hmac_key, s.messages[i], s.lengths[i],
                             r.out.data() + i * r.digest_stride) != ORVEXER_OK)
                r.failed = true;
        break;
    case row_kind::orvexer_many:
        if (orvexer_hash_many(r.bits, reinterpret_cast<const void *const *>(s.messages.data()),
                              s.lengths.data(), s.messages.size(), r.out.data()) != ORVEXER_OK)
            r.failed = true;
        break;
    case row_kind::orvexer_placement:
        if (orvexer::hash_many_with(*r.b, r.bits, reinterpret_cast<const void *const *>(s.messages.data()),
                                    s.lengths.data(), s.messages.size(), r.out.data()) != ORVEXER_OK)
            r.failed = true;
        break;
    case row_kind::orvexer_evp:
    case row_kind::peer:
        for (std::size_t i = 0; i < s.messages.size(); ++i) {
            unsigned int length = 0;
            if (EVP_DigestInit_ex2(r.ctx, r.md, nullptr) != 1 ||
                EVP_DigestUpdate(r.ctx, s.messages[i], s.lengths[i]) != 1 ||
                EVP_DigestFinal_ex(r.ctx, r.out.data() + i * r.digest_stride, &length) != 1)
                r.failed = true;
        }
        break;
    }
    benchmark::DoNotOptimize(r.out.data());
    benchmark::ClobberMemory();
}

std::uint64_t time_trial(row &r) {
    const std::uint64_t t0 = ticks();
    for (unsigned i = 0; i < r.repeats; ++i) run_trial(r);
    const std::uint64_t t1 = ticks();
    return t1 - t0;
}

// The smallest change of the timer between two readings, in ticks: its
// step, or the cost of a reading where that is larger. Some time-stamp
// counters (those of virtual machines among them) advance in steps of many
// ticks, which a trial of a short message would otherwise hardly exceed.
std::uint64_t timer_step() {
    std::uint64_t step = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t last = ticks();
    for (int i = 0; i < 20'000; ++i) {
        const std::uint64_t t = ticks();
        if (t != last) step = std::min(step, t - last);
        last = t;
    }
    return step == std::numeric_limits<std::uint64_t>::max() ? 1 : step;
}

// A trial spans at least this many steps of the timer, so that rounding to
// a step moves a figure by at most a fifth of a per cent.
constexpr std::uint64_t min_trial_steps = 500;

struct peer_digests {
    std::vector<EVP_MD *> mds;  // null where OpenSSL lacks the digest
    peer_digests() {
        for (const peer &p : peers) {
            EVP_MD *md = EVP_MD_fetch(nullptr, p.evp_name, nullptr);
            if (md == nullptr) std::printf("OpenSSL has no %s; left out\n", p.label);
            mds.push_back(md);
        }
    }
    ~peer_digests() {
        for (EVP_MD *md : mds) EVP_MD_free(md);
    }
};

// Orvexer-256 through the provider module of this build, loaded into a
// library context of its own; md stays null when the build has no module or
// it does not load.
struct provider_digest {
    OSSL_LIB_CTX *context = nullptr;
    OSSL_PROVIDER *provider = nullptr;
    EVP_MD *md = nullptr;
    provider_digest() {
#ifdef ORVEXER_PROVIDER_DIR
        context = OSSL_LIB_CTX_new();
        if (context != nullptr &&
            OSSL_PROVIDER_set_default_search_path(context, ORVEXER_PROVIDER_DIR) == 1)
            provider = OSSL_PROVIDER_load(context, "orvexer");
        if (provider != nullptr) md = EVP_MD_fetch(context, "ORVEXER-256", nullptr);
        if (md == nullptr)
            std::printf("the provider module in %s does not load; Orvexer via EVP left out\n",
                        ORVEXER_PROVIDER_DIR);
#endif
    }
    ~provider_digest() {
        EVP_MD_free(md);
        if (provider != nullptr) OSSL_PROVIDER_unload(provider);
        OSSL_LIB_CTX_free(context);
    }
};

const char *const evp_label = "Orvexer-256 via EVP";
const char *const api_label = "Orvexer-256 orvexer_hash";
const char *const hmac_label = "HMAC-Orvexer-256 orvexer_hmac";

// The copies of the avx2_vaes lane kernel at four placements, as backends
// that differ from avx2_vaes in their lane kernel alone; none where the
// build has no copies or the processor cannot run them.
struct placement_copies {
    struct copy {
        unsigned pad;
        std::string name;
        orvexer::backend b;
    };
    std::vector<copy> copies;
    const orvexer::backend *library = nullptr;  // the library's own kernel
    std::size_t set_bytes = std::size_t{1} << 20;  // the 8 x 1 MiB set

    placement_copies() {
#if defined(ORVEXER_BENCH_PLACEMENT)
        library = orvexer::find_backend("avx2_vaes");
        if (library == nullptr) return;
        using kernel = decltype(library->hash_lanes);
        const std::pair<unsigned, kernel> made[] = {{0, &orvexer::placement::lane_kernel_at_0},
                                                    {16, &orvexer::placement::lane_kernel_at_16},
                                                    {32, &orvexer::placement::lane_kernel_at_32},
                                                    {48, &orvexer::placement::lane_kernel_at_48}};
        copies.reserve(std::size(made));
        for (const auto &[pad, k] : made) {
            copies.push_back({pad, "avx2_vaes+" + std::to_string(pad), *library});
            copies.back().b.hash_lanes = k;
        }
        for (copy &c : copies) c.b.name = c.name.c_str();
#endif
    }
    static unsigned mod64(const orvexer::backend &b) {
        return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(b.hash_lanes) % 64);
    }
};

std::vector<row> make_rows(const message_sets &m, const peer_digests &pd, const EVP_MD *orvexer_md,
                           const placement_copies &placements, const row_filter &filter) {
    std::vector<row> rows;
    const auto add = [&](row r) {
        if (!filter.selects(r.name)) return;
        if (r.kind == row_kind::peer || r.kind == row_kind::orvexer_evp) {
            r.digest_stride = EVP_MAX_MD_SIZE;
            r.ctx = EVP_MD_CTX_new();
            if (r.ctx == nullptr) r.failed = true;
        } else {
            r.digest_stride = r.bits / 8;
        }
        r.out.assign(r.set->messages.size() * r.digest_stride, 0);
        rows.push_back(std::move(r));
    };
    for (const message_set &s : m.sets) {
        const std::string suffix = s.many ? ", one by one" : "";
        const std::vector<unsigned> sizes =
            s.many ? std::vector<unsigned>(std::begin(many_digest_bits), std::end(many_digest_bits))
                   : std::vector<unsigned>(std::begin(single_digest_bits), std::end(single_digest_bits));
        for (unsigned bits : sizes) {
            const std::string hash = "Orvexer-" + std::to_string(bits);
            if (s.many) {
                row r;
                r.name = hash + "/hash_many/" + s.tag;
                r.label = hash + " hash_many (" + orvexer::active_many_backend().name + ")";
                r.kind = row_kind::orvexer_many;
                r.set = &s;
                r.bits = bits;
                add(std::move(r));
            }
            for (const orvexer::backend *b : orvexer::available_backends()) {
                row r;
                r.name = hash + "/" + b->name + "/" + s.tag;
                r.label = hash + " " + b->name + suffix;
                r.kind = row_kind::orvexer_one;
                r.set = &s;
                r.bits = bits;
                r.b = b;
                add(std::move(r));
            }
        }
        if (!s.many) {
            row api;
            api.name = "Orvexer-256/orvexer_hash/" + s.tag;
            api.label = api_label;
            api.kind = row_kind::orvexer_hash;
            api.set = &s;
            api.bits = 256;
            add(std::move(api));
            row mac;
            mac.name = "HMAC-Orvexer-256/orvexer_hmac/" + s.tag;
            mac.label = hmac_label;
            mac.kind = row_kind::orvexer_hmac;
            mac.set = &s;
            mac.bits = 256;
            add(std::move(mac));
        }
        if (!s.many && orvexer_md != nullptr) {
            row evp;
            evp.name = "Orvexer-256/via EVP/" + s.tag;
            evp.label = evp_label;
            evp.kind = row_kind::orvexer_evp;
            evp.set = &s;
            evp.bits = 256;
            evp.md = orvexer_md;
            add(std::move(evp));
        }
        if (s.many && s.messages.size() == 8 && s.lengths[0] == placements.set_bytes) {
            for (unsigned bits : many_digest_bits)
                for (const placement_copies::copy &c : placements.copies) {
                    row r;
                    r.name = "Orvexer-" + std::to_string(bits) + "/placement+" + std::to_string(c.pad) + "/" + s.tag;
                    r.label = "Orvexer-" + std::to_string(bits) + " lane kernel at +" + std::to_string(c.pad);
                    r.kind = row_kind::orvexer_placement;
                    r.set = &s;
                    r.bits = bits;
                    r.b = &c.b;
                    r.placement = c.pad;
                    add(std::move(r));
                }
        }
        for (std::size_t i = 0; i < std::size(peers); ++i) {
            if (pd.mds[i] == nullptr) continue;
            row r;
            r.name = std::string("OpenSSL-") + peers[i].label + "/" + s.tag;
            r.label = std::string("OpenSSL ") + peers[i].label + suffix;
            r.kind = row_kind::peer;
            r.set = &s;
            r.peer = i;
            r.md = pd.mds[i];
            add(std::move(r));
        }
    }
    return rows;
}

// ---------------------------------------------------------------- checks

// HMAC under hmac_key written out from its definition on the portable
// backend: H((K ^ opad) || H((K ^ ipad) || message)).
void hmac_by_definition(unsigned bits, const std::uint8_t *message, std::size_t bytes, std::uint8_t *mac) {
    std::vector<std::uint8_t> inner(64 + bytes), outer(64 + bits / 8);
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint8_t k = i < sizeof hmac_key ? hmac_key[i] : 0;
        inner[i] = static_cast<std::uint8_t>(k ^ 0x36);
        outer[i] = static_cast<std::uint8_t>(k ^ 0x5c);
    }
    if (bytes != 0) std::memcpy(inner.data() + 64, message, bytes);
    orvexer::hash_with(orvexer::backends::portable, bits, inner.data(), 8 * std::uint64_t{inner.size()},
                       outer.data() + 64);
    orvexer::hash_with(orvexer::backends::portable, bits, outer.data(), 8 * std::uint64_t{outer.size()}, mac);
}

// The benchmark must never time a wrong answer. Every backend is held to a
// known digest, and every Orvexer row's digests to the portable backend's,
// message by message.
bool rows_agree(std::vector<row> &rows) {
    static const std::uint8_t abc_256[32] = {
        0xe6, 0x48, 0xb6, 0x58, 0x7d, 0x3c, 0xcb, 0x39, 0x21, 0x4d, 0x43, 0x26, 0x15, 0x55, 0x45, 0x52,
        0xf5, 0x7d, 0xd9, 0xb6, 0x0e, 0x87, 0xda, 0x57, 0x3b, 0x77, 0x9b, 0x13, 0xe5, 0xd3, 0xc0, 0x83};
    const std::uint8_t abc[3] = {0x61, 0x62, 0x63};
    bool ok = true;
    for (const orvexer::backend *b : orvexer::available_backends()) {
        std::uint8_t digest[32];
        if (orvexer::hash_with(*b, 256, abc, 24, digest) != ORVEXER_OK ||
            std::memcmp(digest, abc_256, sizeof digest) != 0) {
            std::printf("backend %s gives a wrong digest for \"abc\"; not benchmarking\n", b->name);
            ok = false;
        }
    }
    if (!ok) return false;

    std::map<std::tuple<const message_set *, unsigned, bool>, std::vector<std::uint8_t>> reference;
    for (row &r : rows) {
        if (r.kind == row_kind::peer) continue;
        const bool mac = r.kind == row_kind::orvexer_hmac;
        std::vector<std::uint8_t> &want = reference[{r.set, r.bits, mac}];
        const std::size_t n = r.set->messages.size(), stride = r.bits / 8;
        if (want.empty()) {
            want.resize(n * stride);
            for (std::size_t i = 0; i < n; ++i) {
                if (mac)
                    hmac_by_definition(r.bits, r.set->messages[i], r.set->lengths[i], want.data() + i * stride);
                else
                    orvexer::hash_with(orvexer::backends::portable, r.bits, r.set->messages[i],
                                       8 * std::uint64_t{r.set->lengths[i]}, want.data() + i * stride);
            }
        }
        run_trial(r);
        for (std::size_t i = 0; i < n && !r.failed; ++i) {
            if (std::memcmp(r.out.data() + i * r.digest_stride, want.data() + i * stride, stride) != 0) {
                std::printf("%s gives a wrong digest for message %zu (%zu bytes); not benchmarking\n",
                            r.name.c_str(), i, r.set->lengths[i]);
                ok = false;
                break;
            }
        }
        if (r.failed) {
            std::printf("%s failed; not benchmarking\n", r.name.c_str());
            ok = false;
        }
    }
    return ok;
}

// ---------------------------------------------------------------- rounds

struct measurement {
    core_clock clock;
    double tick_hz = 1e9;
    std::uint64_t overhead = 0;  // ticks of an empty trial
    std::uint64_t step = 1;      // the timer's smallest change between readings, in ticks
    unsigned most_repeats = 1;   // the largest repeats of a row
    unsigned rounds = 0;
};

measurement measure(std::vector<row> &rows, const options &o) {
    measurement m;
    const std::uint64_t steady0 = steady_ns(), ticks0 = ticks();

    message_set nothing;
    row empty;
    empty.kind = row_kind::empty;
    empty.set = &nothing;
    std::vector<row *> order;
    for (row &r : rows) order.push_back(&r);
    order.push_back(&empty);

    // How long one trial of each row takes, warm, to share out the rounds.
    m.clock.measure(o.chain_loops);
    const std::uint64_t calibrate_ns = 20'000'000;
    while (steady_ns() - steady0 < calibrate_ns) time_add_chain(10'000);
    const double hz_estimate = use_tsc ? static_cast<double>(ticks() - ticks0) /
                                             (static_cast<double>(steady_ns() - steady0) * 1e-9)
                                       : 1e9;
    const auto budget = static_cast<std::uint64_t>(o.row_ms * 1e-3 * hz_estimate);
    // A first trial that already takes longer than a row's share is estimate
    // enough; shorter ones are repeated with warm caches.
    m.step = timer_step();
    for (row *r : order) {
        std::uint64_t estimate = time_trial(*r);
        for (int i = 0; i < 3 && estimate < budget; ++i) estimate = std::min(estimate, time_trial(*r));
        estimate = std::max<std::uint64_t>(estimate, 1);
        // Short rows repeat their set within a trial (the empty row, which
        // measures the cost of one timing, never does).
        if (r != &empty && estimate < min_trial_steps * m.step) {
            r->repeats = static_cast<unsigned>(
                std::min<std::uint64_t>((min_trial_steps * m.step + estimate - 1) / estimate, 100'000));
            m.most_repeats = std::max(m.most_repeats, r->repeats);
            estimate = time_trial(*r);
            for (int i = 0; i < 3 && estimate < budget; ++i) estimate = std::min(estimate, time_trial(*r));
            estimate = std::max<std::uint64_t>(estimate, 1);
        }
        r->warm_up = estimate < budget;
        r->trials_per_round =
            static_cast<unsigned>(std::clamp<std::uint64_t>(budget / estimate, 1, 1'000'000));
    }

    const bool progress = isatty(STDERR_FILENO) != 0;
    const unsigned clock_every = std::max(1u, o.rounds / 4);
    xorshift shuffle{0x3c6ef372fe94f82bu};
    for (unsigned round = 0; round < o.rounds; ++round) {
        for (std::size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[shuffle.next() % i]);
        for (row *r : order) {
            if (r->warm_up) run_trial(*r);
            std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
            for (unsigned t = 0; t < r->trials_per_round; ++t) best = std::min(best, time_trial(*r));
            r->round_best.push_back(best);
            r->best = std::min(r->best, best);
        }
        if ((round + 1) % clock_every == 0) m.clock.measure(o.chain_loops);
        if (progress) std::fprintf(stderr, "\rround %u of %u", round + 1, o.rounds);
    }
    if (progress) std::fprintf(stderr, "\r%*s\r", 30, "");
    m.clock.measure(o.chain_loops);

    const std::uint64_t steady1 = steady_ns(), ticks1 = ticks();
    if (use_tsc)
        m.tick_hz = static_cast<double>(ticks1 - ticks0) / (static_cast<double>(steady1 - steady0) * 1e-9);
    m.overhead = empty.best;
    m.rounds = o.rounds;
    return m;
}

// ---------------------------------------------------------------- tables

// Ticks of the row's fastest trial, less the cost of timing, for one digest
// of the set.
double net_ticks(const row &r, const measurement &m) {
    if (r.best == std::numeric_limits<std::uint64_t>::max()) return 0;
    return static_cast<double>(r.best > m.overhead ? r.best - m.overhead : 1) / r.repeats;
}

// Ticks of the median over the rounds of each round's fastest trial, less
// the cost of timing.
double median_net_ticks(const row &r, const measurement &m) {
    if (r.round_best.empty()) return 0;
    std::vector<std::uint64_t> v = r.round_best;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    const std::uint64_t median = v[v.size() / 2];
    return static_cast<double>(median > m.overhead ? median - m.overhead : 1) / r.repeats;
}

// Median of the rounds' fastest trials over the fastest of all.
double steadiness(const row &r, const measurement &m) {
    if (r.round_best.empty()) return 0;
    return median_net_ticks(r, m) / net_ticks(r, m);
}

std::string thousands(std::uint64_t n) {
    std::string s = std::to_string(n);
    for (std::size_t i = s.size(); i > 3; i -= 3) s.insert(i - 3, ",");
    return s;
}

void print_header(const std::vector<row> &rows, const measurement &m, const options &o) {
    std::printf("\n## Orvexer and peers, one run\n\n");
    const std::string pinning =
        o.cpu >= 0 ? format("pinned to logical processor %d", o.cpu) : "not pinned";
    std::printf("Processor: %s; one thread, %s.\n", processor_name().c_str(), pinning.c_str());
    std::printf("Backends:");
    const char *separator = " ";
    for (const orvexer::backend *b : orvexer::available_backends()) {
        std::printf("%s%s", separator, b->name);
        separator = ", ";
    }
    std::printf("; the API calls use %s, orvexer_hash_many %s.\n", orvexer::active_backend().name,
                orvexer::active_many_backend().name);
    const double cycles_per_tick = m.clock.best;
    if (m.clock.known())
        std::printf("Core clock: %.2f GHz, the fastest of %u chains of dependent additions timed "
                    "during the run (slowest %.2f GHz).\n",
                    cycles_per_tick * m.tick_hz / 1e9, m.clock.samples,
                    m.clock.slowest_sample * m.tick_hz / 1e9);
    else
        std::printf("Core clock: not measured on this architecture; no cycle figures.\n");
    const std::string timer =
        use_tsc ? format("time-stamp counter at %.2f GHz", m.tick_hz / 1e9) : "steady clock";
    std::printf("Timer: %s, whose smallest change between two readings is %.0f ns (a step); the "
                "cost of timing an empty trial, %.0f ns, is subtracted from every trial. A row whose "
                "set takes less than %llu steps repeats it within a trial (at most %u times here), "
                "and its figures are per digest of the set.\n",
                timer.c_str(), static_cast<double>(m.step) / m.tick_hz * 1e9,
                static_cast<double>(m.overhead) / m.tick_hz * 1e9,
                static_cast<unsigned long long>(min_trial_steps), m.most_repeats);
    std::printf("Method: %u rounds; each visits all %zu rows in a fresh shuffled order and gives "
                "each about %.2g ms of trials (each trial one full digest of the row's whole "
                "message set, timed alone); figures come from each row's fastest trial, in core "
                "cycles at the clock above, and every ratio (× peer: the peer's time over "
                "Orvexer's, above 1 when Orvexer is faster) divides two such minima of this run.\n",
                m.rounds, rows.size(), o.row_ms);
    std::printf("med/min: the median over the rounds of each round's fastest trial, over the "
                "fastest; near 1.00 when the row ran undisturbed.\n");
}

void print_tables(const std::vector<row> &rows, const measurement &m, const message_sets &sets) {
    const bool cycles = m.clock.known();
    const auto find = [&](const message_set *s, auto pred) -> const row * {
        for (const row &r : rows)
            if (r.set == s && pred(r)) return &r;
        return nullptr;
    };
    // Two decimals, or none for large figures; a dash where there is no figure.
    const auto figure = [](double v, int decimals) {
        return v > 0 ? format("%.*f", decimals, v) : std::string("–");
    };

    for (const message_set &s : sets.sets) {
        if (find(&s, [](const row &) { return true; }) == nullptr) continue;
        if (s.many)
            std::printf("\n### %s: %zu messages, %s bytes per trial\n\n", s.label.c_str(),
                        s.messages.size(), thousands(s.total_bytes).c_str());
        else
            std::printf("\n### %s messages\n\n", s.label.c_str());
        std::printf("| hash | MB/s | cycles/B |%s med/min |", s.many ? " cycles/message |" : "");
        for (const peer &p : peers) std::printf(" × %s |", p.label);
        std::printf(" × portable |\n|---|---:|---:|%s---:|", s.many ? "---:|" : "");
        for (std::size_t i = 0; i <= std::size(peers); ++i) std::printf("---:|");
        std::printf("\n");

        for (const row &r : rows) {
            if (r.set != &s) continue;
            const double net = net_ticks(r, m);
            if (r.failed || net <= 0) {
                std::printf("| %s | failed |\n", r.label.c_str());
                continue;
            }
            const double seconds = net / m.tick_hz;
            const double row_cycles = cycles ? net * m.clock.best : 0;
            std::printf("| %s | %.0f | %s |", r.label.c_str(),
                        static_cast<double>(s.total_bytes) / seconds / 1e6,
                        figure(row_cycles / static_cast<double>(s.total_bytes), 2).c_str());
            if (s.many)
                std::printf(" %s |", figure(row_cycles / static_cast<double>(s.messages.size()), 0).c_str());
            std::printf(" %.2f |", steadiness(r, m));
            if (r.kind == row_kind::peer) {
                for (std::size_t i = 0; i <= std::size(peers); ++i) std::printf(" |");
                std::printf("\n");
                continue;
            }
            for (std::size_t i = 0; i < std::size(peers); ++i) {
                const row *p = find(&s, [i](const row &x) { return x.kind == row_kind::peer && x.peer == i; });
                const double theirs = p != nullptr && !p->failed ? net_ticks(*p, m) : 0;
                std::printf(" %s |", figure(theirs / net, 2).c_str());
            }
            const row *portable = find(&s, [&r](const row &x) {
                return x.kind == row_kind::orvexer_one && x.bits == r.bits &&
                       x.b == &orvexer::backends::portable;
            });
            const double reference = portable != nullptr && !portable->failed ? net_ticks(*portable, m) : 0;
            std::printf(" %s |\n", figure(reference / net, 2).c_str());
        }

        // The cost of going through EVP: its speed over orvexer_hash's.
        const row *evp = find(&s, [](const row &x) { return x.kind == row_kind::orvexer_evp; });
        const row *api = find(&s, [](const row &x) { return x.kind == row_kind::orvexer_hash; });
        if (evp != nullptr && api != nullptr && !evp->failed && !api->failed)
            std::printf("\n%s ÷ %s, speed (backend %s): %.3f\n", evp_label, api_label,
                        orvexer_backend_name(), net_ticks(*api, m) / net_ticks(*evp, m));
        // The cost of the MAC: its time over orvexer_hash's on the same data.
        const row *mac = find(&s, [](const row &x) { return x.kind == row_kind::orvexer_hmac; });
        if (mac != nullptr && api != nullptr && !mac->failed && !api->failed)
            std::printf("\n%s ÷ %s, time (backend %s): %.3f\n", hmac_label, api_label,
                        orvexer_backend_name(), net_ticks(*mac, m) / net_ticks(*api, m));
    }
}

// The spread of the placement rows per digest size: the slowest copy's time
// over the fastest's, less one. Returns the largest, or a negative value
// where no placement row ran.
double print_placement(const std::vector<row> &rows, const measurement &m, const placement_copies &placements,
                       const options &o) {
    double worst = -1;
    bool any = false;
    for (const row &r : rows) any = any || r.kind == row_kind::orvexer_placement;
    if (!any) {
#if defined(ORVEXER_BENCH_PLACEMENT)
        if (placements.library == nullptr)
            std::printf("\nPlacement check: not run (this processor cannot run the avx2_vaes lane kernel).\n");
        else if (o.placement_limit > 0)
            std::printf("\nPlacement check: not run (--benchmark_filter selects none of its rows).\n");
#else
        if (o.placement_limit > 0)
            std::printf("\nPlacement check: not run (this build has no copies of the avx2_vaes lane kernel).\n");
#endif
        return worst;
    }
    std::printf("\n### Placement of the avx2_vaes lane kernel: 8 × 1 MiB\n\n");
    std::printf("The same machine code at four addresses modulo 64 (the library's own kernel, aligned to 64 "
                "bytes, is at %u), as rows of the rounds above; spread: the slowest copy's fastest trial "
                "over the fastest copy's, less one.\n\n",
                placements.library != nullptr ? placement_copies::mod64(*placements.library) : 0);
    std::printf("| hash |");
    for (const placement_copies::copy &c : placements.copies) std::printf(" +%u cycles/B |", c.pad);
    std::printf(" spread |\n|---|");
    for (std::size_t i = 0; i <= placements.copies.size(); ++i) std::printf("---:|");
    std::printf("\n");
    for (unsigned bits : many_digest_bits) {
        double lo = 0, hi = 0;
        bool complete = true;
        std::string cells;
        for (const placement_copies::copy &c : placements.copies) {
            const row *found = nullptr;
            for (const row &r : rows)
                if (r.kind == row_kind::orvexer_placement && r.bits == bits && r.placement == c.pad) found = &r;
            const double net = found != nullptr && !found->failed ? net_ticks(*found, m) : 0;
            if (net <= 0) {
                complete = false;
                cells += " – |";
                continue;
            }
            lo = lo == 0 ? net : std::min(lo, net);
            hi = std::max(hi, net);
            cells += m.clock.known() ? format(" %.3f |", net * m.clock.best / (8.0 * static_cast<double>(placements.set_bytes)))
                                     : format(" %.0f ticks |", net);
        }
        if (!complete) {
            std::printf("| Orvexer-%u |%s – |\n", bits, cells.c_str());
            continue;
        }
        const double spread = hi / lo - 1;
        worst = std::max(worst, spread);
        std::printf("| Orvexer-%u |%s %.1f %% |\n", bits, cells.c_str(), 100 * spread);
    }
    if (o.placement_limit > 0 && worst >= 0)
        std::printf("\nLimit %.3g %%: %s.\n", o.placement_limit,
                    100 * worst <= o.placement_limit ? "within" : "exceeded");
    return worst;
}

// ---------------------------------------------------------------- JSON

// A JSON string: the quotes, and escapes for what JSON forbids raw.
std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += format("\\u%04x", u);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A figure, or null where there is none (no cycle figures without a clock).
std::string json_number(double v) {
    return v > 0 ? format("%.6g", v) : std::string("null");
}

const char *kind_name(row_kind k) {
    switch (k) {
    case row_kind::orvexer_one: return "backend";
    case row_kind::orvexer_hash: return "orvexer_hash";
    case row_kind::orvexer_hmac: return "orvexer_hmac";
    case row_kind::orvexer_many: return "hash_many";
    case row_kind::orvexer_evp: return "evp";
    case row_kind::orvexer_placement: return "placement";
    case row_kind::peer: return "peer";
    case row_kind::empty: break;
    }
    return "empty";
}

// The results as one JSON document: what the tables print, with the medians
// beside the minima, one row per line. Times are seconds; cycle figures are
// null where the core clock is not measured.
bool write_json(const std::string &path, const std::vector<row> &rows, const measurement &m,
                const options &o) {
    std::string j = "{\n";
    j += "  \"format\": \"orvexer_bench\",\n  \"version\": 1,\n";
    j += "  \"processor\": " + json_string(processor_name()) + ",\n";
    j += "  \"pinned_cpu\": " + (o.cpu >= 0 ? std::to_string(o.cpu) : std::string("null")) + ",\n";
    j += "  \"backends\": [";
    const char *separator = "";
    for (const orvexer::backend *b : orvexer::available_backends()) {
        j += separator + json_string(b->name);
        separator = ", ";
    }
    j += "],\n";
    j += "  \"api_backend\": " + json_string(orvexer::active_backend().name) + ",\n";
    j += "  \"many_backend\": " + json_string(orvexer::active_many_backend().name) + ",\n";
    const double cycles_per_tick = m.clock.known() ? m.clock.best : 0;
    j += "  \"core_clock_hz\": " + json_number(cycles_per_tick * m.tick_hz) + ",\n";
    j += "  \"timer\": " + json_string(use_tsc ? "tsc" : "steady_clock") + ",\n";
    j += "  \"timer_hz\": " + json_number(m.tick_hz) + ",\n";
    j += "  \"timing_overhead_seconds\": " + format("%.6g", static_cast<double>(m.overhead) / m.tick_hz) + ",\n";
    j += "  \"timer_step_seconds\": " + format("%.6g", static_cast<double>(m.step) / m.tick_hz) + ",\n";
    j += "  \"method\": {\"rounds\": " + std::to_string(m.rounds) + ", \"row_ms\": " +
         format("%.6g", o.row_ms) + ", \"description\": " +
         json_string("interleaved rounds of short trials, each row visited once per round in a "
                     "shuffled order; min is the row's fastest trial, median the median over the "
                     "rounds of each round's fastest trial, both less the cost of an empty trial; "
                     "a set shorter than 500 steps of the timer is repeated within a trial and its "
                     "figures are per digest of the set") +
         "},\n";
    j += "  \"rows\": [\n";
    separator = "";
    for (const row &r : rows) {
        const message_set &s = *r.set;
        const double net = r.failed ? 0 : net_ticks(r, m), median = r.failed ? 0 : median_net_ticks(r, m);
        const double bytes = static_cast<double>(s.total_bytes);
        const bool same_length = std::all_of(s.lengths.begin(), s.lengths.end(),
                                             [&](std::size_t n) { return n == s.lengths[0]; });
        const std::string implementation =
            r.kind == row_kind::peer ? std::string("OpenSSL")
            : r.kind == row_kind::orvexer_one ? std::string(r.b->name)
            : r.kind == row_kind::orvexer_many ? std::string(orvexer::active_many_backend().name)
            : r.kind == row_kind::orvexer_placement ? "avx2_vaes lane kernel +" + std::to_string(r.placement)
            : std::string(orvexer::active_backend().name);
        const std::string hash = r.kind == row_kind::peer           ? std::string(peers[r.peer].label)
                                 : r.kind == row_kind::orvexer_hmac ? "HMAC-Orvexer-" + std::to_string(r.bits)
                                                                    : "Orvexer-" + std::to_string(r.bits);
        j += separator;
        j += "    {\"name\": " + json_string(r.name) + ", \"hash\": " + json_string(hash) +
             ", \"kind\": " + json_string(kind_name(r.kind)) +
             ", \"implementation\": " + json_string(implementation) + ", \"digest_bits\": " +
             std::to_string(r.kind == row_kind::peer ? peers[r.peer].digest_bits : r.bits) +
             ", \"messages\": " + std::to_string(s.messages.size()) + ", \"message_bytes\": " +
             (same_length ? std::to_string(s.lengths[0]) : std::string("null")) +
             ", \"total_bytes\": " + std::to_string(s.total_bytes) +
             ", \"failed\": " + (r.failed ? "true" : "false") +
             ", \"min_seconds\": " + json_number(net / m.tick_hz) +
             ", \"median_seconds\": " + json_number(median / m.tick_hz) +
             ", \"min_cycles_per_byte\": " + json_number(net * cycles_per_tick / bytes) +
             ", \"median_cycles_per_byte\": " + json_number(median * cycles_per_tick / bytes) +
             ", \"mb_per_s\": " + json_number(net > 0 ? bytes / (net / m.tick_hz) / 1e6 : 0) + "}";
        separator = ",\n";
    }
    j += "\n  ]\n}\n";

    std::FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        std::fprintf(stderr, "orvexer_bench: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(j.data(), 1, j.size(), f) == j.size();
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "orvexer_bench: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- Google Benchmark

void register_with_google_benchmark(std::vector<row> &rows) {
    for (row &r : rows) {
        row *p = &r;
        benchmark::RegisterBenchmark(r.name.c_str(), [p](benchmark::State &state) {
            for (auto _ : state) run_trial(*p);
            if (p->failed) state.SkipWithError("digest failed");
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                    static_cast<std::int64_t>(p->set->total_bytes));
            if (p->set->many)
                state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                                        static_cast<std::int64_t>(p->set->messages.size()));
        });
    }
}

bool pin_to(int cpu) {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu >= CPU_SETSIZE) return false;
    CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
#else
    (void)cpu;
    return false;
#endif
}

} // namespace

int main(int argc, char **argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (arg.substr(0, 12) == "--benchmark_" && arg.substr(0, 18) != "--benchmark_filter") o.gbench = true;
    }
    benchmark::Initialize(&argc, argv);
    if (!parse_options(argc, argv, o)) return 2;
    row_filter filter;
    if (!filter.set(benchmark::GetBenchmarkFilter())) return 2;
    if (o.cpu >= 0 && !pin_to(o.cpu)) {
        std::fprintf(stderr, "orvexer_bench: cannot pin to logical processor %d\n", o.cpu);
        return 2;
    }
    use_tsc = tsc_is_invariant();
    // A file that cannot be written is reported now, not after the run; an
    // existing one keeps its contents until the results replace them.
    if (!o.json_path.empty()) {
        std::FILE *f = std::fopen(o.json_path.c_str(), "a");
        if (f == nullptr) {
            std::fprintf(stderr, "orvexer_bench: cannot write %s: %s\n", o.json_path.c_str(),
                         std::strerror(errno));
            return 2;
        }
        std::fclose(f);
    }

    const auto started = std::chrono::steady_clock::now();
    const message_sets sets;
    const peer_digests pd;
    const provider_digest provider;
    const placement_copies placements;
    std::vector<row> rows = make_rows(sets, pd, provider.md, placements, filter);
    if (rows.empty()) {
        std::fprintf(stderr, "orvexer_bench: --benchmark_filter selects no row\n");
        return 2;
    }
    if (!rows_agree(rows)) return 1;

    const measurement m = measure(rows, o);
    print_header(rows, m, o);
    print_tables(rows, m, sets);
    const double spread = print_placement(rows, m, placements, o);
    const bool json_written = o.json_path.empty() || write_json(o.json_path, rows, m, o);
    std::printf("\nThe run took %.1f s.\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    std::fflush(stdout);

    int status = json_written ? 0 : 1;
    for (const row &r : rows)
        if (r.failed) status = 1;
    if (o.placement_limit > 0 && 100 * spread > o.placement_limit) status = 1;
    if (o.gbench) {
        std::printf("\n## Google Benchmark's listing of the same rows\n\n");
        std::fflush(stdout);
        register_with_google_benchmark(rows);
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    for (row &r : rows) EVP_MD_CTX_free(r.ctx);
    return status;
}
