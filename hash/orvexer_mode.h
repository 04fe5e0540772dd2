// SPDX-License-Identifier: Apache-2.0
// The step sequences of Orvexer, written once and instantiated by every
// backend with its own engine: the compression of 512-bit blocks in both
// variants and everything that follows the padding of the last block, for
// one message or for several side by side.
//
// An engine holds the state matrix and the round counter in whatever form
// suits the instruction set; the concepts below list what it offers (stepper
// for the steps themselves, engine for one message, lane_engine for several),
// and every backend checks its engines against them.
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
#define ORVEXER_INLINE_LAMBDA __attribute__((always_inline))

namespace orvexer {

// The word that an engine's steps take and give: a 64-bit word for the
// engines of one message (the default), or for a lane engine a vector of
// one 64-bit word per message, with + (64-bit addition in every lane) and ^.
template <class E>
struct engine_word {
    using type = std::uint64_t;
};
template <class E>
    requires requires { typename E::word; }
struct engine_word<E> {
    using type = typename E::word;
};
template <class E>
using word_of = typename engine_word<E>::type;

// What the step sequences need of an engine:
//   inject_round(v)                  word injection of v into row 7, then one
//                                    mini-round
//   round()                          one mini-round alone
//   save()                           a snapshot: copy of the eight column words
//   feed_forward(snapshot)           XORs a snapshot into the state
//   column0(), column0(snapshot)     column word 0 of the state or a snapshot
template <class E>
concept stepper = std::copy_constructible<typename E::snapshot> &&
    requires(E e, const E ce, const word_of<E> v, const typename E::snapshot &snap) {
        { e.inject_round(v) } noexcept;
        { e.round() } noexcept;
        { ce.save() } noexcept -> std::same_as<typename E::snapshot>;
        { e.feed_forward(snap) } noexcept;
        { ce.column0() } noexcept -> std::same_as<word_of<E>>;
        { E::column0(snap) } noexcept -> std::same_as<word_of<E>>;
        { v + v } -> std::same_as<word_of<E>>;
        { v ^ v } -> std::same_as<word_of<E>>;
    };

// An engine of one message also converts from and to the record:
//   Engine(const core_state&)        loads state and round_counter
//   store(core_state&)               writes them back
template <class E>
concept engine = stepper<E> && std::same_as<word_of<E>, std::uint64_t> &&
    std::constructible_from<E, const core_state &> &&
    requires(const E ce, core_state &s) {
        { ce.store(s) } noexcept;
    };

// A lane engine holds the states of `lanes` messages side by side, each
// with its own round counter; word_of<E> holds one word per message, lane m
// for message m. Besides the steps it offers:
//   Engine(digest_bits)              every lane as after initialisation
//   load_words(blocks, m)            m[i]: word i of the 64-byte block at
//                                    blocks[lane], in every lane
//   from_lanes(v), to_lanes(w, v)    a word from and to lanes values
//   select(mask, a, b)               a in the lanes of mask, b elsewhere
//   restore_lanes(before, mask)      the lanes of mask (state and counter)
//                                    back as they were in before
template <class E>
concept lane_engine = stepper<E> && std::copy_constructible<E> && std::constructible_from<E, unsigned> &&
    requires(E e, const E ce, const std::uint8_t *const *blocks, word_of<E> (&m)[8],
             const std::uint64_t *values, std::uint64_t *out, const word_of<E> w, unsigned mask) {
        { E::lanes } -> std::convertible_to<std::size_t>;
        { E::load_words(blocks, m) } noexcept;
        { E::from_lanes(values) } noexcept -> std::same_as<word_of<E>>;
        { E::to_lanes(w, out) } noexcept;
        { E::select(mask, w, w) } noexcept -> std::same_as<word_of<E>>;
        { e.restore_lanes(ce, mask) } noexcept;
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
template <stepper Engine>
ORVEXER_INLINE void inject_grouped(Engine &e, const word_of<Engine> (&w)[8]) noexcept {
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

// The message words of one block into a large-digest state, each after a
// checksum step.
template <stepper Engine>
ORVEXER_INLINE void absorb_large_words(Engine &e, word_of<Engine> (&checksum)[8],
                                       const word_of<Engine> (&m)[8]) noexcept {
    // Checksum step i absorbs column 0 as it stands just before M_i goes in;
    // step 7 reads checksum[0] as step 0 of this block left it.
    auto absorb = [&](int i) ORVEXER_INLINE_LAMBDA {
        checksum[i] = checksum[i] ^ (e.column0() + checksum[(i + 1) & 7]);
    };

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
    absorb_large_words(e, checksum, m);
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

// Output word i goes into digest bytes 8i to 8i + 7, least significant byte
// first, as far as they lie below digest_bytes: one store where the whole
// word lies below them.
ORVEXER_INLINE void put_output_word(std::uint8_t *digest, unsigned digest_bytes, unsigned i,
                                    std::uint64_t w) noexcept {
    if (8 * i + 8 <= digest_bytes) {
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        std::memcpy(digest + 8 * i, &w, sizeof w);
        return;
    }
    for (unsigned k = 0; k < 8 && 8 * i + k < digest_bytes; ++k)
        digest[8 * i + k] = static_cast<std::uint8_t>(w >> (8 * k));
}

// The output stage: each 64-bit output word is column 0 of the state after
// two mini-rounds around a feed-forward, XORed with column 0 as it was saved.
// put(i, word) receives output word i.
template <stepper Engine, class Put>
ORVEXER_INLINE void draw_output(Engine &e, unsigned digest_bits, Put put) noexcept {
    const unsigned words = (digest_bits + 63) / 64;
    for (unsigned i = 0; i < words; ++i) {
        const auto saved = e.save();
        e.round();
        e.feed_forward(saved);
        e.round();
        put(i, e.column0() ^ Engine::column0(saved));
    }
}

// The output stage of one message, into digest_bits / 8 bytes.
template <engine Engine>
ORVEXER_INLINE void output_words(Engine &e, unsigned digest_bits, std::uint8_t *digest) noexcept {
    draw_output(e, digest_bits, [&](unsigned i, std::uint64_t w) ORVEXER_INLINE_LAMBDA {
        put_output_word(digest, digest_bits / 8, i, w);
    });
}

// Everything after the padded block: the message length goes in, the
// checksum is folded in for large digests, and the digest is drawn out.
template <stepper Engine, class Put>
ORVEXER_INLINE void finish_steps(Engine &e, unsigned digest_bits, const word_of<Engine> &length_bits,
                                 const word_of<Engine> (&checksum)[8], Put put) noexcept {
    e.inject_round(length_bits);
    if (digest_bits <= 256) {
        e.round();
    } else {
        inject_grouped(e, checksum);
    }
    draw_output(e, digest_bits, put);
}

// Everything after the padding: the padded block in s.buffer is compressed,
// then the steps above.
template <engine Engine>
void finish(core_state &s, std::uint64_t length_bits, std::uint8_t *digest) noexcept {
    Engine e(s);
    absorb_blocks(e, s, s.buffer, 1);
    finish_steps(e, s.digest_bits, length_bits, s.checksum, [&](unsigned i, std::uint64_t w) ORVEXER_INLINE_LAMBDA {
        put_output_word(digest, s.digest_bits / 8, i, w);
    });
    e.store(s);
}

// The engine as after initialisation for s.digest_bits, which s also holds.
// An engine may build that state in its registers from the digest size
// (Engine(initial_state, digest_bits)), where reading the record back would
// put a trip through memory at the start of a short message.
struct initial_state_t {};
inline constexpr initial_state_t initial_state{};
template <engine Engine>
ORVEXER_INLINE Engine make_initial(const core_state &s) noexcept {
    if constexpr (std::constructible_from<Engine, initial_state_t, unsigned>)
        return Engine(initial_state, s.digest_bits);
    else
        return Engine(s);
}

// One whole message from the initial state: its blocks, its padded last
// block and the steps after it, with the engine held throughout, where
// compress_blocks and finish would write the state back to the record and
// read it again in between. digest_bits must be valid.
template <engine Engine>
void hash_message(unsigned digest_bits, const std::uint8_t *blocks, std::size_t block_count,
                  const std::uint8_t *last, std::uint64_t length_bits, std::uint8_t *digest) noexcept {
    core_state s{};
    s.state[7] = std::uint64_t{digest_bits} << 48;
    s.round_counter = ~std::uint64_t{0};
    s.digest_bits = digest_bits;
    Engine e = make_initial<Engine>(s);
    absorb_blocks(e, s, blocks, block_count);
    absorb_blocks(e, s, last, 1);
    finish_steps(e, digest_bits, length_bits, s.checksum, [&](unsigned i, std::uint64_t w) ORVEXER_INLINE_LAMBDA {
        put_output_word(digest, digest_bits / 8, i, w);
    });
    // The state never left the engine; of the record only the checksum of
    // a large digest took anything from the message.
    if (digest_bits > 256) secure_wipe(s.checksum, sizeof s.checksum);
}

// The mini-rounds of a lane kernel's blocks as a table that one loop runs
// through, rather than unrolled: the word injected before each round
// (no_word: none) and whether the group of rounds closes with a
// feed-forward after it. A block loop of one mini-round's code stays small
// enough for the processor's cache of decoded instructions wherever the
// linker puts it; unrolled, the rounds of a block fill that cache, and
// their speed then depends on their addresses.
struct lane_step {
    std::uint8_t word;
    bool closes_group;
};
inline constexpr std::uint8_t no_word = 8;

// M0 M1 M2 FF M3 M4 M5 FF M6 M7 - FF: a small-digest block, and the
// checksum words of a large digest's finalisation.
inline constexpr lane_step grouped_steps[9] = {{0, false}, {1, false}, {2, true},
                                               {3, false}, {4, false}, {5, true},
                                               {6, false}, {7, false}, {no_word, true}};
// M0 M1 M2 FF M3 - M4 FF M5 M6 M7 - FF: a large-digest block.
inline constexpr lane_step large_steps[10] = {{0, false}, {1, false}, {2, true},  {3, false},
                                              {no_word, false}, {4, true}, {5, false}, {6, false},
                                              {7, false}, {no_word, true}};

// Runs the steps on a lane engine; w[no_word] is the zero word, whose
// injection changes nothing. With Checksum, each word goes in after its
// checksum step, which absorbs column 0 as it stands just before; step 7
// reads checksum[0] as step 0 of this block left it.
template <bool Checksum, stepper Engine, std::size_t Steps>
ORVEXER_INLINE void run_lane_steps(Engine &e, word_of<Engine> (&checksum)[8], const word_of<Engine> (&w)[9],
                                   const lane_step (&steps)[Steps]) noexcept {
    auto saved = e.save();
#pragma GCC unroll 1
    for (std::size_t k = 0; k < Steps; ++k) {
        const lane_step s = steps[k];
        if (Checksum && s.word != no_word)
            checksum[s.word] = checksum[s.word] ^ (e.column0() + checksum[(s.word + 1) & 7]);
        e.inject_round(w[s.word]);
        if (s.closes_group) {
            e.feed_forward(saved);
            if (k + 1 < Steps) saved = e.save();
        }
    }
}

// Hashes Engine::lanes whole messages side by side, message m being
// byte_lengths[m] bytes at messages[m] (null only when empty), and writes
// digest_bits / 8 bytes of its digest to digests[m]; every message is read
// completely before any digest is written.
//
// The lanes run in lockstep, one block of every lane at a time: message m's
// whole blocks, then its padded last block. A lane that has no block left
// in a step compresses zeros and is then put back as it was, counter and
// checksum included; callers group messages of similar lengths to keep such
// steps few. Then the steps after the padded block run as for one message.
template <lane_engine Engine>
void hash_lanes(unsigned digest_bits, const std::uint8_t *const *messages,
                const std::size_t *byte_lengths, std::uint8_t *const *digests) noexcept {
    constexpr std::size_t lanes = Engine::lanes;
    using word = word_of<Engine>;
    const bool large = digest_bits > 256;

    // Lane m's padded last block is its step blocks[m].
    std::size_t blocks[lanes];
    std::size_t most = 0;
    alignas(64) std::uint8_t last[lanes][64];
    std::uint64_t length_bits[lanes];
    for (std::size_t m = 0; m < lanes; ++m) {
        blocks[m] = byte_lengths[m] / 64;
        if (blocks[m] > most) most = blocks[m];
        const std::size_t rest = byte_lengths[m] % 64;
        if (rest != 0) std::memcpy(last[m], messages[m] + 64 * blocks[m], rest);
        pad_last_block(last[m], static_cast<unsigned>(8 * rest));
        length_bits[m] = 8 * static_cast<std::uint64_t>(byte_lengths[m]);
    }

    Engine e(digest_bits);
    const std::uint64_t zero_lanes[lanes] = {};
    word w[9], checksum[8];
    w[no_word] = Engine::from_lanes(zero_lanes);
    for (word &c : checksum) c = w[no_word];

    alignas(64) static constexpr std::uint8_t zero_block[64] = {};
    Engine before = e;
    word checksum_before[8];
    for (std::size_t b = 0; b <= most; ++b) {
        const std::uint8_t *p[lanes];
        unsigned idle = 0;
        for (std::size_t m = 0; m < lanes; ++m) {
            if (b < blocks[m]) {
                p[m] = messages[m] + 64 * b;
            } else if (b == blocks[m]) {
                p[m] = last[m];
            } else {
                p[m] = zero_block;
                idle |= 1u << m;
            }
        }
        if (idle != 0) {
            before = e;
            for (int i = 0; i < 8; ++i) checksum_before[i] = checksum[i];
        }
        word m[8];
        Engine::load_words(p, m);
        for (int i = 0; i < 8; ++i) w[i] = m[i];
        if (large)
            run_lane_steps<true>(e, checksum, w, large_steps);
        else
            run_lane_steps<false>(e, checksum, w, grouped_steps);
        if (idle != 0) {
            e.restore_lanes(before, idle);
            for (int i = 0; i < 8; ++i) checksum[i] = Engine::select(idle, checksum_before[i], checksum[i]);
        }
    }
    secure_wipe(last, sizeof last);

    // The length, then for large digests the checksum words, as in
    // finish_steps.
    e.inject_round(Engine::from_lanes(length_bits));
    if (large) {
        for (int i = 0; i < 8; ++i) w[i] = checksum[i];
        run_lane_steps<false>(e, checksum, w, grouped_steps);
    } else {
        e.round();
    }
    // The output stage as one loop over its mini-rounds, like the blocks:
    // each output word is column 0 after two rounds around a feed-forward,
    // XORed with column 0 as it was saved. The words wait in out until all
    // are made: stores of a variable size in the loop made GCC keep much of
    // the engine in memory there.
    std::uint64_t out[8][lanes];
    const unsigned rounds = 2 * ((digest_bits + 63) / 64);
    auto saved = e.save();
#pragma GCC unroll 1
    for (unsigned k = 0; k < rounds; ++k) {
        e.round();
        if (k % 2 == 0) {
            e.feed_forward(saved);
        } else {
            Engine::to_lanes(e.column0() ^ Engine::column0(saved), out[k / 2]);
            saved = e.save();
        }
    }
    // Each word goes out whole, or its low half for the last word of an odd
    // multiple of 32 bits.
    const unsigned digest_bytes = digest_bits / 8;
    for (std::size_t m = 0; m < lanes; ++m)
        for (unsigned i = 0; 8 * i < digest_bytes; ++i) {
            std::uint64_t le = out[i][m];
            if constexpr (std::endian::native == std::endian::big) le = __builtin_bswap64(le);
            if (8 * i + 8 <= digest_bytes)
                std::memcpy(digests[m] + 8 * i, &le, 8);
            else
                std::memcpy(digests[m] + 8 * i, &le, 4);
        }
}

} // namespace
} // namespace orvexer

#endif // ORVEXER_MODE_H
