// The step sequences of Orvexer, written once and instantiated by every
// backend with its own engine: the compression of 512-bit blocks in both
// variants and everything that follows the padding of the last block.
//
// An engine holds the state matrix and the round counter in whatever form
// suits the instruction set and offers:
//   explicit Engine(const HashState&);     load state and round_counter
//   void store(HashState&) const;          write them back
//   void inject_round(std::uint64_t v);    word injection of v into row 7,
//                                          then one mini-round
//   void round();                          one mini-round alone
//   snapshot save() const;                 copy of the eight column words
//   void feed_forward(const snapshot&);    XOR a copy into the state
//   std::uint64_t column0() const;         column word 0 of the state
//   static std::uint64_t column0(const snapshot&);
//
// Everything here has internal linkage: each backend's file is compiled with
// its own instruction-set flags, and no copy made there may be picked by the
// linker for code that runs on other processors.
#ifndef ORVEXER_MODE_H
#define ORVEXER_MODE_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "orvexer_o32_nist.h"

// Forced inlining for the step sequences and the engines' operations, so
// that an engine's registers never pass through memory between steps.
#define ORVEXER_INLINE inline __attribute__((always_inline))

namespace orvexer {
namespace {

// Eight bytes read as a little-endian number: the first byte is the least
// significant. One load on little-endian processors.
inline std::uint64_t load_le64(const std::uint8_t *p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

template <class Engine>
ORVEXER_INLINE void compress_small(Engine &e, const std::uint8_t *block) noexcept {
    // All message words are read before the first round, so the block may
    // be the record's own buffer.
    std::uint64_t m[8];
    for (int i = 0; i < 8; ++i) m[i] = load_le64(block + 8 * i);

    auto saved = e.save();
    e.inject_round(m[0]);
    e.inject_round(m[1]);
    e.inject_round(m[2]);
    e.feed_forward(saved); saved = e.save();
    e.inject_round(m[3]);
    e.inject_round(m[4]);
    e.inject_round(m[5]);
    e.feed_forward(saved); saved = e.save();
    e.inject_round(m[6]);
    e.inject_round(m[7]);
    e.round();
    e.feed_forward(saved);
}

template <class Engine>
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
template <class Engine>
ORVEXER_INLINE void absorb_blocks(Engine &e, HashState &s, const std::uint8_t *blocks,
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

template <class Engine>
void compress_blocks(HashState &s, const std::uint8_t *blocks, std::size_t block_count) noexcept {
    Engine e(s);
    absorb_blocks(e, s, blocks, block_count);
    e.store(s);
}

// The output stage: each 64-bit output word is column 0 of the state after
// two mini-rounds around a feed-forward, XORed with column 0 as it was saved.
// Words are written least significant byte first, and only digest_bits / 8
// bytes in all.
template <class Engine>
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
template <class Engine>
void finish(HashState &s, std::uint64_t length_bits, std::uint8_t *digest) noexcept {
    Engine e(s);
    absorb_blocks(e, s, s.buffer, 1);
    e.inject_round(length_bits);
    if (s.digest_bits <= 256) {
        e.round();
    } else {
        const std::uint64_t *c = s.checksum;
        auto saved = e.save();
        e.inject_round(c[0]);
        e.inject_round(c[1]);
        e.inject_round(c[2]);
        e.feed_forward(saved); saved = e.save();
        e.inject_round(c[3]);
        e.inject_round(c[4]);
        e.inject_round(c[5]);
        e.feed_forward(saved); saved = e.save();
        e.inject_round(c[6]);
        e.inject_round(c[7]);
        e.round();
        e.feed_forward(saved);
    }
    output_words(e, s.digest_bits, digest);
    e.store(s);
}

} // namespace
} // namespace orvexer

#endif // ORVEXER_MODE_H
