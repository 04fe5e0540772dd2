// Throughput of Orvexer on every backend this processor runs, side by side
// with OpenSSL's SHA-256, SHA-512, SHA3-256 and BLAKE2b-512 in the same run.
//
// Every figure is a one-shot digest of a message of the given size (Hash for
// Orvexer; one reused EVP_MD_CTX with a pre-fetched EVP_MD for the peers,
// their fastest path for short messages). After the usual benchmark output
// the program prints, for each message size, a table of bytes per second,
// cycles per byte at the measured core clock, and the ratio of every Orvexer
// row to every peer and to the portable backend.
//
// When the build has the OpenSSL provider module, Orvexer-256 is measured
// through it as well ("via EVP": a reused context and a pre-fetched digest,
// as for the peers) beside the library's own orvexer_hash, and the ratio of
// the two is printed.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <orvexer/orvexer.h>

#include "orvexer_backend.h"
#include "orvexer_o32_nist.h"

namespace {

const std::size_t message_sizes[] = {64, 1024, 16 * 1024, 1024 * 1024};
const int orvexer_sizes[] = {224, 256, 384, 512};

struct peer {
    const char *label;     // as printed
    const char *evp_name;  // for EVP_MD_fetch
};
const peer peers[] = {
    {"SHA-256", "SHA256"},
    {"SHA-512", "SHA512"},
    {"SHA3-256", "SHA3-256"},
    {"BLAKE2b-512", "BLAKE2B-512"},
};

std::vector<std::uint8_t> &message() {
    static std::vector<std::uint8_t> m = [] {
        std::vector<std::uint8_t> v(message_sizes[std::size(message_sizes) - 1]);
        std::uint64_t x = 0x9e3779b97f4a7c15u;
        for (auto &b : v) {
            x ^= x << 13; x ^= x >> 7; x ^= x << 17;
            b = static_cast<std::uint8_t>(x);
        }
        return v;
    }();
    return m;
}

std::string size_label(std::size_t bytes) {
    if (bytes >= 1024 * 1024) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes >= 1024) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " B";
}

// One row of the result tables: a hash (and backend) at one message size.
struct row_key {
    std::string hash;     // "Orvexer-256 avx512_gfni", "SHA-256"
    std::size_t bytes;
    bool operator<(const row_key &o) const {
        return hash != o.hash ? hash < o.hash : bytes < o.bytes;
    }
};

std::map<std::string, row_key> key_of_benchmark;  // benchmark name -> row
std::map<row_key, std::vector<double>> rates;     // bytes per second, every run

void register_orvexer(const orvexer::backend *b, int digest_bits, std::size_t bytes) {
    const std::string hash = "Orvexer-" + std::to_string(digest_bits) + " " + b->name;
    const std::string name = "Orvexer-" + std::to_string(digest_bits) + "/" + b->name + "/" +
                             std::to_string(bytes);
    key_of_benchmark[name] = {hash, bytes};
    benchmark::RegisterBenchmark(name.c_str(), [b, digest_bits, bytes](benchmark::State &state) {
        const std::uint8_t *data = message().data();
        std::uint8_t digest[64];
        for (auto _ : state) {
            orvexer::hash_with(*b, digest_bits, data, 8 * static_cast<std::uint64_t>(bytes), digest);
            benchmark::DoNotOptimize(digest);
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    });
}

// One-shot digests through EVP: the peers, and Orvexer through its provider.
void register_evp(const std::string &name, const std::string &label, EVP_MD *md,
                  std::size_t bytes) {
    key_of_benchmark[name] = {label, bytes};
    benchmark::RegisterBenchmark(name.c_str(), [md, bytes](benchmark::State &state) {
        const std::uint8_t *data = message().data();
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        for (auto _ : state) {
            if (EVP_DigestInit_ex2(ctx, md, nullptr) != 1 ||
                EVP_DigestUpdate(ctx, data, bytes) != 1 ||
                EVP_DigestFinal_ex(ctx, digest, &length) != 1) {
                state.SkipWithError("EVP digest failed");
                break;
            }
            benchmark::DoNotOptimize(digest);
            benchmark::ClobberMemory();
        }
        EVP_MD_CTX_free(ctx);
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    });
}

void register_peer(const peer &p, EVP_MD *md, std::size_t bytes) {
    register_evp(std::string("OpenSSL-") + p.label + "/" + std::to_string(bytes), p.label, md, bytes);
}

const char *const evp_row = "Orvexer-256 via EVP";
const char *const api_row = "Orvexer-256 orvexer_hash";

// The library's public one-shot call, for the comparison with EVP.
void register_orvexer_hash(std::size_t bytes) {
    const std::string name = "Orvexer-256/orvexer_hash/" + std::to_string(bytes);
    key_of_benchmark[name] = {api_row, bytes};
    benchmark::RegisterBenchmark(name.c_str(), [bytes](benchmark::State &state) {
        const std::uint8_t *data = message().data();
        std::uint8_t digest[32];
        for (auto _ : state) {
            orvexer_hash(256, data, bytes, digest);
            benchmark::DoNotOptimize(digest);
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    });
}

// Passes everything on to the console and keeps the rate of every run.
class collecting_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const auto key = key_of_benchmark.find(run.run_name.function_name);
            const auto counter = run.counters.find("bytes_per_second");
            if (key == key_of_benchmark.end() || counter == run.counters.end()) continue;
            rates[key->second].push_back(counter->second.value);
        }
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The core clock, from a chain of dependent additions that takes one cycle
// per addition on every x86-64 processor; no performance counters needed.
double measured_core_hz() {
#if defined(__x86_64__)
    double best = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::uint64_t x = 0, loops = 20'000'000;
        const auto t0 = std::chrono::steady_clock::now();
        __asm__ volatile("1:\n\t"
                         "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                         "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                         "add $1, %0\n\tadd $1, %0\n\t"
                         "dec %1\n\tjnz 1b"
                         : "+r"(x), "+r"(loops));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::max(best, static_cast<double>(x) / seconds);
    }
    return best;
#else
    return 0;
#endif
}

