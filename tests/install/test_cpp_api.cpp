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

// The tests feed the same messages to the C++ classes and to the C functions, or compare with
// known digests, and check that refused calls leave objects unchanged. Messages come from a
// generator seeded with their length, so equal lengths give equal bytes in every run. Hashers are
// followed through update, finalize, copy, reset, save and restore, since finalize must not end a
// computation.
std::vector<std::byte> pattern(std::size_t n) {
    std::mt19937 rng(static_cast<unsigned>(n));
    std::vector<std::byte> v(n);
    for (auto &b : v) b = static_cast<std::byte>(rng());
    return v;
}

// Gives the expected digest as lower-case hex, high half of each byte first, so 0xe6 becomes "e6".
// The length is in bits and must not exceed the data. EXPECT is used because a fatal ASSERT cannot
// return from a function with a result.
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

// These conditions are checked while compiling; declval names an object without making one, and
// nothing inside noexcept is run.
static_assert(noexcept(std::declval<orvexer::hasher &>().update(std::span<const std::byte>{})));
static_assert(noexcept(std::declval<orvexer::hasher &>().update(std::span<const std::byte>{}, 0)));
static_assert(noexcept(std::declval<const orvexer::hasher &>().finalize()));
static_assert(noexcept(orvexer::backend_names()) && noexcept(orvexer::active_backend_name()));
// The longest digest, 512 bits, takes 64 of these 80 bytes.
static_assert(sizeof(orvexer::digest) <= 80, "a digest is a small value");
static_assert(noexcept(std::declval<const orvexer::hasher &>().save()));
static_assert(noexcept(std::declval<orvexer::hasher &>().restore(std::span<const std::byte>{})));
static_assert(noexcept(orvexer::verify(std::span<const std::byte>{}, std::span<const std::byte>{})));

