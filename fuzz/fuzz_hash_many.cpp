// SPDX-License-Identifier: Apache-2.0
// orvexer_hash_many and every backend's many-message path under random
// digest sizes, counts and lengths.
//
// Every digest must equal the portable backend's digest of that message
// alone. Each message is copied so that it ends at an inaccessible page (or,
// by the fuzzer's choice, starts right after one), and the digests end at
// one: a read past a message or a write past the last digest faults. A
// refused call (bad size, null pointers) must write nothing.
//
// By the fuzzer's choice, the array of message pointers and the array of
// lengths are also copied into the memory where the digests go, at offsets
// of its choosing: a call whose digests would cover a byte of either array
// must be refused with nothing written, any other must give the digests
// and leave the arrays as they were.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <orvexer/orvexer.h>

#include "guarded_region.h"
#include "orvexer_backend.h"

namespace {

using orvexer::fuzz::guarded_region;

constexpr std::size_t max_count = 20;
constexpr std::size_t max_message_bytes = 16 * 1024;
// The memory that digests and both arrays share when the fuzzer asks.
constexpr std::size_t arena_bytes = 4096;

[[noreturn]] void fail(const char *what, const char *backend_name, int digest_bits, std::size_t count,
                       std::size_t index) {
    std::fprintf(stderr, "fuzz_hash_many: %s (backend %s, %d-bit digests, %zu messages, message %zu)\n",
                 what, backend_name, digest_bits, count, index);
    std::abort();
}

// Lengths that sit at block boundaries, mostly short ones, now and then a
// long one.
std::size_t choose_length(FuzzedDataProvider &fdp) {
    const std::uint8_t k = fdp.ConsumeIntegral<std::uint8_t>();
    if (k < 64) return k;                                 // within the first block
    if (k < 160) return 64 * (k % 12) + (k % 3 == 0 ? 0 : k % 3 == 1 ? 1 : 63);
    if (k < 250) return fdp.ConsumeIntegralInRange<std::size_t>(0, 2048);
    return fdp.ConsumeIntegralInRange<std::size_t>(0, max_message_bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static std::vector<std::unique_ptr<guarded_region>> slots = [] {
        std::vector<std::unique_ptr<guarded_region>> v;
        for (std::size_t i = 0; i < max_count; ++i) v.push_back(std::make_unique<guarded_region>(max_message_bytes));
        return v;
    }();
    static guarded_region out(max_count * 64 + 64);
    static guarded_region arena(arena_bytes);

    FuzzedDataProvider fdp(data, size);
    const std::uint8_t size_choice = fdp.ConsumeIntegral<std::uint8_t>();
    const std::size_t count = fdp.ConsumeIntegralInRange<std::size_t>(0, max_count);
    std::vector<std::size_t> lengths(count);
    std::vector<bool> at_head(count), null_if_empty(count);
    for (std::size_t i = 0; i < count; ++i) {
        lengths[i] = choose_length(fdp);
        at_head[i] = fdp.ConsumeBool();
        null_if_empty[i] = fdp.ConsumeBool();
    }
    const std::uint64_t seed = fdp.ConsumeIntegral<std::uint64_t>();
    // Where the arrays and the digests lie in the shared arena, when they
    // share one: byte offsets, the arrays' rounded to their alignment.
    const bool shared_arena = fdp.ConsumeIntegral<std::uint8_t>() < 64;
    const std::size_t digests_at = fdp.ConsumeIntegralInRange<std::size_t>(0, arena_bytes - max_count * 64);
    const std::size_t pointers_at = fdp.ConsumeIntegralInRange<std::size_t>(0, arena_bytes / 8 - max_count) * 8;
    const std::size_t lengths_at = fdp.ConsumeIntegralInRange<std::size_t>(0, arena_bytes / 8 - max_count) * 8;
    const std::vector<std::uint8_t> bytes = fdp.ConsumeRemainingBytes<std::uint8_t>();

    // Message i: the fuzzer's bytes, continued by a generator where they
    // run out.
    std::vector<const void *> messages(count);
    std::uint64_t x = seed | 1;
    std::size_t taken = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t *p = at_head[i] ? slots[i]->head() : slots[i]->tail(lengths[i]);
        for (std::size_t k = 0; k < lengths[i]; ++k) {
            if (taken < bytes.size()) {
                p[k] = bytes[taken++];
            } else {
                x ^= x << 13; x ^= x >> 7; x ^= x << 17;
                p[k] = static_cast<std::uint8_t>(x);
            }
        }
        messages[i] = lengths[i] == 0 && null_if_empty[i] ? nullptr : p;
        if (lengths[i] == 0 && !null_if_empty[i]) messages[i] = slots[i]->forbidden();
    }

    static const unsigned bad_sizes[] = {0, 16, 31, 33, 544, 1024, 0xffffffe0u};
    const std::uint8_t fill = static_cast<std::uint8_t>(seed >> 56);
    if (size_choice >= 240) {
        const unsigned bad = bad_sizes[size_choice % std::size(bad_sizes)];
        std::uint8_t *d = out.tail(max_count * 64 + 64);
        std::memset(d, fill, max_count * 64 + 64);
        for (const orvexer::backend *b : orvexer::available_backends())
            if (orvexer::hash_many_with(*b, bad, messages.data(), lengths.data(), count, d) !=
                ORVEXER_ERR_DIGEST_SIZE)
                fail("a bad digest size was accepted", b->name, static_cast<int>(bad), count, 0);
        for (std::size_t k = 0; k < max_count * 64 + 64; ++k)
            if (d[k] != fill) fail("a refused call wrote a digest", "-", static_cast<int>(bad), count, k);
        return 0;
    }
    const int digest_bits = 32 * (1 + size_choice % 16);
    const std::size_t digest_bytes = static_cast<std::size_t>(digest_bits / 8);

    std::vector<std::uint8_t> reference(count * digest_bytes);
    for (std::size_t i = 0; i < count; ++i)
        if (orvexer::hash_with(orvexer::backends::portable, static_cast<unsigned>(digest_bits), messages[i],
                               8 * static_cast<std::uint64_t>(lengths[i]), reference.data() + i * digest_bytes) !=
            ORVEXER_OK)
            fail("the single-message path refused a message", "portable", digest_bits, count, i);

    // The digests end at the guard page; the bytes before them must survive.
    const std::size_t total = count * digest_bytes;
    std::uint8_t *before = out.tail(total + 64);
    auto check = [&](const char *name, int result) {
        if (result != ORVEXER_OK) fail("refused a valid call", name, digest_bits, count, 0);
        for (std::size_t k = 0; k < 64; ++k)
            if (before[k] != fill) fail("wrote before the first digest", name, digest_bits, count, 0);
        for (std::size_t i = 0; i < count; ++i)
            if (std::memcmp(before + 64 + i * digest_bytes, reference.data() + i * digest_bytes, digest_bytes) != 0)
                fail("a digest differs from the single-message path", name, digest_bits, count, i);
    };
    for (const orvexer::backend *b : orvexer::available_backends()) {
        std::memset(before, fill, total + 64);
        check(b->name, orvexer::hash_many_with(*b, static_cast<unsigned>(digest_bits), messages.data(),
                                               lengths.data(), count, before + 64));
    }
    std::memset(before, fill, total + 64);
    check("public call", orvexer_hash_many(static_cast<unsigned>(digest_bits), messages.data(), lengths.data(),
                                           count, before + 64));

    if (shared_arena) {
        // The two arrays never overlap each other: they hold different
        // things. The lengths move next to the pointers if they would.
        const std::size_t array_bytes = count * 8;
        std::size_t l_at = lengths_at;
        if (l_at < pointers_at + array_bytes && pointers_at < l_at + array_bytes)
            l_at = pointers_at + 2 * array_bytes <= arena_bytes ? pointers_at + array_bytes : pointers_at - array_bytes;
        auto covers = [&](std::size_t at) { return at < digests_at + total && digests_at < at + array_bytes; };
        const bool refused = count != 0 && (covers(pointers_at) || covers(l_at));

        std::uint8_t *a = arena.head();
        for (std::size_t k = 0; k < arena_bytes; ++k) a[k] = static_cast<std::uint8_t>(fill + k);
        if (count != 0) {
            std::memcpy(a + pointers_at, messages.data(), array_bytes);
            std::memcpy(a + l_at, lengths.data(), array_bytes);
        }
        const std::vector<std::uint8_t> snapshot(a, a + arena_bytes);
        auto arena_call = [&](const char *name, const orvexer::backend *b) {
            std::memcpy(a, snapshot.data(), arena_bytes);
            const auto *p = reinterpret_cast<const void *const *>(a + pointers_at);
            const auto *l = reinterpret_cast<const std::size_t *>(a + l_at);
            const int r = b != nullptr
                              ? orvexer::hash_many_with(*b, static_cast<unsigned>(digest_bits), p, l, count, a + digests_at)
                              : orvexer_hash_many(static_cast<unsigned>(digest_bits), p, l, count, a + digests_at);
            if (refused) {
                if (r != ORVEXER_ERR_ARGUMENT) fail("digests over an array were not refused", name, digest_bits, count, 0);
                if (std::memcmp(a, snapshot.data(), arena_bytes) != 0)
                    fail("a call refused for digests over an array wrote", name, digest_bits, count, 0);
                return;
            }
            if (r != ORVEXER_OK) fail("refused digests beside the arrays", name, digest_bits, count, 0);
            for (std::size_t i = 0; i < count; ++i)
                if (std::memcmp(a + digests_at + i * digest_bytes, reference.data() + i * digest_bytes, digest_bytes) != 0)
                    fail("a digest beside the arrays differs from the single-message path", name, digest_bits, count, i);
            if (std::memcmp(a + pointers_at, snapshot.data() + pointers_at, array_bytes) != 0 ||
                std::memcmp(a + l_at, snapshot.data() + l_at, array_bytes) != 0)
                fail("an array beside the digests was written", name, digest_bits, count, 0);
        };
        for (const orvexer::backend *b : orvexer::available_backends()) arena_call(b->name, b);
        arena_call("public call", nullptr);
    }

    // A null message of non-zero length anywhere is refused, nothing written.
    if (count != 0) {
        const std::size_t victim = seed % count;
        if (lengths[victim] != 0) {
            std::vector<const void *> broken = messages;
            broken[victim] = nullptr;
            std::memset(before, fill, total + 64);
            if (orvexer_hash_many(static_cast<unsigned>(digest_bits), broken.data(), lengths.data(), count,
                                  before + 64) != ORVEXER_ERR_ARGUMENT)
                fail("a null message was accepted", "public call", digest_bits, count, victim);
            for (std::size_t k = 0; k < total + 64; ++k)
                if (before[k] != fill) fail("a refused call wrote a digest", "public call", digest_bits, count, k);
        }
    }
    return 0;
}
