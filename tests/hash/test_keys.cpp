// SPDX-License-Identifier: Apache-2.0
// HMAC, HKDF and the constant-time comparison of the prefixed API, against
// HMAC and HKDF written out from their definitions on the hash calls
// (tests/support/reference.c); what the keyed calls do with misuse.
#include <gtest/gtest.h>

#include <orvexer/orvexer.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "orvexer_keys.h"
#include "reference.h"
#include "test_support.h"

namespace orvexer::test {
namespace {

// Takes a snapshot: the vector owns its copy, so later writes to the object do not reach it. The
// misuse tests compare such snapshots from before and after a call to show that nothing was
// written, padding bytes included.
std::vector<std::uint8_t> bytes_of(const void *p, std::size_t n) {
    const auto *b = static_cast<const std::uint8_t *>(p);
    return {b, b + n};
}

// Shrinking a vector keeps its allocation, so for n = 0 the final resize leaves data() pointing at
// a real byte. The cases of length 0 therefore pass a non-null pointer with length 0; null is
// tested by name where it matters.
std::vector<std::uint8_t> pattern(std::size_t n, unsigned long long seed) {
    std::vector<std::uint8_t> v(n + 1); // + 1: data() is never null
    reference_fill(v.data(), n, seed);
    v.resize(n);
    return v;
}

// The MAC is returned as hex so that a mismatch prints readably: 256 bits give 32 bytes, or 64 hex
// digits. The check inside is EXPECT and not ASSERT because ASSERT returns without a value, which
// does not compile in a function that returns a string.
std::string reference_mac(unsigned bits, const std::vector<std::uint8_t> &key,
                          const std::vector<std::uint8_t> &message) {
    std::uint8_t mac[64];
    EXPECT_EQ(reference_hmac(bits, key.data(), key.size(), message.data(), message.size(), mac), 0);
    return to_hex(mac, bits / 8);
}

// The lengths surround the 64-byte block. Keys up to 64 bytes are padded with zeros to a block,
// while 65 and 200 are hashed first, so 64 and 65 lie on either side of that choice.
constexpr std::size_t key_lengths[] = {0, 1, 63, 64, 65, 200};
// The inner hash takes one block of key before the message, so a message of 64 bytes ends exactly
// on a block boundary, 63 stops one byte short of it and 65 starts another block.
constexpr std::size_t message_lengths[] = {0, 1, 63, 64, 65, 1000};

TEST(Hmac, EqualsTheDefinitionForEverySizeKeyAndSplit) {
    // The fixed seed makes the splits below repeat from run to run, so a failure can be
    // reproduced.
    std::mt19937_64 rng(21);
    for (int size : all_sizes()) {
        const auto bits = static_cast<unsigned>(size);
        for (std::size_t key_bytes : key_lengths) {
            // Key seeds start at 100 and no message seed below equals one of them. Key and message
            // of the same length, such as 64 with seeds 164 and 64, are thus filled from different
            // seeds.
            const auto key = pattern(key_bytes, 100 + key_bytes);
            for (std::size_t length : message_lengths) {
                const auto message = pattern(length, length);
                const std::string want = reference_mac(bits, key, message);
                SCOPED_TRACE(std::to_string(size) + "-bit MAC, key of " + std::to_string(key_bytes) +
                             " bytes, message of " + std::to_string(length));

                // 64 bytes hold the largest MAC, 512 bits. For smaller sizes only the first bits /
                // 8 bytes are compared.
                std::uint8_t mac[64];
                ASSERT_EQ(orvexer_hmac(bits, key.data(), key.size(), message.data(), length, mac),
                          ORVEXER_OK);
                EXPECT_EQ(to_hex(mac, bits / 8), want) << "one call";

                orvexer_hmac_state h;
                ASSERT_EQ(orvexer_hmac_init(&h, bits, key.data(), key.size()), ORVEXER_OK);
                // A piece may be 0 bytes, so empty updates in the middle of a message occur too,
                // and the loop simply draws again. For length 0 the body does not run at all, and
                // final follows init directly.
                for (std::size_t done = 0; done < length;) {
                    const std::size_t piece = std::uniform_int_distribution<std::size_t>(0, length - done)(rng);
                    ASSERT_EQ(orvexer_hmac_update(&h, message.data() + done, piece), ORVEXER_OK);
                    done += piece;
                }
                ASSERT_EQ(orvexer_hmac_final(&h, mac), ORVEXER_OK);
                EXPECT_EQ(to_hex(mac, bits / 8), want) << "random pieces";
            }
        }
    }
}

TEST(Hmac, NullEmptyKeyAndKeyLongerThanTheBlock) {
    const auto message = pattern(100, 3);
    std::uint8_t with_null[64], with_empty[64];
    const std::uint8_t empty[1] = {};
    // A null key is accepted only together with length 0 and then counts as the empty key; the
    // misuse test below shows null with length 1 refused.
    ASSERT_EQ(orvexer_hmac(256, nullptr, 0, message.data(), message.size(), with_null), ORVEXER_OK);
    ASSERT_EQ(orvexer_hmac(256, empty, 0, message.data(), message.size(), with_empty), ORVEXER_OK);
    EXPECT_EQ(to_hex(with_null, 32), to_hex(with_empty, 32));
    EXPECT_EQ(to_hex(with_null, 32), reference_mac(256, {}, message));

    // A key longer than the block is its digest of the same size.
    const auto key = pattern(65, 4);
    std::uint8_t hashed[64], mac[64];
    // The 65-byte key is the shortest one that has to be hashed. Its 384-bit digest has 48 bytes,
    // which is below the block length, so as a key it is padded and not hashed a second time.
    ASSERT_EQ(orvexer_hash(384, key.data(), key.size(), hashed), ORVEXER_OK);
    // with_empty is reused here for the MAC under the hashed key; its earlier content has already
    // been compared.
    ASSERT_EQ(orvexer_hmac(384, hashed, 48, message.data(), message.size(), with_empty), ORVEXER_OK);
    ASSERT_EQ(orvexer_hmac(384, key.data(), key.size(), message.data(), message.size(), mac), ORVEXER_OK);
    EXPECT_EQ(to_hex(mac, 48), to_hex(with_empty, 48));
}

TEST(Hmac, CopyAfterInitServesManyMessagesAndFinalWipesTheKey) {
    const auto key = pattern(40, 5);
    orvexer_hmac_state keyed;
    // keyed is set up once and afterwards only copied. Each round updates and finishes its own
    // copy, so the key setup is done once for the three messages.
    ASSERT_EQ(orvexer_hmac_init(&keyed, 512, key.data(), key.size()), ORVEXER_OK);
    for (std::size_t length : {0, 10, 700}) {
        const auto message = pattern(length, 6 + length);
        // A plain struct assignment has to be enough to duplicate a computation. That holds only
        // while the record keeps no pointer into itself and no resource that final would release.
        orvexer_hmac_state h = keyed;
        std::uint8_t mac[64];
        ASSERT_EQ(orvexer_hmac_update(&h, message.data(), length), ORVEXER_OK);
        ASSERT_EQ(orvexer_hmac_final(&h, mac), ORVEXER_OK);
        EXPECT_EQ(to_hex(mac, 64), reference_mac(512, key, message)) << length;

        // Nothing of the key or the message is left, apart from the two
        // check words that mark the record spent.
        auto left = bytes_of(&h, sizeof h);
        // The check words are cleared in the snapshot and not in h, because the two calls that
        // follow still need them in the record to be refused.
        std::memset(left.data() + offsetof(orvexer_hmac_state, inner_.check_), 0, 8);
        std::memset(left.data() + offsetof(orvexer_hmac_state, outer_.check_), 0, 8);
        // The comparison covers sizeof h bytes, so a field added to the record has to be wiped by
        // final as well, or this fails.
        EXPECT_EQ(left, std::vector<std::uint8_t>(sizeof h, 0));
        EXPECT_EQ(orvexer_hmac_update(&h, message.data(), length), ORVEXER_ERR_CALL_ORDER);
        EXPECT_EQ(orvexer_hmac_final(&h, mac), ORVEXER_ERR_CALL_ORDER);
    }
}

TEST(Hmac, KeyMessageAndMacMayLieInsideTheRecord) {
    const auto key = pattern(64, 7);
    const auto message = pattern(300, 8);
    orvexer_hmac_state h;
    // The key is read before the record is written.
    std::memcpy(reinterpret_cast<std::uint8_t *>(&h) + 100, key.data(), key.size());
    // The key occupies bytes 100 to 163 of the very record that init fills. Writing any of those
    // bytes before the key has been absorbed would change the MAC.
    ASSERT_EQ(orvexer_hmac_init(&h, 256, reinterpret_cast<std::uint8_t *>(&h) + 100, key.size()),
              ORVEXER_OK);
    // A message inside the record is read as it stood when the call began.
    const auto *inside = reinterpret_cast<const std::uint8_t *>(&h) + 200;
    // Update changes the record, and with it the bytes it was given as message. The expected MAC
    // therefore needs this copy, taken after init and before update.
    const std::vector<std::uint8_t> inside_before(inside, inside + 150);
    ASSERT_EQ(orvexer_hmac_update(&h, inside, 150), ORVEXER_OK);
    // Offset 3 also makes the destination unaligned. Final wipes the record and writes the MAC
    // into it, so the MAC has to be stored after the wipe, or the wipe would erase it.
    auto *mac = reinterpret_cast<std::uint8_t *>(&h) + 3;
    ASSERT_EQ(orvexer_hmac_final(&h, mac), ORVEXER_OK);
    EXPECT_EQ(to_hex(mac, 32), reference_mac(256, key, inside_before));
}

// One buffer filled with 0x5a serves the whole test. It is larger than the largest MAC, so a write
// beyond 64 bytes would show as well.
TEST(Hmac, MisuseIsRefusedAndWritesNothing) {
    const auto key = pattern(10, 9);
    std::uint8_t mac[128];
    std::memset(mac, 0x5a, sizeof mac);
    const std::vector<std::uint8_t> untouched(sizeof mac, 0x5a);
    // Digest sizes are the multiples of 32 from 32 to 512. 0 and 16 lie below the smallest, 33 is
    // no multiple, and 544 = 17 * 32 is the first multiple past the largest.
    for (unsigned bits : {0u, 16u, 33u, 544u}) {
        EXPECT_EQ(orvexer_hmac(bits, key.data(), key.size(), "x", 1, mac), ORVEXER_ERR_DIGEST_SIZE);
        orvexer_hmac_state h;
        // The return value may be ignored by a caller, so a refused init also has to leave the
        // record in a form that update and final recognise as unusable.
        EXPECT_EQ(orvexer_hmac_init(&h, bits, key.data(), key.size()), ORVEXER_ERR_DIGEST_SIZE);
        // Whatever the record held before, it cannot be carried on.
        EXPECT_EQ(orvexer_hmac_update(&h, "x", 1), ORVEXER_ERR_CALL_ORDER);
        EXPECT_EQ(orvexer_hmac_final(&h, mac), ORVEXER_ERR_CALL_ORDER);
    }
    EXPECT_EQ(orvexer_hmac(256, nullptr, 1, "x", 1, mac), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(orvexer_hmac(256, key.data(), key.size(), nullptr, 1, mac), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(orvexer_hmac(256, key.data(), key.size(), "x", 1, nullptr), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(orvexer_hmac_init(nullptr, 256, key.data(), key.size()), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(bytes_of(mac, sizeof mac), untouched);

    // Records that hold no MAC computation: refused, not written.
    struct junk {
        const char *what;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // receives a properly keyed 256-bit record and damages it.
        void (*spoil)(orvexer_hmac_state &);
    };
    // In a fresh keyed record, inner and outer have each taken one block of key and have the same
    // digest size, and outer stays that way until final. Apart from the zero bytes, each case
    // breaks one of these rules while both halves remain proper hash records, so checking each
    // half alone would not find it.
    const junk junks[] = {
        {"zero bytes", [](orvexer_hmac_state &h) { std::memset(&h, 0, sizeof h); }},
        {"a plain hash record twice",
         [](orvexer_hmac_state &h) {
             // Both halves are valid and of equal size, but no key block has gone in.
             orvexer_init(&h.inner_, 256);
             orvexer_init(&h.outer_, 256);
         }},
        {"inner and outer of different sizes",
         [](orvexer_hmac_state &h) {
             // The outer half comes from a keyed 512-bit record and is sound by itself; only
             // comparing it with the 256-bit inner half reveals the mix.
             orvexer_hmac_state other;
             orvexer_hmac_init(&other, 512, "k", 1);
             h.outer_ = other.outer_;
         }},
        {"outer record past more than the key",
         [](orvexer_hmac_state &h) { orvexer_update(&h.outer_, "more", 4); }},
    };
    for (const junk &j : junks) {
        orvexer_hmac_state h;
        ASSERT_EQ(orvexer_hmac_init(&h, 256, key.data(), key.size()), ORVEXER_OK);
        j.spoil(h);
        // Taken after the damage, so the later comparison asks that update and final leave even a
        // broken record exactly as they found it.
        const auto before = bytes_of(&h, sizeof h);
        EXPECT_EQ(orvexer_hmac_update(&h, "x", 1), ORVEXER_ERR_CALL_ORDER) << j.what;
        EXPECT_EQ(orvexer_hmac_final(&h, mac), ORVEXER_ERR_CALL_ORDER) << j.what;
        EXPECT_EQ(bytes_of(&h, sizeof h), before) << j.what;
        EXPECT_EQ(bytes_of(mac, sizeof mac), untouched) << j.what;
    }
}

TEST(Hmac, EveryBackendGivesTheSameMac) {
    const auto key = pattern(65, 10);
    const auto message = pattern(333, 11);
    for (const backend *b : all_backends()) {
        // 256 and 288 are neighbours on either side of the change in round count, nine rounds up
        // to 256 bits and ten above; 32 and 512 are the ends of the range.
        for (unsigned bits : {32u, 256u, 288u, 512u}) {
            orvexer_hmac_state h;
            std::uint8_t mac[64];
            // The same backend is given to all three steps, so key setup, message and finish all
            // run on the one under test.
            ASSERT_EQ(hmac_init_with(*b, &h, bits, key.data(), key.size()), ORVEXER_OK);
            ASSERT_EQ(hmac_update_with(*b, &h, message.data(), message.size()), ORVEXER_OK);
            ASSERT_EQ(hmac_final_with(*b, &h, mac), ORVEXER_OK);
            EXPECT_EQ(to_hex(mac, bits / 8), reference_mac(bits, key, message)) << b->name << " " << bits;
        }
    }
}

// --- HKDF --------------------------------------------------------------------

std::vector<std::uint8_t> reference_okm(unsigned bits, const std::vector<std::uint8_t> &salt,
                                        const std::vector<std::uint8_t> &ikm,
                                        const std::vector<std::uint8_t> &info, std::size_t out_bytes) {
    // The extra byte keeps data() non-null when no output is asked for; it is cut off again before
    // returning.
    std::vector<std::uint8_t> out(out_bytes + 1);
    // The reference takes the input key material before the salt, whereas orvexer_hkdf takes the
    // salt first. Swapping them here would compile without complaint, since both are byte pointers
    // with a length.
    EXPECT_EQ(reference_hkdf(bits, ikm.data(), ikm.size(), salt.data(), salt.size(), info.data(),
                             info.size(), out.data(), out_bytes),
              0);
    out.resize(out_bytes);
    return out;
}

// The lengths of the RFC's test cases (there with SHA-256): salt, input key
// material, info and output; and the longest output, 255 digests.
struct hkdf_shape {
    std::size_t salt, ikm, info, out;
};
// With a 32-byte digest, 42 bytes of output are one whole block and 10 bytes of the second, and 82
// bytes are two blocks and 18 bytes of the third. The third shape has neither salt nor info.
constexpr hkdf_shape rfc_shapes[] = {{13, 22, 10, 42}, {80, 80, 80, 82}, {0, 22, 0, 42}};

TEST(Hkdf, EqualsTheDefinitionInTheShapesOfTheRfcCases) {
    for (int size : all_sizes()) {
        const auto bits = static_cast<unsigned>(size);
        const std::size_t hash_bytes = bits / 8;
        std::vector<hkdf_shape> shapes(std::begin(rfc_shapes), std::end(rfc_shapes));
        // HKDF numbers its output blocks with a single byte starting at 1, so 255 digests is the
        // limit: 8160 bytes for 256 bits, 1020 for 32 bits.
        shapes.push_back({16, 16, 5, 255 * hash_bytes});
        // Asking for no output is valid and returns ORVEXER_OK, even though there is nothing to
        // compare but empty vectors.
        shapes.push_back({1, 1, 1, 0});
        for (const hkdf_shape &k : shapes) {
            SCOPED_TRACE(std::to_string(size) + "-bit HKDF: salt " + std::to_string(k.salt) + ", ikm " +
                         std::to_string(k.ikm) + ", info " + std::to_string(k.info) + ", " +
                         std::to_string(k.out) + " bytes out");
            // The three seeds differ so that mixed-up arguments change the result. In the shape
            // 80, 80, 80 the lengths are equal and only the contents tell salt, key material and
            // info apart.
            const auto salt = pattern(k.salt, 1), ikm = pattern(k.ikm, 2), info = pattern(k.info, 3);
            const auto want = reference_okm(bits, salt, ikm, info, k.out);
            std::vector<std::uint8_t> okm(k.out + 1);
            ASSERT_EQ(orvexer_hkdf(bits, salt.data(), salt.size(), ikm.data(), ikm.size(), info.data(),
                                   info.size(), okm.data(), k.out),
                      ORVEXER_OK);
            okm.resize(k.out);
            EXPECT_EQ(okm, want);

            // The two steps on their own give the same.
            std::uint8_t prk[64];
            // The PRK is one digest long, so only hash_bytes of the 64-byte buffer are filled and
            // handed on to expand.
            ASSERT_EQ(orvexer_hkdf_extract(bits, salt.data(), salt.size(), ikm.data(), ikm.size(), prk),
                      ORVEXER_OK);
            std::vector<std::uint8_t> expanded(k.out + 1);
            ASSERT_EQ(orvexer_hkdf_expand(bits, prk, hash_bytes, info.data(), info.size(),
                                          expanded.data(), k.out),
                      ORVEXER_OK);
            expanded.resize(k.out);
            EXPECT_EQ(expanded, want);
        }
    }
}

TEST(Hkdf, EmptySaltIsOneDigestOfZeros) {
    const auto ikm = pattern(30, 4);
    for (unsigned bits : {32u, 256u, 512u}) {
        // The salt is the HMAC key of the extract step, and HMAC pads short keys with zeros to a
        // whole block. No salt and a digest of zeros therefore become the same 64 zero bytes.
        const std::vector<std::uint8_t> zeros(bits / 8, 0);
        std::uint8_t without[100], with_zeros[100];
        // 100 bytes need several output blocks at each size: 25 at 32 bits, 4 at 256 and 2 at 512,
        // the last one partly used in the latter two.
        ASSERT_EQ(orvexer_hkdf(bits, nullptr, 0, ikm.data(), ikm.size(), "i", 1, without, 100), ORVEXER_OK);
        ASSERT_EQ(orvexer_hkdf(bits, zeros.data(), zeros.size(), ikm.data(), ikm.size(), "i", 1,
                               with_zeros, 100),
                  ORVEXER_OK);
        EXPECT_EQ(bytes_of(without, 100), bytes_of(with_zeros, 100)) << bits;
    }
}

TEST(Hkdf, RefusalsWriteNothing) {
    const auto salt = pattern(8, 5), ikm = pattern(20, 6), info = pattern(12, 7);
    // 16384 bytes, more than the longest request below, 255 * 64 + 1 = 16321. Even a call that
    // wrongly went ahead would stay inside the buffer and show up in the comparison.
    std::vector<std::uint8_t> okm(255 * 64 + 64, 0x5a);
    const auto untouched = okm;
    struct refusal {
        const char *what;
        unsigned bits;
        const void *ikm;
        std::size_t okm_bytes;
        int result;
    };
    // The limit depends on the digest size, hence three rows for it: 8161, 1021 and 16321 bytes
    // are each one too many for their size, though 1021 bytes would be fine at 256 bits.
    const refusal refusals[] = {
        {"one byte more than 255 digests of 256 bits", 256, ikm.data(), 255 * 32 + 1, ORVEXER_ERR_ARGUMENT},
        {"one byte more than 255 digests of 32 bits", 32, ikm.data(), 255 * 4 + 1, ORVEXER_ERR_ARGUMENT},
        {"one byte more than 255 digests of 512 bits", 512, ikm.data(), 255 * 64 + 1, ORVEXER_ERR_ARGUMENT},
        {"a null ikm of 20 bytes", 256, nullptr, 32, ORVEXER_ERR_ARGUMENT},
        {"digest size 100", 100, ikm.data(), 32, ORVEXER_ERR_DIGEST_SIZE},
    };
    for (const refusal &r : refusals) {
        EXPECT_EQ(orvexer_hkdf(r.bits, salt.data(), salt.size(), r.ikm, ikm.size(), info.data(),
                               info.size(), okm.data(), r.okm_bytes),
                  r.result)
            << r.what;
        // Expand takes no input key material, so the row with the null pointer has no counterpart
        // there. The PRK is given as 64 bytes, at least a digest for each size in the table, so
        // its length cannot be the reason for the refusal.
        if (r.ikm != nullptr) {
            std::uint8_t prk[64];
            std::memset(prk, 0x5a, sizeof prk);
            EXPECT_EQ(orvexer_hkdf_expand(r.bits, prk, sizeof prk, info.data(), info.size(), okm.data(),
                                          r.okm_bytes),
                      r.result)
                << "expand: " << r.what;
        }
        EXPECT_EQ(okm, untouched) << r.what;
    }
    EXPECT_EQ(orvexer_hkdf(256, salt.data(), salt.size(), ikm.data(), ikm.size(), info.data(), info.size(),
                           nullptr, 1),
              ORVEXER_ERR_ARGUMENT);
    // okm stands in as the PRK destination, so the last comparison of the test covers this call
    // too.
    EXPECT_EQ(orvexer_hkdf_extract(256, nullptr, 3, ikm.data(), ikm.size(), okm.data()), ORVEXER_ERR_ARGUMENT);
    // A PRK shorter than a digest is not one extract can give.
    EXPECT_EQ(orvexer_hkdf_expand(256, ikm.data(), 31, info.data(), info.size(), okm.data(), 10),
              ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(okm, untouched);
}

TEST(Hkdf, OutputOverTheKeyIsFineOverTheInfoRefused) {
    const auto salt = pattern(8, 8), ikm = pattern(64, 9), info = pattern(40, 10);
    const auto want = reference_okm(256, salt, ikm, info, 64);

    // Input and output are both 64 bytes at the same address. This works because extract has
    // consumed the key material before expand writes its first block.
    std::vector<std::uint8_t> buffer = ikm; // the key derived in place
    ASSERT_EQ(orvexer_hkdf(256, salt.data(), salt.size(), buffer.data(), buffer.size(), info.data(),
                           info.size(), buffer.data(), 64),
              ORVEXER_OK);
    EXPECT_EQ(buffer, want);

    std::uint8_t prk[64];
    ASSERT_EQ(orvexer_hkdf_extract(256, salt.data(), salt.size(), ikm.data(), ikm.size(), prk), ORVEXER_OK);
    // The PRK fills the first 32 bytes and the output is 64, so the first output block lands on
    // the PRK while the second is still to be computed. Expand must have absorbed the PRK before
    // it writes.
    std::vector<std::uint8_t> over_prk(prk, prk + 32);
    over_prk.resize(64);
    ASSERT_EQ(orvexer_hkdf_expand(256, over_prk.data(), 32, info.data(), info.size(), over_prk.data(), 64),
              ORVEXER_OK);
    EXPECT_EQ(over_prk, want);

    std::vector<std::uint8_t> joined(info);
    joined.resize(200, 0x5a);
    const auto before = joined;
    // Each output block hashes the info again, so a first block written over it would spoil the
    // second; hence the refusal. Offset 0 covers all 40 info bytes, 20 the latter half, and 39
    // just the last byte.
    for (std::size_t offset : {0, 20, 39}) {
        EXPECT_EQ(orvexer_hkdf(256, salt.data(), salt.size(), ikm.data(), ikm.size(), joined.data(), 40,
                               joined.data() + offset, 64),
                  ORVEXER_ERR_ARGUMENT)
            << offset;
        EXPECT_EQ(joined, before);
    }
    // Right after the info is fine.
    ASSERT_EQ(orvexer_hkdf(256, salt.data(), salt.size(), ikm.data(), ikm.size(), joined.data(), 40,
                           joined.data() + 40, 64),
              ORVEXER_OK);
    // The 64 output bytes occupy 40 to 103; the info in front of them is 0 to 39.
    EXPECT_EQ(std::vector<std::uint8_t>(joined.begin() + 40, joined.begin() + 104), want);
}

// --- verify ------------------------------------------------------------------

TEST(Verify, EqualOnlyWhenEveryBitIs) {
    const auto a = pattern(100, 11);
    // Passing the same pointer twice is allowed and compares equal.
    EXPECT_EQ(orvexer_verify(a.data(), a.data(), a.size()), ORVEXER_OK);
    auto b = a;
    EXPECT_EQ(orvexer_verify(a.data(), b.data(), a.size()), ORVEXER_OK);
    // Each of the 800 bits is flipped alone and flipped back by the second XOR. After the loop b
    // equals a again, which the check on the first 50 bytes further down relies on.
    for (std::size_t i = 0; i < b.size(); ++i)
        for (unsigned bit = 0; bit < 8; ++bit) {
            b[i] ^= static_cast<std::uint8_t>(1u << bit);
            ASSERT_EQ(orvexer_verify(a.data(), b.data(), b.size()), ORVEXER_ERR_MISMATCH)
                << "byte " << i << " bit " << bit;
            b[i] ^= static_cast<std::uint8_t>(1u << bit);
        }
    // All bytes different: the fold saturates and must still say so.
    std::vector<std::uint8_t> c(a.size());
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<std::uint8_t>(~a[i]);
    EXPECT_EQ(orvexer_verify(a.data(), c.data(), c.size()), ORVEXER_ERR_MISMATCH);
    // Only the given length counts.
    b[50] ^= 1;
    // Byte 50 differs, but a length of 50 covers only bytes 0 to 49.
    EXPECT_EQ(orvexer_verify(a.data(), b.data(), 50), ORVEXER_OK);

    EXPECT_EQ(orvexer_verify(nullptr, nullptr, 0), ORVEXER_OK);
    EXPECT_EQ(orvexer_verify(nullptr, a.data(), 1), ORVEXER_ERR_ARGUMENT);
    EXPECT_EQ(orvexer_verify(a.data(), nullptr, 1), ORVEXER_ERR_ARGUMENT);
}

// Keys, salts, infos and messages are hashed as messages: 2^61 bytes or more
// is more than 2^64 - 1 bits, refused with ORVEXER_ERR_LENGTH after every
// other check and before anything is read or written.
TEST(Keys, LengthsPastTheLongestMessage) {
    if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) GTEST_SKIP() << "size_t cannot hold such a length here";
    // This is 2^61 bytes. Times 8 it is 2^64 bits, which wraps to 0 in 64 bits, so a length check
    // made after the multiplication would see an empty message.
    const std::size_t huge = static_cast<std::size_t>(UINT64_MAX / 8 + 1);
    const auto key = pattern(10, 3);
    std::vector<std::uint8_t> out(64, 0x5a);
    const auto untouched = out;
    // Never read: every call below is refused. The info lies past the
    // output, so that a huge info does not cover it.
    const std::uint8_t *past = out.data() + out.size();
    struct call {
        const char *what;
        // Each entry gets the same four values and picks what it needs; key has 10 real bytes and
        // out has 64. The lambdas capture nothing, so they convert to this pointer type.
        int (*run)(const std::uint8_t *key, std::uint8_t *out, const std::uint8_t *past, std::size_t huge);
        int result;
    };
    const call calls[] = {
        {"hmac_init, huge key",
         [](const std::uint8_t *k, std::uint8_t *, const std::uint8_t *, std::size_t n) {
             orvexer_hmac_state h;
             return orvexer_hmac_init(&h, 256, k, n);
         },
         ORVEXER_ERR_LENGTH},
        {"hmac_init, huge null key",
         [](const std::uint8_t *, std::uint8_t *, const std::uint8_t *, std::size_t n) {
             orvexer_hmac_state h;
             // Both the null pointer and the length are wrong here. The argument error wins, which
             // fixes the order of the checks.
             return orvexer_hmac_init(&h, 256, nullptr, n);
         },
         ORVEXER_ERR_ARGUMENT},
        {"hmac, huge message",
         [](const std::uint8_t *k, std::uint8_t *o, const std::uint8_t *, std::size_t n) {
             return orvexer_hmac(256, k, 10, k, n, o);
         },
         ORVEXER_ERR_LENGTH},
        {"hmac, huge key",
         [](const std::uint8_t *k, std::uint8_t *o, const std::uint8_t *, std::size_t n) {
             return orvexer_hmac(512, k, n, k, 10, o);
         },
         ORVEXER_ERR_LENGTH},
        {"hkdf, huge ikm",
         [](const std::uint8_t *k, std::uint8_t *o, const std::uint8_t *p, std::size_t n) {
             return orvexer_hkdf(256, k, 10, k, n, p, 4, o, 32);
         },
         ORVEXER_ERR_LENGTH},
        {"hkdf, huge salt",
         [](const std::uint8_t *k, std::uint8_t *o, const std::uint8_t *p, std::size_t n) {
             return orvexer_hkdf(256, k, n, k, 10, p, 4, o, 32);
         },
         ORVEXER_ERR_LENGTH},
        {"hkdf, huge info",
         [](const std::uint8_t *k, std::uint8_t *o, const std::uint8_t *p, std::size_t n) {
             return orvexer_hkdf(256, k, 10, k, 10, p, n, o, 32);
         },
         ORVEXER_ERR_LENGTH},
        {"hkdf, huge info and too long an output",
         [](const std::uint8_t *k, std::uint8_t *o, const std::uint8_t *p, std::size_t n) {
             // Again two faults at once: 8161 bytes of output exceed the limit for 256 bits, and
             // that is reported before the oversized info.
             return orvexer_hkdf(256, k, 10, k, 10, p, n, o, 255 * 32 + 1);
         },
         ORVEXER_ERR_ARGUMENT},
        {"hkdf_extract, huge ikm",
         [](const std::uint8_t *k, std::uint8_t *o, const std::uint8_t *, std::size_t n) {
             return orvexer_hkdf_extract(256, k, 10, k, n, o);
         },
         ORVEXER_ERR_LENGTH},
        {"hkdf_expand, huge prk",
         [](const std::uint8_t *k, std::uint8_t *o, const std::uint8_t *p, std::size_t n) {
             return orvexer_hkdf_expand(256, k, n, p, 4, o, 32);
         },
         ORVEXER_ERR_LENGTH},
    };
    for (const call &c : calls) {
        EXPECT_EQ(c.run(key.data(), out.data(), past, huge), c.result) << c.what;
        EXPECT_EQ(out, untouched) << c.what << ": output written";
    }

    // A refused update leaves the record as it was, and it carries on.
    orvexer_hmac_state h;
    ASSERT_EQ(orvexer_hmac_init(&h, 256, key.data(), key.size()), ORVEXER_OK);
    ASSERT_EQ(orvexer_hmac_update(&h, "ab", 2), ORVEXER_OK);
    const auto before = bytes_of(&h, sizeof h);
    // Two bytes have already been taken in, so this is a refusal in mid-message. Unlike a misused
    // record, the computation stays valid afterwards.
    EXPECT_EQ(orvexer_hmac_update(&h, key.data(), huge), ORVEXER_ERR_LENGTH);
    EXPECT_EQ(bytes_of(&h, sizeof h), before);
    ASSERT_EQ(orvexer_hmac_update(&h, "c", 1), ORVEXER_OK);
    std::uint8_t mac[32], want[32];
    ASSERT_EQ(orvexer_hmac_final(&h, mac), ORVEXER_OK);
    // The pieces accepted were "ab" and "c", so the MAC must be that of "abc", as if the refused
    // call had not been made.
    ASSERT_EQ(orvexer_hmac(256, key.data(), key.size(), "abc", 3, want), ORVEXER_OK);
    EXPECT_EQ(bytes_of(mac, 32), bytes_of(want, 32));
}

TEST(ResultCodes, NewCodesHaveTheirOwnText) {
    // 12345 is used as a code without a text of its own; a known code that fell through to the
    // same fallback would compare equal to it.
    const std::string unknown = orvexer_strerror(12345);
    for (int code : {ORVEXER_ERR_MISMATCH, ORVEXER_ERR_SAVED_STATE}) {
        EXPECT_NE(orvexer_strerror(code), unknown) << code;
    }
    // One side is made a std::string so that the texts are compared; two plain char pointers would
    // be compared by address.
    EXPECT_NE(std::string(orvexer_strerror(ORVEXER_ERR_MISMATCH)),
              orvexer_strerror(ORVEXER_ERR_SAVED_STATE));
}

} // namespace
} // namespace orvexer::test
