// SPDX-License-Identifier: Apache-2.0
// Message intake: splits, refusal after a partial byte, and the exact number
// of bytes read and written, on every backend.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "test_support.h"

namespace orvexer::test {
namespace {

// Drives update_with with many shapes of pieces and compares the result with the one-shot digest
// of the same bits. Seeded random bytes make the messages repeatable, and digest_in_pieces carries
// them through Init, the updates and final_with. Whole-byte pieces may follow one another freely,
// but once a piece ends inside a byte the next update must be refused. Reads and writes past the
// end are caught by placing data against a protected page.
std::vector<std::uint8_t> pattern(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (auto &b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// Feeds message in pieces of the given bit lengths and returns the digest.
std::vector<std::uint8_t> digest_in_pieces(const backend &b, int bits, const std::uint8_t *message,
                                           const std::vector<std::uint64_t> &pieces) {
    HashState s;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so cannot
    // stand in a function that returns the digest.
    EXPECT_EQ(Init(&s, bits), HASH_OK);
    std::uint64_t offset = 0;
    for (std::uint64_t piece : pieces) {
        // The division is exact as long as only the last piece ends inside a byte: for pieces of 8
        // and 7 bits the second one starts at byte 1.
        EXPECT_EQ(update_with(b, &s, message + offset / 8, piece), HASH_OK);
        offset += piece;
    }
    std::vector<std::uint8_t> d(static_cast<std::size_t>(bits / 8));
    final_with(b, &s, d.data());
    return d;
}

class Intake : public ::testing::TestWithParam<const backend *> {};

TEST_P(Intake, SplitsGiveTheWholeMessageDigest) {
    const backend &b = *GetParam();
    // The splits meet the 512-bit border in different ways. 504, 8, 8 fills a block exactly and
    // then starts another; with 104, 1000 the second piece supplies the 408 missing bits, a whole
    // block and 80 bits that stay pending. Empty pieces stand first, between and last.
    const std::vector<std::vector<std::uint64_t>> splits = {
        std::vector<std::uint64_t>(70, 8),
        {256, 256},
        {128, 128, 128, 128},
        {504, 8, 8},
        {104, 1000},
        {8, 1024},
        {256, 768, 40},
        {0, 0, 24},
        {24, 0},
        {512, 512, 13},
        {8, 7},
        {0, 1000, 0, 496, 0},
    };
    // 2048 bits, enough for the longest split, which totals 1496.
    const auto message = pattern(256, 1);
    for (int bits : {224, 256, 288, 512}) {
        for (const auto &split : splits) {
            std::uint64_t total = 0;
            for (std::uint64_t piece : split) total += piece;
            EXPECT_EQ(to_hex(digest_in_pieces(b, bits, message.data(), split)),
                      to_hex(digest_with(b, bits, message.data(), total)))
                << bits << "-bit digest, split of " << split.size() << " pieces, " << total << " bits";
        }
    }
}

TEST_P(Intake, RandomSplitsOverAllSizes) {
    const backend &b = *GetParam();
    std::mt19937_64 rng(20261221);
    const auto message = pattern(700, 2);
    for (int bits : all_sizes()) {
        for (int trial = 0; trial < 12; ++trial) {
            // From 0 to 5600 bits inclusive; a total of 0 gives no pieces at all, so final_with
            // directly follows Init.
            const std::uint64_t total = rng() % (8 * message.size() + 1);
            std::vector<std::uint64_t> pieces;
            std::uint64_t left = total;
            while (left > 0) {
                // Whole bytes except perhaps the last piece.
                std::uint64_t piece = 8 * (rng() % 90);
                // Pieces are drawn as 0 to 712 bits in whole bytes, so what is left keeps the odd
                // bits of the total until this cut. With 13 bits left, a draw of 8 leaves 5 for a
                // later piece, while a draw of 16 is cut to 13.
                if (piece >= left) piece = left;
                pieces.push_back(piece);
                left -= piece;
            }
            EXPECT_EQ(to_hex(digest_in_pieces(b, bits, message.data(), pieces)),
                      to_hex(digest_with(b, bits, message.data(), total)))
                << bits << "-bit digest of " << total << " bits in " << pieces.size() << " pieces";
        }
    }
}

TEST_P(Intake, RefusedAfterAPartialByte) {
    const backend &b = *GetParam();
    const auto message = pattern(200, 3);
    struct refusal {
        std::vector<std::uint64_t> accepted;
        std::uint64_t refused;
    };
    // A partial byte closes the message even to a piece of 0 bits. The 8, 7 case becomes partial
    // only at its second piece, and 1021 bits do so after a whole block has been processed, with
    // 509 bits pending.
    const refusal cases[] = {{{100}, 1000}, {{100}, 0}, {{8, 7}, 8}, {{1021}, 512}};
    for (int bits : {256, 512}) {
        for (const refusal &c : cases) {
            HashState s;
            ASSERT_EQ(Init(&s, bits), HASH_OK);
            std::uint64_t offset = 0;
            for (std::uint64_t piece : c.accepted) {
                ASSERT_EQ(update_with(b, &s, message.data() + offset / 8, piece), HASH_OK);
                offset += piece;
            }
            HashState before = s;
            EXPECT_EQ(update_with(b, &s, message.data() + offset / 8, c.refused), ORVEXER_ERR_CALL_ORDER);
            EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << "record changed by a refused call";
            std::vector<std::uint8_t> d(static_cast<std::size_t>(bits / 8));
            // A refusal does not spoil the record: it can still be finished, and gives the digest
            // of the accepted bits alone.
            final_with(b, &s, d.data());
            EXPECT_EQ(to_hex(d), to_hex(digest_with(b, bits, message.data(), offset)))
                << bits << "-bit digest after refusal, " << offset << " bits accepted";
        }
    }
}

TEST_P(Intake, BlocksAndBuffer) {
    const backend &b = *GetParam();
    const auto message = pattern(200, 4);
    struct intake_case {
        std::uint64_t bits;
        std::uint64_t processed;
        std::uint32_t buffered;
    };
    // A block is processed as soon as it is full, not held back for the final call: 512 bits leave
    // nothing buffered. 1500 bits are two blocks, 1024 bits, and 476 pending.
    for (const intake_case &c : {intake_case{0, 0, 0}, intake_case{512, 512, 0},
                                 intake_case{511, 0, 511}, intake_case{1500, 1024, 476}}) {
        HashState s;
        ASSERT_EQ(Init(&s, 256), HASH_OK);
        ASSERT_EQ(update_with(b, &s, message.data(), c.bits), HASH_OK);
        EXPECT_EQ(s.processed_bits, c.processed) << c.bits;
        EXPECT_EQ(s.buffer_bits, c.buffered) << c.bits;
        // Rounded up to whole bytes: 476 bits take 60. The last byte is compared whole, so its
        // unused low bits must be in the buffer just as the caller gave them.
        const std::size_t copied = (c.buffered + 7) / 8;
        EXPECT_EQ(to_hex(s.buffer, copied), to_hex(message.data() + c.processed / 8, copied)) << c.bits;
        for (std::size_t i = copied; i < 64; ++i) ASSERT_EQ(s.buffer[i], 0) << c.bits << ": byte " << i;
    }
}

// Memory whose end touches a page that cannot be read or written: one byte
// too many crashes the test.
class guarded_page {
public:
    guarded_page() {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void *p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<std::uint8_t *>(p);
        // The second page loses all access, so the first one ends at a border where the next byte
        // faults.
        if (mprotect(base_ + page_, page_, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
    }
    ~guarded_page() { munmap(base_, 2 * page_); }
    // The destructor unmaps the pages, so a copy would unmap them twice.
    guarded_page(const guarded_page &) = delete;
    guarded_page &operator=(const guarded_page &) = delete;

    // The last n accessible bytes.
    std::uint8_t *tail(std::size_t n) const { return base_ + page_ - n; }

private:
    // Upper limit for the argument of tail(); tail(0) is the first protected byte and must not be
    // accessed.
    std::size_t page_ = 0;
    std::uint8_t *base_ = nullptr;
};

TEST_P(Intake, ReadsExactlyTheMessageBytes) {
    const backend &b = *GetParam();
    guarded_page guard;
    const auto message = pattern(300, 5);
    // Single steps up to 1100 bits pass the ends of the first two blocks with every bit remainder.
    // The later step of 61 is odd, so the remainders go on changing up to the 2400 bits available.
    for (std::uint64_t bits = 0; bits <= 8 * message.size(); bits += (bits < 1100 ? 1 : 61)) {
        const std::size_t bytes = static_cast<std::size_t>((bits + 7) / 8);
        // Aligned to the end of the page, so that the last message byte is the last readable one.
        // For 0 bits the pointer is already on the protected page.
        std::uint8_t *data = guard.tail(bytes);
        std::memcpy(data, message.data(), bytes);
        for (int size : {256, 512}) {
            // In one piece, and after a pending 24-bit piece.
            std::uint8_t d[64];
            ASSERT_EQ(hash_with(b, size, data, bits, d), HASH_OK);
            HashState s;
            ASSERT_EQ(Init(&s, size), HASH_OK);
            // Three pending bytes put the buffer out of step with the data: 488 bits of the next
            // piece complete the first block, so the reads are divided differently from the
            // one-piece call.
            ASSERT_EQ(update_with(b, &s, message.data(), 24), HASH_OK);
            ASSERT_EQ(update_with(b, &s, data, bits), HASH_OK);
            final_with(b, &s, d);
        }
    }
    // No byte is read for a piece of 0 bits, nor for a refused piece.
    HashState s;
    ASSERT_EQ(Init(&s, 256), HASH_OK);
    EXPECT_EQ(update_with(b, &s, guard.tail(0), 0), HASH_OK);
    // 20 bits end in the middle of the third byte, so both calls below must be refused before they
    // touch their pointer.
    EXPECT_EQ(update_with(b, &s, message.data(), 20), HASH_OK);
    EXPECT_EQ(update_with(b, &s, guard.tail(0), 0), ORVEXER_ERR_CALL_ORDER);
    EXPECT_EQ(update_with(b, &s, guard.tail(0), 4096), ORVEXER_ERR_CALL_ORDER);
}

TEST_P(Intake, WritesExactlyTheDigestBytes) {
    const backend &b = *GetParam();
    guarded_page guard;
    const std::uint8_t abc[] = {0x61, 0x62, 0x63};
    for (int bits : all_sizes()) {
        const std::size_t bytes = static_cast<std::size_t>(bits / 8);
        std::uint8_t *digest = guard.tail(bytes);
        // Marks the bytes in front of the digest, 60 of them for a 32-bit digest and none for 512
        // bits. A write before the digest changes a mark; one past its end faults.
        std::memset(guard.tail(64), 0xee, 64 - bytes);
        ASSERT_EQ(hash_with(b, bits, abc, 24, digest), HASH_OK);
        for (std::uint8_t *p = guard.tail(64); p < digest; ++p)
            ASSERT_EQ(*p, 0xee) << "byte before the digest written for size " << bits;
        EXPECT_EQ(to_hex(digest, bytes), to_hex(digest_with(b, bits, abc, 24))) << bits;
    }
}

// The one-shot call reads all of the message before it writes the digest, so
// that a digest written over the message (in place, into its whole blocks or
// over its last partial block) is the digest of the message as it was.
TEST_P(Intake, DigestOverTheMessage) {
    const backend &b = *GetParam();
    const auto message = pattern(188, 7);
    struct overlap_case {
        std::uint64_t bits;
        std::size_t digest_offset; // from the start of the message
    };
    // The offsets put the digest at the start, across a block border or inside the last partial
    // block: of 1000 bits, 125 bytes, that block starts at byte 64, so offset 70 lies in it.
    const overlap_case cases[] = {
        {24, 0}, {511, 0}, {511, 40}, {512, 0}, {1000, 0}, {1000, 3}, {1000, 70}, {1500, 150},
    };
    for (int size : {224, 256, 512}) {
        for (const overlap_case &c : cases) {
            const auto want = digest_with(b, size, message.data(), c.bits);
            std::vector<std::uint8_t> buffer = message;
            // Makes room for a 64-byte digest at the offset: 150 + 64 = 214 bytes, more than the
            // 188 of the message. Growing keeps the message bytes.
            buffer.resize(std::max(buffer.size(), c.digest_offset + 64));
            ASSERT_EQ(hash_with(b, size, buffer.data(), c.bits, buffer.data() + c.digest_offset), HASH_OK);
            EXPECT_EQ(to_hex(buffer.data() + c.digest_offset, want.size()), to_hex(want))
                << c.bits << " bits, digest at byte " << c.digest_offset << ", size " << size;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Intake, ::testing::ValuesIn(all_backends()), backend_name{});

} // namespace
} // namespace orvexer::test
