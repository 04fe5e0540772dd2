// SPDX-License-Identifier: Apache-2.0
// Orvexer for C++20: a thin, header-only layer over the C calls of
// <orvexer/orvexer.h>.
//
//     #include <orvexer/orvexer.hpp>
//
//     orvexer::hasher h(256);                  // throws std::invalid_argument
//     h.update(std::as_bytes(std::span(buf))); //   for a size other than 32, 64, ..., 512
//     orvexer::digest d = h.finalize();
//     std::string hex = d.hex();
//
//     auto d2 = orvexer::hash(384, "abc");     // one call
//
//     auto mac = orvexer::hmac(256, key, message);           // keyed
//     if (!orvexer::verify(mac.bytes(), received)) reject();
//     auto saved = h.save();                   // a computation that can
//     h2.restore(saved);                       //   move between processes
//
// Apart from that constructor (and orvexer::hash, which constructs a hasher),
// nothing here throws std::invalid_argument but where a call says so; the
// one-shot calls (hash, hash_many, hmac, hkdf) also throw std::length_error
// for a message or key longer than 2^64 - 1 bits. digest::hex() allocates
// its string and so may throw std::bad_alloc like any std::string. Code
// compiled without exceptions gets std::abort() instead of the throw.
//
// Message bits: the first bit of a message is the most significant bit of
// its first byte. A last piece may end inside a byte; its bits are then the
// most significant ones of that byte, and no update may follow it.
#ifndef ORVEXER_ORVEXER_HPP
#define ORVEXER_ORVEXER_HPP

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "<orvexer/orvexer.hpp> needs C++20 (-std=c++20); from C or older C++ use <orvexer/orvexer.h>"
#else

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "orvexer.h"

namespace orvexer {

inline constexpr int min_digest_bits = 32;
inline constexpr int max_digest_bits = 512;
inline constexpr std::size_t max_digest_bytes = 64;
// The longest message in whole bytes: 2^64 - 1 bits, rounded down.
inline constexpr std::uint64_t max_message_bytes = UINT64_MAX / 8;

// True for the sixteen digest sizes: the multiples of 32 from 32 to 512.
constexpr bool is_valid_digest_bits(int bits) noexcept {
    return bits >= min_digest_bits && bits <= max_digest_bits && bits % 32 == 0;
}

namespace detail {
[[noreturn]] inline void bad_digest_size() {
#if defined(__cpp_exceptions)
    throw std::invalid_argument(
        "orvexer: digest size must be a multiple of 32 from 32 to 512 bits");
#else
    std::abort();
#endif
}

[[noreturn]] inline void message_too_long() {
#if defined(__cpp_exceptions)
    throw std::length_error("orvexer: message longer than 2^64 - 1 bits");
#else
    std::abort();
#endif
}

// The exception for a result code of the C calls other than ORVEXER_OK:
// std::length_error for a message longer than 2^64 - 1 bits, else
// std::invalid_argument with the library's text.
[[noreturn]] inline void fail(int code) {
    if (code == ORVEXER_ERR_DIGEST_SIZE) bad_digest_size();
    if (code == ORVEXER_ERR_LENGTH) message_too_long();
#if defined(__cpp_exceptions)
    throw std::invalid_argument(std::string("orvexer: ") + orvexer_strerror(code));
#else
    std::abort();
#endif
}

// Zeroes memory that held keys or message state, in a way the compiler
// may not drop as a dead store.
inline void wipe(void *p, std::size_t n) noexcept {
    volatile unsigned char *q = static_cast<volatile unsigned char *>(p);
    while (n--) *q++ = 0;
}

inline std::span<const std::byte> bytes_of(std::string_view text) noexcept {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// The digest size of a saved record (of a hash or a MAC) that the library
// has accepted: its first field, two bytes, little-endian, after the eight
// of the header.
inline int saved_digest_bits(std::span<const std::byte> saved) noexcept {
    return static_cast<int>(saved[8]) | static_cast<int>(saved[9]) << 8;
}
} // namespace detail

// A digest held by value: up to 64 bytes, in the order the hash writes them.
// A default-constructed digest is empty (size() == 0).
class digest {
public:
    constexpr digest() noexcept = default;

