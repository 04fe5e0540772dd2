// SPDX-License-Identifier: Apache-2.0
// Message lengths beyond 32 bits, which take seconds to hash.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "test_support.h"

namespace orvexer::test {
namespace {

// Lengths of 2^32 bits and more are carried in 64 bits throughout: one call
// of 2^32 + 8 bits equals the same message in pieces. The message lies in
// zero pages of the process, so the test needs no memory of its own.
TEST(IntakeLong, MoreThanTwoToThe32Bits) {
    const std::size_t bytes = (std::size_t{1} << 29) + 1;
    void *p = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    const auto *zeros = static_cast<const std::uint8_t *>(p);
    const std::uint64_t bits = (std::uint64_t{1} << 32) + 8;

    std::uint8_t whole[32], pieces[32];
    ASSERT_EQ(Hash(256, zeros, bits, whole), HASH_OK);
    HashState s;
    ASSERT_EQ(Init(&s, 256), HASH_OK);
    const std::uint64_t quarter = std::uint64_t{1} << 30;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(Update(&s, zeros + i * (quarter / 8), quarter), HASH_OK);
    ASSERT_EQ(Update(&s, zeros + (std::size_t{1} << 29), 8), HASH_OK);
    EXPECT_EQ(s.processed_bits + s.buffer_bits, bits);
    Final(&s, pieces);
    EXPECT_EQ(to_hex(whole, 32), to_hex(pieces, 32));
    munmap(p, bytes);
}

} // namespace
} // namespace orvexer::test
