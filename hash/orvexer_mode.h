// The step sequences of Orvexer, written once and instantiated by every
// backend with its own engine: the compression of 512-bit blocks in both
// variants and everything that follows the padding of the last block.
//
// An engine holds the state matrix and the round counter in whatever form
// suits the instruction set; the concept engine below lists what it offers,
// and every backend checks its engine against it.
//
// Everything here has internal linkage: each backend's file is compiled with
// its own instruction-set flags, and no copy made there may be picked by the
// linker for code that runs on other processors.
#ifndef ORVEXER_MODE_H
#define ORVEXER_MODE_H

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "orvexer_backend.h"

// Forced inlining for the step sequences and the engines' operations, so
// that an engine's registers never pass through memory between steps.
#define ORVEXER_INLINE inline __attribute__((always_inline))

namespace orvexer {

// What the step sequences need of an engine:
//   Engine(const core_state&)        loads state and round_counter
//   store(core_state&)               writes them back
//   inject_round(v)                  word injection of v into row 7, then one
//                                    mini-round
//   round()                          one mini-round alone
//   save()                           a snapshot: copy of the eight column words
//   feed_forward(snapshot)           XORs a snapshot into the state
//   column0(), column0(snapshot)     column word 0 of the state or a snapshot
template <class E>
concept engine = std::copy_constructible<typename E::snapshot> &&
    std::constructible_from<E, const core_state &> &&
    requires(E e, const E ce, core_state &s, std::uint64_t v, const typename E::snapshot &snap) {
        { ce.store(s) } noexcept;
        { e.inject_round(v) } noexcept;
        { e.round() } noexcept;
        { ce.save() } noexcept -> std::same_as<typename E::snapshot>;
        { e.feed_forward(snap) } noexcept;
        { ce.column0() } noexcept -> std::same_as<std::uint64_t>;
        { E::column0(snap) } noexcept -> std::same_as<std::uint64_t>;
    };

namespace {

// Eight bytes read as a little-endian number: the first byte is the least
// significant. One load on little-endian processors.
inline std::uint64_t load_le64(const std::uint8_t *p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Eight words in groups of three, three and two, each group closed by a
// feed-forward of the state saved before it; the last group adds one round
// of its own. The message words of a small-digest block and the checksum
// words of a large digest's finalisation both go in this way.
template <engine Engine>
ORVEXER_INLINE void inject_grouped(Engine &e, const std::uint64_t (&w)[8]) noexcept {
    auto saved = e.save();
    e.inject_round(w[0]);
    e.inject_round(w[1]);
    e.inject_round(w[2]);
    e.feed_forward(saved); saved = e.save();
    e.inject_round(w[3]);
    e.inject_round(w[4]);
    e.inject_round(w[5]);
    e.feed_forward(saved); saved = e.save();
    e.inject_round(w[6]);
    e.inject_round(w[7]);
    e.round();
    e.feed_forward(saved);
}

template <engine Engine>
ORVEXER_INLINE void compress_small(Engine &e, const std::uint8_t *block) noexcept {
    // All message words are read before the first round, so the block may
    // be the record's own buffer.
    std::uint64_t m[8];
    for (int i = 0; i < 8; ++i) m[i] = load_le64(block + 8 * i);
    inject_grouped(e, m);
}

template <engine Engine>
ORVEXER_INLINE void compress_large(Engine &e, std::uint64_t (&checksum)[8],
                           const std::uint8_t *block) noexcept {
    std::uint64_t m[8];
    for (int i = 0; i < 8; ++i) m[i] = load_le64(block + 8 * i);

    // Checksum step i absorbs column 0 as it stands just before M_i goes in;
    // step 7 reads checksum[0] as step 0 of this block left it.
    auto absorb = [&](int i) { checksum[i] ^= e.column0() + checksum[(i + 1) & 7]; };

    auto saved = e.save();
    absorb(0); e.inject_round(m[0]);
    absorb(1); e.inject_round(m[1]);
    absorb(2); e.inject_round(m[2]);
    e.feed_forward(saved); saved = e.save();
    absorb(3); e.inject_round(m[3]);
    e.round();
    absorb(4); e.inject_round(m[4]);
    e.feed_forward(saved); saved = e.save();
    absorb(5); e.inject_round(m[5]);
    absorb(6); e.inject_round(m[6]);
    absorb(7); e.inject_round(m[7]);
    e.round();
    e.feed_forward(saved);
}

// Absorbs block_count consecutive 64-byte blocks into the engine, as many
// calls of the single-block compression would, and counts them.
// Inlined into its callers, so that the engine stays in registers: a call
// would pass it through memory, which costs as much per block as the
// conversions to and from the record.
template <engine Engine>
ORVEXER_INLINE void absorb_blocks(Engine &e, core_state &s, const std::uint8_t *blocks,
                          std::size_t block_count) noexcept {
    if (s.digest_bits <= 256) {
        for (std::size_t b = 0; b < block_count; ++b) compress_small(e, blocks + 64 * b);
    } else {
        std::uint64_t checksum[8];
        std::memcpy(checksum, s.checksum, sizeof checksum);
        for (std::size_t b = 0; b < block_count; ++b) compress_large(e, checksum, blocks + 64 * b);
        std::memcpy(s.checksum, checksum, sizeof checksum);
    }
    s.processed_bits += 512 * static_cast<std::uint64_t>(block_count);
}

template <engine Engine>
void compress_blocks(core_state &s, const std::uint8_t *blocks, std::size_t block_count) noexcept {
    Engine e(s);
    absorb_blocks(e, s, blocks, block_count);
    e.store(s);
}

// The output stage: each 64-bit output word is column 0 of the state after
// two mini-rounds around a feed-forward, XORed with column 0 as it was saved.
// Words are written least significant byte first, and only digest_bits / 8
// bytes in all.
template <engine Engine>
ORVEXER_INLINE void output_words(Engine &e, unsigned digest_bits, std::uint8_t *digest) noexcept {
    const unsigned words = (digest_bits + 63) / 64;
    const unsigned digest_bytes = digest_bits / 8;
    for (unsigned i = 0; i < words; ++i) {
        const auto saved = e.save();
        e.round();
        e.feed_forward(saved);
        e.round();
        const std::uint64_t w = e.column0() ^ Engine::column0(saved);
        for (unsigned k = 0; k < 8 && 8 * i + k < digest_bytes; ++k)
            digest[8 * i + k] = static_cast<std::uint8_t>(w >> (8 * k));
    }
}

// Everything after the padding: the padded block in s.buffer is compressed,
// the message length goes in, the checksum is folded in for large digests,
// and the digest is drawn out.
template <engine Engine>
void finish(core_state &s, std::uint64_t length_bits, std::uint8_t *digest) noexcept {
    Engine e(s);
    absorb_blocks(e, s, s.buffer, 1);
    e.inject_round(length_bits);
    if (s.digest_bits <= 256) {
        e.round();
    } else {
        inject_grouped(e, s.checksum);
    }
    output_words(e, s.digest_bits, digest);
    e.store(s);
}

} // namespace
} // namespace orvexer

#endif // ORVEXER_MODE_H
