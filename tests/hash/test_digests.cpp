// SPDX-License-Identifier: Apache-2.0
// Known digests, and the properties of whole messages, on every backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "known_digests.h"
#include "test_support.h"

namespace orvexer::test {
namespace {

// Checks finished digests: each backend is run against a table of known answers, then against
// itself by comparing Init, update_with and final_with with the one-shot digest_with. Lengths are
// in bits throughout, so a message may end inside a byte. The tests at the end leave the parameter
// aside and go through the public calls and the backend list.
class Digests : public ::testing::TestWithParam<const backend *> {};

TEST_P(Digests, KnownAnswers) {
    const backend &b = *GetParam();
    for (const known_digest &k : known_digests) {
        const auto message = from_hex(k.message);
        EXPECT_EQ(to_hex(digest_with(b, k.digest_bits, message.data(), k.bits)), k.digest)
            << "message " << k.message << " (" << k.bits << " bits), digest size " << k.digest_bits;
    }
}

TEST_P(Digests, IncrementalEqualsOneShot) {
    const backend &b = *GetParam();
    std::vector<std::uint8_t> message(300);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (int bits : all_sizes()) {
        // Covers the empty message, a partial first byte and both sides of the 512-bit block
        // border. 2399 bits are 299 bytes and 7 bits, which needs all 300 bytes of the message.
        for (std::uint64_t length : {0ull, 7ull, 511ull, 512ull, 513ull, 2399ull}) {
            HashState s;
            ASSERT_EQ(Init(&s, bits), HASH_OK);
            ASSERT_EQ(update_with(b, &s, message.data(), length), HASH_OK);
            std::vector<std::uint8_t> d(static_cast<std::size_t>(bits / 8));
            ASSERT_EQ(final_with(b, &s, d.data()), HASH_OK);
            EXPECT_EQ(to_hex(d), to_hex(digest_with(b, bits, message.data(), length)))
                << bits << "-bit digest of " << length << " bits";
        }
    }
}

// The digest size enters the state at Init: no digest is a prefix of
// another size's digest of the same message.
TEST_P(Digests, SizesAreIndependent) {
    const backend &b = *GetParam();
    const std::uint8_t abc[] = {0x61, 0x62, 0x63};
    std::vector<std::vector<std::uint8_t>> digests;
    for (int bits : all_sizes()) digests.push_back(digest_with(b, bits, abc, 24));
    // The shorter digest must come first, so all_sizes() has to ascend; the labels also count on
    // steps of 32 from 32. Two hex digits stand for a byte: a 32-bit digest is compared with the
    // first 8 digits of the longer one.
    for (std::size_t i = 0; i < digests.size(); ++i)
        for (std::size_t j = i + 1; j < digests.size(); ++j)
            EXPECT_NE(to_hex(digests[j]).substr(0, 2 * digests[i].size()), to_hex(digests[i]))
                << "size " << 32 * (i + 1) << " is a prefix of size " << 32 * (j + 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, Digests, ::testing::ValuesIn(all_backends()), backend_name{});

TEST(HashApi, PublicCallsMatchActiveBackend) {
    const std::uint8_t abc[] = {0x61, 0x62, 0x63};
    std::uint8_t d[32];
    ASSERT_EQ(Hash(256, abc, 24, d), HASH_OK);
    EXPECT_EQ(to_hex(d, 32), "e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083");
    HashState s;
    ASSERT_EQ(Init(&s, 256), HASH_OK);
    ASSERT_EQ(Update(&s, abc, 24), HASH_OK);
    ASSERT_EQ(Final(&s, d), HASH_OK);
    EXPECT_EQ(to_hex(d, 32), "e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083");
}

TEST(HashApi, BadSizeLeavesDigestUntouched) {
    const std::uint8_t abc[] = {0x61, 0x62, 0x63};
    for (int bits : {0, 16, 31, 33, 544, 1024, -32}) {
        // 128 bytes would hold even a 1024-bit digest, so a write for the largest size listed
        // still lands where the loop below looks.
        std::uint8_t d[128];
        std::memset(d, 0xa5, sizeof d);
        EXPECT_EQ(Hash(bits, abc, 24, d), HASH_BAD_SIZE) << bits;
        for (std::uint8_t byte : d) ASSERT_EQ(byte, 0xa5) << "digest written for size " << bits;
    }
}

TEST(Backends, PortableIsAlwaysAvailableAndLast) {
    auto list = available_backends();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back(), &backends::portable);
    EXPECT_EQ(find_backend("portable"), &backends::portable);
    EXPECT_EQ(find_backend("no such backend"), nullptr);
    // Presumes a run in which ORVEXER_BACKEND does not pin another backend.
    EXPECT_EQ(&active_backend(), list.front());
}

} // namespace
} // namespace orvexer::test
