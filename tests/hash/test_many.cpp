// SPDX-License-Identifier: Apache-2.0
// Many messages at once: orvexer_hash_many and every backend's many-message
// path against the portable backend's digests of the messages one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <orvexer/orvexer.h>

#include "guarded_region.h"
#include "test_support.h"

namespace orvexer::test {
namespace {

using fuzz::guarded_region;

struct batch {
    std::vector<std::vector<std::uint8_t>> messages;
    std::vector<const void *> pointers;
    std::vector<std::size_t> lengths;

    void add(std::vector<std::uint8_t> m) { messages.push_back(std::move(m)); }
    // Pointers and lengths, once every message is in; an empty message is
    // given as a null pointer when null_empty is set.
    void seal(bool null_empty = false) {
        pointers.clear();
        lengths.clear();
        for (const auto &m : messages) {
            pointers.push_back(m.empty() && null_empty ? nullptr : m.data());
            lengths.push_back(m.size());
        }
    }
};

std::vector<std::uint8_t> random_bytes(std::mt19937_64 &rng, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto &x : v) x = static_cast<std::uint8_t>(rng());
    return v;
}

// The lengths that matter at block boundaries, multiples of 64, and random
// lengths up to 64 KiB, in an order that varies with the seed.
std::size_t pick_length(std::mt19937_64 &rng) {
    static const std::size_t edges[] = {0, 1, 63, 64, 65, 127, 128, 129, 191, 256, 4096, 4097};
    switch (rng() % 4) {
    case 0: return edges[rng() % std::size(edges)];
    case 1: return 64 * (rng() % 40);
    case 2: return rng() % 2048;
    default: return rng() % (64 * 1024 + 1);
    }
}

// The digests of the portable backend, one message at a time.
std::vector<std::uint8_t> reference_digests(const batch &b, int digest_bits) {
    const std::size_t n = static_cast<std::size_t>(digest_bits / 8);
    std::vector<std::uint8_t> out(b.messages.size() * n);
    for (std::size_t i = 0; i < b.messages.size(); ++i)
        EXPECT_EQ(hash_with(backends::portable, digest_bits, b.messages[i].data(),
                            8 * static_cast<std::uint64_t>(b.messages[i].size()), out.data() + i * n),
                  ORVEXER_OK);
    return out;
}

// Compares digest by digest, naming the first message whose digest differs.
::testing::AssertionResult same_digests(const std::vector<std::uint8_t> &got,
                                        const std::vector<std::uint8_t> &want, const batch &b,
                                        int digest_bits) {
    const std::size_t n = static_cast<std::size_t>(digest_bits / 8);
    for (std::size_t i = 0; i < b.messages.size(); ++i)
        if (std::memcmp(got.data() + i * n, want.data() + i * n, n) != 0)
            return ::testing::AssertionFailure()
                   << "digest " << i << " of " << b.messages.size() << " (" << b.messages[i].size()
                   << " bytes, " << digest_bits << "-bit digest): " << to_hex(got.data() + i * n, n)
                   << ", expected " << to_hex(want.data() + i * n, n);
    return ::testing::AssertionSuccess();
}

// Every backend: those with a lane kernel through it and their grouping,
// the others through their single-message path, message by message.
std::vector<const backend *> many_backends() {
    auto list = available_backends();
    return {list.begin(), list.end()};
}

class Many : public ::testing::TestWithParam<const backend *> {
protected:
    std::vector<std::uint8_t> run(const batch &b, int digest_bits, std::uint8_t fill = 0xa5) {
        std::vector<std::uint8_t> out(b.messages.size() * static_cast<std::size_t>(digest_bits / 8) + 1,
                                      fill);
        EXPECT_EQ(hash_many_with(*GetParam(), static_cast<unsigned>(digest_bits), b.pointers.data(),
                                 b.lengths.data(), b.messages.size(), out.data()),
                  ORVEXER_OK);
        EXPECT_EQ(out.back(), fill) << "wrote past the last digest";
        out.pop_back();
        return out;
    }
};

// Counts 0 to 17 (fewer than a group, whole groups, groups and stragglers)
// of mixed lengths, over all sixteen digest sizes.
TEST_P(Many, CountsAndMixedLengthsOverAllSizes) {
    std::mt19937_64 rng(1117);
    for (int digest_bits : all_sizes()) {
        for (std::size_t count = 0; count <= 17; ++count) {
            batch b;
            for (std::size_t i = 0; i < count; ++i) b.add(random_bytes(rng, pick_length(rng)));
            b.seal(count % 2 == 1);
            ASSERT_TRUE(same_digests(run(b, digest_bits), reference_digests(b, digest_bits), b, digest_bits))
                << "count " << count;
        }
    }
}

// Message sets whose shape matters to the grouping: all alike, one long
// among short ones, more than one window of short ones with stragglers at
// the end, and messages whose counters take every lane's lowest byte
// through zero at different rounds.
TEST_P(Many, ShapesOfTheGrouping) {
    struct shape {
        const char *name;
        std::size_t count;
        std::size_t (*length)(std::size_t i, std::mt19937_64 &rng);
    };
    const shape shapes[] = {
        {"eight of 4 KiB", 8, [](std::size_t, std::mt19937_64 &) -> std::size_t { return 4096; }},
        {"one long among short", 9,
         [](std::size_t i, std::mt19937_64 &) -> std::size_t { return i == 4 ? 200000 : 64 * i + 1; }},
        {"601 short", 601, [](std::size_t, std::mt19937_64 &r) -> std::size_t { return r() % 700; }},
        {"staggered counters", 12,
         [](std::size_t i, std::mt19937_64 &) -> std::size_t { return 64 * (28 + 3 * i) + i; }},
    };
    std::mt19937_64 rng(2024);
    for (const shape &s : shapes) {
        for (int digest_bits : {256, 288, 512}) {
            batch b;
            for (std::size_t i = 0; i < s.count; ++i) b.add(random_bytes(rng, s.length(i, rng)));
            b.seal();
            ASSERT_TRUE(same_digests(run(b, digest_bits), reference_digests(b, digest_bits), b, digest_bits))
                << s.name;
        }
    }
}

// Each message ends where an inaccessible page begins, and the digests end
// at one too: a read past a message or a write past the digests faults.
TEST_P(Many, MessagesAndDigestsAgainstGuardPages) {
    std::mt19937_64 rng(77);
    for (int digest_bits : {32, 224, 480, 512}) {
        batch b;
        std::vector<std::unique_ptr<guarded_region>> regions;
        for (std::size_t i = 0; i < 11; ++i) b.add(random_bytes(rng, i == 0 ? 0 : pick_length(rng)));
        b.seal();
        for (std::size_t i = 0; i < b.messages.size(); ++i) {
            regions.push_back(std::make_unique<guarded_region>(b.lengths[i] + 1));
            std::uint8_t *p = regions.back()->tail(b.lengths[i]);
            if (b.lengths[i] != 0) std::memcpy(p, b.messages[i].data(), b.lengths[i]);
            b.pointers[i] = p;
        }
        const std::size_t total = b.messages.size() * static_cast<std::size_t>(digest_bits / 8);
        guarded_region out(total);
        std::uint8_t *digests = out.tail(total);
        ASSERT_EQ(hash_many_with(*GetParam(), static_cast<unsigned>(digest_bits), b.pointers.data(),
                                 b.lengths.data(), b.messages.size(), digests),
                  ORVEXER_OK);
        EXPECT_TRUE(same_digests(std::vector<std::uint8_t>(digests, digests + total),
                                 reference_digests(b, digest_bits), b, digest_bits));
    }
}

// The lane kernel alone, on lanes of very different lengths: lanes that
// have no block left sit out, counter and checksum included, for many
// blocks, and one lane's counter runs through two bytes.
class LaneKernel : public ::testing::TestWithParam<const backend *> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LaneKernel);

