// SPDX-License-Identifier: Apache-2.0
// The saved form of a computation: a record saved anywhere in a message and
// restored into a record full of junk carries on to the same digest; the
// bytes are those of the documented layout; every damaged or shortened
// record, and every well-sealed record of fields no computation can have,
// is refused with the target untouched.
#include <gtest/gtest.h>

#include <orvexer/orvexer.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "test_support.h"

namespace orvexer::test {
namespace {

using bytes = std::vector<std::uint8_t>;

// Copies the object's whole memory, padding included, so two snapshots compared with == show a
// write to any byte of it, not just to a named field.
bytes bytes_of(const void *p, std::size_t n) {
    const auto *b = static_cast<const std::uint8_t *>(p);
    return {b, b + n};
}

// Allocates one byte more than asked so that reference_fill gets a real buffer even for n = 0; the
// resize then drops the spare byte. The same n and seed give the same bytes on each run.
bytes pattern(std::size_t n, unsigned long long seed) {
    bytes v(n + 1);
    reference_fill(v.data(), n, seed);
    v.resize(n);
    return v;
}

// Overwrites an object with seeded bytes, so a restore that forgot to set a field would leave
// visible rubbish there instead of a lucky zero.
void fill_with_junk(void *p, std::size_t n, unsigned long long seed) {
    reference_fill(static_cast<unsigned char *>(p), n, seed);
}

// A failed save is reported but does not stop the caller, which then goes on with whatever is in
// the zero-filled buffer.
bytes save(const orvexer_state &s) {
    bytes out(ORVEXER_SAVED_BYTES);
    EXPECT_EQ(orvexer_save(&s, out.data(), out.size()), ORVEXER_OK);
    return out;
}

// The one-shot digest that the resumed computations are compared with. The length is in bits, so
// callers holding bytes multiply by 8. The 64-byte buffer fits the largest digest, 512 bits, and
// only the first bits / 8 bytes are turned into hex.
std::string digest_of(unsigned bits, const std::uint8_t *data, std::uint64_t data_bits) {
    std::uint8_t d[64];
    EXPECT_EQ(orvexer_hash_bits(bits, data, data_bits, d), ORVEXER_OK);
    return to_hex(d, bits / 8);
}

// The record saved after `first` bytes, restored into junk, then given the
// rest: its digest.
std::string resumed_digest(unsigned bits, const bytes &message, std::size_t first,
                           unsigned long long junk_seed) {
    orvexer_state s;
    EXPECT_EQ(orvexer_init(&s, bits), ORVEXER_OK);
    EXPECT_EQ(orvexer_update(&s, message.data(), first), ORVEXER_OK);
    const bytes saved = save(s);
    // A second record, so nothing can carry over from s except through the saved bytes.
    orvexer_state t;
    fill_with_junk(&t, sizeof t, junk_seed);
    EXPECT_EQ(orvexer_restore(&t, saved.data(), saved.size()), ORVEXER_OK);
    // When first equals the message size this is an update of zero bytes, which must succeed and
    // change nothing.
    EXPECT_EQ(orvexer_update(&t, message.data() + first, message.size() - first), ORVEXER_OK);
    std::uint8_t d[64];
    EXPECT_EQ(orvexer_final(&t, d), ORVEXER_OK);
    return to_hex(d, bits / 8);
}

// 200 bytes are three 64-byte blocks and 8 bytes more, so the split points include an empty
// buffer, each fill level of a block and the exact boundaries at 64, 128 and 192.
TEST(SavedRecord, EverySplitPointOfEverySizeResumesToTheSameDigest) {
    const bytes message = pattern(200, 1);
    for (int size : all_sizes()) {
        const auto bits = static_cast<unsigned>(size);
        const std::string want = digest_of(bits, message.data(), 8 * message.size());
        // Both ends are included: 0 saves a record fresh from init, 200 one that has taken the
        // whole message. The split point doubles as the junk seed, so the junk differs from one
        // split to the next.
        for (std::size_t first = 0; first <= message.size(); ++first)
            ASSERT_EQ(resumed_digest(bits, message, first, first), want)
                << size << "-bit digest, saved after " << first << " bytes";
    }
}

TEST(SavedRecord, RandomPiecesSavedAndRestoredBetweenEachResumeToTheSameDigest) {
    // The fixed seed makes runs repeatable with a given standard library; the distributions may
    // map the same engine output to other lengths in another one.
    std::mt19937_64 rng(6);
    for (int size : all_sizes()) {
        const auto bits = static_cast<unsigned>(size);
        const bytes message = pattern(std::uniform_int_distribution<std::size_t>(0, 5000)(rng), 2 + bits);
        const std::string want = digest_of(bits, message.data(), 8 * message.size());
        orvexer_state s;
        ASSERT_EQ(orvexer_init(&s, bits), ORVEXER_OK);
        // A piece may be empty; done then stays put, but the record still goes through a save and
        // restore. An empty message skips the loop and compares the digest straight after init.
        for (std::size_t done = 0; done < message.size();) {
            const std::size_t piece = std::uniform_int_distribution<std::size_t>(0, 700)(rng);
            const std::size_t n = std::min(piece, message.size() - done);
            ASSERT_EQ(orvexer_update(&s, message.data() + done, n), ORVEXER_OK);
            done += n;
            const bytes saved = save(s);
            // The live record itself is overwritten here, so the saved bytes are the only copy of
            // the computation left.
            fill_with_junk(&s, sizeof s, done);
            ASSERT_EQ(orvexer_restore(&s, saved.data(), saved.size()), ORVEXER_OK);
        }
        std::uint8_t d[64];
        ASSERT_EQ(orvexer_final(&s, d), ORVEXER_OK);
        EXPECT_EQ(to_hex(d, bits / 8), want) << size << "-bit digest of " << message.size() << " bytes";
    }
}

TEST(SavedRecord, APieceThatEndedInsideAByteRestoresToTheSameRule) {
    const bytes message = pattern(140, 3);
    for (unsigned bits : {32u, 256u, 288u, 512u}) {
        // Lengths on both sides of the rule: 16 ends on a whole byte, the others inside one. The
        // longest, 1095 bits, starts after 3 bytes and reaches into the 140th, the last byte of
        // the message.
        for (std::uint64_t length : {1ull, 7ull, 13ull, 16ull, 511ull, 8 * 70 + 5ull, 8 * 137 - 1ull}) {
            SCOPED_TRACE(std::to_string(bits) + "-bit digest of " + std::to_string(length) + " bits");
            orvexer_state s;
            ASSERT_EQ(orvexer_init(&s, bits), ORVEXER_OK);
            // Three whole bytes go in first, so the bit-length piece starts with data already
            // buffered. This is why the expected digest below covers 24 + length bits.
            ASSERT_EQ(orvexer_update(&s, message.data(), 3), ORVEXER_OK);
            ASSERT_EQ(orvexer_update_bits(&s, message.data() + 3, length), ORVEXER_OK);
            orvexer_state t;
            fill_with_junk(&t, sizeof t, length);
            const bytes saved = save(s);
            ASSERT_EQ(orvexer_restore(&t, saved.data(), saved.size()), ORVEXER_OK);
            // Only final may follow, as on the record that was saved.
            const bool ended = length % 8 != 0;
            // The refused update must also leave t usable, since final is called on it next. Where
            // the update is accepted, the "x" has become part of the message, so the digest is not
            // compared.
            EXPECT_EQ(orvexer_update(&t, "x", 1), ended ? ORVEXER_ERR_CALL_ORDER : ORVEXER_OK);
            if (ended) {
                std::uint8_t d[64];
                ASSERT_EQ(orvexer_final(&t, d), ORVEXER_OK);
                EXPECT_EQ(to_hex(d, bits / 8), digest_of(bits, message.data(), 24 + length));
            }
        }
    }
}

TEST(SavedRecord, BitsAfterThePartialBitsDoNotReachTheSavedForm) {
    // The same 13 message bits, once with the unused low bits of the second
    // byte set and once clear: one state, one saved form.
    const std::uint8_t clear[2] = {0xab, 0xc8}, set[2] = {0xab, 0xcf};
    orvexer_state a, b;
    ASSERT_EQ(orvexer_init(&a, 256), ORVEXER_OK);
    ASSERT_EQ(orvexer_init(&b, 256), ORVEXER_OK);
    ASSERT_EQ(orvexer_update_bits(&a, clear, 13), ORVEXER_OK);
    ASSERT_EQ(orvexer_update_bits(&b, set, 13), ORVEXER_OK);
    EXPECT_EQ(save(a), save(b));
    // Leftovers of earlier blocks in the buffer are not saved either.
    const bytes message = pattern(100, 4);
    orvexer_state c;
    ASSERT_EQ(orvexer_init(&c, 256), ORVEXER_OK);
    ASSERT_EQ(orvexer_update(&c, message.data(), 100), ORVEXER_OK);
    const bytes saved = save(c);
    // 100 bytes are one block of 64 and 36 buffered bytes. The buffer area starts at 8 + 152 = 160
    // in the record, so bytes 196 to 223 lie past the message and must be zero.
    for (std::size_t i = 8 + 152 + 36; i < 8 + 152 + 64; ++i) EXPECT_EQ(saved[i], 0) << i;
}

// --- The layout, written out from its description --------------------------

void put_le(bytes &out, std::size_t offset, std::uint64_t v, std::size_t n) {
    // Least significant byte first, whatever the byte order of the machine: 256 in two bytes
    // becomes 00 01. With n at most 8 the shift stays below the width of v.
    for (std::size_t i = 0; i < n; ++i) out[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The integrity word: the 64-bit Orvexer digest of the bytes before it.
void seal(bytes &record) {
    // Overwrites the last 8 bytes in place, so it has to come after every other edit of the
    // record. A failed assertion returns only from this helper; the calling test carries on.
    ASSERT_EQ(orvexer_hash(64, record.data(), record.size() - 8, record.data() + record.size() - 8),
              ORVEXER_OK);
}

// A body at offset from the fields, as the format page describes it.
void put_body(bytes &out, std::size_t offset, const core_state &f) {
    // Expects out to be zero-filled: bytes 5 to 7 of the body are never written, and the buffer
    // bits are ORed in.
    put_le(out, offset + 0, f.digest_bits, 2);
    put_le(out, offset + 2, f.buffer_bits, 2);
    // The flag is 1 exactly when the message so far ended inside a byte, the state after which
    // only final is allowed.
    out[offset + 4] = f.buffer_bits % 8 != 0;
    put_le(out, offset + 8, f.processed_bits, 8);
    put_le(out, offset + 16, f.round_counter, 8);
    for (int j = 0; j < 8; ++j) put_le(out, offset + 24 + 8 * j, f.state[j], 8);
    for (int j = 0; j < 8; ++j) put_le(out, offset + 88 + 8 * j, f.checksum[j], 8);
    // Copies bit by bit from the most significant end and stops at buffer_bits, so stale bits
    // beyond the message cannot get in. For 13 bits it takes all of byte 0 and the bits 0x80 down
    // to 0x08 of byte 1.
    for (std::uint32_t i = 0; i < f.buffer_bits; ++i)
        if (f.buffer[i / 8] & (0x80 >> (i % 8))) out[offset + 152 + i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
}

// Builds the expected record from the live fields without calling orvexer_save, so the two can be
// compared as independent results. The header is the four magic bytes, then version 1 and kind 1,
// each as two little-endian bytes; sealing comes last because it covers all of them.
bytes documented_record(const orvexer_state &s) {
    bytes out(ORVEXER_SAVED_BYTES, 0);
    const std::uint8_t head[8] = {'O', 'R', 'V', 'X', 1, 0, 1, 0};
    std::memcpy(out.data(), head, 8);
    put_body(out, 8, s.fields_);
    seal(out);
    return out;
}

TEST(SavedRecord, BytesAreThoseOfTheDocumentedLayout) {
    const bytes message = pattern(300, 5);
    for (int size : all_sizes()) {
        // Nothing at all, a few buffered bytes, exactly one block, an end inside a byte (803 bits)
        // and several blocks with a remainder (2400 = 4 * 512 + 352).
        for (std::uint64_t length : {0ull, 24ull, 512ull, 8 * 100 + 3ull, 8 * 300ull}) {
            orvexer_state s;
            ASSERT_EQ(orvexer_init(&s, static_cast<unsigned>(size)), ORVEXER_OK);
            ASSERT_EQ(orvexer_update_bits(&s, message.data(), length), ORVEXER_OK);
            EXPECT_EQ(to_hex(save(s)), to_hex(documented_record(s))) << size << " bits, " << length;
        }
    }
    // "abc" with a 256-bit digest, field by field.
    orvexer_state s;
    ASSERT_EQ(orvexer_init(&s, 256), ORVEXER_OK);
    ASSERT_EQ(orvexer_update(&s, "abc", 3), ORVEXER_OK);
    const bytes r = save(s);
    // The size 256 is 0x0100, stored as 00 01; three buffered bytes are 24 = 0x18 bits, stored as
    // 18 00. The flag and the reserved bytes are zero.
    EXPECT_EQ(to_hex(r.data(), 16), "4f52565801000100" "0001" "1800" "00000000");
    // No block has been compressed yet, so the processed count is 0 and the round counter still
    // has its starting value of all ones, from which it counts down.
    EXPECT_EQ(to_hex(r.data() + 16, 16), "0000000000000000" "ffffffffffffffff");
    // 256 << 48 is 2^56, so its single set bit lands in the last of the eight little-endian bytes.
    EXPECT_EQ(to_hex(r.data() + 8 + 24 + 7 * 8, 8), "0000000000000001"); // state[7], 256 << 48
    EXPECT_EQ(to_hex(r.data() + 160, 4), "61626300");
}

// --- Refusals ------------------------------------------------------------------

// Restores that must fail, each leaving the junk target as it was.
void expect_refused(const std::uint8_t *record, std::size_t record_bytes, const std::string &what) {
    // The target is junk rather than an initialised record, so the comparison below catches even a
    // partial write made before the refusal.
    orvexer_state t;
    fill_with_junk(&t, sizeof t, 99);
    const bytes before = bytes_of(&t, sizeof t);
    EXPECT_EQ(orvexer_restore(&t, record, record_bytes), ORVEXER_ERR_SAVED_STATE) << what;
    EXPECT_EQ(bytes_of(&t, sizeof t), before) << "target written: " << what;
}

void expect_refused(const bytes &record, const std::string &what) {
    expect_refused(record.data(), record.size(), what);
}

TEST(SavedRecord, EveryChangedByteAndEveryWrongLengthIsRefused) {
    const bytes message = pattern(150, 6);
    for (unsigned bits : {256u, 512u}) {
        orvexer_state s;
        ASSERT_EQ(orvexer_init(&s, bits), ORVEXER_OK);
        // 1197 bits are two blocks and 173 bits, which is 21 bytes and 5 bits, so the saved record
        // has buffered data and the ended-inside-a-byte flag set.
        ASSERT_EQ(orvexer_update_bits(&s, message.data(), 8 * 150 - 3), ORVEXER_OK);
        const bytes saved = save(s);
        for (std::size_t i = 0; i < saved.size(); ++i)
            for (std::uint8_t flip : {0x01, 0x80, 0xff}) {
                bytes r = saved;
                // Each mask is nonzero, so the byte really changes: its lowest bit, its highest
                // bit, or all eight.
                r[i] ^= flip;
                expect_refused(r, "byte " + std::to_string(i) + " ^ " + std::to_string(flip));
            }
        // Starts at 0: a valid pointer with no bytes behind it counts as a bad record, not as a
        // bad argument.
        for (std::size_t n = 0; n < saved.size(); ++n)
            expect_refused(saved.data(), n, "the first " + std::to_string(n) + " bytes");
        bytes longer = saved;
        longer.push_back(0);
        expect_refused(longer, "one byte more");
    }
}

// Each damaged record is sealed again, so its integrity word matches and the refusal has to come
// from the checks on the fields themselves.
TEST(SavedRecord, SealedRecordsOfImpossibleFieldsAreRefused) {
    const bytes message = pattern(100, 7);
    orvexer_state s;
    ASSERT_EQ(orvexer_init(&s, 256), ORVEXER_OK);
    ASSERT_EQ(orvexer_update(&s, message.data(), 100), ORVEXER_OK); // 1 block, 36 bytes buffered
    const bytes good = save(s);
    // One byte of the good record to replace, not to XOR. For example, 8 at offset 8 turns the
    // stored size 00 01 into 08 01, which is 264. The round counter has to agree with the block
    // count: one block at this size takes nine mini-rounds, bringing the low byte from 0xff to
    // 0xf6, so 0xf5 is one too low.
    struct change {
        const char *what;
        std::size_t offset;
        std::uint8_t value;
    };
    // Offsets in the record: the body starts at 8.
    const change changes[] = {
        {"magic", 0, 'o'},
        {"format version 2", 4, 2},
        {"kind 2 (an HMAC record)", 6, 2},
        {"kind 0", 6, 0},
        {"digest size 264", 8, 8},
        {"digest size 0", 9, 0},
        {"512 partial bits", 11, 2},
        {"flag: ended inside a byte, on whole bytes", 12, 1},
        {"an unknown flag", 12, 2},
        {"a reserved byte", 13, 1},
        {"processed bits not whole blocks", 16, 1},
        {"round counter one off", 24, 0xf5},
        {"a checksum word of a 256-bit digest", 8 + 88 + 5, 1},
        {"a byte after the partial bits", 8 + 152 + 36, 0x80},
        {"the last byte of the block", 8 + 152 + 63, 1},
    };
    for (const change &c : changes) {
        bytes r = good;
        // Guards the table: if the good record already held this value, the change would do
        // nothing and the record would rightly be accepted.
        ASSERT_NE(r[c.offset], c.value) << c.what;
        r[c.offset] = c.value;
        seal(r);
        expect_refused(r, c.what);
    }
    // The low bits after a partial byte's message bits.
    orvexer_state p;
    ASSERT_EQ(orvexer_init(&p, 256), ORVEXER_OK);
    ASSERT_EQ(orvexer_update_bits(&p, message.data(), 13), ORVEXER_OK);
    bytes r = save(p);
    // Byte 1 of the buffer holds five message bits, leaving its low three bits zero in a valid
    // record; this sets the lowest of them.
    r[8 + 152 + 1] |= 0x01;
    seal(r);
    expect_refused(r, "a bit after the 13 message bits");
    // And the unchanged record, sealed again, is still good.
    bytes same = good;
    // The control for the cases above: it shows that seal writes a word restore accepts, so those
    // refusals were not caused by the resealing.
    seal(same);
    orvexer_state t;
    EXPECT_EQ(orvexer_restore(&t, same.data(), same.size()), ORVEXER_OK);
}

TEST(SavedRecord, OnlyALiveRecordCanBeSaved) {
    // One byte longer than a record and filled with a marker, to show both that failed saves write
    // nothing and that a successful one stops at the record's end.
    std::uint8_t out[ORVEXER_SAVED_BYTES + 1];
    std::memset(out, 0x5a, sizeof out);
    const bytes untouched = bytes_of(out, sizeof out);
    orvexer_state s;
    // An all-zero record counts as not initialised, so save reports a call-order error instead of
    // writing out zero fields.
    std::memset(&s, 0, sizeof s);
    EXPECT_EQ(orvexer_save(&s, out, sizeof out), ORVEXER_ERR_CALL_ORDER) << "never initialised";
    ASSERT_EQ(orvexer_init(&s, 256), ORVEXER_OK);
    EXPECT_EQ(orvexer_save(&s, out, ORVEXER_SAVED_BYTES - 1), ORVEXER_ERR_ARGUMENT) << "too small";
    EXPECT_EQ(orvexer_save(nullptr, out, sizeof out), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(orvexer_save(&s, nullptr, sizeof out), ORVEXER_ERR_ARGUMENT);
    std::uint8_t d[64];
    ASSERT_EQ(orvexer_final(&s, d), ORVEXER_OK);
    EXPECT_EQ(orvexer_save(&s, out, sizeof out), ORVEXER_ERR_CALL_ORDER) << "spent";
    // 100 is not a multiple of 32, so init refuses it; the record must not become savable through
    // the failed attempt.
    ASSERT_EQ(orvexer_init(&s, 100), ORVEXER_ERR_DIGEST_SIZE);
    EXPECT_EQ(orvexer_save(&s, out, sizeof out), ORVEXER_ERR_CALL_ORDER) << "after a failed init";
    // A single comparison covers all six failed saves above, so it has to stay before the first
    // successful one.
    EXPECT_EQ(bytes_of(out, sizeof out), untouched);

    // A larger buffer receives exactly the record.
    ASSERT_EQ(orvexer_init(&s, 256), ORVEXER_OK);
    ASSERT_EQ(orvexer_save(&s, out, sizeof out), ORVEXER_OK);
    EXPECT_EQ(out[ORVEXER_SAVED_BYTES], 0x5a);
    EXPECT_EQ(orvexer_restore(nullptr, out, ORVEXER_SAVED_BYTES), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(orvexer_restore(&s, nullptr, ORVEXER_SAVED_BYTES), ORVEXER_ERR_ARGUMENT);
}

TEST(SavedRecord, SavingLeavesTheRecordAsItWas) {
    // 384 bits is above 256, so the checksum words are in use, and 90 bytes leave 26 in the buffer
    // after one block; the comparison thus covers a record with all its parts filled.
    const bytes message = pattern(90, 8);
    orvexer_state s;
    ASSERT_EQ(orvexer_init(&s, 384), ORVEXER_OK);
    ASSERT_EQ(orvexer_update(&s, message.data(), 90), ORVEXER_OK);
    const bytes before = bytes_of(&s, sizeof s);
    save(s);
    EXPECT_EQ(bytes_of(&s, sizeof s), before);
}

// --- HMAC records ------------------------------------------------------------

TEST(SavedHmacRecord, ResumesToTheSameMacAndRefusesDamage) {
    // The 80-byte key is longer than the 64-byte block, the case in which HMAC hashes the key
    // first.
    const bytes key = pattern(80, 9), message = pattern(300, 10);
    // Two sizes up to 256 bits and two above, so both variants of the compression run under the
    // MAC.
    for (unsigned bits : {32u, 256u, 352u, 512u}) {
        std::uint8_t want[64];
        ASSERT_EQ(orvexer_hmac(bits, key.data(), key.size(), message.data(), message.size(), want), ORVEXER_OK);
        // Saves before any message byte, after one byte, on a block boundary, in mid-block and
        // after the whole message.
        for (std::size_t first : {0, 1, 64, 200, 300}) {
            orvexer_hmac_state h;
            ASSERT_EQ(orvexer_hmac_init(&h, bits, key.data(), key.size()), ORVEXER_OK);
            ASSERT_EQ(orvexer_hmac_update(&h, message.data(), first), ORVEXER_OK);
            bytes saved(ORVEXER_HMAC_SAVED_BYTES);
            ASSERT_EQ(orvexer_hmac_save(&h, saved.data(), saved.size()), ORVEXER_OK);
            orvexer_hmac_state t;
            fill_with_junk(&t, sizeof t, first);
            ASSERT_EQ(orvexer_hmac_restore(&t, saved.data(), saved.size()), ORVEXER_OK);
            ASSERT_EQ(orvexer_hmac_update(&t, message.data() + first, message.size() - first), ORVEXER_OK);
            std::uint8_t mac[64];
            ASSERT_EQ(orvexer_hmac_final(&t, mac), ORVEXER_OK);
            EXPECT_EQ(to_hex(mac, bits / 8), to_hex(want, bits / 8)) << bits << " bits, saved after " << first;
        }
    }

    orvexer_hmac_state h;
    ASSERT_EQ(orvexer_hmac_init(&h, 256, key.data(), key.size()), ORVEXER_OK);
    bytes saved(ORVEXER_HMAC_SAVED_BYTES);
    ASSERT_EQ(orvexer_hmac_save(&h, saved.data(), saved.size()), ORVEXER_OK);
    for (std::size_t i = 0; i < saved.size(); ++i) {
        bytes r = saved;
        // Flips one bit in each byte in turn, so header, fields and integrity word are all hit,
        // and each time the junk target must stay as it was.
        r[i] ^= 0x10;
        orvexer_hmac_state t;
        fill_with_junk(&t, sizeof t, i);
        const bytes before = bytes_of(&t, sizeof t);
        ASSERT_EQ(orvexer_hmac_restore(&t, r.data(), r.size()), ORVEXER_ERR_SAVED_STATE) << i;
        ASSERT_EQ(bytes_of(&t, sizeof t), before) << i;
    }
    orvexer_hmac_state t;
    EXPECT_EQ(orvexer_hmac_restore(&t, saved.data(), saved.size() - 1), ORVEXER_ERR_SAVED_STATE);
    // A record of one kind is not taken for the other.
    orvexer_state s;
    // The length passed is the right one for a plain record, so the refusal has to come from the
    // contents.
    EXPECT_EQ(orvexer_restore(&s, saved.data(), ORVEXER_SAVED_BYTES), ORVEXER_ERR_SAVED_STATE);
    ASSERT_EQ(orvexer_init(&s, 256), ORVEXER_OK);
    bytes plain = save(s);
    // Brought to the length of a MAC record, so here too the length alone cannot be the reason for
    // the refusal.
    plain.resize(ORVEXER_HMAC_SAVED_BYTES);
    EXPECT_EQ(orvexer_hmac_restore(&t, plain.data(), plain.size()), ORVEXER_ERR_SAVED_STATE);
    // A spent MAC record cannot be saved.
    std::uint8_t mac[64];
    // h was saved earlier and can still be finished, so saving does not use a MAC record up; it is
    // final that ends it.
    ASSERT_EQ(orvexer_hmac_final(&h, mac), ORVEXER_OK);
    EXPECT_EQ(orvexer_hmac_save(&h, saved.data(), saved.size()), ORVEXER_ERR_CALL_ORDER);
}

} // namespace
} // namespace orvexer::test