    // Number of bytes: digest size in bits / 8.
    constexpr std::size_t size() const noexcept { return size_; }
    constexpr int bits() const noexcept { return 8 * static_cast<int>(size_); }
    constexpr bool empty() const noexcept { return size_ == 0; }
    constexpr const std::byte *data() const noexcept { return bytes_.data(); }
    constexpr const std::byte *begin() const noexcept { return bytes_.data(); }
    constexpr const std::byte *end() const noexcept { return bytes_.data() + size_; }
    constexpr std::byte operator[](std::size_t i) const noexcept { return bytes_[i]; }
    constexpr std::span<const std::byte> bytes() const noexcept { return {bytes_.data(), size_}; }

    // Writes 2 * size() lower-case hexadecimal digits to out, no terminator.
    void write_hex(char *out) const noexcept {
        constexpr char digits[] = "0123456789abcdef";
        for (std::size_t i = 0; i < size_; ++i) {
            const auto b = static_cast<unsigned>(bytes_[i]);
            out[2 * i] = digits[b >> 4];
            out[2 * i + 1] = digits[b & 15u];
        }
    }

    // The digest as lower-case hexadecimal, byte 0 first.
    std::string hex() const {
        std::string s(2 * size_, '0');
        write_hex(s.data());
        return s;
    }

    // Equality in time that depends only on the sizes, never on where the
    // bytes first differ: digests are compared to check MACs.
    friend bool operator==(const digest &a, const digest &b) noexcept {
        if (a.size_ != b.size_) return false;
        unsigned diff = 0;
        const volatile std::byte *x = a.bytes_.data();
        const volatile std::byte *y = b.bytes_.data();
        for (std::size_t i = 0; i < a.size_; ++i)
            diff |= static_cast<unsigned>(x[i]) ^ static_cast<unsigned>(y[i]);
        return diff == 0;
    }

private:
    friend class hasher;
    friend class hmac_hasher;
    friend void hash_many(int, std::span<const std::span<const std::byte>>, std::span<digest>);
    std::array<std::byte, max_digest_bytes> bytes_{};
    std::size_t size_ = 0;
};

// The saved form of a computation in progress (docs/saved-record.md). It
// holds everything needed to continue the hash, so it is as secret as the
// data hashed so far; its integrity word catches accidents, not attackers.
using saved_state = std::array<std::byte, ORVEXER_SAVED_BYTES>;
using saved_hmac_state = std::array<std::byte, ORVEXER_HMAC_SAVED_BYTES>;

// One hash computation. Copyable: a copy carries on independently, which
// gives the digests of several messages with a common prefix.
class hasher {
public:
    // Starts a computation with a digest of digest_bits bits. Throws
    // std::invalid_argument unless is_valid_digest_bits(digest_bits).
    explicit hasher(int digest_bits) {
        if (!is_valid_digest_bits(digest_bits) ||
            orvexer_init(&state_, static_cast<unsigned>(digest_bits)) != ORVEXER_OK)
            detail::bad_digest_size();
        digest_bits_ = digest_bits;
    }

    int digest_bits() const noexcept { return digest_bits_; }

    // Adds whole bytes to the message. Returns true when they were taken;
    // false, taking nothing, after an update that ended inside a byte, or
    // for more than max_message_bytes.
    bool update(std::span<const std::byte> data) noexcept {
        return orvexer_update(&state_, data.data(), data.size()) == ORVEXER_OK;
    }

    // Adds the first data_bits bits of data; ceil(data_bits / 8) bytes are
    // read. If data_bits is not a multiple of 8, this is the last piece: its
    // bits are the high-order ones of the last byte, and later updates
    // return false. Returns false, taking nothing, also when data holds
    // fewer than ceil(data_bits / 8) bytes.
    bool update(std::span<const std::byte> data, std::uint64_t data_bits) noexcept {
        if (data_bits / 8 + (data_bits % 8 != 0) > data.size()) return false;
        return orvexer_update_bits(&state_, data.data(), data_bits) == ORVEXER_OK;
    }

    // Adds the characters of text as bytes.
    bool update(std::string_view text) noexcept {
        return orvexer_update(&state_, text.data(), text.size()) == ORVEXER_OK;
    }

    // The digest of the message so far. The hasher itself is left as it was,
    // so more may be added and finalize() called again.
    digest finalize() const noexcept {
        orvexer_state s = state_;
        digest d;
        d.size_ = static_cast<std::size_t>(digest_bits_ / 8);
        orvexer_final(&s, d.bytes_.data());
        return d;
    }

