// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the hash-core tests: hex conversion, the list of
// backends to run every test on, and an independent model of the mini-round
// and the compression built from the matrix definition instead of the tables.
#ifndef ORVEXER_TEST_SUPPORT_H
#define ORVEXER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "orvexer_backend.h"
#include "orvexer_o32_nist.h"
#include "orvexer_tables.h"

namespace orvexer {
// Parameterised tests print the backend's name rather than its address.
inline void PrintTo(const backend *b, std::ostream *os) { *os << b->name; }
} // namespace orvexer

namespace orvexer::test {

inline std::string to_hex(const std::uint8_t *p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string to_hex(const std::vector<std::uint8_t> &v) { return to_hex(v.data(), v.size()); }

inline std::vector<std::uint8_t> from_hex(const std::string &hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::vector<std::uint8_t> digest_with(const backend &b, int bits, const std::uint8_t *data,
                                             std::uint64_t data_bits) {
    std::vector<std::uint8_t> d(static_cast<std::size_t>(bits / 8));
    EXPECT_EQ(hash_with(b, bits, data, data_bits, d.data()), HASH_OK);
    return d;
}

// Every backend this processor can run, for parameterised tests.
inline std::vector<const backend *> all_backends() {
    auto list = available_backends();
    return {list.begin(), list.end()};
}

struct backend_name {
    std::string operator()(const ::testing::TestParamInfo<const backend *> &info) const {
        return info.param->name;
    }
};

// The sixteen digest sizes.
inline std::vector<int> all_sizes() {
    std::vector<int> v;
    for (int bits = 32; bits <= 512; bits += 32) v.push_back(bits);
    return v;
}

// --- Independent model -------------------------------------------------

using matrix = std::uint8_t[8][8]; // [row][column]

inline void to_matrix(const std::uint64_t (&cols)[8], matrix &m) {
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) m[r][c] = static_cast<std::uint8_t>(cols[c] >> (56 - 8 * r));
}

inline void from_matrix(const matrix &m, std::uint64_t (&cols)[8]) {
    for (int c = 0; c < 8; ++c) {
        cols[c] = 0;
        for (int r = 0; r < 8; ++r) cols[c] = (cols[c] << 8) | m[r][c];
    }
}

// Counter step, SubBytes, ShiftRows and multiplication by the circulant
// matrix with first row (2, 1, 1, 5, 7, 8, 6, 1).
inline void model_mini_round(std::uint64_t (&cols)[8], std::uint64_t &counter) {
    static constexpr unsigned first_row[8] = {2, 1, 1, 5, 7, 8, 6, 1};
    cols[1] ^= counter;
    counter -= 1;
    matrix a, b;
    to_matrix(cols, a);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) b[r][c] = aes_sbox(a[r][(c + r) % 8]);
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 8; ++r) {
            std::uint8_t acc = 0;
            for (int i = 0; i < 8; ++i) acc ^= gf_mul(first_row[(i - r + 8) % 8], b[i][c]);
            a[r][c] = acc;
        }
    from_matrix(a, cols);
}

inline void model_inject(std::uint64_t (&cols)[8], std::uint64_t v) {
    for (int j = 0; j < 8; ++j) cols[j] ^= (v >> (56 - 8 * j)) & 0xff;
}

// The compression of one block, step by step: 'M' injects the next message
// word (after a checksum step in the large variant) and runs a mini-round,
// '-' runs a mini-round alone, 'F' is a feed-forward followed by a save.
inline void model_orvex(HashState &s, const std::uint8_t *block) {
    const char *steps = s.digest_bits <= 256 ? "MMMFMMMFMM-F" : "MMMFM-MFMMM-F";
    std::uint64_t saved[8];
    std::memcpy(saved, s.state, sizeof saved);
    int word = 0;
    for (const char *p = steps; *p; ++p) {
        if (*p == 'F') {
            for (int j = 0; j < 8; ++j) s.state[j] ^= saved[j];
            std::memcpy(saved, s.state, sizeof saved);
            continue;
        }
        if (*p == 'M') {
            std::uint64_t m = 0;
            for (int k = 7; k >= 0; --k) m = (m << 8) | block[8 * word + k];
            if (s.digest_bits > 256)
                s.checksum[word] ^= s.state[0] + s.checksum[(word + 1) % 8];
            model_inject(s.state, m);
            ++word;
        }
        model_mini_round(s.state, s.round_counter);
    }
    s.processed_bits += 512;
}

} // namespace orvexer::test

#endif // ORVEXER_TEST_SUPPORT_H