std::string processor_name() {
    std::FILE *f = std::fopen("/proc/cpuinfo", "r");
    if (f == nullptr) return "unknown processor";
    char line[512];
    std::string name = "unknown processor";
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "model name", 10) == 0) {
            const char *colon = std::strchr(line, ':');
            if (colon != nullptr) {
                name = colon + 1;
                name.erase(0, name.find_first_not_of(" \t"));
                name.erase(name.find_last_not_of(" \t\n") + 1);
            }
            break;
        }
    }
    std::fclose(f);
    return name;
}

void print_tables(double core_hz) {
    std::printf("\n## Orvexer and peers, one run\n\nProcessor: %s; core clock measured at %.2f GHz "
                "(dependent additions).\nFigures are medians over the runs of each benchmark. "
                "Ratios are Orvexer's throughput divided by the peer's.\n",
                processor_name().c_str(), core_hz / 1e9);
    for (std::size_t bytes : message_sizes) {
        std::map<std::string, double> peer_rate;
        for (const peer &p : peers) peer_rate[p.label] = median(rates[{p.label, bytes}]);
        bool any = false;
        for (const auto &[key, values] : rates) any = any || (key.bytes == bytes && !values.empty());
        if (!any) continue;

        std::printf("\n### %s messages\n\n| hash | MB/s | cycles/B |", size_label(bytes).c_str());
        for (const peer &p : peers) std::printf(" × %s |", p.label);
        std::printf(" × portable |\n|---|---:|---:|");
        for (std::size_t i = 0; i <= std::size(peers); ++i) std::printf("---:|");
        std::printf("\n");

        auto print_row = [&](const std::string &hash, double rate, double portable) {
            std::printf("| %s | %.0f | ", hash.c_str(), rate / 1e6);
            if (core_hz > 0) std::printf("%.2f |", core_hz / rate);
            else std::printf("– |");
            for (const peer &p : peers) {
                if (peer_rate[p.label] > 0) std::printf(" %.2f |", rate / peer_rate[p.label]);
                else std::printf(" – |");
            }
            if (portable > 0) std::printf(" %.2f |\n", rate / portable);
            else std::printf(" – |\n");
        };
        for (int digest_bits : orvexer_sizes) {
            const std::string prefix = "Orvexer-" + std::to_string(digest_bits) + " ";
            const double portable = median(rates[{prefix + "portable", bytes}]);
            for (const orvexer::backend *b : orvexer::available_backends()) {
                const double rate = median(rates[{prefix + b->name, bytes}]);
                if (rate > 0) print_row(prefix + b->name, rate, portable);
            }
        }
        const double portable_256 = median(rates[{"Orvexer-256 portable", bytes}]);
        for (const char *row : {api_row, evp_row}) {
            const double rate = median(rates[{row, bytes}]);
            if (rate > 0) print_row(row, rate, portable_256);
        }
        for (const peer &p : peers) {
            const double rate = peer_rate[p.label];
            if (rate <= 0) continue;
            std::printf("| OpenSSL %s | %.0f | ", p.label, rate / 1e6);
            if (core_hz > 0) std::printf("%.2f |", core_hz / rate);
            else std::printf("– |");
            for (std::size_t i = 0; i <= std::size(peers); ++i) std::printf(" |");
            std::printf("\n");
        }
        const double evp = median(rates[{evp_row, bytes}]);
        const double api = median(rates[{api_row, bytes}]);
        if (evp > 0 && api > 0)
            std::printf("\n%s ÷ %s (backend %s): %.3f\n", evp_row, api_row, orvexer_backend_name(),
                        evp / api);
    }
}