    // Starts over with an empty message of the same digest size.
    void reset() noexcept { orvexer_init(&state_, static_cast<unsigned>(digest_bits_)); }

    // The saved form of the computation so far; the hasher carries on.
    saved_state save() const noexcept {
        saved_state out;
        orvexer_save(&state_, out.data(), out.size());
        return out;
    }

    // Makes this hasher the computation saved in `saved` (of any digest
    // size; digest_bits() follows) and returns true. Returns false, changing
    // nothing, when `saved` is not a whole, undamaged saved record.
    bool restore(std::span<const std::byte> saved) noexcept {
        orvexer_state s;
        if (orvexer_restore(&s, saved.data(), saved.size()) != ORVEXER_OK) return false;
        state_ = s;
        detail::wipe(&s, sizeof s);
        digest_bits_ = detail::saved_digest_bits(saved);
        return true;
    }

private:
    orvexer_state state_;
    int digest_bits_;
};

// One HMAC computation (RFC 2104 over Orvexer). Copyable: a copy made right
// after construction serves many messages under one key. The record is
// wiped when the object goes; it is as secret as the key.
class hmac_hasher {
public:
    // Throws std::invalid_argument unless is_valid_digest_bits(digest_bits),
    // std::length_error for a key of more than max_message_bytes.
    hmac_hasher(int digest_bits, std::span<const std::byte> key) {
        if (!is_valid_digest_bits(digest_bits)) detail::bad_digest_size();
        const int r = orvexer_hmac_init(&state_, static_cast<unsigned>(digest_bits), key.data(), key.size());
        if (r != ORVEXER_OK) detail::fail(r);
        digest_bits_ = digest_bits;
    }
    hmac_hasher(int digest_bits, std::string_view key) : hmac_hasher(digest_bits, detail::bytes_of(key)) {}
    hmac_hasher(const hmac_hasher &) = default;
    hmac_hasher &operator=(const hmac_hasher &) = default;
    ~hmac_hasher() { detail::wipe(&state_, sizeof state_); }

    int digest_bits() const noexcept { return digest_bits_; }

    bool update(std::span<const std::byte> data) noexcept {
        return orvexer_hmac_update(&state_, data.data(), data.size()) == ORVEXER_OK;
    }
    bool update(std::string_view text) noexcept { return update(detail::bytes_of(text)); }

    // The MAC of the message so far; the object is left as it was.
    digest finalize() const noexcept {
        orvexer_hmac_state s = state_;
        digest d;
        d.size_ = static_cast<std::size_t>(digest_bits_ / 8);
        orvexer_hmac_final(&s, d.bytes_.data());
        return d;
    }

    // The saved form, which stands in for the key: whoever holds it can
    // compute MACs of any message under that key.
    saved_hmac_state save() const noexcept {
        saved_hmac_state out;
        orvexer_hmac_save(&state_, out.data(), out.size());
        return out;
    }