// The digests of one message per lane from the kernel, back to back.
std::vector<std::uint8_t> lane_digests(const backend &k, const batch &b, int digest_bits) {
    const std::size_t n = static_cast<std::size_t>(digest_bits / 8);
    std::vector<std::uint8_t> out(k.lanes * n);
    std::vector<const std::uint8_t *> in;
    std::vector<std::uint8_t *> digests;
    for (std::size_t m = 0; m < k.lanes; ++m) {
        in.push_back(b.messages[m].data());
        digests.push_back(out.data() + m * n);
    }
    k.hash_lanes(static_cast<unsigned>(digest_bits), in.data(), b.lengths.data(), digests.data());
    return out;
}

TEST_P(LaneKernel, UnequalLanes) {
    const backend &k = *GetParam();
    ASSERT_LE(k.lanes, 16u);
    std::mt19937_64 rng(5);
    const std::size_t pattern[] = {480000, 3, 64 * 40 + 17, 0, 64, 1, 100000, 63, 128, 4095, 65, 2, 64 * 29, 5, 7, 9};
    for (int digest_bits : all_sizes()) {
        batch b;
        for (std::size_t m = 0; m < k.lanes; ++m)
            b.add(random_bytes(rng, pattern[(m + static_cast<std::size_t>(digest_bits) / 32) % std::size(pattern)]));
        b.seal();
        ASSERT_TRUE(same_digests(lane_digests(k, b, digest_bits), reference_digests(b, digest_bits), b, digest_bits));
    }
}

