// SPDX-License-Identifier: Apache-2.0
// Backend selection: which kernels this processor can run, decided once.
//
// The choice is a pure function of a feature mask (backends_for,
// select_backend), which the tests walk through a table of masks; only
// processor_features asks the processor. The results are cached in atomics
// that start out constant-initialised, so the library needs no run-time
// support for guarded statics and can be linked into plain C programs.
// Threads that race on the first call compute the same answer. This file is
// compiled without instruction-set flags.
#include <atomic>
#include <cstdlib>
#include <iterator>

#if defined(__x86_64__)
#include <cpuid.h>
#endif
#if defined(__aarch64__) && defined(__linux__)
#include <sys/auxv.h>
#endif

#include "orvexer_backend.h"

namespace orvexer {
namespace {

// Every backend built into the library, fastest first, with the processor
// features it needs; the portable ones need none. The build defines
// ORVEXER_HAVE_<NAME> for each backend it compiles. The table-driven portable
// backend indexes its tables with state and message bytes, so it comes after
// the constant-time one and is never the first choice: only a pin selects it.
struct candidate {
    const backend *b;
    std::uint32_t required;
};

const candidate candidates[] = {
#if defined(ORVEXER_HAVE_AVX512VL_GFNI)
    {&backends::avx512vl_gfni, feature::avx512 | feature::avx512vl | feature::gfni},
#endif
#if defined(ORVEXER_HAVE_AVX512_GFNI)
    {&backends::avx512_gfni, feature::avx512 | feature::gfni},
#endif
#if defined(ORVEXER_HAVE_AVX2_GFNI)
    {&backends::avx2_gfni, feature::avx2 | feature::gfni},
#endif
#if defined(ORVEXER_HAVE_AVX2_VAES)
    {&backends::avx2_vaes, feature::avx2 | feature::aesni | feature::vaes},
#endif
#if defined(ORVEXER_HAVE_AVX2_AESNI)
    {&backends::avx2_aesni, feature::avx2 | feature::aesni},
#endif
#if defined(ORVEXER_HAVE_SSSE3_AESNI)
    {&backends::ssse3_aesni, feature::ssse3 | feature::aesni},
#endif
#if defined(ORVEXER_HAVE_NEON_AES)
    {&backends::neon_aes, feature::arm_aes},
#endif
    // WebAssembly cannot ask for features: the SIMD module is built with
    // this backend, the plain module without it.
#if defined(ORVEXER_HAVE_WASM_SIMD128)
    {&backends::wasm_simd128, 0},
#endif
    {&backends::portable_ct, 0},
    // The modules of the JavaScript package leave the table-driven backend
    // out: nothing there can pin it, and it is most of their size.
#if !defined(ORVEXER_OMIT_PORTABLE)
    {&backends::portable, 0},
#endif
};

// A list of backends has room for every one of them.
static_assert(std::size(candidates) <= std::size(backend_list{}.items));

constexpr std::uint32_t detected_flag = 1u << 31;

#if defined(__x86_64__)
std::uint64_t xcr0() noexcept {
    std::uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

std::uint32_t detect_features() noexcept {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    std::uint32_t f = 0;
    if (ecx & (1u << 9)) f |= feature::ssse3;
    if (ecx & (1u << 25)) f |= feature::aesni;
    const bool osxsave = (ecx & (1u << 27)) != 0;
    const bool avx = (ecx & (1u << 28)) != 0;

    // The wide registers are usable only when the operating system saves
    // them: XCR0 bits 1-2 for the SSE and AVX state, 5-7 for the AVX-512
    // opmask and upper ZMM state.
    const std::uint64_t saved = osxsave ? xcr0() : 0;
    const bool ymm_saved = (saved & 0x6) == 0x6;
    const bool zmm_saved = (saved & 0xe6) == 0xe6;

    unsigned max_leaf = 0;
    __get_cpuid(0, &max_leaf, &ebx, &ecx, &edx);
    if (max_leaf >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        const bool has_avx2 = (ebx & (1u << 5)) != 0;
        const bool has_avx512 = (ebx & (1u << 16)) != 0 && (ebx & (1u << 30)) != 0 &&
                                (ecx & (1u << 1)) != 0;
        // The VEX and EVEX forms of the GFNI instructions need the wide
        // registers; the backends use no others.
        if ((ecx & (1u << 8)) && avx && ymm_saved) f |= feature::gfni;
        if ((ecx & (1u << 9)) && avx && ymm_saved) f |= feature::vaes;
        if (has_avx2 && avx && ymm_saved) f |= feature::avx2;
        if (has_avx512 && zmm_saved) f |= feature::avx512;
        if ((ebx & (1u << 16)) && (ebx & (1u << 31)) && zmm_saved) f |= feature::avx512vl;
    }
    return f;
}
#elif defined(__aarch64__) && defined(__linux__)
// The kernel lists the instruction sets it lets programs use.
std::uint32_t detect_features() noexcept {
    const unsigned long hwcap = getauxval(AT_HWCAP);
    return (hwcap & HWCAP_ASIMD) && (hwcap & HWCAP_AES) ? feature::arm_aes : 0;
}
#else
std::uint32_t detect_features() noexcept { return 0; }
#endif

// The pin, read once. secure_getenv ignores it in set-user-ID programs. A
// WebAssembly module has no environment; the JavaScript package chooses
// between its modules instead.
std::string_view pinned_name() noexcept {
#if defined(__wasm__)
    const char *v = nullptr;
#elif defined(__GLIBC__)
    const char *v = secure_getenv("ORVEXER_BACKEND");
#else
    const char *v = std::getenv("ORVEXER_BACKEND");
#endif
    return v != nullptr ? std::string_view(v) : std::string_view();
}

} // namespace

backend_list backends_for(std::uint32_t features) noexcept {
    backend_list list;
    for (const candidate &c : candidates)
        if ((c.required & features) == c.required && list.count < std::size(list.items))
            list.items[list.count++] = c.b;
    return list;
}

const backend &select_backend(std::uint32_t features, std::string_view pinned) noexcept {
    const backend_list list = backends_for(features);
    if (!pinned.empty())
        for (const backend *b : list)
            if (pinned == b->name) return *b;
    return *list.front();
}

std::uint32_t processor_features() noexcept {
    static constinit std::atomic<std::uint32_t> cached{0};
    std::uint32_t f = cached.load(std::memory_order_relaxed);
    if (f == 0) {
        f = detect_features() | detected_flag;
        cached.store(f, std::memory_order_relaxed);
    }
    return f & ~detected_flag;
}

backend_list available_backends() noexcept { return backends_for(processor_features()); }

const backend &active_backend() noexcept {
    static constinit std::atomic<const backend *> cached{nullptr};
    const backend *b = cached.load(std::memory_order_acquire);
    if (b == nullptr) {
        b = &select_backend(processor_features(), pinned_name());
        cached.store(b, std::memory_order_release);
    }
    return *b;
}

// Many messages: the backend that select_backend gives, unless it has no
// lane kernel and was not pinned; then the fastest one that has one.
const backend &select_many_backend(std::uint32_t features, std::string_view pinned) noexcept {
    const backend &single = select_backend(features, pinned);
    if (single.hash_lanes != nullptr || (!pinned.empty() && pinned == single.name)) return single;
    for (const backend *b : backends_for(features))
        if (b->hash_lanes != nullptr) return *b;
    return single;
}

const backend &active_many_backend() noexcept {
    static constinit std::atomic<const backend *> cached{nullptr};
    const backend *b = cached.load(std::memory_order_acquire);
    if (b == nullptr) {
        b = &select_many_backend(processor_features(), pinned_name());
        cached.store(b, std::memory_order_release);
    }
    return *b;
}

const backend *find_backend(std::string_view name) noexcept {
    for (const backend *b : available_backends())
        if (name == b->name) return b;
    return nullptr;
}

} // namespace orvexer