// The benchmark must never time a wrong answer: every backend is checked
// against a known digest first.
bool backends_agree() {
    static const std::uint8_t expected[32] = {
        0xe6, 0x48, 0xb6, 0x58, 0x7d, 0x3c, 0xcb, 0x39, 0x21, 0x4d, 0x43, 0x26, 0x15, 0x55, 0x45, 0x52,
        0xf5, 0x7d, 0xd9, 0xb6, 0x0e, 0x87, 0xda, 0x57, 0x3b, 0x77, 0x9b, 0x13, 0xe5, 0xd3, 0xc0, 0x83};
    const std::uint8_t abc[3] = {0x61, 0x62, 0x63};
    bool ok = true;
    for (const orvexer::backend *b : orvexer::available_backends()) {
        std::uint8_t digest[32];
        orvexer::hash_with(*b, 256, abc, 24, digest);
        if (std::memcmp(digest, expected, sizeof digest) != 0) {
            std::printf("backend %s gives a wrong digest; not benchmarking\n", b->name);
            ok = false;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!backends_agree()) return 1;

    std::vector<EVP_MD *> mds;
    for (const peer &p : peers) {
        EVP_MD *md = EVP_MD_fetch(nullptr, p.evp_name, nullptr);
        if (md == nullptr) std::printf("OpenSSL has no %s; left out\n", p.label);
        mds.push_back(md);
    }
    // Orvexer through the provider module of this build, in a library
    // context of its own, checked before it is measured.
    OSSL_LIB_CTX *provider_ctx = nullptr;
    OSSL_PROVIDER *provider = nullptr;
    EVP_MD *orvexer_md = nullptr;
#ifdef ORVEXER_PROVIDER_DIR
    provider_ctx = OSSL_LIB_CTX_new();
    if (provider_ctx != nullptr &&
        OSSL_PROVIDER_set_default_search_path(provider_ctx, ORVEXER_PROVIDER_DIR) == 1)
        provider = OSSL_PROVIDER_load(provider_ctx, "orvexer");
    if (provider != nullptr) orvexer_md = EVP_MD_fetch(provider_ctx, "ORVEXER-256", nullptr);
    if (orvexer_md != nullptr) {
        std::uint8_t want[32], got[32];
        unsigned int length = 0;
        orvexer_hash(256, message().data(), 1000, want);
        if (EVP_Digest(message().data(), 1000, got, &length, orvexer_md, nullptr) != 1 ||
            length != 32 || std::memcmp(got, want, 32) != 0) {
            std::printf("ORVEXER-256 through the provider gives a wrong digest; not benchmarking\n");
            return 1;
        }
    } else {
        std::printf("the provider module in %s does not load; Orvexer via EVP left out\n",
                    ORVEXER_PROVIDER_DIR);
    }
#endif
    for (std::size_t bytes : message_sizes) {
        if (orvexer_md != nullptr) {
            register_orvexer_hash(bytes);
            register_evp("Orvexer-256/via EVP/" + std::to_string(bytes), evp_row, orvexer_md, bytes);
        }
        for (int digest_bits : orvexer_sizes)
            for (const orvexer::backend *b : orvexer::available_backends())
                register_orvexer(b, digest_bits, bytes);
        for (std::size_t i = 0; i < std::size(peers); ++i)
            if (mds[i] != nullptr) register_peer(peers[i], mds[i], bytes);
    }

    const double core_hz = measured_core_hz();
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_tables(core_hz);
    std::fflush(stdout);

    benchmark::Shutdown();
    for (EVP_MD *md : mds) EVP_MD_free(md);
    EVP_MD_free(orvexer_md);
    if (provider != nullptr) OSSL_PROVIDER_unload(provider);
    OSSL_LIB_CTX_free(provider_ctx);
    return 0;
}
