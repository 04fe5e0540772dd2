// SPDX-License-Identifier: Apache-2.0
// The check word of a prefixed record (orvexer_state), shared by the calls
// that take one: the hash calls, the keyed calls and the saved form.
//
// A record is usable when its check word holds the value init gives it and
// its fields are in range; anything else (a record never initialised, one
// overwritten, one spent by final) is refused before anything is read
// through its fields or written.
#ifndef ORVEXER_RECORD_H
#define ORVEXER_RECORD_H

#include <cstdint>
#include <cstring>

#include <orvexer/orvexer.h>

#include "orvexer_backend.h"

namespace orvexer {

static_assert(sizeof(orvexer_state) == 256, "orvexer_state is 256 bytes in the 0.2 series");
static_assert(alignof(orvexer_state) == alignof(std::uint64_t));

// Check words: a live computation keeps the digest size in them as well, so
// that a record whose digest size was overwritten fails the check.
inline constexpr std::uint64_t live_check = 0x6f72766578657200u;  // "orvexer\0"
inline constexpr std::uint64_t spent_check = 0x7370656e74000000u; // "spent"

constexpr std::uint64_t live_check_for(std::uint32_t digest_bits) noexcept {
    return live_check ^ digest_bits;
}

inline bool usable(const orvexer_state *s) noexcept {
    return s->check_ == live_check_for(s->fields_.digest_bits) && fields_in_range(s->fields_);
}

// Makes s a live record around fields that init_fields or a check of their
// own has put in range.
inline void mark_live(orvexer_state *s) noexcept {
    s->check_ = live_check_for(s->fields_.digest_bits);
    std::memset(s->reserved_, 0, sizeof s->reserved_);
}

// Wipes a record that final is done with, so that no trace of the message
// stays in it, and marks it spent.
inline void mark_spent(orvexer_state *s) noexcept {
    secure_wipe(s, sizeof *s);
    s->check_ = spent_check;
}

} // namespace orvexer

#endif // ORVEXER_RECORD_H
