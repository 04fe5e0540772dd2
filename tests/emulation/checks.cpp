// SPDX-License-Identifier: Apache-2.0
// The backends held to the portable one on a processor that this machine
// may lack, run under an emulator without an operating system: the known
// answers on every backend; compression and finalisation from random
// records; random messages of every length from 0 to 4096 bits, whole and in
// random pieces, over all sixteen digest sizes; long messages whose round
// counter borrows across its bytes; the many-message path of every backend
// that has a lane kernel, and the kernels alone with lanes of very unequal
// lengths. Every line of output starts with PASS,
// FAIL or INFO, and the last one counts them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../hash/known_digests.h"
#include "orvexer_backend.h"
#include "support.h"

namespace orvexer::emulated {
namespace {

using emulation::put;

// A small generator with a fixed seed per check (splitmix64).
struct random_bits {
    std::uint64_t s;
    std::uint64_t next() noexcept {
        std::uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    std::uint8_t byte() noexcept { return static_cast<std::uint8_t>(next()); }
};

// Mismatches of the running check; the first few are described.
int mismatches = 0;

bool report(bool ok, const backend &b, const char *what, std::uint64_t a = 0, std::uint64_t c = 0) {
    if (ok) return true;
    if (++mismatches <= 5) {
        put("INFO   mismatch: ");
        put(b.name);
        put(", ");
        put(what);
        put(" (");
        emulation::put_unsigned(a);
        put(", ");
        emulation::put_unsigned(c);
        put(")\n");
    }
    return false;
}

backend_list fast_backends() {
    backend_list all = available_backends(), fast;
    for (const backend *b : all)
        if (b != &backends::portable) fast.items[fast.count++] = b;
    return fast;
}

bool same_record(const core_state &a, const core_state &b) {
    return std::memcmp(a.state, b.state, sizeof a.state) == 0 &&
           std::memcmp(a.checksum, b.checksum, sizeof a.checksum) == 0 &&
           a.processed_bits == b.processed_bits &&
           std::memcmp(a.buffer, b.buffer, sizeof a.buffer) == 0 && a.buffer_bits == b.buffer_bits &&
           a.round_counter == b.round_counter && a.digest_bits == b.digest_bits;
}

// The processor under the emulator has every feature that a backend of this
// build needs, and the dispatch sees them all (CPUID and the state saved in
// XCR0, which start.S enabled).
void every_compiled_backend_is_available() {
    const backend_list compiled = backends_for(~std::uint32_t{0});
    const backend_list here = available_backends();
    put("INFO   backends:");
    for (const backend *b : here) {
        put(' ');
        put(b->name);
    }
    put('\n');
    report(compiled.count == here.count, backends::portable, "backends available, compiled", here.count,
           compiled.count);
    for (std::size_t i = 0; i < compiled.count && i < here.count; ++i)
        report(compiled.items[i] == here.items[i], *here.items[i], "differs from the compiled list at", i);
}

unsigned hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

void known_answers() {
    for (const backend *b : available_backends()) {
        for (const test::known_digest &k : test::known_digests) {
            std::uint8_t message[64] = {}, expected[64] = {}, digest[64] = {};
            const std::size_t message_bytes = std::strlen(k.message) / 2;
            for (std::size_t i = 0; i < message_bytes && i < sizeof message; ++i)
                message[i] = static_cast<std::uint8_t>(16 * hex_value(k.message[2 * i]) + hex_value(k.message[2 * i + 1]));
            const std::size_t digest_bytes = static_cast<std::size_t>(k.digest_bits / 8);
            for (std::size_t i = 0; i < digest_bytes; ++i)
                expected[i] = static_cast<std::uint8_t>(16 * hex_value(k.digest[2 * i]) + hex_value(k.digest[2 * i + 1]));
            const int rc = hash_with(*b, static_cast<unsigned>(k.digest_bits), message, k.bits, digest);
            report(rc == ORVEXER_OK && std::memcmp(digest, expected, digest_bytes) == 0, *b,
                   "known answer: message bits, digest bits", k.bits, static_cast<std::uint64_t>(k.digest_bits));
        }
    }
}

// A record with every field random, within what an update leaves between
// calls.
core_state random_record(random_bits &rng, std::uint64_t counter) {
    core_state s;
    std::memset(&s, 0, sizeof s);
    for (auto &w : s.state) w = rng.next();
    for (auto &w : s.checksum) w = rng.next();
    for (auto &x : s.buffer) x = rng.byte();
    s.processed_bits = rng.next() & ~std::uint64_t{511};
    s.buffer_bits = static_cast<std::uint32_t>(rng.next() % 512);
    s.round_counter = counter;
    s.digest_bits = static_cast<std::uint32_t>(32 * (1 + rng.next() % 16));
    return s;
}

// Counters where the decrement borrows across bytes or wraps, and random
// ones: every byte of the counter must land in its own row of column 1.
void random_records() {
    random_bits rng{20261221};
    std::uint64_t counters[46] = {0, 1, 5, 0x100, 1ull << 32, ~0ull};
    for (std::size_t i = 6; i < 46; ++i) counters[i] = rng.next();
    std::uint8_t blocks[64 * 5];
    for (std::uint64_t counter : counters) {
        for (auto &x : blocks) x = rng.byte();
        const core_state start = random_record(rng, counter);
        const std::size_t count = 1 + rng.next() % 5;
        const std::uint64_t length = rng.next();
        core_state reference = start;
        std::uint8_t digest_reference[64] = {};
        backends::portable.compress(reference, blocks, count);
        const core_state compressed = reference;
        backends::portable.finish(reference, length, digest_reference);
        for (const backend *b : fast_backends()) {
            core_state mine = start;
            std::uint8_t digest_mine[64] = {};
            b->compress(mine, blocks, count);
            report(same_record(mine, compressed), *b, "compress: blocks, counter", count, counter);
            b->finish(mine, length, digest_mine);
            report(std::memcmp(digest_mine, digest_reference, sizeof digest_mine) == 0 &&
                       same_record(mine, reference),
                   *b, "finish: digest bits, counter", start.digest_bits, counter);
        }
    }
}

// The digest of bits bits of message given in random pieces: whole bytes,
// zero-length pieces included, the last piece possibly ending inside a byte.
void digest_in_pieces(const backend &b, random_bits &rng, unsigned digest_bits, const std::uint8_t *message,
                      std::uint64_t bits, std::uint64_t largest_piece_bytes, std::uint8_t *digest) {
    core_state s;
    init_fields(s, digest_bits);
    std::uint64_t done = 0;
    while (done < bits) {
        std::uint64_t piece = 8 * (rng.next() % (largest_piece_bytes + 1));
        if (piece >= bits - done) piece = bits - done;
        update_with(b, &s, message + done / 8, piece);
        done += piece;
    }
    final_with(b, &s, digest);
}

void random_messages_whole_and_in_pieces() {
    random_bits rng{4096};
    std::uint8_t message[513];
    const backend_list fast = fast_backends();
    for (std::uint64_t bits = 0; bits <= 4096; ++bits) {
        for (auto &x : message) x = rng.byte();
        const unsigned digest_bits = static_cast<unsigned>(32 * (1 + bits % 16));
        std::uint8_t reference[64] = {};
        hash_with(backends::portable, digest_bits, message, bits, reference);
        for (const backend *b : fast) {
            std::uint8_t whole[64] = {}, pieces[64] = {};
            hash_with(*b, digest_bits, message, bits, whole);
            report(std::memcmp(whole, reference, sizeof whole) == 0, *b, "one call: bits, digest bits", bits,
                   digest_bits);
            digest_in_pieces(*b, rng, digest_bits, message, bits, 79, pieces);
            report(std::memcmp(pieces, reference, sizeof pieces) == 0, *b, "in pieces: bits, digest bits", bits,
                   digest_bits);
        }
    }
}

// 640 blocks and a few bytes: over 5,000 rounds, so the counter's second
// byte changes many times within one call.
std::uint8_t long_message[64 * 640 + 3];

void long_messages() {
    random_bits rng{640};
    for (auto &x : long_message) x = rng.byte();
    const std::uint64_t bits = 8 * sizeof long_message - 5;
    for (unsigned digest_bits : {224u, 256u, 288u, 512u}) {
        std::uint8_t reference[64] = {};
        hash_with(backends::portable, digest_bits, long_message, bits, reference);
        for (const backend *b : fast_backends()) {
            std::uint8_t whole[64] = {}, pieces[64] = {};
            hash_with(*b, digest_bits, long_message, bits, whole);
            report(std::memcmp(whole, reference, sizeof whole) == 0, *b, "long message: bits, digest bits", bits,
                   digest_bits);
            digest_in_pieces(*b, rng, digest_bits, long_message, bits, 3000, pieces);
            report(std::memcmp(pieces, reference, sizeof pieces) == 0, *b, "long message in pieces: bits, digest bits", bits,
                   digest_bits);
        }
    }
}

// Backends with a lane kernel.
backend_list many_backends() {
    backend_list all = available_backends(), many;
    for (const backend *b : all)
        if (b->hash_lanes != nullptr) many.items[many.count++] = b;
    return many;
}

// Random bytes that the messages of the many-message checks are cut from,
// at random (mostly unaligned) offsets.
std::uint8_t pool[8192];

void fill_pool(random_bits &rng) {
    for (auto &x : pool) x = rng.byte();
}

const std::uint8_t *cut(random_bits &rng, std::size_t length) {
    return pool + rng.next() % (sizeof pool - length + 1);
}

// Lengths at block edges, whole blocks, and short random ones.
std::size_t pick_length(random_bits &rng) {
    static const std::size_t edges[] = {0, 1, 63, 64, 65, 127, 128, 129, 191, 256, 575, 576, 577};
    switch (rng.next() % 3) {
    case 0: return edges[rng.next() % (sizeof edges / sizeof edges[0])];
    case 1: return 64 * (rng.next() % 12);
    default: return rng.next() % 700;
    }
}

// Counts 0 to 17 (fewer than a group, whole groups, groups and
// stragglers) of mixed lengths over all sixteen digest sizes, through each
// backend's many-message path; empty messages given as null pointers in
// every other batch. No byte past the last digest may change.
void many_messages_counts_and_lengths() {
    random_bits rng{1117};
    fill_pool(rng);
    constexpr std::size_t most = 17;
    const backend_list many = many_backends();
    for (unsigned digest_bits = 32; digest_bits <= 512; digest_bits += 32) {
        const std::size_t n = digest_bits / 8;
        for (std::size_t count = 0; count <= most; ++count) {
            const void *messages[most];
            std::size_t lengths[most];
            std::uint8_t reference[most * 64];
            for (std::size_t i = 0; i < count; ++i) {
                lengths[i] = pick_length(rng);
                messages[i] = lengths[i] == 0 && count % 2 == 1 ? nullptr : cut(rng, lengths[i]);
                hash_with(backends::portable, digest_bits, messages[i], 8 * lengths[i], reference + i * n);
            }
            for (const backend *b : many) {
                std::uint8_t digests[most * 64 + 1];
                std::memset(digests, 0xa5, sizeof digests);
                const int rc = hash_many_with(*b, digest_bits, messages, lengths, count, digests);
                report(rc == ORVEXER_OK, *b, "hash_many refused: count, digest bits", count, digest_bits);
                for (std::size_t i = 0; i < count; ++i)
                    report(std::memcmp(digests + i * n, reference + i * n, n) == 0, *b,
                           "hash_many: message of count, digest bits", i, digest_bits);
                report(digests[count * n] == 0xa5, *b, "hash_many wrote past the digests: count, digest bits",
                       count, digest_bits);
            }
        }
    }
}

// The lane kernels alone, every lane busy, with block counts far apart, so
// that lanes idle through many blocks and their round counters drift apart
// across several carries of the counter's low byte.
void lane_kernels_with_unequal_lanes() {
    random_bits rng{31};
    fill_pool(rng);
    static const std::size_t lane_lengths[8] = {64 * 31, 0, 64 * 7 + 3, 64 * 29 + 10,
                                                64 * 40 + 63, 64 * 33 + 1, 64 * 55, 65};
    const std::uint8_t *messages[8];
    for (std::size_t m = 0; m < 8; ++m) messages[m] = cut(rng, lane_lengths[m]);
    for (unsigned digest_bits = 32; digest_bits <= 512; digest_bits += 32) {
        const std::size_t n = digest_bits / 8;
        std::uint8_t reference[8][64];
        for (std::size_t m = 0; m < 8; ++m)
            hash_with(backends::portable, digest_bits, messages[m], 8 * lane_lengths[m], reference[m]);
        for (const backend *b : many_backends()) {
            std::uint8_t digests[8][64] = {};
            std::uint8_t *outputs[8];
            for (std::size_t m = 0; m < 8; ++m) outputs[m] = digests[m];
            if (!report(b->lanes >= 2 && b->lanes <= 8, *b, "lanes", b->lanes)) continue;
            b->hash_lanes(digest_bits, messages, lane_lengths, outputs);
            for (std::size_t m = 0; m < b->lanes; ++m)
                report(std::memcmp(digests[m], reference[m], n) == 0, *b, "lane kernel: lane, digest bits", m,
                       digest_bits);
        }
    }
}

struct check {
    const char *name;
    void (*run)();
};

const check checks[] = {
    {"every compiled backend is available", every_compiled_backend_is_available},
    {"known answers on every backend", known_answers},
    {"compress and finish from random records", random_records},
    {"random messages of 0 to 4096 bits, whole and in pieces", random_messages_whole_and_in_pieces},
    {"long messages, whole and in pieces", long_messages},
    {"many messages: counts 0 to 17 of mixed lengths, all sixteen sizes", many_messages_counts_and_lengths},
    {"lane kernels with lanes of very unequal lengths", lane_kernels_with_unequal_lanes},
};

} // namespace
} // namespace orvexer::emulated

extern "C" void emulated_main() {
    using namespace orvexer::emulated;
    using emulation::put;
    if (emulation::started_before()) {
        put("FAIL   the emulated machine restarted: a fault, an instruction it lacks?\n");
        put("emulated: 0 passed, 1 failed\n");
        return;
    }
    put("INFO   checks of the backends against the portable one\n");
    int passed = 0, failed = 0;
    for (const check &c : checks) {
        mismatches = 0;
        c.run();
        put(mismatches == 0 ? "PASS   " : "FAIL   ");
        put(c.name);
        if (mismatches != 0) {
            put(": ");
            emulation::put_unsigned(static_cast<std::uint64_t>(mismatches));
            put(" mismatches");
        }
        put('\n');
        (mismatches == 0 ? passed : failed) += 1;
    }
    put("emulated: ");
    emulation::put_unsigned(static_cast<std::uint64_t>(passed));
    put(" passed, ");
    emulation::put_unsigned(static_cast<std::uint64_t>(failed));
    put(" failed\n");
}
