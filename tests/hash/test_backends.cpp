// SPDX-License-Identifier: Apache-2.0
// Every other backend against the portable one: the same records after
// compressing from random states, and the same digests for random messages
// of 0 to 4096 bits given in random pieces, over all sixteen digest sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "test_support.h"

namespace orvexer::test {
namespace {

std::vector<const backend *> fast_backends() {
    std::vector<const backend *> v;
    for (const backend *b : available_backends())
        if (b != &backends::portable) v.push_back(b);
    return v;
}

class AgainstPortable : public ::testing::TestWithParam<const backend *> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AgainstPortable);

// A record with every field random, within what Update leaves between calls.
HashState random_record(std::mt19937_64 &rng, std::uint64_t counter) {
    HashState s;
    std::memset(&s, 0, sizeof s);
    for (auto &c : s.state) c = rng();
    for (auto &c : s.checksum) c = rng();
    for (auto &b : s.buffer) b = static_cast<std::uint8_t>(rng());
    s.processed_bits = rng() & ~std::uint64_t{511};
    s.buffer_bits = static_cast<std::uint32_t>(rng() % 512);
    s.round_counter = counter;
    s.digest_bits = static_cast<std::uint32_t>(32 * (1 + rng() % 16));
    return s;
}

// Counters where the decrement borrows across bytes or wraps, and random ones:
// every byte of the counter must land in its own row of column 1.
TEST_P(AgainstPortable, CompressAndFinishFromRandomRecords) {
    const backend &b = *GetParam();
    std::mt19937_64 rng(20261221);
    std::vector<std::uint64_t> counters = {0, 1, 5, 0x100, 1ull << 32, 0xffffffffffffffffull};
    for (int i = 0; i < 40; ++i) counters.push_back(rng());
    std::uint8_t blocks[64 * 5];
    for (std::uint64_t counter : counters) {
        for (auto &x : blocks) x = static_cast<std::uint8_t>(rng());
        const HashState start = random_record(rng, counter);
        const std::size_t count = 1 + rng() % 5;

        HashState mine = start, reference = start;
        b.compress(mine, blocks, count);
        backends::portable.compress(reference, blocks, count);
        ASSERT_EQ(std::memcmp(&mine, &reference, sizeof mine), 0)
            << "compress of " << count << " blocks, digest size " << start.digest_bits
            << ", counter " << std::hex << counter;

        std::uint8_t digest_mine[64], digest_reference[64];
        std::memset(digest_mine, 0, sizeof digest_mine);
        std::memset(digest_reference, 0, sizeof digest_reference);
        const std::uint64_t length = rng();
        b.finish(mine, length, digest_mine);
        backends::portable.finish(reference, length, digest_reference);
        EXPECT_EQ(to_hex(digest_mine, 64), to_hex(digest_reference, 64))
            << "finish, digest size " << start.digest_bits << ", counter " << std::hex << counter;
        EXPECT_EQ(std::memcmp(&mine, &reference, sizeof mine), 0) << "record after finish";
    }
}

// Each length from 0 to 4096 bits, the digest sizes taken in turn; the
// message goes in once whole and once in random pieces (whole bytes, the
// last piece possibly ending inside a byte, zero-length pieces included).
TEST_P(AgainstPortable, RandomMessagesInRandomPieces) {
    const backend &b = *GetParam();
    std::mt19937_64 rng(4096);
    std::vector<std::uint8_t> message(513);
    const auto sizes = all_sizes();
    for (std::uint64_t bits = 0; bits <= 4096; ++bits) {
        for (auto &x : message) x = static_cast<std::uint8_t>(rng());
        const int digest_bits = sizes[bits % sizes.size()];
        const auto reference = digest_with(backends::portable, digest_bits, message.data(), bits);
        ASSERT_EQ(to_hex(digest_with(b, digest_bits, message.data(), bits)), to_hex(reference))
            << "one call, " << bits << " bits, digest size " << digest_bits;

        HashState s;
        ASSERT_EQ(Init(&s, digest_bits), HASH_OK);
        std::uint64_t done = 0;
        while (done < bits) {
            const std::uint64_t left = bits - done;
            std::uint64_t piece = 8 * (rng() % 80);
            if (piece >= left) piece = left;
            ASSERT_EQ(update_with(b, &s, message.data() + done / 8, piece), HASH_OK);
            done += piece;
        }
        std::vector<std::uint8_t> pieces(static_cast<std::size_t>(digest_bits / 8));
        final_with(b, &s, pieces.data());
        ASSERT_EQ(to_hex(pieces), to_hex(reference))
            << "random pieces, " << bits << " bits, digest size " << digest_bits;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, AgainstPortable, ::testing::ValuesIn(fast_backends()),
                         backend_name{});

// Every backend the processor offers is listed once, and can be found by
// its name.
TEST(Backends, ListedOnceAndFoundByName) {
    const auto list = available_backends();
    for (std::size_t i = 0; i < list.count; ++i) {
        EXPECT_EQ(find_backend(list.items[i]->name), list.items[i]);
        for (std::size_t j = i + 1; j < list.count; ++j)
            EXPECT_NE(std::string(list.items[i]->name), list.items[j]->name);
    }
}

} // namespace
} // namespace orvexer::test
