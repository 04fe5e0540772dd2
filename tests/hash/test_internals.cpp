// SPDX-License-Identifier: Apache-2.0
// Intermediate values of the hash: tables, mini-round, compression, output
// stage, Init and the state dump, reached through the internal functions.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <set>

#include "orvexer_internal.h"
#include "test_support.h"

namespace orvexer::test {
namespace {

// Compares the internal steps of the hash with fixed values and with the slower models
// model_mini_round and model_orvex. Records come from Init, or are filled by hand to reach
// counters and columns that Init would not give. The round counter starts at all ones and goes
// down by one for each mini-round, so its final value tells how many were run. Many tests compare
// whole records with memcmp, which is why records are filled byte by byte before their fields are
// set.
HashState zero_state(std::uint64_t counter, std::uint32_t digest_bits = 256) {
    HashState s;
    std::memset(&s, 0, sizeof s);
    s.round_counter = counter;
    s.digest_bits = digest_bits;
    return s;
}

TEST(Tables, SboxIsAPermutation) {
    std::set<unsigned> seen;
    // 256 inputs giving 256 different bytes leave no value out and none repeated.
    for (unsigned x = 0; x < 256; ++x) seen.insert(aes_sbox(static_cast<std::uint8_t>(x)));
    EXPECT_EQ(seen.size(), 256u);
}

TEST(Tables, EachTableIsTableZeroMovedDown) {
    const table *tables[] = {&t0, &t1, &t2, &t3, &t4, &t5, &t6, &t7};
    // For k = 0 this compares t0 with itself, so rotr64 must accept a rotation by 0.
    for (unsigned k = 0; k < 8; ++k)
        for (unsigned x = 0; x < 256; ++x)
            ASSERT_EQ((*tables[k])[x], rotr64(t0[x], 8 * k)) << "t" << k << "[" << x << "]";
}

TEST(MiniRound, FixedCases) {
    // All-zero state, counter 0: every byte becomes 0x0f * S(0) = 0xab.
    HashState s = zero_state(0);
    orvexer_mini_round(&s);
    for (std::uint64_t c : s.state) EXPECT_EQ(c, 0xababababababababull);
    // The decrement wraps: 0 - 1 is all ones.
    EXPECT_EQ(s.round_counter, ~0ull);

    // All-zero state, counter all ones: column 1 is complemented first.
    const std::uint64_t expected[8] = {0xde41ded8d4ad47de, 0x41ded8d4ad47dede, 0xded8d4ad47dede41,
                                       0xd8d4ad47dede41de, 0xd4ad47dede41ded8, 0xad47dede41ded8d4,
                                       0x47dede41ded8d4ad, 0xdede41ded8d4ad47};
    s = zero_state(~0ull);
    orvexer_mini_round(&s);
    // Each expected column is the one before it rotated left by one byte.
    for (int j = 0; j < 8; ++j) EXPECT_EQ(s.state[j], expected[j]) << "column " << j;
    EXPECT_EQ(s.round_counter, ~0ull - 1);

    // Straight after Init with 256 only column 7 differs from that.
    ASSERT_EQ(Init(&s, 256), HASH_OK);
    // Init also starts the counter at all ones; its state differs from the all-zero one by the
    // digest size in column 7.
    orvexer_mini_round(&s);
    for (int j = 0; j < 7; ++j) EXPECT_EQ(s.state[j], expected[j]) << "column " << j;
    EXPECT_EQ(s.state[7], 0xe0c1032685b7b258ull);
    EXPECT_EQ(s.round_counter, ~0ull - 1);
}

// The table-driven mini-round agrees with the matrix definition, decrements
// the counter with the borrow running across all 64 bits, and touches no
// other field.
TEST(MiniRound, MatchesMatrixDefinition) {
    std::mt19937_64 rng(2026);
    // 1 << 32 makes the borrow cross the halves of the word, giving 0xFFFFFFFF, and 0 makes it run
    // through all 64 bits.
    const std::uint64_t counters[] = {0, 1, 1ull << 32, ~0ull, 0x8000000000000000ull, rng(), rng()};
    for (std::uint64_t counter : counters) {
        HashState s;
        // Gives the fields outside the mini-round a known value, so that a stray write shows up in
        // the memcmp below.
        std::memset(&s, 0x5c, sizeof s);
        for (auto &c : s.state) c = rng();
        s.round_counter = counter;
        HashState model = s;
        orvexer_mini_round(&s);
        // The model is handed the columns and the counter alone; the rest of its record stays as
        // copied.
        model_mini_round(model.state, model.round_counter);
        EXPECT_EQ(std::memcmp(&s, &model, sizeof s), 0) << "counter " << std::hex << counter;
    }
    HashState s = zero_state(1ull << 32);
    orvexer_mini_round(&s);
    EXPECT_EQ(s.round_counter, (1ull << 32) - 1);
}

// The record expected after one block on a fresh Init. The counters give the mini-rounds per
// block: all ones less 9 ends in F6 for 256 bits, all ones less 10 in F5 for 512.
struct worked_example {
    int digest_bits;
    std::uint64_t state[8];
    std::uint64_t checksum[8];
    std::uint64_t counter;
};

TEST(Orvex, WorkedExample) {
    const worked_example cases[] = {
        {256,
         {0x8fa28f6ccad5fdde, 0x0aea114f25669eae, 0x61d90602b558f39a, 0xfae6beac2acce1ee,
          0x7f2d41cc9c88a2f9, 0xce70949ea39f01a9, 0x9960c91b79b2d46a, 0x69abfecdbd726586},
         {},
         0xFFFFFFFFFFFFFFF6},
        {512,
         {0x0b5f093a4e167c1b, 0xe15ec3366dbbb5d1, 0x4b3056f74adf0b96, 0x6ecdce533fbf25b7,
          0xda52de0e74df85a1, 0x66c85c51aa2a8ccb, 0x584fe89c76ea0734, 0x2cb2c689067e7655},
         {0x0000000000000000, 0xde41ded8d4ad47de, 0x256475ec1f7a331b, 0xa26868b0d8bd1538,
          0x9b2db790ad9d919a, 0x7905893a5a4a0a65, 0xe3c1b754ef7f896a, 0x7f5f78319df4f1fb},
         0xFFFFFFFFFFFFFFF5},
    };
    std::uint8_t block[64];
    for (int i = 0; i < 64; ++i) block[i] = static_cast<std::uint8_t>(i);
    for (const auto &c : cases) {
        HashState s;
        ASSERT_EQ(Init(&s, c.digest_bits), HASH_OK);
        orvex(&s, block);
        for (int j = 0; j < 8; ++j) {
            EXPECT_EQ(s.state[j], c.state[j]) << c.digest_bits << ": state " << j;
            EXPECT_EQ(s.checksum[j], c.checksum[j]) << c.digest_bits << ": checksum " << j;
        }
        EXPECT_EQ(s.round_counter, c.counter) << c.digest_bits;
        EXPECT_EQ(s.processed_bits, 512u) << c.digest_bits;
    }
}

// Random records in both variants against the step-by-step model: the
// order of checksum steps, injections, mini-rounds and feed-forwards.
TEST(Orvex, MatchesStepModel) {
    std::mt19937_64 rng(7);
    // Two sizes from each variant: 32 and 256 run 9 mini-rounds per block and keep no checksum,
    // 288 and 512 run 10 and keep one.
    for (std::uint32_t bits : {32u, 256u, 288u, 512u}) {
        for (int trial = 0; trial < 4; ++trial) {
            HashState s;
            // Clears the buffer and any padding too, since the memcmp below covers them.
            std::memset(&s, 0, sizeof s);
            for (auto &c : s.state) c = rng();
            for (auto &c : s.checksum) c = rng();
            // Starting from 5, the counter passes zero within the block, whichever variant runs.
            s.round_counter = trial == 0 ? 5 : rng();
            s.processed_bits = rng();
            s.digest_bits = bits;
            std::uint8_t block[64];
            for (auto &b : block) b = static_cast<std::uint8_t>(rng());
            HashState model = s;
            orvex(&s, block);
            model_orvex(model, block);
            EXPECT_EQ(std::memcmp(&s, &model, sizeof s), 0) << bits << " bits, trial " << trial;
        }
    }
}

TEST(Orvex, CountersAndCarries) {
    const std::uint8_t block[64] = {};
    struct counter_case {
        std::uint32_t digest_bits;
        std::uint64_t counter_before, counter_after;
        std::uint64_t processed_before, processed_after;
    };
    // With 9 mini-rounds, 5 wraps to 0xFFFFFFFFFFFFFFFC; with 10 it ends one lower. Adding 512 to
    // 0xFFFFFE00 carries into the upper half, and adding it to 0xFFFFFFFFFFFFFE00 comes round to
    // 0.
    const counter_case cases[] = {
        {256, 5, 0xFFFFFFFFFFFFFFFC, 0x00000000FFFFFE00, 0x0000000100000000},
        {288, 5, 0xFFFFFFFFFFFFFFFB, 0xFFFFFFFFFFFFFE00, 0},
        {32, 100, 91, 0, 512},
        {512, 100, 90, 512, 1024},
    };
    for (const auto &c : cases) {
        HashState s = zero_state(c.counter_before, c.digest_bits);
        s.processed_bits = c.processed_before;
        orvex(&s, block);
        EXPECT_EQ(s.round_counter, c.counter_after) << c.digest_bits;
        EXPECT_EQ(s.processed_bits, c.processed_after) << c.digest_bits;
    }
}

TEST(Orvex, ChecksumOnlyInLargeVariant) {
    const std::uint8_t block[64] = {1, 2, 3};
    HashState s = zero_state(~0ull, 256);
    // A value other than zero, so that clearing the checksum would be noticed as well as adding to
    // it.
    for (auto &c : s.checksum) c = 0x1234567890abcdefull;
    orvex(&s, block);
    for (std::uint64_t c : s.checksum) EXPECT_EQ(c, 0x1234567890abcdefull);

    // Step 0 adds column 0 and checksum[1] with the carry past bit 31; no
    // later step touches checksum[0].
    s = zero_state(~0ull, 288);
    s.state[0] = 0x00000000FFFFFFFF;
    s.checksum[1] = 1;
    orvex(&s, block);
    // checksum[0] was 0, so the bare sum remains: 0xFFFFFFFF + 1. The block bytes leave no mark on
    // it.
    EXPECT_EQ(s.checksum[0], 0x0000000100000000ull);
}

TEST(Orvex, BlockMayBeTheRecordsOwnBuffer) {
    for (std::uint32_t bits : {256u, 512u}) {
        HashState a;
        ASSERT_EQ(Init(&a, static_cast<int>(bits)), HASH_OK);
        for (int i = 0; i < 64; ++i) a.buffer[i] = static_cast<std::uint8_t>(3 * i + 1);
        HashState b = a;
        std::uint8_t copy[64];
        std::memcpy(copy, a.buffer, 64);
        // Here the block lies inside the record being updated; b takes the same bytes from
        // outside, so a write to the buffer before it is fully read would make the two differ.
        orvex(&a, a.buffer);
        orvex(&b, copy);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << bits;
        // The block itself must come out unchanged, even though the record is writable.
        EXPECT_EQ(std::memcmp(a.buffer, copy, 64), 0) << bits;
    }
}

TEST(Output, FromZeroState) {
    std::uint8_t digest[16];
    std::memset(digest, 0xee, sizeof digest);
    HashState s = zero_state(~0ull, 64);
    orvexer_output(&s, digest);
    // A 64-bit digest fills 8 bytes; the ee bytes show that nothing was written after them.
    EXPECT_EQ(to_hex(digest, 16), "9121029dab76b5d3eeeeeeeeeeeeeeee");
    EXPECT_EQ(s.round_counter, ~0ull - 2);

    s = zero_state(~0ull, 128);
    orvexer_output(&s, digest);
    // The first 8 bytes equal the 64-bit result because zero_state does not put the size into the
    // columns, as Init does. The counter shows two mini-rounds for each 64 bits of output.
    EXPECT_EQ(to_hex(digest, 16), "9121029dab76b5d3adc0d085d847aa13");
    EXPECT_EQ(s.round_counter, ~0ull - 4);
}

// The public Final wipes the record; the steps before the wipe leave their
// traces in it, and final_with stops there.
TEST(Final, CountersAfterEmptyMessage) {
    struct final_case {
        int bits;
        std::uint64_t counter;
    };
    // The empty message still costs one padded block. For 256 bits the 19 mini-rounds are 9 for
    // that block, 8 for four output words and 2 more; for 512 bits the 36 are 10, 16 for eight
    // words and 10 more.
    for (const final_case &c : {final_case{32, ~0ull - 13}, final_case{224, ~0ull - 19},
                                final_case{256, ~0ull - 19}, final_case{288, ~0ull - 30},
                                final_case{384, ~0ull - 32}, final_case{512, ~0ull - 36}}) {
        HashState s;
        ASSERT_EQ(Init(&s, c.bits), HASH_OK);
        std::uint8_t digest[64];
        ASSERT_EQ(final_with(backends::portable, &s, digest), ORVEXER_OK);
        EXPECT_EQ(s.round_counter, c.counter) << c.bits;
        EXPECT_EQ(s.processed_bits, 512u) << c.bits;
        EXPECT_EQ(s.buffer_bits, 0u) << c.bits;
    }
}

// The padded block: last bits kept, one 1 bit, zeros to the end of the block.
TEST(Final, Padding) {
    struct padding_case {
        std::uint32_t bits;
        std::uint8_t last_byte_in, last_byte_out;
    };
    // Bits count from the top of a byte. 12 bits keep the upper four of 0xff and add a 1, giving
    // 0xf8. 505 bits keep one bit of 0x3c, a 0, so the byte becomes 0x40. With 15 or 511 bits the
    // added 1 takes the last place in the byte.
    const padding_case cases[] = {{0, 0xff, 0x80}, {8, 0xff, 0x80}, {12, 0xff, 0xf8},
                                  {15, 0xff, 0xff}, {505, 0x3c, 0x40}, {511, 0xff, 0xff}};
    for (const auto &c : cases) {
        HashState s;
        ASSERT_EQ(Init(&s, 256), HASH_OK);
        std::uint8_t message[64];
        std::memset(message, 0xab, sizeof message);
        message[c.bits / 8 < 64 ? c.bits / 8 : 63] = c.last_byte_in;
        ASSERT_EQ(Update(&s, message, c.bits), HASH_OK);
        // Init left these bytes zero; overwriting them proves that the final step clears the rest
        // of the block itself.
        std::memset(s.buffer + (c.bits + 7) / 8, 0x77, 64 - (c.bits + 7) / 8);
        std::uint8_t digest[32];
        ASSERT_EQ(final_with(backends::portable, &s, digest), ORVEXER_OK);
        const unsigned p = c.bits / 8;
        for (unsigned i = 0; i < p; ++i) ASSERT_EQ(s.buffer[i], 0xab) << c.bits << ": byte " << i;
        EXPECT_EQ(s.buffer[p], c.last_byte_out) << c.bits;
        for (unsigned i = p + 1; i < 64; ++i) ASSERT_EQ(s.buffer[i], 0) << c.bits << ": byte " << i;
    }
}

TEST(Init, AcceptsTheSixteenSizes) {
    for (int bits : all_sizes()) {
        HashState s;
        // Starts from a dirty record, so a field that Init failed to set would not pass as zero.
        std::memset(&s, 0xa5, sizeof s);
        ASSERT_EQ(Init(&s, bits), HASH_OK) << bits;
        EXPECT_EQ(s.state[7], static_cast<std::uint64_t>(bits) << 48) << bits;
        for (int j = 0; j < 7; ++j) EXPECT_EQ(s.state[j], 0u);
        for (std::uint64_t c : s.checksum) EXPECT_EQ(c, 0u);
        for (std::uint8_t b : s.buffer) EXPECT_EQ(b, 0u);
        EXPECT_EQ(s.processed_bits, 0u);
        EXPECT_EQ(s.buffer_bits, 0u);
        EXPECT_EQ(s.round_counter, ~0ull);
        EXPECT_EQ(s.digest_bits, static_cast<std::uint32_t>(bits));
    }
    HashState s;
    ASSERT_EQ(Init(&s, 384), HASH_OK);
    // The size occupies the two top bytes of column 7, high byte first: 384 is 0x0180.
    EXPECT_EQ(s.state[7] >> 56, 0x01u);
    EXPECT_EQ((s.state[7] >> 48) & 0xff, 0x80u);
}

TEST(Init, RefusesOtherSizesWithoutWriting) {
    // Zero, negative and too large values, the limits of int, and sizes within the range that are
    // not multiples of 32.
    for (int bits : {0, 1, 16, 31, 33, 100, 544, 4096, -32, -1, INT_MIN, INT_MAX}) {
        HashState s, before;
        std::memset(&s, 0xa5, sizeof s);
        std::memcpy(&before, &s, sizeof s);
        EXPECT_EQ(Init(&s, bits), HASH_BAD_SIZE) << bits;
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << "record written for size " << bits;
    }
}

TEST(Init, UsedRecordEqualsFreshOne) {
    const std::uint8_t message[100] = {9, 8, 7};
    for (int bits : {256, 512}) {
        HashState used, fresh;
        // Different fills in the two records: a byte that Init left alone could not match in the
        // final memcmp.
        std::memset(&used, 0x3c, sizeof used);
        std::memset(&fresh, 0xc3, sizeof fresh);
        ASSERT_EQ(Init(&used, bits), HASH_OK);
        // 797 bits: one processed block, 285 bits pending and a partial last byte, so the record
        // is well used, and closed to further input, before it is set up again.
        ASSERT_EQ(Update(&used, message, 8 * sizeof message - 3), HASH_OK);
        std::uint8_t digest[64];
        Final(&used, digest);
        ASSERT_EQ(Init(&used, bits), HASH_OK);
        ASSERT_EQ(Init(&fresh, bits), HASH_OK);
        EXPECT_EQ(std::memcmp(&used, &fresh, sizeof used), 0) << bits;
    }
}

TEST(PrintState, AfterInit) {
    HashState s;
    ASSERT_EQ(Init(&s, 256), HASH_OK);
    ::testing::internal::CaptureStdout();
    print_state(&s);
    ASSERT_EQ(Init(&s, 224), HASH_OK);
    print_state(&s);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string zeros = "00 00 00 00 00 00 00 00\n";
    // Each line shows one byte of all eight columns, the top byte first. 256 is 0x0100, so its 01
    // stands in the first line, in column 7.
    std::string expected = "00 00 00 00 00 00 00 01\n";
    for (int i = 0; i < 7; ++i) expected += zeros;
    // The first line break ends the dump for 256. 224 is 0x00e0, so its byte falls one line lower,
    // after a line of zeros.
    expected += "\n" + zeros + "00 00 00 00 00 00 00 e0\n";
    for (int i = 0; i < 6; ++i) expected += zeros;
    expected += "\n";
    EXPECT_EQ(out, expected);
}

} // namespace
} // namespace orvexer::test
