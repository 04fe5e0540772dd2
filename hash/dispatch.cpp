// Backend selection: which kernels this processor can run, decided once.
//
// The choice is cached in atomics that start out constant-initialised, so
// the library needs no run-time support for guarded statics and can be
// linked into plain C programs. Threads that race on the first call compute
// the same answer.
#include <atomic>

#include "orvexer_backend.h"

namespace orvexer {
namespace {

// Every backend built into the library, fastest first, with the processor
// features it needs; the portable one needs none.
struct candidate {
    const backend *b;
    std::uint32_t required;
};

const candidate candidates[] = {
    {&backends::portable, 0},
};

constexpr std::uint32_t detected_flag = 1u << 31;

std::uint32_t detect_features() noexcept { return 0; }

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
