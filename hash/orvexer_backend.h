// SPDX-License-Identifier: Apache-2.0
// The seam between the mode logic and the instruction-set kernels.
//
// A backend provides the operations that dominate the time: compressing
// consecutive 512-bit blocks, and everything after the padding of the last
// block; some also hash several whole messages side by side. All are
// instantiations of the step sequences in orvexer_mode.h with the backend's
// own engine. Buffering and padding stay in orvexer_core.cpp, written once,
// and so does the validation of records that both APIs share and the
// grouping of many messages.
#ifndef ORVEXER_BACKEND_H
#define ORVEXER_BACKEND_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <orvexer/orvexer.h>

namespace orvexer {

// The fields of one computation; the competition API calls the same record
// HashState, the prefixed one wraps it in orvexer_state.
using core_state = ::orvexer_fields_;

struct backend {
    const char *name;
    // Compresses block_count consecutive 64-byte blocks and adds
    // 512 * block_count to processed_bits.
    void (*compress)(core_state &s, const std::uint8_t *blocks, std::size_t block_count) noexcept;
    // Compresses the padded block held in s.buffer, injects length_bits and
    // the checksum, and writes digest_bits / 8 bytes of digest.
    void (*finish)(core_state &s, std::uint64_t length_bits, std::uint8_t *digest) noexcept;
    // Optional (null, with lanes 0, where the backend has none): hashes
    // `lanes` whole messages side by side. Message m is byte_lengths[m]
    // bytes at messages[m], of any length; digest_bits / 8 bytes of its
    // digest go to digests[m]. digest_bits must be valid; the digests must
    // not overlap another lane's message.
    std::size_t lanes = 0;
    void (*hash_lanes)(unsigned digest_bits, const std::uint8_t *const *messages,
                       const std::size_t *byte_lengths, std::uint8_t *const *digests) noexcept = nullptr;
    // Optional (null where the backend has none): one whole message from the
    // initial state, as compress and finish would hash it on a fresh record,
    // without the record in between: block_count 64-byte blocks at blocks,
    // then the padded last block at last (64 bytes); length_bits is the
    // message length, and digest_bits / 8 bytes of digest are written. The
    // one-shot calls use it where it exists.
    void (*hash_message)(unsigned digest_bits, const std::uint8_t *blocks, std::size_t block_count,
                         const std::uint8_t *last, std::uint64_t length_bits, std::uint8_t *digest) noexcept = nullptr;
};

// A short list of backends, fastest first.
struct backend_list {
    const backend *items[12] = {};
    std::size_t count = 0;
    const backend *const *begin() const noexcept { return items; }
    const backend *const *end() const noexcept { return items + count; }
    bool empty() const noexcept { return count == 0; }
    const backend *front() const noexcept { return items[0]; }
    const backend *back() const noexcept { return items[count - 1]; }
};

// Processor features that backends need, as found by dispatch.cpp.
namespace feature {
inline constexpr std::uint32_t ssse3 = 1u << 0;
inline constexpr std::uint32_t aesni = 1u << 1;
inline constexpr std::uint32_t avx2 = 1u << 2;   // with the 256-bit registers saved by the OS
inline constexpr std::uint32_t gfni = 1u << 3;   // usable with VEX/EVEX encodings
inline constexpr std::uint32_t avx512 = 1u << 4; // F, BW and VBMI, with the 512-bit state saved
inline constexpr std::uint32_t vaes = 1u << 5;   // 256-bit AES rounds, with the 256-bit registers saved
inline constexpr std::uint32_t avx512vl = 1u << 6; // AVX512VL (the EVEX forms on 128 and 256 bits)
inline constexpr std::uint32_t arm_aes = 1u << 7; // aarch64: NEON and the ARMv8 AES instructions
} // namespace feature

// Every backend built into the library that a processor with these
// features can run, fastest first. A pure function: the tests walk it
// through a table of feature masks.
backend_list backends_for(std::uint32_t features) noexcept;

// The backend to use on a processor with these features: the first of
// backends_for(features), unless pinned names one of them.
const backend &select_backend(std::uint32_t features, std::string_view pinned) noexcept;

// The features of this processor, examined once.
std::uint32_t processor_features() noexcept;

// The backends this processor can run, fastest first; the portable one is
// always last.
backend_list available_backends() noexcept;

// The backend that the API calls use: select_backend for this processor and
// the environment variable ORVEXER_BACKEND, decided at the first call.
const backend &active_backend() noexcept;

// For many messages at once: select_backend's choice if it has a lane
// kernel or was pinned, else the first of backends_for(features) that has
// one (or select_backend's choice if none has). orvexer_hash_many uses
// active_many_backend: the same for this processor, decided at first use.
const backend &select_many_backend(std::uint32_t features, std::string_view pinned) noexcept;
const backend &active_many_backend() noexcept;

// The available backend with this name, or nullptr.
const backend *find_backend(std::string_view name) noexcept;

// The digest sizes: the sixteen multiples of 32 from 32 to 512.
constexpr bool valid_digest_bits(std::uint64_t bits) noexcept {
    return bits >= 32 && bits <= 512 && bits % 32 == 0;
}

// The longest message is 2^64 - 1 bits; a length in bytes beyond this one
// is not a message this hash can take (ORVEXER_ERR_LENGTH).
inline constexpr std::uint64_t longest_message_bytes = ~std::uint64_t{0} / 8;
// True for a length in bytes beyond it; taken as 64 bits, so that it also
// holds (and never fires) where size_t has 32 bits (wasm32).
constexpr bool too_long(std::uint64_t bytes) noexcept { return bytes > longest_message_bytes; }

// True when the fields of s are in the range that the calls rely on for
// their memory accesses: a valid digest size and fewer than 512 buffered
// bits. A record that fails this is refused without being touched.
constexpr bool fields_in_range(const core_state &s) noexcept {
    return valid_digest_bits(s.digest_bits) && s.buffer_bits < 512;
}

// The calls on the fields with an explicit backend, shared by both APIs and
// used by the tests and the benchmark to run each backend. They return the
// prefixed result codes.
//
// init_fields: the fields of a fresh computation; bits must be valid.
void init_fields(core_state &s, unsigned digest_bits) noexcept;
// update_with: data may lie anywhere, inside the record included; record
// and record_bytes give the extent of the caller's record (the fields, or
// the orvexer_state around them) so that input inside it is read as it was
// when the call began. The fields must be in range.
int update_with(const backend &b, core_state *s, const void *data, std::uint64_t data_bits,
                const void *record, std::size_t record_bytes) noexcept;
int update_with(const backend &b, core_state *s, const void *data,
                std::uint64_t data_bits) noexcept;
// final_with: writes digest_bits / 8 bytes; digest may overlap the record.
// The fields are left as the last step left them. The fields must be in
// range.
int final_with(const backend &b, core_state *s, void *digest) noexcept;
int hash_with(const backend &b, unsigned digest_bits, const void *data, std::uint64_t data_bits,
              void *digest) noexcept;
// The checks of hash_with on its arguments, in its order, for a message of
// some length (has_data: a non-zero one): ORVEXER_OK or the code it gives.
int check_hash_arguments(unsigned digest_bits, const void *data, bool has_data,
                         const void *digest) noexcept;
// hash_many_with: orvexer_hash_many on this backend, its lane kernel if it
// has one, the single-message path otherwise; the same checks and results.
// The digests may lie over messages but not over the two arrays.
int hash_many_with(const backend &b, unsigned digest_bits, const void *const *messages,
                   const std::size_t *byte_lengths, std::size_t count, void *digests) noexcept;

// Pads the last block in place: the first buffer_bits bits (0 to 511) stay,
// a single 1 bit follows them, zeros fill the rest of the 64 bytes.
void pad_last_block(std::uint8_t *block, unsigned buffer_bits) noexcept;

// True when the a_bytes at a and the b_bytes at b share a byte; never for
// an empty range.
bool overlap(const void *a, std::size_t a_bytes, const void *b, std::size_t b_bytes) noexcept;

// Zeroes n bytes at p in a way the compiler may not leave out as dead
// stores: for records that held message-derived state.
void secure_wipe(void *p, std::size_t n) noexcept;

namespace backends {
extern const backend portable;
// Bit planes and a Boolean circuit: no table or branch indexed by data.
// The automatic choice where no SIMD backend runs; the table-driven
// portable one is only ever used when asked for by name.
extern const backend portable_ct;
// Built into the library on x86-64 only; reach them through
// available_backends() or find_backend() to stay portable.
extern const backend avx512vl_gfni; // AVX512F, AVX512BW, AVX512VBMI, AVX512VL, GFNI
extern const backend avx512_gfni; // AVX512F, AVX512BW, AVX512VBMI, GFNI
extern const backend avx2_gfni;   // AVX2, GFNI
extern const backend ssse3_aesni; // SSSE3, AES-NI
extern const backend avx2_vaes;   // AVX2, AES-NI, VAES; four messages at once
extern const backend avx2_aesni;  // AVX2, AES-NI
// Built on aarch64 only.
extern const backend neon_aes; // NEON, ARMv8 AES
// Built into the SIMD module of the JavaScript package only (wasm32 with
// SIMD128); no table or branch indexed by data.
extern const backend wasm_simd128;
} // namespace backends

} // namespace orvexer

#endif // ORVEXER_BACKEND_H