TEST(CppApi, MatchesTheCCallsForEverySize) {
    for (int bits = 32; bits <= 512; bits += 32) {
        // The lengths cover the empty message, a few bytes, both sides of 64 and a long message.
        for (std::size_t n : {0u, 3u, 63u, 64u, 65u, 1000u}) {
            const auto data = pattern(n);
            const std::string expected = c_api_hex(bits, data, 8 * n);
            EXPECT_EQ(orvexer::hash(bits, data).hex(), expected) << bits << " " << n;
            // The same message in two pieces.
            orvexer::hasher h(bits);
            // For 1000 bytes the pieces are 333 and 667; for none, both are empty and must still
            // be accepted.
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
    // 31 and 33 lie beside a valid size, 100 is in range but no multiple of 32, 544 is one step
    // past 512, and -32 would pass a test of the remainder alone.
    for (int bits : {0, 16, 31, 33, 100, 544, 1024, -32}) {
        EXPECT_FALSE(orvexer::is_valid_digest_bits(bits)) << bits;
        EXPECT_THROW(orvexer::hasher{bits}, std::invalid_argument) << bits;
        EXPECT_THROW(orvexer::hash(bits, "abc"), std::invalid_argument) << bits;
    }
    for (int bits = 32; bits <= 512; bits += 32) EXPECT_TRUE(orvexer::is_valid_digest_bits(bits));
}

// A span of 2^61 bytes or more is more than 2^64 - 1 bits. The one-shot
// calls throw std::length_error (hash, hmac used to give the digest or MAC
// of the empty message, hash_many whatever its buffer held), and so do
// hmac_hasher for such a key and hkdf; update returns false and takes
// nothing. Nothing reads the bytes: they are never there.
TEST(CppApi, MessagesPastTheLongestThrowLengthError) {
    // With a 32-bit size_t the length below cannot be expressed, so the test is skipped.
    if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) GTEST_SKIP() << "no such span here";
    const std::byte few[4] = {};
    // This is the shortest length that must be refused: 2^61 * 8 is 2^64, which wraps to 0 in a
    // 64-bit bit count. Only four bytes really exist behind the pointer, so a call that read the
    // span would run past them.
    const std::span<const std::byte> huge(few, std::size_t{1} << 61);
    EXPECT_THROW(orvexer::hash(256, huge), std::length_error);
    EXPECT_THROW(orvexer::hash(256, std::string_view(reinterpret_cast<const char *>(few), huge.size())),
                 std::length_error);
    // The valid message comes first, so a call that hashed as it went would have filled out[0]
    // before reaching the long one.
    const std::span<const std::byte> messages[2] = {std::span(few), huge};
    orvexer::digest out[2];
    EXPECT_THROW(orvexer::hash_many(256, messages, out), std::length_error);
    EXPECT_TRUE(out[0].empty() && out[1].empty()) << "digests given out for a refused call";

    // The long span is the message here and the key in the next call, as each length needs its own
    // check.
    EXPECT_THROW(orvexer::hmac(256, std::span(few), huge), std::length_error);
    EXPECT_THROW(orvexer::hmac_hasher(256, huge), std::length_error);
    std::byte okm[32] = {};
    EXPECT_THROW(orvexer::hkdf(256, {}, huge, {}, okm), std::length_error);

    orvexer::hasher h(256);
    EXPECT_TRUE(h.update(std::string_view("ab")));
    // The refused piece sits between "ab" and "c"; the digest of "abc" at the end shows that it
    // left no trace.
    EXPECT_FALSE(h.update(huge));
    EXPECT_TRUE(h.update(std::string_view("c")));
    EXPECT_EQ(h.finalize().hex(), "e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083");
}

TEST(CppApi, PartialLastByte) {
    // The first two bytes share only their top bit, the one bit that is hashed, so both must give
    // the same digest. The third has a top bit of 0 and stands for the other one-bit message.
    const std::byte one_bit[] = {std::byte{0x80}}, ones[] = {std::byte{0xff}}, zero[] = {std::byte{0}};
    const std::string one = "da026e65e467564b5db85a136560641c1b1cddbf8c64471cf5a17b77196e5ec2";
    for (auto data : {one_bit, ones}) {
        orvexer::hasher h(256);
        EXPECT_TRUE(h.update(std::span(data, 1), 1));
        EXPECT_EQ(h.finalize().hex(), one);
        // Nothing may follow a piece that ends inside a byte; the refused
        // update leaves the message as it was.
        EXPECT_FALSE(h.update(std::span(data, 1)));
        // Even a piece of no bits is refused once the message has ended inside a byte.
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
    // Four bytes hold 32 bits, so 33 is the first length too long. The next update must still
    // start from an empty message.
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
    // The copy is taken at 100 bytes; updating h afterwards must not reach it, so it still gives
    // the prefix digest.
    orvexer::hasher copy = h;
    h.update(std::span(data).subspan(100));
    EXPECT_EQ(h.finalize().hex(), c_api_hex(384, data, 1600));
    EXPECT_EQ(copy.finalize(), prefix);
    EXPECT_FALSE(h.finalize() == prefix);
    h.reset();
    // After reset the message is empty but the size is still 384.
    EXPECT_EQ(h.finalize(), orvexer::hash(384, std::span<const std::byte>{}));
}

TEST(CppApi, DigestValue) {
    const orvexer::digest empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.hex(), "");
    const orvexer::digest d = orvexer::hash(224, "abc");
    EXPECT_EQ(d.hex(), "d3d3d70eb5bb19a7ed9122d3369df71440cf3b1765bb38fb08c7b9c3");
    EXPECT_EQ(d[0], std::byte{0xd3});
    // 224 bits are 28 bytes, hence the 56 characters in the buffer below, which write_hex has to
    // fill completely.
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
    // The public names must match the internal list in number and order. The active backend comes
    // first and "portable" last; with one backend, both are the same entry.
    const auto internal = orvexer::available_backends();
    ASSERT_EQ(names.size(), internal.count);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], internal.items[i]->name);
    EXPECT_EQ(orvexer::active_backend_name(), orvexer::active_backend().name);
    EXPECT_EQ(names[0], orvexer::active_backend_name());
    EXPECT_EQ(names[names.size() - 1], "portable");
}

