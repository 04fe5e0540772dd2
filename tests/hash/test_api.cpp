// SPDX-License-Identifier: Apache-2.0
// The two public APIs around the shared core: known answers through each,
// and what they do with misuse: records that were never initialised or hold
// junk, null pointers, calls out of order, input and digests that overlap
// the record.
#include <gtest/gtest.h>

#include <orvexer/orvexer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "known_digests.h"
#include "orvexer_o32_nist.h"
#include "test_support.h"

namespace orvexer::test {
namespace {

// Copies the n bytes at p, padding included when p is a record. The tests take such a copy before
// a call and compare it afterwards with ==, so a change to any byte of the record shows.
std::vector<std::uint8_t> bytes_of(const void *p, std::size_t n) {
    const auto *b = static_cast<const std::uint8_t *>(p);
    // The braces pick the iterator-range constructor, because a pointer does not convert to a byte
    // and the list constructor cannot apply.
    return {b, b + n};
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on every
// platform and a failure can be repeated. Each byte is the low byte of one 64-bit draw.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto &b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// The digest through the prefixed calls, in pieces of at most step bits.
std::string prefixed_digest(unsigned digest_bits, const std::uint8_t *data, std::uint64_t bits,
                            std::uint64_t step) {
    orvexer_state s;
    EXPECT_EQ(orvexer_init(&s, digest_bits), ORVEXER_OK);
    // step must be a multiple of 8 and not 0: data + done / 8 can only address whole bytes, and an
    // update that ended inside a byte must be the last. With bits = 1029 and step = 512 the pieces
    // are 512, 512 and 5 bits, at byte offsets 0, 64 and 128. With bits = 0 no update is made and
    // the digest is that of the empty message.
    for (std::uint64_t done = 0; done < bits; done += step) {
        const std::uint64_t piece = bits - done < step ? bits - done : step;
        EXPECT_EQ(orvexer_update_bits(&s, data + done / 8, piece), ORVEXER_OK);
    }
    // Room for the largest digest, 512 bits; only the first digest_bits / 8 bytes are read back.
    std::uint8_t d[64];
    EXPECT_EQ(orvexer_final(&s, d), ORVEXER_OK);
    return to_hex(d, digest_bits / 8);
}

TEST(PublicApis, KnownAnswersThroughEveryCall) {
    for (const known_digest &k : known_digests) {
        const auto message = from_hex(k.message);
        const auto bits = static_cast<unsigned>(k.digest_bits);
        const std::size_t bytes = bits / 8;
        std::uint8_t d[64];
        SCOPED_TRACE(std::string("message ") + k.message + ", digest size " + std::to_string(bits));

        // A refused call ends the whole test, since d would then hold no digest to compare. A
        // wrong digest is only recorded, so the remaining calls and table entries still run.
        ASSERT_EQ(orvexer_hash_bits(bits, message.data(), k.bits, d), ORVEXER_OK);
        EXPECT_EQ(to_hex(d, bytes), k.digest) << "orvexer_hash_bits";
        // The calls that take a length in bytes cannot express a message that ends inside a byte,
        // so such entries go through the bit-length calls only.
        if (k.bits % 8 == 0) {
            ASSERT_EQ(orvexer_hash(bits, message.data(), message.size(), d), ORVEXER_OK);
            EXPECT_EQ(to_hex(d, bytes), k.digest) << "orvexer_hash";
        }
        EXPECT_EQ(prefixed_digest(bits, message.data(), k.bits, 8), k.digest) << "byte by byte";
        // orvexer_hash_many takes an array of pointers and an array of lengths; the addresses of
        // these two variables serve as arrays of one element.
        const void *one = message.data();
        const std::size_t length = message.size();
        if (k.bits % 8 == 0) {
            ASSERT_EQ(orvexer_hash_many(bits, &one, &length, 1, d), ORVEXER_OK);
            EXPECT_EQ(to_hex(d, bytes), k.digest) << "orvexer_hash_many";
        }

        // The competition calls count message lengths in bits, so k.bits is passed as it is, for
        // whole and partial bytes alike.
        ASSERT_EQ(Hash(k.digest_bits, message.data(), k.bits, d), HASH_OK);
        EXPECT_EQ(to_hex(d, bytes), k.digest) << "Hash";
        HashState s;
        ASSERT_EQ(Init(&s, k.digest_bits), HASH_OK);
        ASSERT_EQ(Update(&s, message.data(), k.bits), HASH_OK);
        ASSERT_EQ(Final(&s, d), HASH_OK);
        EXPECT_EQ(to_hex(d, bytes), k.digest) << "Init, Update, Final";
    }
}

TEST(PublicApis, PrefixedPiecesEqualOneShot) {
    // 700 bytes are 5600 bits, exactly the longest length tried below.
    const auto message = pattern(700, 1);
    for (int size : all_sizes()) {
        const auto bits = static_cast<unsigned>(size);
        // The lengths sit around the 512-bit block: none, less than a byte, one bit short of a
        // block, one whole block, two blocks and 5 bits (1029), and many blocks.
        for (std::uint64_t length : {0ull, 5ull, 511ull, 512ull, 1029ull, 5600ull}) {
            std::uint8_t d[64];
            ASSERT_EQ(orvexer_hash_bits(bits, message.data(), length, d), ORVEXER_OK);
            // Each step is a multiple of 8, as prefixed_digest needs. Pieces of 504 bits are 63
            // bytes, so they drift against the block boundary and leave a different amount
            // buffered each time; 4096 bits are eight blocks in a single call.
            for (std::uint64_t step : {8ull, 64ull, 504ull, 512ull, 4096ull})
                EXPECT_EQ(prefixed_digest(bits, message.data(), length, step), to_hex(d, bits / 8))
                    << size << "-bit digest of " << length << " bits in pieces of " << step;
        }
    }
}

// A record given to the prefixed calls with each of these faults is refused
// with ORVEXER_ERR_CALL_ORDER, and neither it nor the digest is touched.
struct junk_record {
    const char *what;
    // Spoils a live record in place. A plain function pointer is enough because none of the
    // lambdas in the table captures anything.
    void (*spoil)(orvexer_state &);
};

// The rows either overwrite the whole record, change one field and leave the rest as the library
// wrote it, or reach the bad state through the library's own calls. A buffer count of 512 is the
// smallest one out of range, since a full block does not stay buffered between calls.
const junk_record junk_records[] = {
    {"all zero bytes", [](orvexer_state &s) { std::memset(&s, 0, sizeof s); }},
    {"all one bits", [](orvexer_state &s) { std::memset(&s, 0xff, sizeof s); }},
    {"random bytes",
     [](orvexer_state &s) {
         const auto r = pattern(sizeof s, 7);
         std::memcpy(&s, r.data(), sizeof s);
     }},
    {"check word changed", [](orvexer_state &s) { s.check_ ^= 1; }},
    {"digest size 4096", [](orvexer_state &s) { s.fields_.digest_bits = 4096; }},
    {"digest size 0", [](orvexer_state &s) { s.fields_.digest_bits = 0; }},
    {"buffer count 4000", [](orvexer_state &s) { s.fields_.buffer_bits = 4000; }},
    {"buffer count 512", [](orvexer_state &s) { s.fields_.buffer_bits = 512; }},
    {"spent by final",
     [](orvexer_state &s) {
         // The digest is thrown away; the call is made only for the state in which it leaves the
         // record.
         std::uint8_t d[64];
         orvexer_final(&s, d);
     }},
    {"after a failed init", [](orvexer_state &s) { orvexer_init(&s, 100); }},
};

TEST(PrefixedApi, JunkRecordsAreRefusedUntouched) {
    const auto message = pattern(300, 2);
    for (const junk_record &j : junk_records) {
        orvexer_state s;
        ASSERT_EQ(orvexer_init(&s, 256), ORVEXER_OK);
        // 100 bytes are one whole block and 36 bytes more, so the record is in the middle of a
        // computation, with data buffered, when it is spoilt.
        ASSERT_EQ(orvexer_update(&s, message.data(), 100), ORVEXER_OK);
        j.spoil(s);
        // Taken after the spoiling, so that the comparison below shows only what the refused calls
        // wrote.
        const auto before = bytes_of(&s, sizeof s);
        // The digest buffer is larger than any digest, so that a write past
        // 64 bytes shows too.
        std::uint8_t digest[1024];
        std::memset(digest, 0x5a, sizeof digest);

        // The refused calls cover input longer than the buffer, a length that ends inside a byte,
        // no input at all, and the end of the computation. The empty update matters because the
        // record must be checked even when there is nothing to add.
        EXPECT_EQ(orvexer_update(&s, message.data(), 300), ORVEXER_ERR_CALL_ORDER) << j.what;
        EXPECT_EQ(orvexer_update_bits(&s, message.data(), 13), ORVEXER_ERR_CALL_ORDER) << j.what;
        EXPECT_EQ(orvexer_update(&s, message.data(), 0), ORVEXER_ERR_CALL_ORDER) << j.what;
        EXPECT_EQ(orvexer_final(&s, digest), ORVEXER_ERR_CALL_ORDER) << j.what;
        EXPECT_EQ(bytes_of(&s, sizeof s), before) << "record written: " << j.what;
        for (std::uint8_t b : digest) ASSERT_EQ(b, 0x5a) << "digest written: " << j.what;

        // orvexer_init makes any of them usable again.
        ASSERT_EQ(orvexer_init(&s, 256), ORVEXER_OK) << j.what;
        // The 100 bytes added before the spoiling must leave no trace: the digest expected is that
        // of "abc" alone.
        ASSERT_EQ(orvexer_update(&s, "abc", 3), ORVEXER_OK) << j.what;
        ASSERT_EQ(orvexer_final(&s, digest), ORVEXER_OK) << j.what;
        EXPECT_EQ(to_hex(digest, 32), "e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083");
    }
}

// The competition calls check what they can check without a check word:
// a digest size and a buffer count in range. A record with anything else
// there would make Final write past the digest or Update outside the record.
TEST(CompetitionApi, RecordsWithOutOfRangeFieldsAreRefusedUntouched) {
    struct spoilt {
        const char *what;
        void (*spoil)(HashState &);
    };
    // 33 lies between the smallest and largest digest sizes but is not a multiple of 32, so a
    // check of the limits alone would let it through.
    const spoilt cases[] = {
        {"digest size 4096", [](HashState &s) { s.digest_bits = 4096; }},
        {"digest size 0xffffffff", [](HashState &s) { s.digest_bits = 0xffffffffu; }},
        {"digest size 33", [](HashState &s) { s.digest_bits = 33; }},
        {"buffer count 4000", [](HashState &s) { s.buffer_bits = 4000; }},
        {"buffer count 512", [](HashState &s) { s.buffer_bits = 512; }},
        {"junk, then a failed Init",
         [](HashState &s) {
             // The junk goes in first so that the failed Init cannot be saved by values left from
             // the good Init. The check inside the lambda is an EXPECT, as an ASSERT would return
             // from the lambda only and not from the test.
             std::memset(&s, 0xa5, sizeof s);
             EXPECT_EQ(Init(&s, 100), HASH_BAD_SIZE);
         }},
    };
    const auto message = pattern(300, 3);
    for (const spoilt &c : cases) {
        HashState s;
        ASSERT_EQ(Init(&s, 512), HASH_OK);
        ASSERT_EQ(Update(&s, message.data(), 800), HASH_OK);
        c.spoil(s);
        const auto before = bytes_of(&s, sizeof s);
        // A digest size of 4096 bits would mean 512 bytes. The array holds that many, so a Final
        // that believed the field would be caught by the fill pattern instead of running past the
        // array.
        std::uint8_t digest[1024];
        std::memset(digest, 0x5a, sizeof digest);
        // 2400 bits are the 300 bytes of message, enough to fill the buffer several times over.
        EXPECT_EQ(Update(&s, message.data(), 2400), HASH_FAIL) << c.what;
        EXPECT_EQ(Final(&s, digest), HASH_FAIL) << c.what;
        EXPECT_EQ(bytes_of(&s, sizeof s), before) << "record written: " << c.what;
        for (std::uint8_t b : digest) ASSERT_EQ(b, 0x5a) << "digest written: " << c.what;
    }
}

// Final ends the computation as orvexer_final does: the record is wiped, no
// trace of the message or the padded last block stays, and a second Final
// or a late Update is refused (a second Final used to give HASH_OK and the
// digest of a longer message). Init starts over.
TEST(CompetitionApi, FinalWipesTheRecordAndEndsTheComputation) {
    const auto secret = pattern(100, 8);
    for (int bits : {256, 512}) {
        SCOPED_TRACE(bits);
        HashState s;
        ASSERT_EQ(Init(&s, bits), HASH_OK);
        // 8 * 100 - 3 = 797 bits: one block of 512 and 285 bits buffered, the last byte holding
        // only 5 message bits. Final therefore has a partly filled buffer and a partial byte to
        // pad, and then to wipe.
        ASSERT_EQ(Update(&s, secret.data(), 8 * secret.size() - 3), HASH_OK);
        std::uint8_t digest[64], want[64];
        ASSERT_EQ(Final(&s, digest), HASH_OK);
        ASSERT_EQ(Hash(bits, secret.data(), 8 * secret.size() - 3, want), HASH_OK);
        EXPECT_EQ(to_hex(digest, bits / 8), to_hex(want, bits / 8));
        // The comparison covers every byte of the record, padding between fields included, so
        // clearing field by field would not be enough if the record had padding.
        const auto after = bytes_of(&s, sizeof s);
        EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](std::uint8_t b) { return b == 0; }))
            << "record not wiped: " << to_hex(after.data(), after.size());

