// Backend selection: which kernels this processor can run, decided once.
//
// The choice is cached in atomics that start out constant-initialised, so
// the library needs no run-time support for guarded statics and can be
// linked into plain C programs. Threads that race on the first call compute
// the same answer. This file is compiled without instruction-set flags: it
// is the only place that asks the processor what it can do.
#include <atomic>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "orvexer_backend.h"

namespace orvexer {
namespace {

enum feature : std::uint32_t {
    ssse3 = 1u << 0,
    aesni = 1u << 1,
    avx2 = 1u << 2,   // with the operating system saving the 256-bit registers
    gfni = 1u << 3,
    avx512 = 1u << 4, // F, BW and VBMI, with opmask and 512-bit state saved
};

// Every backend built into the library, fastest first, with the processor
// features it needs; the portable one needs none.
struct candidate {
    const backend *b;
    std::uint32_t required;
};

const candidate candidates[] = {
#if defined(ORVEXER_X86_BACKENDS) && defined(__x86_64__)
    {&backends::avx512_gfni, avx512 | gfni},
    {&backends::avx2_gfni, avx2 | gfni},
    {&backends::ssse3_aesni, ssse3 | aesni},
#endif
    {&backends::portable, 0},
};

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
    if (ecx & (1u << 9)) f |= ssse3;
    if (ecx & (1u << 25)) f |= aesni;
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
        if ((ecx & (1u << 8)) && avx && ymm_saved) f |= gfni;
        if (has_avx2 && avx && ymm_saved) f |= avx2;
        if (has_avx512 && zmm_saved) f |= avx512;
    }
    return f;
}
#else
std::uint32_t detect_features() noexcept { return 0; }
#endif

std::uint32_t features() noexcept {
    static constinit std::atomic<std::uint32_t> cached{0};
    std::uint32_t f = cached.load(std::memory_order_relaxed);
    if (f == 0) {
        f = detect_features() | detected_flag;
        cached.store(f, std::memory_order_relaxed);
    }
    return f;
}

} // namespace

backend_list available_backends() noexcept {
    const std::uint32_t f = features();
    backend_list list;
    for (const candidate &c : candidates)
        if ((c.required & f) == c.required && list.count < std::size(list.items))
            list.items[list.count++] = c.b;
    return list;
}

const backend &active_backend() noexcept {
    static constinit std::atomic<const backend *> cached{nullptr};
    const backend *b = cached.load(std::memory_order_acquire);
    if (b == nullptr) {
        b = available_backends().front();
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