// The keyed calls and the saved form: the same answers as the C calls, and
// failures reported as the layer reports them (a throw for arguments that
// cannot be right, false for input that may be).
TEST(CppApi, HmacHkdfAndVerifyMatchTheCCalls) {
    const auto key = pattern(70), message = pattern(500);
    for (int bits : {32, 256, 288, 512}) {
        const auto n = static_cast<std::size_t>(bits / 8);
        // The C call writes bits / 8 bytes here, so the buffer has its full size beforehand.
        std::vector<std::byte> want(n);
        ASSERT_EQ(orvexer_hmac(static_cast<unsigned>(bits), key.data(), key.size(), message.data(),
                               message.size(), want.data()),
                  ORVEXER_OK);
        const orvexer::digest mac = orvexer::hmac(bits, key, message);
        EXPECT_TRUE(orvexer::verify(mac.bytes(), want)) << bits;

        orvexer::hmac_hasher h(bits, key);
        // Copied before any message bytes, so it holds only the keyed start and can begin a second
        // MAC without the key being given again.
        const orvexer::hmac_hasher keyed = h;
        EXPECT_TRUE(h.update(std::span(message).first(100)));
        EXPECT_TRUE(h.update(std::span(message).subspan(100)));
        EXPECT_EQ(h.finalize(), mac);
        EXPECT_EQ(h.finalize(), mac) << "finalize leaves the object as it was";
        orvexer::hmac_hasher again = keyed;
        again.update(message);
        EXPECT_EQ(again.finalize(), mac);

        // 100 bytes need several rounds of output at the smaller sizes: 25 of 4 bytes at 32 bits,
        // and at 256 bits three of 32 and part of a fourth.
        std::vector<std::byte> okm(100), c_okm(100);
        orvexer::hkdf(bits, std::span(key).first(5), message, std::span(key).subspan(5), okm);
        ASSERT_EQ(orvexer_hkdf(static_cast<unsigned>(bits), key.data(), 5, message.data(), message.size(),
                               key.data() + 5, key.size() - 5, c_okm.data(), c_okm.size()),
                  ORVEXER_OK);
        EXPECT_EQ(okm, c_okm);
        // HKDF numbers its output blocks with one byte, so 255 digests are the most it can give:
        // 8160 bytes at 256 bits, where this asks for 8161.
        std::vector<std::byte> too_long(255 * n + 1);
        EXPECT_THROW(orvexer::hkdf(bits, {}, message, {}, too_long), std::invalid_argument);
    }
    // The count of 3 leaves out the zero byte that ends each literal, so both forms see the same
    // key and message.
    EXPECT_EQ(orvexer::hmac(256, "key", "abc").hex(), orvexer::hmac(256, std::as_bytes(std::span("key", 3)),
                                                                    std::as_bytes(std::span("abc", 3))).hex());
    EXPECT_THROW(orvexer::hmac(100, key, message), std::invalid_argument);
    EXPECT_THROW(orvexer::hmac_hasher(0, "k"), std::invalid_argument);

    const auto a = pattern(32);
    auto b = a;
    EXPECT_TRUE(orvexer::verify(a, b));
    // Only the lowest bit of the last byte changes, which a comparison that stopped early would
    // miss.
    b[31] ^= std::byte{1};
    EXPECT_FALSE(orvexer::verify(a, b));
    // All 31 bytes agree, so only the length can make this false.
    EXPECT_FALSE(orvexer::verify(a, std::span(a).first(31)));
}

TEST(CppApi, SaveAndRestoreCarryOnAndRefuseDamage) {
    const auto message = pattern(300);
    orvexer::hasher h(384);
    h.update(std::span(message).first(130));
    const orvexer::saved_state saved = h.save();
    // The original goes on after the save, so the saved form must not follow it.
    h.update(std::span(message).subspan(130));

    orvexer::hasher other(32); // restore takes the saved digest size
    ASSERT_TRUE(other.restore(saved));
    EXPECT_EQ(other.digest_bits(), 384);
    other.update(std::span(message).subspan(130));
    EXPECT_EQ(other.finalize(), h.finalize());

    orvexer::saved_state damaged = saved;
    // One flipped bit is enough for a refusal; the next two calls try a form one byte short and an
    // empty one.
    damaged[40] ^= std::byte{4};
    orvexer::hasher kept(64);
    // Some input and another size are in place first, so a refused restore that overwrote either
    // would show below.
    kept.update("abc");
    EXPECT_FALSE(kept.restore(damaged));
    EXPECT_FALSE(kept.restore(std::span(saved).first(saved.size() - 1)));
    EXPECT_FALSE(kept.restore({}));
    EXPECT_EQ(kept.digest_bits(), 64);
    EXPECT_EQ(kept.finalize(), orvexer::hash(64, "abc")) << "a refused restore changes nothing";

    // A MAC computation in the same way.
    orvexer::hmac_hasher m(256, "key");
    m.update(std::span(message).first(10));
    const orvexer::saved_hmac_state saved_mac = m.save();
    // Both size and key differ from the saved computation, so the right MAC is possible only if
    // restore replaces both.
    orvexer::hmac_hasher resumed(512, "other key");
    ASSERT_TRUE(resumed.restore(saved_mac));
    EXPECT_EQ(resumed.digest_bits(), 256);
    resumed.update(std::span(message).subspan(10));
    EXPECT_EQ(resumed.finalize(), orvexer::hmac(256, orvexer::detail::bytes_of("key"), message));
    // This form is undamaged but comes from a plain hasher, and an HMAC object must not accept it.
    EXPECT_FALSE(resumed.restore(saved));
}

} // namespace
