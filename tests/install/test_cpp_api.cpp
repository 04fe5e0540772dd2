// SPDX-License-Identifier: Apache-2.0
// The C++ layer in orvexer/orvexer.hpp against the C calls it wraps.
#include <gtest/gtest.h>

#include <orvexer/orvexer.hpp>

#include <random>
#include <stdexcept>
#include <vector>

#include "orvexer_backend.h"
#include "orvexer_o32_nist.h"

namespace {

std::vector<std::byte> pattern(std::size_t n) {
    std::mt19937 rng(static_cast<unsigned>(n));
    std::vector<std::byte> v(n);
    for (auto &b : v) b = static_cast<std::byte>(rng());
    return v;
}

std::string c_api_hex(int bits, const std::vector<std::byte> &data, std::uint64_t data_bits) {
    std::vector<BitSequence> d(static_cast<std::size_t>(bits / 8));
    EXPECT_EQ(Hash(bits, reinterpret_cast<const BitSequence *>(data.data()), data_bits, d.data()), HASH_OK);
    std::string s;
    for (BitSequence b : d) {
        s += "0123456789abcdef"[b >> 4];
        s += "0123456789abcdef"[b & 15];
    }
    return s;
}

static_assert(noexcept(std::declval<orvexer::hasher &>().update(std::span<const std::byte>{})));
static_assert(noexcept(std::declval<orvexer::hasher &>().update(std::span<const std::byte>{}, 0)));
static_assert(noexcept(std::declval<const orvexer::hasher &>().finalize()));
static_assert(noexcept(orvexer::backend_names()) && noexcept(orvexer::active_backend_name()));
static_assert(sizeof(orvexer::digest) <= 80, "a digest is a small value");

TEST(CppApi, MatchesTheCCallsForEverySize) {
    for (int bits = 32; bits <= 512; bits += 32) {
        for (std::size_t n : {0u, 3u, 63u, 64u, 65u, 1000u}) {
            const auto data = pattern(n);
            const std::string expected = c_api_hex(bits, data, 8 * n);
            EXPECT_EQ(orvexer::hash(bits, data).hex(), expected) << bits << " " << n;
            // The same message in two pieces.
            orvexer::hasher h(bits);
            EXPECT_TRUE(h.update(std::span(data).first(n / 3)));
            EXPECT_TRUE(h.update(std::span(data).subspan(n / 3)));
            const orvexer::digest d = h.finalize();
            EXPECT_EQ(d.hex(), expected);
            EXPECT_EQ(d.size(), static_cast<std::size_t>(bits / 8));
            EXPECT_EQ(d.bits(), bits);
            EXPECT_EQ(h.digest_bits(), bits);
        }
    }
    EXPECT_EQ(orvexer::hash(256, "abc").hex(), "e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083");
    EXPECT_EQ(orvexer::hash(32, "abc").hex(), "f718d7f1");
}

TEST(CppApi, InvalidSizesThrowInvalidArgument) {
    for (int bits : {0, 16, 31, 33, 100, 544, 1024, -32}) {
        EXPECT_FALSE(orvexer::is_valid_digest_bits(bits)) << bits;
        EXPECT_THROW(orvexer::hasher{bits}, std::invalid_argument) << bits;
        EXPECT_THROW(orvexer::hash(bits, "abc"), std::invalid_argument) << bits;
    }
    for (int bits = 32; bits <= 512; bits += 32) EXPECT_TRUE(orvexer::is_valid_digest_bits(bits));
}

// A span of 2^61 bytes or more is more than 2^64 - 1 bits. The one-shot
// calls throw std::length_error (they used to give the digest of the empty
// message, or of whatever the digest buffer held); update returns false
// and takes nothing. Nothing reads the bytes: they are never there.
TEST(CppApi, MessagesPastTheLongestThrowLengthError) {
    if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) GTEST_SKIP() << "no such span here";
    const std::byte few[4] = {};
    const std::span<const std::byte> huge(few, std::size_t{1} << 61);
    EXPECT_THROW(orvexer::hash(256, huge), std::length_error);
    EXPECT_THROW(orvexer::hash(256, std::string_view(reinterpret_cast<const char *>(few), huge.size())),
                 std::length_error);
    const std::span<const std::byte> messages[2] = {std::span(few), huge};
    orvexer::digest out[2];
    EXPECT_THROW(orvexer::hash_many(256, messages, out), std::length_error);
    EXPECT_TRUE(out[0].empty() && out[1].empty()) << "digests given out for a refused call";

