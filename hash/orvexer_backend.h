// The seam between the mode logic and the instruction-set kernels.
//
// A backend provides the operations that dominate the time: compressing
// consecutive 512-bit blocks, and everything after the padding of the last
// block. Both are instantiations of the step sequences in orvexer_mode.h with
// the backend's own engine. Buffering and padding stay in
// orvexer_o32_nist.cpp, written once.
#ifndef ORVEXER_BACKEND_H
#define ORVEXER_BACKEND_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvexer_o32_nist.h"

namespace orvexer {

struct backend {
    const char *name;
    // Compresses block_count consecutive 64-byte blocks and adds
    // 512 * block_count to processed_bits.
    void (*compress)(HashState &s, const std::uint8_t *blocks, std::size_t block_count) noexcept;
    // Compresses the padded block held in s.buffer, injects length_bits and
    // the checksum, and writes digest_bits / 8 bytes of digest.
    void (*finish)(HashState &s, std::uint64_t length_bits, std::uint8_t *digest) noexcept;
};

// A short list of backends, fastest first.
struct backend_list {
    const backend *items[8] = {};
    std::size_t count = 0;
    const backend *const *begin() const noexcept { return items; }
    const backend *const *end() const noexcept { return items + count; }
    bool empty() const noexcept { return count == 0; }
    const backend *front() const noexcept { return items[0]; }
    const backend *back() const noexcept { return items[count - 1]; }
};

// The backends this processor can run, fastest first; the portable one is
// always last. The processor is examined once, at the first call.
backend_list available_backends() noexcept;

// The backend that Update, Final and Hash use: the first available one.
const backend &active_backend() noexcept;

// The available backend with this name, or nullptr.
const backend *find_backend(std::string_view name) noexcept;

// The API calls with an explicit backend, for tests and benchmarks.
HashResult update_with(const backend &b, HashState *s, const BitSequence *data,
                       DataLength data_bits) noexcept;
HashResult final_with(const backend &b, HashState *s, BitSequence *digest) noexcept;
HashResult hash_with(const backend &b, int digest_bits, const BitSequence *data,
                     DataLength data_bits, BitSequence *digest) noexcept;

namespace backends {
extern const backend portable;
// Built into the library on x86-64 only; reach them through
// available_backends() or find_backend() to stay portable.
extern const backend avx512_gfni; // AVX512F, AVX512BW, AVX512VBMI, GFNI
extern const backend avx2_gfni;   // AVX2, GFNI
extern const backend ssse3_aesni; // SSSE3, AES-NI
} // namespace backends

} // namespace orvexer

#endif // ORVEXER_BACKEND_H