        // The good digest is overwritten with the pattern, so that the refused Final below is seen
        // if it writes anything.
        std::memset(digest, 0x5a, sizeof digest);
        EXPECT_EQ(Final(&s, digest), HASH_FAIL) << "second Final";
        EXPECT_EQ(Update(&s, secret.data(), 8), HASH_FAIL) << "Update after Final";
        // A null pointer with length 0 is accepted on a live record of the prefixed calls; here
        // the finished record must be what causes the refusal.
        EXPECT_EQ(Update(&s, nullptr, 0), HASH_FAIL) << "empty Update after Final";
        for (std::uint8_t b : digest) ASSERT_EQ(b, 0x5a) << "a refused Final wrote the digest";

        ASSERT_EQ(Init(&s, bits), HASH_OK);
        ASSERT_EQ(Update(&s, secret.data(), 8 * secret.size() - 3), HASH_OK);
        ASSERT_EQ(Final(&s, digest), HASH_OK);
        EXPECT_EQ(to_hex(digest, bits / 8), to_hex(want, bits / 8)) << "after Init again";
    }
}

TEST(PublicApis, NullPointersAreRefused) {
    std::uint8_t digest[64];
    std::memset(digest, 0x5a, sizeof digest);
    // Captures digest by reference, so it reports on the bytes as they are when it is called, and
    // one call after the whole group of refusals is enough.
    const auto untouched = [&] {
        for (std::uint8_t b : digest)
            if (b != 0x5a) return false;
        return true;
    };

    EXPECT_EQ(orvexer_init(nullptr, 256), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(orvexer_update(nullptr, "abc", 3), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(orvexer_update_bits(nullptr, "abc", 3), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(orvexer_final(nullptr, digest), ORVEXER_ERR_ARGUMENT);
    // Length 1 is the shortest at which a null message is an error; length 0 is accepted further
    // down.
    EXPECT_EQ(orvexer_hash(256, nullptr, 1, digest), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(orvexer_hash_bits(256, nullptr, 1, digest), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(orvexer_hash(256, "abc", 3, nullptr), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(Hash(256, nullptr, 8, digest), HASH_FAIL);
    EXPECT_EQ(Hash(256, reinterpret_cast<const BitSequence *>("abc"), 24, nullptr), HASH_FAIL);
    EXPECT_TRUE(untouched());

    // A null message of length 0 is the empty message.
    ASSERT_EQ(orvexer_hash(256, nullptr, 0, digest), ORVEXER_OK);
    EXPECT_EQ(to_hex(digest, 32), "cc043565d3016a5f4f0635ff0de23eef069ce518266a488748db9d69f0664484");
    std::memset(digest, 0x5a, sizeof digest);

    // Refused updates and finals leave the record as it was and usable.
    orvexer_state s;
    ASSERT_EQ(orvexer_init(&s, 256), ORVEXER_OK);
    ASSERT_EQ(orvexer_update(&s, "a", 1), ORVEXER_OK);
    const auto before = bytes_of(&s, sizeof s);
    // Between "a" and "bc" come two refused updates, a refused final and an accepted empty update.
    // The digest at the end must be that of "abc", which shows that none of them added to the
    // message or ended it.
    EXPECT_EQ(orvexer_update(&s, nullptr, 2), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(orvexer_update_bits(&s, nullptr, 16), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(orvexer_final(&s, nullptr), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(bytes_of(&s, sizeof s), before);
    EXPECT_EQ(orvexer_update(&s, nullptr, 0), ORVEXER_OK);
    ASSERT_EQ(orvexer_update(&s, "bc", 2), ORVEXER_OK);
    ASSERT_EQ(orvexer_final(&s, digest), ORVEXER_OK);
    EXPECT_EQ(to_hex(digest, 32), "e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083");

    HashState h;
    ASSERT_EQ(Init(&h, 256), HASH_OK);
    const auto nist_before = bytes_of(&h, sizeof h);
    EXPECT_EQ(Update(&h, nullptr, 8), HASH_FAIL);
    EXPECT_EQ(Final(&h, nullptr), HASH_FAIL);
    // With a null record even an empty Update fails, so the record pointer counts before the
    // length. The competition calls report null pointers with the general HASH_FAIL.
    EXPECT_EQ(Update(nullptr, nullptr, 0), HASH_FAIL);
    EXPECT_EQ(Final(nullptr, digest), HASH_FAIL);
    EXPECT_EQ(Init(nullptr, 256), HASH_FAIL);
    EXPECT_EQ(bytes_of(&h, sizeof h), nist_before);
}

// A length in bytes of 2^61 or more is more than 2^64 - 1 bits: refused
// with a code of its own before a byte is read, the record and the digest
// untouched. The other checks come first, as for any length.
TEST(PublicApis, LengthsPastTheLongestMessage) {
    // GTEST_SKIP returns from the test at run time, but the rest of the body is still compiled
    // where size_t has 32 bits. The explicit cast below keeps it valid there.
    if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) GTEST_SKIP() << "size_t cannot hold such a length here";
    // UINT64_MAX / 8 is 2^61 - 1, the longest length allowed, and one more is 2^61. Multiplied by
    // 8 in 64 bits, that gives 2^64, which wraps to 0: without a check beforehand the message
    // would pass for an empty one.
    const std::size_t first_too_long = static_cast<std::size_t>(UINT64_MAX / 8 + 1);
    // Only 4 bytes exist behind the huge lengths, so the refusal has to come before the input is
    // read.
    const std::uint8_t data[4] = {1, 2, 3, 4};
    struct length_case {
        const char *what;
        unsigned digest_bits;
        const void *data;
        std::size_t bytes;
        // The digest buffer is local to the loop, so the table cannot hold its address; the flag
        // tells the loop to pass null instead.
        bool null_digest;
        int result;
    };
    // The last three rows have two faults each and fix which one is reported: a bad digest size
    // and a null pointer both win over the length.
    const length_case cases[] = {
        {"2^61 bytes", 256, data, first_too_long, false, ORVEXER_ERR_LENGTH},
        {"SIZE_MAX bytes", 512, data, SIZE_MAX, false, ORVEXER_ERR_LENGTH},
        {"SIZE_MAX bytes, bad digest size", 33, data, SIZE_MAX, false, ORVEXER_ERR_DIGEST_SIZE},
        {"SIZE_MAX bytes at a null pointer", 256, nullptr, SIZE_MAX, false, ORVEXER_ERR_ARGUMENT},
        {"SIZE_MAX bytes into a null digest", 256, data, SIZE_MAX, true, ORVEXER_ERR_ARGUMENT},
    };
    for (const length_case &c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t digest[64];
        std::memset(digest, 0x5a, sizeof digest);
        EXPECT_EQ(orvexer_hash(c.digest_bits, c.data, c.bytes, c.null_digest ? nullptr : digest), c.result);
        for (std::uint8_t b : digest) ASSERT_EQ(b, 0x5a) << "digest written";

        // The first message is good and only the second is at fault, so orvexer_hash_many must
        // check all its messages before it writes the first digest.
        const void *messages[2] = {data, c.data};
        const std::size_t lengths[2] = {4, c.bytes};
        EXPECT_EQ(orvexer_hash_many(c.digest_bits, messages, lengths, 2, c.null_digest ? nullptr : digest),
                  c.result);
        for (std::uint8_t b : digest) ASSERT_EQ(b, 0x5a) << "digest written by orvexer_hash_many";

        // orvexer_update takes neither a digest size nor a digest pointer, so rows about those do
        // not apply to it. The "2^61 bytes" row and the row with a null message remain.
        if (c.null_digest || c.digest_bits != 256) continue;
        orvexer_state s;
        ASSERT_EQ(orvexer_init(&s, 256), ORVEXER_OK);
        // "ab" before the refused call and "c" after it must give the digest of "abc".
        ASSERT_EQ(orvexer_update(&s, "ab", 2), ORVEXER_OK);
        const auto before = bytes_of(&s, sizeof s);
        EXPECT_EQ(orvexer_update(&s, c.data, c.bytes), c.result);
        EXPECT_EQ(bytes_of(&s, sizeof s), before) << "record written";
        // The record carries on.
        ASSERT_EQ(orvexer_update(&s, "c", 1), ORVEXER_OK);
        ASSERT_EQ(orvexer_final(&s, digest), ORVEXER_OK);
        EXPECT_EQ(to_hex(digest, 32), "e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083");
    }
}

TEST(PrefixedApi, CallsOutOfOrder) {
    std::uint8_t d[64];
    orvexer_state s;
    ASSERT_EQ(orvexer_init(&s, 224), ORVEXER_OK);
    // Three bits leave the record inside a byte. From here on only orvexer_final is accepted, and
    // even an empty update is refused.
    ASSERT_EQ(orvexer_update_bits(&s, "\xff", 3), ORVEXER_OK);
    const auto before = bytes_of(&s, sizeof s);
    EXPECT_EQ(orvexer_update(&s, "a", 1), ORVEXER_ERR_CALL_ORDER) << "after a partial byte";
    EXPECT_EQ(orvexer_update_bits(&s, "a", 0), ORVEXER_ERR_CALL_ORDER) << "after a partial byte";
    EXPECT_EQ(bytes_of(&s, sizeof s), before);
    ASSERT_EQ(orvexer_final(&s, d), ORVEXER_OK);
    std::uint8_t expected[64];
    // The message bits are the high bits of the byte: 0xff and 0xe0 both begin with 111, so the
    // two digests agree only if the five low bits of 0xff are ignored.
    ASSERT_EQ(orvexer_hash_bits(224, "\xe0", 3, expected), ORVEXER_OK);
    EXPECT_EQ(to_hex(d, 28), to_hex(expected, 28));

    EXPECT_EQ(orvexer_update(&s, "a", 1), ORVEXER_ERR_CALL_ORDER) << "update after final";
    EXPECT_EQ(orvexer_final(&s, d), ORVEXER_ERR_CALL_ORDER) << "final after final";
}

TEST(PrefixedApi, FinalWipesTheRecord) {
    orvexer_state s;
    ASSERT_EQ(orvexer_init(&s, 512), ORVEXER_OK);
    const auto secret = pattern(100, 4);
    ASSERT_EQ(orvexer_update(&s, secret.data(), secret.size()), ORVEXER_OK);
    std::uint8_t d[64];
    ASSERT_EQ(orvexer_final(&s, d), ORVEXER_OK);
    // Everything but the check word, which says the record is spent.
    const auto after = bytes_of(&s.fields_, sizeof s.fields_);
    EXPECT_EQ(after, std::vector<std::uint8_t>(sizeof s.fields_, 0));
    EXPECT_EQ(bytes_of(s.reserved_, sizeof s.reserved_), std::vector<std::uint8_t>(sizeof s.reserved_, 0));
}

TEST(PrefixedApi, CopiesCarryOnIndependently) {
    const auto message = pattern(200, 5);
    orvexer_state a;
    ASSERT_EQ(orvexer_init(&a, 384), ORVEXER_OK);
    ASSERT_EQ(orvexer_update(&a, message.data(), 70), ORVEXER_OK);
    orvexer_state b;
    // A byte copy is a full copy only as long as the record holds no pointer into itself and owns
    // nothing outside itself; a change to the record must keep this.
    std::memcpy(&b, &a, sizeof a);
    // After the common 70 bytes, a goes on to 200 and b to 100. The updates of a come before those
    // of b, so anything the two shared would show in the digest of b.
    ASSERT_EQ(orvexer_update(&a, message.data() + 70, 130), ORVEXER_OK);
    ASSERT_EQ(orvexer_update(&b, message.data() + 70, 30), ORVEXER_OK);
    std::uint8_t da[64], db[64], ea[64], eb[64];
    ASSERT_EQ(orvexer_final(&a, da), ORVEXER_OK);
    ASSERT_EQ(orvexer_final(&b, db), ORVEXER_OK);
    ASSERT_EQ(orvexer_hash(384, message.data(), 200, ea), ORVEXER_OK);
    ASSERT_EQ(orvexer_hash(384, message.data(), 100, eb), ORVEXER_OK);
    EXPECT_EQ(to_hex(da, 48), to_hex(ea, 48));
    EXPECT_EQ(to_hex(db, 48), to_hex(eb, 48));
}

// Input that lies in the record is read as it stood when the call began,
// whatever part of the record it covers and however much is buffered; a
// digest may be written over the record itself.
TEST(PublicApis, InputAndDigestInsideTheRecord) {
    const auto message = pattern(600, 6);
    struct overlap_case {
        std::size_t buffered_bytes;  // before the call
        std::size_t offset;          // of the input from the start of the record
        std::size_t bytes;           // input length
        const char *what;
    };
    // An offset within fields_, used below as one from the start of the record; the two are the
    // same only while fields_ is the first member.
    const std::size_t buffer_at = offsetof(orvexer_fields_, buffer);
    // The hard rows are those where the input completes a block. With 63 bytes held, the first
    // input byte fills the buffer, and the other 63 must still be read as they were although the
    // buffer is being reused. The last row ends at 100 + 156 = 256, the size of the record.
    const overlap_case cases[] = {
        {0, buffer_at, 64, "the whole buffer, empty"},
        {8, buffer_at, 64, "the whole buffer, 8 bytes held"},
        {63, buffer_at, 64, "the whole buffer, 63 bytes held"},
        {20, buffer_at + 10, 30, "part of the buffer"},
        {5, 0, sizeof(orvexer_state), "the whole record"},
        {40, 100, 156, "from the buffer to the end of the record"},
    };
    for (unsigned size : {256u, 512u}) {
        for (const overlap_case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", digest size " + std::to_string(size));
            orvexer_state s;
            ASSERT_EQ(orvexer_init(&s, size), ORVEXER_OK);
            // The extra 64 bytes make one whole block, so exactly c.buffered_bytes stay buffered
            // and the chaining values are no longer the initial ones.
            ASSERT_EQ(orvexer_update(&s, message.data(), 64 + c.buffered_bytes), ORVEXER_OK);
            // The same message on a second record, from a copy of the input.
            orvexer_state reference = s;
            // Copied out before s is updated. The reference record gets these bytes from separate
            // memory, so no overlap can affect the digest in want.
            const auto input = bytes_of(reinterpret_cast<const std::uint8_t *>(&s) + c.offset, c.bytes);
            ASSERT_EQ(orvexer_update(&reference, input.data(), input.size()), ORVEXER_OK);
            std::uint8_t want[64];
            ASSERT_EQ(orvexer_final(&reference, want), ORVEXER_OK);

            ASSERT_EQ(orvexer_update(&s, reinterpret_cast<const std::uint8_t *>(&s) + c.offset, c.bytes),
                      ORVEXER_OK);
            // The digest lands on the record it comes from.
            ASSERT_EQ(orvexer_final(&s, &s), ORVEXER_OK);
            // The digest now occupies the first size / 8 bytes of the record, so orvexer_final
            // must not wipe the record after writing the digest there.
            EXPECT_EQ(to_hex(reinterpret_cast<const std::uint8_t *>(&s), size / 8), to_hex(want, size / 8));
        }
    }

    // The competition calls, with input from the buffer.
    HashState h;
    ASSERT_EQ(Init(&h, 256), HASH_OK);
    // 24 bytes are held, so the 64 bytes of input taken from the buffer cross a block boundary: 40
    // complete the block and 24 are left over.
    ASSERT_EQ(Update(&h, message.data(), 8 * 24), HASH_OK);
    HashState reference = h;
    const auto input = bytes_of(h.buffer, 64);
    ASSERT_EQ(Update(&reference, input.data(), 512), HASH_OK);
    std::uint8_t want[32], got[32];
    ASSERT_EQ(Final(&reference, want), HASH_OK);
    ASSERT_EQ(Update(&h, h.buffer, 512), HASH_OK);
    ASSERT_EQ(Final(&h, got), HASH_OK);
    EXPECT_EQ(to_hex(got, 32), to_hex(want, 32));
}

TEST(PrefixedApi, ResultCodesAndVersion) {
    // 12345 is none of the library's codes; it must still get a text, and one that differs from
    // the others.
    const int codes[] = {ORVEXER_OK, ORVEXER_ERR_DIGEST_SIZE, ORVEXER_ERR_ARGUMENT,
                         ORVEXER_ERR_CALL_ORDER, ORVEXER_ERR_LENGTH, 12345};
    std::vector<std::string> texts;
    for (int c : codes) {
        ASSERT_NE(orvexer_strerror(c), nullptr);
        // Stored as a std::string, so the comparison below works on copies of the texts and not on
        // the returned pointers.
        texts.emplace_back(orvexer_strerror(c));
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j) EXPECT_NE(texts[i], texts[j]);
    EXPECT_LT(ORVEXER_ERR_DIGEST_SIZE, 0);
    EXPECT_LT(ORVEXER_ERR_ARGUMENT, 0);
    EXPECT_LT(ORVEXER_ERR_CALL_ORDER, 0);
    // The exact value is fixed here and not just the sign, so renumbering this code fails the
    // test.
    EXPECT_EQ(ORVEXER_ERR_LENGTH, -4);
    EXPECT_STREQ(orvexer_strerror(ORVEXER_ERR_LENGTH), "message longer than 2^64 - 1 bits");

    EXPECT_STREQ(orvexer_version(), ORVEXER_VERSION_STRING);
    EXPECT_EQ(std::to_string(ORVEXER_VERSION_MAJOR) + "." + std::to_string(ORVEXER_VERSION_MINOR) + "." +
                  std::to_string(ORVEXER_VERSION_PATCH),
              ORVEXER_VERSION_STRING);

    // Callers allocate the record themselves, so its size and alignment are built into programs
    // already compiled against the header. New fields must fit within these 256 bytes.
    EXPECT_EQ(sizeof(orvexer_state), 256u);
    EXPECT_EQ(alignof(orvexer_state), alignof(std::uint64_t));
}

TEST(PrefixedApi, BadSizesAreRefused) {
    // The sizes are 0, values below the smallest size, the neighbours of 32, the first multiple of
    // 32 past 512, and far larger ones. A test for multiples of 32 alone would accept 0, 544 and
    // 1024.
    for (unsigned bits : {0u, 16u, 31u, 33u, 544u, 1024u, 0xffffffffu}) {
        // 128 bytes hold even a digest of 1024 bits, so a wrongly accepted size of up to that
        // shows in the pattern check.
        std::uint8_t d[128];
        std::memset(d, 0x5a, sizeof d);
        EXPECT_EQ(orvexer_hash(bits, "abc", 3, d), ORVEXER_ERR_DIGEST_SIZE) << bits;
        EXPECT_EQ(orvexer_hash_bits(bits, "abc", 24, d), ORVEXER_ERR_DIGEST_SIZE) << bits;
        const void *m = "abc";
        const std::size_t n = 3;
        EXPECT_EQ(orvexer_hash_many(bits, &m, &n, 1, d), ORVEXER_ERR_DIGEST_SIZE) << bits;
        for (std::uint8_t byte : d) ASSERT_EQ(byte, 0x5a) << "digest written for size " << bits;
        orvexer_state s;
        EXPECT_EQ(orvexer_init(&s, bits), ORVEXER_ERR_DIGEST_SIZE) << bits;
    }
}

TEST(PrefixedApi, BackendNames) {
    const auto list = available_backends();
    for (std::size_t i = 0; i < list.count; ++i)
        EXPECT_STREQ(orvexer_backend_available(i), list.items[i]->name);
    // The index one past the last backend gives null, so a caller can walk the names without
    // knowing their number.
    EXPECT_EQ(orvexer_backend_available(list.count), nullptr);
    EXPECT_STREQ(orvexer_backend_name(), active_backend().name);
}

} // namespace
} // namespace orvexer::test
