// SPDX-License-Identifier: Apache-2.0
//
// Secret-independence of a backend under Valgrind's memcheck.
//
//   ct_memcheck BACKEND            every case must give no report
//   ct_memcheck BACKEND --leaks    every case must give reports (the check
//                                  itself is shown to work on a backend
//                                  that indexes tables with the data)
//
// Memcheck tracks, bit for bit, which values are undefined. The secret
// input is marked undefined before it is hashed, so memcheck reports every
// conditional jump, conditional move and memory address that depends on
// it. The digest depends on the secret too; it is checked to be undefined
// (the marking reached it), then declared defined and compared with the
// digest of the same input hashed without marking.
//
// Two kinds of secret: the message itself, and a state that absorbed a
// secret block (a key, say) before a public message follows. Both digest
// variants are covered (256 and 512 bits), with lengths that leave a
// partial block and a partial byte. Then the keyed calls: an HMAC under a
// secret key (shorter and longer than the block), and orvexer_verify on
// secret values, equal and different, whose result alone may depend on
// them.
//
// Exit status 0 when every case behaved, 1 when one did not, 77 when the
// case cannot be run here (not under memcheck, or the backend is missing).
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "orvexer_backend.h"
#include "orvexer_keys.h"

namespace {

constexpr int skipped = 77;

std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> v(n);
    std::uint32_t x = 0x9e3779b9u ^ seed;
    for (auto &b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return v;
}

// How many of the n bytes at p memcheck holds undefined, in part or whole.
std::size_t undefined_bytes(const void *p, std::size_t n) {
    std::vector<std::uint8_t> vbits(n);
    if (VALGRIND_GET_VBITS(p, vbits.data(), n) != 1) return 0;
    std::size_t count = 0;
    for (std::uint8_t v : vbits) count += v != 0;
    return count;
}

unsigned long errors_so_far() { return static_cast<unsigned long>(VALGRIND_COUNT_ERRORS); }

struct outcome {
    unsigned long reports;
    bool digest_was_secret;
    bool digest_right;
};

// Runs run(output, marked) twice: once in the clear for the expected output,
// then with the secret marked undefined, counting memcheck's reports during
// that run and asking whether all out_bytes of its output came out secret.
template <class Run>
outcome run_marked(std::vector<std::uint8_t> &secret, unsigned out_bytes, Run run) {
    std::uint8_t expected[64], output[64];
    run(expected, false);
    VALGRIND_MAKE_MEM_UNDEFINED(secret.data(), secret.size());
    const unsigned long before = errors_so_far();
    run(output, true);
    const unsigned long reports = errors_so_far() - before;
    const bool output_secret = undefined_bytes(output, out_bytes) == out_bytes;
    VALGRIND_MAKE_MEM_DEFINED(output, sizeof output);
    VALGRIND_MAKE_MEM_DEFINED(secret.data(), secret.size());
    return {reports, output_secret, std::memcmp(output, expected, out_bytes) == 0};
}

// The message is the secret: pieces of it go in one after the other, the
// last of bits % 8 bits ending inside a byte when bits is not a multiple of 8;
// or all of it in one call (the one-shot path).
outcome secret_message(const orvexer::backend &b, unsigned digest_bits, std::size_t bytes,
                       unsigned extra_bits, bool one_call) {
    std::vector<std::uint8_t> message = pattern(bytes + 1, digest_bits + static_cast<unsigned>(bytes));
    const std::uint64_t bits = 8 * static_cast<std::uint64_t>(bytes) + extra_bits;
    return run_marked(message, digest_bits / 8, [&](std::uint8_t *digest, bool) {
        if (one_call) {
            orvexer::hash_with(b, digest_bits, message.data(), bits, digest);
            return;
        }
        orvexer::core_state s;
        orvexer::init_fields(s, digest_bits);
        // Pieces of 1, 63 and 100 bytes first: the buffered paths, then
        // whole blocks straight from the message, then the rest.
        std::uint64_t done = 0;
        for (std::uint64_t piece : {8u, 504u, 800u}) {
            if (bits - done < piece + 8) break;
            orvexer::update_with(b, &s, message.data() + done / 8, piece);
            done += piece;
        }
        orvexer::update_with(b, &s, message.data() + done / 8, bits - done);
        orvexer::final_with(b, &s, digest);
    });
}

// A secret block is absorbed first; after it the whole state is secret, and
// a public message and the finalisation follow.
outcome secret_state(const orvexer::backend &b, unsigned digest_bits, std::size_t bytes) {
    std::vector<std::uint8_t> key = pattern(64, 7 * digest_bits);
    const std::vector<std::uint8_t> message = pattern(bytes, 11 * digest_bits);
    bool state_secret = true;
    outcome o = run_marked(key, digest_bits / 8, [&](std::uint8_t *digest, bool marked) {
        orvexer::core_state s;
        orvexer::init_fields(s, digest_bits);
        orvexer::update_with(b, &s, key.data(), 512);
        if (marked) {
            // Every byte of the state now depends on the key, and so does
            // the checksum of a large digest.
            state_secret = undefined_bytes(s.state, sizeof s.state) == sizeof s.state &&
                           (digest_bits <= 256 || undefined_bytes(s.checksum, sizeof s.checksum) != 0);
            VALGRIND_MAKE_MEM_DEFINED(key.data(), key.size());
        }
        orvexer::update_with(b, &s, message.data(), 8 * static_cast<std::uint64_t>(bytes));
        orvexer::final_with(b, &s, digest);
    });
    o.digest_was_secret = o.digest_was_secret && state_secret;
    return o;
}

// HMAC under a secret key of key_bytes bytes over a public message.
outcome secret_key(const orvexer::backend &b, unsigned digest_bits, std::size_t key_bytes) {
    std::vector<std::uint8_t> key = pattern(key_bytes, 13 * digest_bits);
    const std::vector<std::uint8_t> message = pattern(150, 17);
    return run_marked(key, digest_bits / 8, [&](std::uint8_t *mac, bool) {
        orvexer_hmac_state h;
        orvexer::hmac_init_with(b, &h, digest_bits, key.data(), key.size());
        orvexer::hmac_update_with(b, &h, message.data(), message.size());
        orvexer::hmac_final_with(b, &h, mac);
    });
}

// orvexer_verify on two secret values of `bytes` bytes that differ in the
// byte at `differ_at` (none when it is bytes or more).
outcome secret_compare(std::size_t bytes, std::size_t differ_at) {
    std::vector<std::uint8_t> a = pattern(bytes, 19), b = a;
    if (differ_at < bytes) b[differ_at] ^= 0x40;
    const int expected = differ_at < bytes ? ORVEXER_ERR_MISMATCH : ORVEXER_OK;
    VALGRIND_MAKE_MEM_UNDEFINED(a.data(), a.size());
    VALGRIND_MAKE_MEM_UNDEFINED(b.data(), b.size());
    const unsigned long before = errors_so_far();
    int result = orvexer_verify(a.data(), b.data(), bytes);
    const unsigned long reports = errors_so_far() - before;
    const bool secret = undefined_bytes(&result, sizeof result) == sizeof result;
    VALGRIND_MAKE_MEM_DEFINED(&result, sizeof result);
    return {reports, secret, result == expected};
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string_view(argv[2]) != "--leaks")) {
        std::printf("usage: ct_memcheck BACKEND [--leaks]\n");
        return 2;
    }
    const std::string_view name = argv[1];
    const bool expect_leaks = argc == 3;
    if (!RUNNING_ON_VALGRIND) {
        std::printf("not running under Valgrind's memcheck: nothing to check\n");
        return skipped;
    }
    const orvexer::backend *b = orvexer::find_backend(name);