    orvexer::hasher h(256);
    EXPECT_TRUE(h.update(std::string_view("ab")));
    EXPECT_FALSE(h.update(huge));
    EXPECT_TRUE(h.update(std::string_view("c")));
    EXPECT_EQ(h.finalize().hex(), "e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083");
}

TEST(CppApi, PartialLastByte) {
    const std::byte one_bit[] = {std::byte{0x80}}, ones[] = {std::byte{0xff}}, zero[] = {std::byte{0}};
    const std::string one = "da026e65e467564b5db85a136560641c1b1cddbf8c64471cf5a17b77196e5ec2";
    for (auto data : {one_bit, ones}) {
        orvexer::hasher h(256);
        EXPECT_TRUE(h.update(std::span(data, 1), 1));
        EXPECT_EQ(h.finalize().hex(), one);
        // Nothing may follow a piece that ends inside a byte; the refused
        // update leaves the message as it was.
        EXPECT_FALSE(h.update(std::span(data, 1)));
        EXPECT_FALSE(h.update(std::span(data, 1), 0));
        EXPECT_FALSE(h.update("x"));
        EXPECT_EQ(h.finalize().hex(), one);
    }
    orvexer::hasher h(256);
    h.update(std::span(zero, 1), 1);
    EXPECT_EQ(h.finalize().hex(), "97baf8f9060bfab752cde28f5accc780b1858d0a024a283926fab696d5af546b");
}

TEST(CppApi, BitLengthBeyondTheDataIsRefused) {
    const auto data = pattern(4);
    orvexer::hasher h(256);
    EXPECT_FALSE(h.update(data, 33));
    EXPECT_TRUE(h.update(data, 32));
    EXPECT_EQ(h.finalize().hex(), c_api_hex(256, data, 32));
}

TEST(CppApi, FinalizeLeavesTheHasherAsItWas) {
    const auto data = pattern(200);
    orvexer::hasher h(384);
    h.update(std::span(data).first(100));
    const orvexer::digest prefix = h.finalize();
    EXPECT_EQ(h.finalize(), prefix);
    orvexer::hasher copy = h;
    h.update(std::span(data).subspan(100));
    EXPECT_EQ(h.finalize().hex(), c_api_hex(384, data, 1600));
    EXPECT_EQ(copy.finalize(), prefix);
    EXPECT_FALSE(h.finalize() == prefix);
    h.reset();
    EXPECT_EQ(h.finalize(), orvexer::hash(384, std::span<const std::byte>{}));
}

TEST(CppApi, DigestValue) {
    const orvexer::digest empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.hex(), "");
    const orvexer::digest d = orvexer::hash(224, "abc");
    EXPECT_EQ(d.hex(), "d3d3d70eb5bb19a7ed9122d3369df71440cf3b1765bb38fb08c7b9c3");
    EXPECT_EQ(d[0], std::byte{0xd3});
    EXPECT_EQ(d.end() - d.begin(), 28);
    EXPECT_EQ(d.bytes().size(), 28u);
    std::string buf(56, '?');
    d.write_hex(buf.data());
    EXPECT_EQ(buf, d.hex());
    // Sizes differ, so digests differ even where bytes agree.
    EXPECT_FALSE(orvexer::hash(224, "abc") == orvexer::hash(256, "abc"));
}

TEST(CppApi, BackendNamesFollowTheCore) {
    const auto names = orvexer::backend_names();
    const auto internal = orvexer::available_backends();
    ASSERT_EQ(names.size(), internal.count);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], internal.items[i]->name);
    EXPECT_EQ(orvexer::active_backend_name(), orvexer::active_backend().name);
    EXPECT_EQ(names[0], orvexer::active_backend_name());
    EXPECT_EQ(names[names.size() - 1], "portable");
}

} // namespace