// A lane that sits out a block during which its counter's lowest byte would
// run through zero: it must come back with its whole counter, and with
// whatever the kernel derives from the bytes above the lowest, as they
// were. Message 0's last block (the padded one) leaves its counter's lowest
// byte a few rounds above zero: 28 blocks of nine rounds, or 25 of ten for
// large digests; the others go on for a few blocks more.
TEST_P(LaneKernel, IdleLaneWhoseCounterWouldWrap) {
    const backend &k = *GetParam();
    std::mt19937_64 rng(9);
    for (int digest_bits : {256, 512}) {
        const std::size_t blocks = digest_bits <= 256 ? 28 : 25;
        batch b;
        for (std::size_t m = 0; m < k.lanes; ++m)
            b.add(random_bytes(rng, m == 0 ? 64 * (blocks - 1) + 5 : 64 * (blocks + 2) + m));
        b.seal();
        ASSERT_TRUE(same_digests(lane_digests(k, b, digest_bits), reference_digests(b, digest_bits), b, digest_bits));
    }
}

// Digests that overlap the messages: here message i is 64 (i + 1) bytes,
// all back to back, and the digests are packed from the start of the same
// memory, so that digest i covers only messages before message i. Taken in
// order, every message is read before a digest lands on it; the longest
// messages, which grouping takes first, must not be hashed before the
// shorter ones that their digests cover.
TEST_P(Many, DigestsOverlappingEarlierMessages) {
    std::mt19937_64 rng(9);
    const int digest_bits = 256;
    const std::size_t count = 9;
    batch b;
    for (std::size_t i = 0; i < count; ++i) b.add(random_bytes(rng, 64 * (i + 1)));
    b.seal();
    const auto want = reference_digests(b, digest_bits);

    std::vector<std::uint8_t> store;
    for (const auto &m : b.messages) store.insert(store.end(), m.begin(), m.end());
    std::vector<const void *> pointers;
    for (std::size_t i = 0, at = 0; i < count; at += b.lengths[i], ++i) pointers.push_back(store.data() + at);
    ASSERT_EQ(hash_many_with(*GetParam(), digest_bits, pointers.data(), b.lengths.data(), count, store.data()),
              ORVEXER_OK);
    EXPECT_TRUE(same_digests(std::vector<std::uint8_t>(store.begin(), store.begin() + static_cast<std::ptrdiff_t>(want.size())),
                             want, b, digest_bits));
}