#if defined(ORVEXER_CT_WASM_SIMD128)
    // The WebAssembly SIMD backend, compiled natively for this check only.
    if (b == nullptr && name == orvexer::backends::wasm_simd128.name) b = &orvexer::backends::wasm_simd128;
#endif
    if (b == nullptr) {
        std::printf("backend %.*s is not available on this processor\n", static_cast<int>(name.size()),
                    name.data());
        return skipped;
    }

    enum class secret { message, message_in_one_call, state, key, compared };
    struct case_ {
        const char *what;
        unsigned digest_bits;
        std::size_t bytes;
        unsigned extra_bits; // secret::compared: where the values differ
        secret kind;
    };
    const case_ cases[] = {
        {"secret message of 3 bytes", 256, 3, 0, secret::message},
        {"secret message of 200 bytes and 5 bits", 256, 200, 5, secret::message},
        {"secret message of 1000 bytes", 512, 1000, 0, secret::message},
        {"secret message of 129 bytes and 1 bit", 384, 129, 1, secret::message},
        {"secret message of 200 bytes and 5 bits, in one call", 256, 200, 5, secret::message_in_one_call},
        {"secret message of 1000 bytes, in one call", 512, 1000, 0, secret::message_in_one_call},
        {"secret state, public message of 100 bytes", 256, 100, 0, secret::state},
        {"secret state, public message of 300 bytes", 512, 300, 0, secret::state},
        {"HMAC, secret key of 20 bytes", 256, 20, 0, secret::key},
        {"HMAC, secret key of 100 bytes (hashed first)", 512, 100, 0, secret::key},
        {"verify, equal secret values of 32 bytes", 0, 32, 32, secret::compared},
        {"verify, secret values of 32 bytes differing in the first", 0, 32, 0, secret::compared},
        {"verify, secret values of 64 bytes differing in the last", 0, 64, 63, secret::compared},
    };

    bool ok = true;
    for (const case_ &c : cases) {
        // The comparison uses no backend: a backend that leaks has nothing
        // to show there.
        if (expect_leaks && c.kind == secret::compared) continue;
        const bool one_call = c.kind == secret::message_in_one_call;
        const outcome o = c.kind == secret::state     ? secret_state(*b, c.digest_bits, c.bytes)
                          : c.kind == secret::key     ? secret_key(*b, c.digest_bits, c.bytes)
                          : c.kind == secret::compared ? secret_compare(c.bytes, c.extra_bits)
                                                       : secret_message(*b, c.digest_bits, c.bytes,
                                                                        c.extra_bits, one_call);
        // Once memcheck has reported an undefined address it takes the value
        // loaded from there as defined, so with leaks the secret need not
        // reach the digest.
        const bool reports_as_expected = expect_leaks ? o.reports > 0 : o.reports == 0;
        const bool reached = expect_leaks || o.digest_was_secret;
        const bool good = reports_as_expected && reached && o.digest_right;
        ok = ok && good;
        std::printf("%s %s, %s, %u-bit digest: %lu reports%s%s%s\n", good ? "ok  " : "FAIL", b->name,
                    c.what, c.digest_bits, o.reports,
                    reports_as_expected ? "" : (expect_leaks ? " (a leak was expected)" : ""),
                    reached ? "" : ", the secret did not reach the digest",
                    o.digest_right ? "" : ", wrong digest");
    }
    return ok ? 0 : 1;
}
