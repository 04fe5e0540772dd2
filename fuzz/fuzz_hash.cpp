// SPDX-License-Identifier: Apache-2.0
// The hash API under random digest sizes, messages, bit lengths and
// sequences of Update pieces.
//
// Every available backend, fed the message in the fuzzed pieces, must give
// the digest that the one-shot Hash gives; the low bits of a partial last
// byte must not matter; an Update after a partial byte must be refused
// without reading anything or changing the record; a refused digest size
// must leave record and digest untouched. Each piece is copied so that it
// ends (or, by the fuzzer's choice, starts) at an inaccessible page, and the
// digest is written so that it ends at one: a read past ceil(bits / 8) or a
// write past digest_bits / 8 faults.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "guarded_region.h"
#include "orvexer_backend.h"
#include "orvexer_o32_nist.h"

namespace {

using orvexer::fuzz::guarded_region;

constexpr std::size_t max_message_bytes = 1 << 20;

[[noreturn]] void fail(const char *what, const char *backend_name, int digest_bits,
                       std::uint64_t bits) {
    std::fprintf(stderr, "fuzz_hash: %s (backend %s, %d-bit digest, %llu-bit message)\n", what,
                 backend_name, digest_bits, static_cast<unsigned long long>(bits));
    std::abort();
}

struct piece {
    std::size_t offset_bytes;
    std::uint64_t bits;
    bool at_head;  // placed after the leading guard page instead of before the trailing one
    bool null_if_empty;
};

// Places a copy of the piece's bytes against a guard page and returns it.
const std::uint8_t *place(const guarded_region &r, const std::uint8_t *message, const piece &p) {
    const std::size_t bytes = static_cast<std::size_t>((p.bits + 7) / 8);
    if (bytes == 0) return p.null_if_empty ? nullptr : r.forbidden();
    std::uint8_t *dst = p.at_head ? r.head() : r.tail(bytes);
    std::memcpy(dst, message + p.offset_bytes, bytes);
    return dst;
}

// Digest written against the trailing guard page, the bytes in front of it
// filled with a pattern that must survive.
class digest_slot {
public:
    explicit digest_slot(const guarded_region &r, std::uint8_t fill) : r_(r), fill_(fill) {
        std::memset(r_.tail(front + 64), fill_, front + 64);
    }
    std::uint8_t *at(int digest_bits) const { return r_.tail(static_cast<std::size_t>(digest_bits / 8)); }
    // True when nothing before the digest of digest_bits was written.
    bool front_intact(int digest_bits) const {
        const std::size_t n = static_cast<std::size_t>(digest_bits / 8);
        const std::uint8_t *p = r_.tail(n + front);
        for (std::size_t i = 0; i < front; ++i)
            if (p[i] != fill_) return false;
        return true;
    }
    bool all_intact() const { return front_intact(0); }

private:
    static constexpr std::size_t front = 64;
    const guarded_region &r_;
    std::uint8_t fill_;
};

void check_bad_size(int digest_bits, const std::uint8_t *message, std::uint64_t bits,
                    const guarded_region &out) {
    digest_slot slot(out, 0x5a);
    if (Hash(digest_bits, message, bits, out.tail(64)) != HASH_BAD_SIZE)
        fail("Hash accepted a bad digest size", "-", digest_bits, bits);
    if (!slot.all_intact()) fail("Hash with a bad size wrote to the digest", "-", digest_bits, bits);
    HashState s;
    std::memset(&s, 0xa5, sizeof s);
    HashState before;
    std::memcpy(&before, &s, sizeof s);
    if (Init(&s, digest_bits) != HASH_BAD_SIZE)
        fail("Init accepted a bad digest size", "-", digest_bits, bits);
    if (std::memcmp(&before, &s, sizeof s) != 0)
        fail("Init with a bad size wrote to the record", "-", digest_bits, bits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static guarded_region in(max_message_bytes);
    static guarded_region out(4096);

    FuzzedDataProvider fdp(data, size);
    const std::uint8_t size_choice = fdp.ConsumeIntegral<std::uint8_t>();
    const unsigned trim_bits = fdp.ConsumeIntegralInRange<unsigned>(0, 7);
    const unsigned piece_count = fdp.ConsumeIntegralInRange<unsigned>(0, 24);
    struct wish {
        std::size_t bytes;
        bool at_head;
        bool null_if_empty;
    };
    std::vector<wish> wishes(piece_count);
    for (wish &w : wishes) {
        // Mostly small pieces, sometimes several blocks at once.
        const std::uint8_t k = fdp.ConsumeIntegral<std::uint8_t>();
        w.bytes = k < 224 ? k % 80 : 64u * (k % 8) + (k % 3);
        w.at_head = fdp.ConsumeBool();
        w.null_if_empty = fdp.ConsumeBool();
    }
    const unsigned refused_bits_choice = fdp.ConsumeIntegralInRange<unsigned>(0, 3);
    const std::uint8_t garbage = fdp.ConsumeIntegral<std::uint8_t>();
    const std::vector<std::uint8_t> message = fdp.ConsumeRemainingBytes<std::uint8_t>();
    if (message.size() > max_message_bytes) return 0;

    std::uint64_t total_bits = 8 * static_cast<std::uint64_t>(message.size());
    if (total_bits >= trim_bits) total_bits -= trim_bits;

    static const int bad_sizes[] = {0, -32, 16, 31, 33, 544, 1024, 0x7fffffff, -0x7fffffff - 1, 511};
    if (size_choice >= 240) {
        check_bad_size(bad_sizes[size_choice % std::size(bad_sizes)], message.data(), total_bits, out);
        return 0;
    }
    const int digest_bits = 32 * (1 + size_choice % 16);
    const std::size_t digest_bytes = static_cast<std::size_t>(digest_bits / 8);

    // The pieces: whole bytes, as the fuzzer asked, the last one taking what
    // is left (and the partial byte, if any).
    std::vector<piece> pieces;
    std::size_t offset = 0;
    for (const wish &w : wishes) {
        const std::size_t left_bits = static_cast<std::size_t>(total_bits) - 8 * offset;
        if (8 * w.bytes >= left_bits) break;
        pieces.push_back({offset, 8 * static_cast<std::uint64_t>(w.bytes), w.at_head, w.null_if_empty});
        offset += w.bytes;
    }
    pieces.push_back({offset, total_bits - 8 * offset, false, false});

    // The reference digest: one-shot Hash on the whole message.
    digest_slot reference_slot(out, garbage);
    const std::uint8_t *whole = place(in, message.data(), {0, total_bits, false, false});
    if (Hash(digest_bits, whole, total_bits, reference_slot.at(digest_bits)) != HASH_OK)
        fail("Hash refused a valid size", "-", digest_bits, total_bits);
    if (!reference_slot.front_intact(digest_bits))
        fail("Hash wrote before the digest", "-", digest_bits, total_bits);
    std::vector<std::uint8_t> reference(reference_slot.at(digest_bits),
                                        reference_slot.at(digest_bits) + digest_bytes);

    auto same_as_reference = [&](const std::uint8_t *d) {
        return std::memcmp(d, reference.data(), digest_bytes) == 0;
    };

    for (const orvexer::backend *b : orvexer::available_backends()) {
        // One-shot with this backend.
        {
            digest_slot slot(out, static_cast<std::uint8_t>(garbage ^ 0xff));
            whole = place(in, message.data(), {0, total_bits, true, false});
            orvexer::hash_with(*b, digest_bits, whole, total_bits, slot.at(digest_bits));
            if (!same_as_reference(slot.at(digest_bits)))
                fail("one-shot digest differs from Hash", b->name, digest_bits, total_bits);
            if (!slot.front_intact(digest_bits))
                fail("hash_with wrote before the digest", b->name, digest_bits, total_bits);
        }
        // The low bits of a partial last byte carry no meaning.
        if (total_bits % 8 != 0) {
            std::vector<std::uint8_t> flipped(message.begin(), message.end());
            flipped[static_cast<std::size_t>(total_bits / 8)] ^=
                static_cast<std::uint8_t>(0xffu >> (total_bits % 8));
            digest_slot slot(out, garbage);
            whole = place(in, flipped.data(), {0, total_bits, false, false});
            orvexer::hash_with(*b, digest_bits, whole, total_bits, slot.at(digest_bits));
            if (!same_as_reference(slot.at(digest_bits)))
                fail("the unused low bits of the last byte changed the digest", b->name, digest_bits,
                     total_bits);
        }
        // In pieces, each against a guard page.
        HashState s;
        std::memset(&s, garbage, sizeof s);
        if (Init(&s, digest_bits) != HASH_OK) fail("Init refused a valid size", b->name, digest_bits, total_bits);
        for (const piece &p : pieces)
            if (orvexer::update_with(*b, &s, place(in, message.data(), p), p.bits) != HASH_OK)
                fail("Update refused a piece", b->name, digest_bits, total_bits);
        if (total_bits % 8 != 0) {
            // After a partial byte, Update is refused, reads nothing (its data
            // pointer leads into the guard page) and changes nothing.
            static const std::uint64_t refused_bits[] = {0, 8, 1000, 1ull << 40};
            HashState before;
            std::memcpy(&before, &s, sizeof s);
            if (orvexer::update_with(*b, &s, in.forbidden(), refused_bits[refused_bits_choice]) != ORVEXER_ERR_CALL_ORDER)
                fail("Update after a partial byte was not refused", b->name, digest_bits, total_bits);
            if (std::memcmp(&before, &s, sizeof s) != 0)
                fail("a refused Update changed the record", b->name, digest_bits, total_bits);
        }
        digest_slot slot(out, garbage);
        if (orvexer::final_with(*b, &s, slot.at(digest_bits)) != HASH_OK)
            fail("Final did not return HASH_OK", b->name, digest_bits, total_bits);
        if (!same_as_reference(slot.at(digest_bits)))
            fail("digest in pieces differs from Hash", b->name, digest_bits, total_bits);
        if (!slot.front_intact(digest_bits))
            fail("Final wrote before the digest", b->name, digest_bits, total_bits);
    }

    // The public Update and Final, in the same pieces.
    HashState s;
    Init(&s, digest_bits);
    for (const piece &p : pieces) Update(&s, place(in, message.data(), p), p.bits);
    digest_slot slot(out, garbage);
    Final(&s, slot.at(digest_bits));
    if (!same_as_reference(slot.at(digest_bits)))
        fail("Update/Final differ from Hash", "active", digest_bits, total_bits);
    return 0;
}