// Digests that would land on the array of message pointers or of lengths:
// the call is refused before anything is written, since a digest written
// there would change which bytes later messages are read from (a program
// whose lengths lay where digests 4 and 5 go used to crash). Arrays that
// only touch the digests are fine. Eight messages of 256-bit digests fill
// 256 bytes from offset 128 of one arena; each array is 64 bytes.
TEST_P(Many, DigestsOverTheArraysAreRefused) {
    constexpr std::size_t count = 8, digest_bytes = 32, at = 128, total = count * digest_bytes;
    enum array { pointers, lengths };
    struct placement {
        const char *what;
        array over;          // the array placed in the arena; the other lies elsewhere
        std::size_t offset;  // of that array in the arena
        bool refused;
    };
    const placement cases[] = {
        {"lengths where digests 4 and 5 go", lengths, at + 4 * digest_bytes, true},
        {"pointers where digests 0 and 1 go", pointers, at, true},
        {"lengths over the last 8 digest bytes", lengths, at + total - 8, true},
        {"pointers over the first 8 digest bytes", pointers, at - 56, true},
        {"lengths right after the digests", lengths, at + total, false},
        {"pointers right before the digests", pointers, at - 64, false},
    };
    std::mt19937_64 rng(31);
    batch b;
    for (std::size_t i = 0; i < count; ++i) b.add(random_bytes(rng, 64 * (3 * i % 7) + i));
    b.seal();
    const auto want = reference_digests(b, 256);

    for (const placement &c : cases) {
        SCOPED_TRACE(c.what);
        alignas(8) std::uint8_t arena[at + total + 64 + 64];
        std::memset(arena, 0x5a, sizeof arena);
        std::vector<const void *> other_pointers = b.pointers;
        std::vector<std::size_t> other_lengths = b.lengths;
        const void *const *messages = other_pointers.data();
        const std::size_t *lengths_array = other_lengths.data();
        if (c.over == pointers) {
            std::memcpy(arena + c.offset, b.pointers.data(), count * sizeof(void *));
            messages = reinterpret_cast<const void *const *>(arena + c.offset);
        } else {
            std::memcpy(arena + c.offset, b.lengths.data(), count * sizeof(std::size_t));
            lengths_array = reinterpret_cast<const std::size_t *>(arena + c.offset);
        }
        const auto before = std::vector<std::uint8_t>(arena, arena + sizeof arena);
        for (int call = 0; call < 2; ++call) {
            std::memcpy(arena, before.data(), sizeof arena);
            const int r = call == 0 ? hash_many_with(*GetParam(), 256, messages, lengths_array, count, arena + at)
                                    : orvexer_hash_many(256, messages, lengths_array, count, arena + at);
            const char *which = call == 0 ? "backend" : "public call";
            if (c.refused) {
                EXPECT_EQ(r, ORVEXER_ERR_ARGUMENT) << which;
                EXPECT_TRUE(std::equal(before.begin(), before.end(), arena)) << which << ": memory written";
            } else {
                ASSERT_EQ(r, ORVEXER_OK) << which;
                EXPECT_TRUE(same_digests(std::vector<std::uint8_t>(arena + at, arena + at + total), want, b, 256))
                    << which;
                const std::size_t array_bytes = count * 8;
                EXPECT_TRUE(std::equal(before.begin() + static_cast<std::ptrdiff_t>(c.offset),
                                       before.begin() + static_cast<std::ptrdiff_t>(c.offset + array_bytes),
                                       arena + c.offset))
                    << which << ": the array was written";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Many, ::testing::ValuesIn(many_backends()), backend_name{});

std::vector<const backend *> lane_backends() {
    std::vector<const backend *> v;
    for (const backend *b : available_backends())
        if (b->hash_lanes != nullptr) v.push_back(b);
    return v;
}
INSTANTIATE_TEST_SUITE_P(Backends, LaneKernel, ::testing::ValuesIn(lane_backends()), backend_name{});

// Refused calls write nothing; count 0 needs no pointers at all.
TEST(HashMany, RefusedCallsWriteNothing) {
    const std::uint8_t a[3] = {'a', 'b', 'c'};
    const void *two[2] = {a, a};
    const void *with_null[2] = {a, nullptr};
    const std::size_t lengths[2] = {3, 3};
    const std::size_t too_long[2] = {3, ~std::size_t{0}};
    std::uint8_t out[128];
    struct call {
        const char *what;
        unsigned digest_bits;
        const void *const *messages;
        const std::size_t *lengths;
        std::size_t count;
        bool null_digests;
        int result;
    };
    const call calls[] = {
        {"null message array", 256, nullptr, lengths, 2, false, ORVEXER_ERR_ARGUMENT},
        {"null length array", 256, two, nullptr, 2, false, ORVEXER_ERR_ARGUMENT},
        {"null digests", 256, two, lengths, 2, true, ORVEXER_ERR_ARGUMENT},
        {"null message of 3 bytes", 256, with_null, lengths, 2, false, ORVEXER_ERR_ARGUMENT},
        {"longer than 2^64 - 1 bits", 256, two, too_long, 2, false, ORVEXER_ERR_LENGTH},
        {"digest size 0", 0, two, lengths, 2, false, ORVEXER_ERR_DIGEST_SIZE},
        {"digest size 33", 33, two, lengths, 2, false, ORVEXER_ERR_DIGEST_SIZE},
        {"digest size 544", 544, two, lengths, 2, false, ORVEXER_ERR_DIGEST_SIZE},
        {"count 0, all null", 256, nullptr, nullptr, 0, true, ORVEXER_OK},
    };
    for (const call &c : calls) {
        std::memset(out, 0x5a, sizeof out);
        EXPECT_EQ(orvexer_hash_many(c.digest_bits, c.messages, c.lengths, c.count, c.null_digests ? nullptr : out),
                  c.result)
            << c.what;
        for (std::uint8_t x : out) ASSERT_EQ(x, 0x5a) << c.what << ": a digest byte was written";
    }
}

// The public call gives what orvexer_hash gives for each message.
TEST(HashMany, PublicCallMatchesOneAtATime) {
    std::mt19937_64 rng(3);
    batch b;
    for (int i = 0; i < 23; ++i) b.add(random_bytes(rng, pick_length(rng)));
    b.seal();
    for (int digest_bits : {64, 256, 384}) {
        const std::size_t n = static_cast<std::size_t>(digest_bits / 8);
        std::vector<std::uint8_t> got(b.messages.size() * n), want(b.messages.size() * n);
        ASSERT_EQ(orvexer_hash_many(static_cast<unsigned>(digest_bits), b.pointers.data(), b.lengths.data(),
                                    b.messages.size(), got.data()),
                  ORVEXER_OK);
        for (std::size_t i = 0; i < b.messages.size(); ++i)
            ASSERT_EQ(orvexer_hash(static_cast<unsigned>(digest_bits), b.messages[i].data(), b.messages[i].size(),
                                   want.data() + i * n),
                      ORVEXER_OK);
        EXPECT_TRUE(same_digests(got, want, b, digest_bits));
    }
}

// Many messages go to a backend with a lane kernel when the processor has
// one, even where a faster single-message backend is chosen for one message;
// a pinned backend is used as it is.
TEST(HashMany, SelectionOfTheManyMessagePath) {
    const std::uint32_t every = ~std::uint32_t{0};
    const backend_list all = backends_for(every);
    const backend *first_with_lanes = nullptr;
    for (const backend *b : all)
        if (b->hash_lanes != nullptr && first_with_lanes == nullptr) first_with_lanes = b;
    if (first_with_lanes == nullptr) GTEST_SKIP() << "no lane kernel in this build";

    EXPECT_EQ(&select_many_backend(every, ""), first_with_lanes);
    EXPECT_EQ(&select_many_backend(every, "portable"), &backends::portable);
    EXPECT_EQ(&select_many_backend(every, first_with_lanes->name), first_with_lanes);
    EXPECT_EQ(&select_many_backend(every, "no such backend"), first_with_lanes);
    // Without a lane kernel, the one-message choice: never the table backend.
    EXPECT_EQ(&select_many_backend(0, ""), &backends::portable_ct);
    // The active choice is that of this processor.
    EXPECT_EQ(&active_many_backend(), &select_many_backend(processor_features(), ""));
}

} // namespace
} // namespace orvexer::test
