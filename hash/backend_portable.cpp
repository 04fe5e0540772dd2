// SPDX-License-Identifier: Apache-2.0
// The portable backend: 64-bit column words and the eight lookup tables.
// It runs everywhere and is the reference the other backends are held to.
#include <cstring>

#include "orvexer_backend.h"
#include "orvexer_internal.h"
#include "orvexer_mode.h"
#include "orvexer_tables.h"

namespace orvexer {
namespace {

template <unsigned Row>
constexpr unsigned row_byte(std::uint64_t column) noexcept {
    return static_cast<unsigned>(column >> (56 - 8 * Row)) & 0xff;
}

// New column J: input row k is read from column J + k, which is the row
// rotation, and looked up in table k, which substitutes and mixes. A word
// injected before the round only changes row 7, so it is folded into the
// row-7 index instead of being stored into the state first.
template <unsigned J>
ORVEXER_INLINE std::uint64_t mix_column(const std::uint64_t (&c)[8], std::uint64_t injected) noexcept {
    constexpr unsigned k7 = (J + 7) % 8;
    const unsigned row7 = (row_byte<7>(c[k7]) ^ row_byte<k7>(injected)) & 0xff;
    const table *t = tables.data();
    return t[0][row_byte<0>(c[J])] ^ t[1][row_byte<1>(c[(J + 1) % 8])] ^
           t[2][row_byte<2>(c[(J + 2) % 8])] ^ t[3][row_byte<3>(c[(J + 3) % 8])] ^
           t[4][row_byte<4>(c[(J + 4) % 8])] ^ t[5][row_byte<5>(c[(J + 5) % 8])] ^
           t[6][row_byte<6>(c[(J + 6) % 8])] ^ t[7][row7];
}

// Injection of a word, the counter step and the table lookups. Every new
// column is computed from the matrix as the counter step left it before any
// of them is stored.
ORVEXER_INLINE void mini_round(std::uint64_t (&state)[8], std::uint64_t &round_counter,
                               std::uint64_t injected = 0) noexcept {
    const std::uint64_t c[8] = {state[0], state[1] ^ round_counter, state[2], state[3],
                                state[4], state[5], state[6], state[7]};
    round_counter -= 1;
    state[0] = mix_column<0>(c, injected);
    state[1] = mix_column<1>(c, injected);
    state[2] = mix_column<2>(c, injected);
    state[3] = mix_column<3>(c, injected);
    state[4] = mix_column<4>(c, injected);
    state[5] = mix_column<5>(c, injected);
    state[6] = mix_column<6>(c, injected);
    state[7] = mix_column<7>(c, injected);
}

struct portable_engine {
    struct snapshot {
        std::uint64_t c[8];
    };

    std::uint64_t c[8];
    std::uint64_t round_counter;

    explicit portable_engine(const core_state &s) noexcept : round_counter(s.round_counter) {
        std::memcpy(c, s.state, sizeof c);
    }
    void store(core_state &s) const noexcept {
        std::memcpy(s.state, c, sizeof c);
        s.round_counter = round_counter;
    }
    ORVEXER_INLINE void inject_round(std::uint64_t v) noexcept { mini_round(c, round_counter, v); }
    ORVEXER_INLINE void round() noexcept { mini_round(c, round_counter); }
    ORVEXER_INLINE snapshot save() const noexcept {
        return {{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]}};
    }
    ORVEXER_INLINE void feed_forward(const snapshot &s) noexcept {
        c[0] ^= s.c[0]; c[1] ^= s.c[1]; c[2] ^= s.c[2]; c[3] ^= s.c[3];
        c[4] ^= s.c[4]; c[5] ^= s.c[5]; c[6] ^= s.c[6]; c[7] ^= s.c[7];
    }
    std::uint64_t column0() const noexcept { return c[0]; }
    static std::uint64_t column0(const snapshot &s) noexcept { return s.c[0]; }
};
static_assert(engine<portable_engine>);

} // namespace

namespace backends {
const backend portable = {.name = "portable",
                          .compress = &compress_blocks<portable_engine>,
                          .finish = &finish<portable_engine>,
                          .hash_message = &hash_message<portable_engine>};
} // namespace backends

void orvexer_mini_round(core_state *s) noexcept { mini_round(s->state, s->round_counter); }

void orvex(core_state *s, const std::uint8_t *block) noexcept {
    compress_blocks<portable_engine>(*s, block, 1);
}

void orvexer_output(core_state *s, std::uint8_t *digest) noexcept {
    portable_engine e(*s);
    output_words(e, s->digest_bits, digest);
    e.store(*s);
}

} // namespace orvexer