    // As hasher::restore, for a saved MAC computation.
    bool restore(std::span<const std::byte> saved) noexcept {
        orvexer_hmac_state s;
        if (orvexer_hmac_restore(&s, saved.data(), saved.size()) != ORVEXER_OK) return false;
        state_ = s;
        detail::wipe(&s, sizeof s);
        digest_bits_ = detail::saved_digest_bits(saved);
        return true;
    }

private:
    orvexer_hmac_state state_;
    int digest_bits_;
};

// The MAC of data under key, digest_bits / 8 bytes. Throws
// std::invalid_argument for an invalid digest size, std::length_error for a
// key or data of more than max_message_bytes. (A fresh hmac_hasher refuses
// nothing else.)
inline digest hmac(int digest_bits, std::span<const std::byte> key, std::span<const std::byte> data) {
    hmac_hasher h(digest_bits, key);
    if (!h.update(data)) detail::message_too_long();
    return h.finalize();
}

inline digest hmac(int digest_bits, std::string_view key, std::string_view data) {
    return hmac(digest_bits, detail::bytes_of(key), detail::bytes_of(data));
}

// HKDF (RFC 5869) on that HMAC: fills out with key material derived from
// ikm, salt and info (an empty salt is digest_bits / 8 zero bytes). Throws
// std::invalid_argument for an invalid digest size, an output longer than
// 255 * digest_bits / 8 bytes, or an output that overlaps info, and
// std::length_error for a salt, ikm or info of more than max_message_bytes;
// nothing is written then.
inline void hkdf(int digest_bits, std::span<const std::byte> salt, std::span<const std::byte> ikm,
                 std::span<const std::byte> info, std::span<std::byte> out) {
    if (!is_valid_digest_bits(digest_bits)) detail::bad_digest_size();
    const int r = orvexer_hkdf(static_cast<unsigned>(digest_bits), salt.data(), salt.size(), ikm.data(),
                               ikm.size(), info.data(), info.size(), out.data(), out.size());
    if (r != ORVEXER_OK) detail::fail(r);
}

// True when a and b hold the same bytes, in a time that depends on their
// sizes alone: for MACs received from elsewhere. Sizes that differ give
// false at once (the size of a MAC is no secret).
inline bool verify(std::span<const std::byte> a, std::span<const std::byte> b) noexcept {
    return a.size() == b.size() && orvexer_verify(a.data(), b.data(), a.size()) == ORVEXER_OK;
}

// One-shot hashing. Throws std::invalid_argument for an invalid digest size
// and std::length_error for more than max_message_bytes. (A fresh hasher
// refuses nothing else.)
inline digest hash(int digest_bits, std::span<const std::byte> data) {
    hasher h(digest_bits);
    if (!h.update(data)) detail::message_too_long();
    return h.finalize();
}

inline digest hash(int digest_bits, std::string_view text) {
    hasher h(digest_bits);
    if (!h.update(text)) detail::message_too_long();
    return h.finalize();
}

// Hashes many independent messages at once (several side by side where the
// processor allows): out[i] becomes the digest of messages[i]. Throws
// std::invalid_argument for an invalid digest size or when out is shorter
// than messages, std::length_error when a message is longer than
// max_message_bytes; out is then left as it was.
inline void hash_many(int digest_bits, std::span<const std::span<const std::byte>> messages,
                      std::span<digest> out) {
    if (!is_valid_digest_bits(digest_bits)) detail::bad_digest_size();
    if (out.size() < messages.size()) {
#if defined(__cpp_exceptions)
        throw std::invalid_argument("orvexer: fewer digests than messages");
#else
        std::abort();
#endif
    }
    for (const auto &m : messages)
        if (m.size() > max_message_bytes) detail::message_too_long();
    const auto bytes = static_cast<std::size_t>(digest_bits / 8);
    constexpr std::size_t batch = 64;
    const void *pointers[batch];
    std::size_t lengths[batch];
    std::byte packed[batch * max_digest_bytes];
    for (std::size_t first = 0; first < messages.size(); first += batch) {
        const std::size_t n = messages.size() - first < batch ? messages.size() - first : batch;
        for (std::size_t i = 0; i < n; ++i) {
            pointers[i] = messages[first + i].data();
            lengths[i] = messages[first + i].size();
        }
        const int r = orvexer_hash_many(static_cast<unsigned>(digest_bits), pointers, lengths, n, packed);
        if (r != ORVEXER_OK) detail::fail(r);
        for (std::size_t i = 0; i < n; ++i) {
            digest &d = out[first + i];
            d.size_ = bytes;
            for (std::size_t k = 0; k < bytes; ++k) d.bytes_[k] = packed[i * bytes + k];
        }
    }
}

// Names of the compression backends that this processor can run, fastest
// first.
struct backend_name_list {
    std::array<std::string_view, 8> names{};
    std::size_t count = 0;

    std::size_t size() const noexcept { return count; }
    const std::string_view *begin() const noexcept { return names.data(); }
    const std::string_view *end() const noexcept { return names.data() + count; }
    std::string_view operator[](std::size_t i) const noexcept { return names[i]; }
};

inline backend_name_list backend_names() noexcept {
    backend_name_list out;
    for (const char *name; out.count < out.names.size() &&
                           (name = orvexer_backend_available(out.count)) != nullptr;)
        out.names[out.count++] = name;
    return out;
}

// Name of the backend that the hash calls use, e.g. "portable".
inline std::string_view active_backend_name() noexcept { return orvexer_backend_name(); }

} // namespace orvexer

#endif // C++20
#endif // ORVEXER_ORVEXER_HPP
