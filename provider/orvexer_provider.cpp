// SPDX-License-Identifier: Apache-2.0
//
// The OpenSSL 3 provider "orvexer": the sixteen Orvexer digests ORVEXER-32,
// ORVEXER-64, ..., ORVEXER-512 (aliases ORVEXER32 ... ORVEXER512), block size
// 64 bytes, property "provider=orvexer". Loaded as a module (orvexer.so) by
// `-provider orvexer`, OSSL_PROVIDER_load or a configuration file.
//
// The module carries its own copy of the library (linked statically, every
// name hidden) and exports only OSSL_provider_init. It names libcrypto as a
// needed library for the few helpers it calls (OSSL_PARAM accessors,
// allocation), so it loads into a process that holds libcrypto privately as
// well as into one that has it in the global scope. Errors go to the error
// queue of the library that loaded the module, through the core's upcalls.
//
// Written in C++ without anything from its run-time library: no exceptions,
// no run-time type information, no statics initialised at run time (which
// would need a guard), no operator new.
#include <openssl/core.h>
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/opensslv.h>
#include <openssl/params.h>

#include <cstdarg>
#include <cstddef>
#include <cstring>

#include <orvexer/orvexer.h>

namespace {

// Reasons of the errors this provider puts on the queue; OpenSSL prints
// their texts (reason_strings) under the library name "orvexer".
enum reason : unsigned {
    reason_buffer_too_small = 1,
    reason_call_order = 2,
    reason_argument = 3,
    reason_allocation = 4,
    reason_self_test = 5,
    reason_length = 6,
};

const OSSL_ITEM reason_strings[] = {
    {reason_buffer_too_small, const_cast<char *>("output buffer too small for the digest")},
    {reason_call_order, const_cast<char *>("digest context used out of order (update or final "
                                           "after final, or before init)")},
    {reason_argument, const_cast<char *>("null pointer argument")},
    {reason_allocation, const_cast<char *>("memory allocation failed")},
    {reason_self_test, const_cast<char *>("known-answer self test failed")},
    {reason_length, const_cast<char *>("message longer than 2^64 - 1 bits")},
    {0, nullptr},
};

// What one loading of the provider keeps: the core's handle and the three
// upcalls that put an error on the core's queue (any of them may be absent).
struct provider_context {
    const OSSL_CORE_HANDLE *handle;
    OSSL_FUNC_core_new_error_fn *new_error;
    OSSL_FUNC_core_set_error_debug_fn *set_error_debug;
    OSSL_FUNC_core_vset_error_fn *vset_error;
};

// Where an error was raised. The raise_ functions take it from their call
// site, as default arguments.
struct site {
    const char *file;
    int line;
    const char *function;
};

void put_error(const provider_context *p, unsigned code, site where, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

void put_error(const provider_context *p, unsigned code, site where, const char *format, ...) {
    if (p == nullptr || p->new_error == nullptr || p->vset_error == nullptr) return;
    p->new_error(p->handle);
    if (p->set_error_debug != nullptr)
        p->set_error_debug(p->handle, where.file, where.line, where.function);
    std::va_list args;
    va_start(args, format);
    p->vset_error(p->handle, code, format, args);
    va_end(args);
}

void raise_error(const provider_context *p, unsigned code, const char *file = __builtin_FILE(),
                 int line = __builtin_LINE(), const char *function = __builtin_FUNCTION()) {
    put_error(p, code, {file, line, function}, nullptr);
}

// The library's result codes, as errors on the queue.
void raise_library_error(const provider_context *p, int result,
                         const char *file = __builtin_FILE(), int line = __builtin_LINE(),
                         const char *function = __builtin_FUNCTION()) {
    const unsigned code = result == ORVEXER_ERR_CALL_ORDER ? reason_call_order
                          : result == ORVEXER_ERR_LENGTH   ? reason_length
                                                           : reason_argument;
    put_error(p, code, {file, line, function}, "%s", orvexer_strerror(result));
}

void raise_short_buffer(const provider_context *p, unsigned bits, std::size_t outsz,
                        const char *file = __builtin_FILE(), int line = __builtin_LINE(),
                        const char *function = __builtin_FUNCTION()) {
    put_error(p, reason_buffer_too_small, {file, line, function},
              "ORVEXER-%u needs %u bytes, the buffer has %zu", bits, bits / 8, outsz);
}

// ---------------------------------------------------------------------------
// The digests.

struct digest_context {
    const provider_context *provider;
    unsigned digest_bits;
    orvexer_state state;
};

constexpr std::size_t block_bytes = 64;

template <unsigned Bits>
void *digest_newctx(void *provctx) {
    const auto *p = static_cast<const provider_context *>(provctx);
    auto *c = static_cast<digest_context *>(OPENSSL_zalloc(sizeof(digest_context)));
    if (c == nullptr) {
        raise_error(p, reason_allocation);
        return nullptr;
    }
    c->provider = p;
    c->digest_bits = Bits;
    // A zeroed record is not an initialised one: update and final before
    // init are refused.
    return c;
}

void digest_freectx(void *dctx) {
    // The record may hold message bytes (the incomplete block): wiped.
    OPENSSL_clear_free(dctx, sizeof(digest_context));
}

void *digest_dupctx(void *dctx) {
    const auto *from = static_cast<const digest_context *>(dctx);
    if (from == nullptr) return nullptr;
    auto *c = static_cast<digest_context *>(OPENSSL_malloc(sizeof(digest_context)));
    if (c == nullptr) {
        raise_error(from->provider, reason_allocation);
        return nullptr;
    }
    // The record is documented to carry on independently after a copy.
    std::memcpy(c, from, sizeof *c);
    return c;
}

// There are no settable parameters; any that come with init are ignored,
// as OpenSSL's own digests without parameters do.
int digest_init(void *dctx, const OSSL_PARAM[]) {
    auto *c = static_cast<digest_context *>(dctx);
    if (c == nullptr) return 0;
    const int r = orvexer_init(&c->state, c->digest_bits);
    if (r != ORVEXER_OK) {
        raise_library_error(c->provider, r);
        return 0;
    }
    return 1;
}

int digest_update(void *dctx, const unsigned char *in, std::size_t inl) {
    auto *c = static_cast<digest_context *>(dctx);
    if (c == nullptr) return 0;
    const int r = orvexer_update(&c->state, in, inl);
    if (r != ORVEXER_OK) {
        raise_library_error(c->provider, r);
        return 0;
    }
    return 1;
}

// A buffer that is too small is refused before anything is written or the
// record is touched, so the caller may try again with a larger one.
int digest_final(void *dctx, unsigned char *out, std::size_t *outl, std::size_t outsz) {
    auto *c = static_cast<digest_context *>(dctx);
    if (c == nullptr) return 0;
    const std::size_t need = c->digest_bits / 8;
    if (out == nullptr || outl == nullptr) {
        raise_error(c->provider, reason_argument);
        return 0;
    }
    if (outsz < need) {
        raise_short_buffer(c->provider, c->digest_bits, outsz);
        return 0;
    }
    const int r = orvexer_final(&c->state, out);
    if (r != ORVEXER_OK) {
        raise_library_error(c->provider, r);
        return 0;
    }
    *outl = need;
    return 1;
}

template <unsigned Bits>
int digest_oneshot(void *provctx, const unsigned char *in, std::size_t inl, unsigned char *out,
                   std::size_t *outl, std::size_t outsz) {
    const auto *p = static_cast<const provider_context *>(provctx);
    constexpr std::size_t need = Bits / 8;
    if (out == nullptr || outl == nullptr) {
        raise_error(p, reason_argument);
        return 0;
    }
    if (outsz < need) {
        raise_short_buffer(p, Bits, outsz);
        return 0;
    }
    const int r = orvexer_hash(Bits, in, inl, out);
    if (r != ORVEXER_OK) {
        raise_library_error(p, r);
        return 0;
    }
    *outl = need;
    return 1;
}

// Fixed properties of an algorithm. Unknown names are left alone (their
// return_size stays OSSL_PARAM_UNMODIFIED); a known name asked for with a
// type it cannot take fails the call.
template <unsigned Bits>
int digest_get_params(OSSL_PARAM params[]) {
    OSSL_PARAM *p = OSSL_PARAM_locate(params, OSSL_DIGEST_PARAM_BLOCK_SIZE);
    if (p != nullptr && !OSSL_PARAM_set_size_t(p, block_bytes)) return 0;
    p = OSSL_PARAM_locate(params, OSSL_DIGEST_PARAM_SIZE);
    if (p != nullptr && !OSSL_PARAM_set_size_t(p, Bits / 8)) return 0;
    p = OSSL_PARAM_locate(params, OSSL_DIGEST_PARAM_XOF);
    if (p != nullptr && !OSSL_PARAM_set_int(p, 0)) return 0;
    p = OSSL_PARAM_locate(params, OSSL_DIGEST_PARAM_ALGID_ABSENT);
    if (p != nullptr && !OSSL_PARAM_set_int(p, 0)) return 0;
    return 1;
}

const OSSL_PARAM digest_gettable[] = {
    OSSL_PARAM_size_t(OSSL_DIGEST_PARAM_BLOCK_SIZE, nullptr),
    OSSL_PARAM_size_t(OSSL_DIGEST_PARAM_SIZE, nullptr),
    OSSL_PARAM_int(OSSL_DIGEST_PARAM_XOF, nullptr),
    OSSL_PARAM_int(OSSL_DIGEST_PARAM_ALGID_ABSENT, nullptr),
    OSSL_PARAM_END,
};

const OSSL_PARAM *digest_gettable_params(void *) { return digest_gettable; }

// OSSL_DISPATCH holds every function as void (*)(void).
template <typename F>
auto as_dispatch(F *f) {
    return reinterpret_cast<void (*)()>(f);
}

// Algorithms that need their size without a context (newctx, the one-shot
// digest, get_params) are instantiated once per size.
template <unsigned Bits>
const OSSL_DISPATCH digest_functions[] = {
    {OSSL_FUNC_DIGEST_NEWCTX, as_dispatch(&digest_newctx<Bits>)},
    {OSSL_FUNC_DIGEST_FREECTX, as_dispatch(&digest_freectx)},
    {OSSL_FUNC_DIGEST_DUPCTX, as_dispatch(&digest_dupctx)},
    {OSSL_FUNC_DIGEST_INIT, as_dispatch(&digest_init)},
    {OSSL_FUNC_DIGEST_UPDATE, as_dispatch(&digest_update)},
    {OSSL_FUNC_DIGEST_FINAL, as_dispatch(&digest_final)},
    {OSSL_FUNC_DIGEST_DIGEST, as_dispatch(&digest_oneshot<Bits>)},
    {OSSL_FUNC_DIGEST_GET_PARAMS, as_dispatch(&digest_get_params<Bits>)},
    {OSSL_FUNC_DIGEST_GETTABLE_PARAMS, as_dispatch(&digest_gettable_params)},
    {0, nullptr},
};

#define ORVEXER_PROPERTIES "provider=orvexer"

const OSSL_ALGORITHM digests[] = {
    {"ORVEXER-32:ORVEXER32", ORVEXER_PROPERTIES, digest_functions<32>, "Orvexer, 32-bit digest"},
    {"ORVEXER-64:ORVEXER64", ORVEXER_PROPERTIES, digest_functions<64>, "Orvexer, 64-bit digest"},
    {"ORVEXER-96:ORVEXER96", ORVEXER_PROPERTIES, digest_functions<96>, "Orvexer, 96-bit digest"},
    {"ORVEXER-128:ORVEXER128", ORVEXER_PROPERTIES, digest_functions<128>, "Orvexer, 128-bit digest"},
    {"ORVEXER-160:ORVEXER160", ORVEXER_PROPERTIES, digest_functions<160>, "Orvexer, 160-bit digest"},
    {"ORVEXER-192:ORVEXER192", ORVEXER_PROPERTIES, digest_functions<192>, "Orvexer, 192-bit digest"},
    {"ORVEXER-224:ORVEXER224", ORVEXER_PROPERTIES, digest_functions<224>, "Orvexer, 224-bit digest"},
    {"ORVEXER-256:ORVEXER256", ORVEXER_PROPERTIES, digest_functions<256>, "Orvexer, 256-bit digest"},
    {"ORVEXER-288:ORVEXER288", ORVEXER_PROPERTIES, digest_functions<288>, "Orvexer, 288-bit digest"},
    {"ORVEXER-320:ORVEXER320", ORVEXER_PROPERTIES, digest_functions<320>, "Orvexer, 320-bit digest"},
    {"ORVEXER-352:ORVEXER352", ORVEXER_PROPERTIES, digest_functions<352>, "Orvexer, 352-bit digest"},
    {"ORVEXER-384:ORVEXER384", ORVEXER_PROPERTIES, digest_functions<384>, "Orvexer, 384-bit digest"},
    {"ORVEXER-416:ORVEXER416", ORVEXER_PROPERTIES, digest_functions<416>, "Orvexer, 416-bit digest"},
    {"ORVEXER-448:ORVEXER448", ORVEXER_PROPERTIES, digest_functions<448>, "Orvexer, 448-bit digest"},
    {"ORVEXER-480:ORVEXER480", ORVEXER_PROPERTIES, digest_functions<480>, "Orvexer, 480-bit digest"},
    {"ORVEXER-512:ORVEXER512", ORVEXER_PROPERTIES, digest_functions<512>, "Orvexer, 512-bit digest"},
    {nullptr, nullptr, nullptr, nullptr},
};

// ---------------------------------------------------------------------------
// The provider.

#define ORVEXER_PROVIDER_NAME "Orvexer"
#define ORVEXER_BUILDINFO "Orvexer " ORVEXER_VERSION_STRING ", built with OpenSSL " OPENSSL_VERSION_STR " headers"

// A known answer for each of the two variants of the hash (with and without
// the checksum), checked when the provider is loaded and on request.
bool known_answers_hold() {
    static const unsigned char abc_256[32] = {
        0xe6, 0x48, 0xb6, 0x58, 0x7d, 0x3c, 0xcb, 0x39, 0x21, 0x4d, 0x43, 0x26, 0x15, 0x55, 0x45, 0x52,
        0xf5, 0x7d, 0xd9, 0xb6, 0x0e, 0x87, 0xda, 0x57, 0x3b, 0x77, 0x9b, 0x13, 0xe5, 0xd3, 0xc0, 0x83};
    static const unsigned char abc_512[64] = {
        0x27, 0x05, 0x68, 0xfc, 0xf5, 0x49, 0xdf, 0x90, 0x63, 0x88, 0x56, 0xf1, 0xa9, 0x40, 0x86, 0x6a,
        0xf6, 0x84, 0x5e, 0x40, 0xdd, 0x3f, 0x79, 0xac, 0x00, 0x89, 0xe7, 0xc2, 0x2f, 0xba, 0xc9, 0x08,
        0x2e, 0x21, 0x3a, 0xb3, 0xee, 0x24, 0x26, 0xc7, 0x37, 0x82, 0xce, 0xae, 0xbe, 0x55, 0xbb, 0x8c,
        0xdd, 0x8d, 0x5f, 0xd1, 0x99, 0xb9, 0x47, 0xa6, 0xd3, 0x39, 0x98, 0xe5, 0x4a, 0x34, 0x4c, 0xd6};
    unsigned char digest[64];
    return orvexer_hash(256, "abc", 3, digest) == ORVEXER_OK &&
           std::memcmp(digest, abc_256, sizeof abc_256) == 0 &&
           orvexer_hash(512, "abc", 3, digest) == ORVEXER_OK &&
           std::memcmp(digest, abc_512, sizeof abc_512) == 0;
}

const OSSL_PARAM provider_gettable[] = {
    OSSL_PARAM_utf8_ptr(OSSL_PROV_PARAM_NAME, nullptr, 0),
    OSSL_PARAM_utf8_ptr(OSSL_PROV_PARAM_VERSION, nullptr, 0),
    OSSL_PARAM_utf8_ptr(OSSL_PROV_PARAM_BUILDINFO, nullptr, 0),
    OSSL_PARAM_uint(OSSL_PROV_PARAM_STATUS, nullptr),
    OSSL_PARAM_END,
};

const OSSL_PARAM *provider_gettable_params(void *) { return provider_gettable; }

int provider_get_params(void *, OSSL_PARAM params[]) {
    OSSL_PARAM *p = OSSL_PARAM_locate(params, OSSL_PROV_PARAM_NAME);
    if (p != nullptr && !OSSL_PARAM_set_utf8_ptr(p, ORVEXER_PROVIDER_NAME)) return 0;
    p = OSSL_PARAM_locate(params, OSSL_PROV_PARAM_VERSION);
    if (p != nullptr && !OSSL_PARAM_set_utf8_ptr(p, ORVEXER_VERSION_STRING)) return 0;
    p = OSSL_PARAM_locate(params, OSSL_PROV_PARAM_BUILDINFO);
    if (p != nullptr && !OSSL_PARAM_set_utf8_ptr(p, ORVEXER_BUILDINFO)) return 0;
    // A loaded provider has passed its self test; there is no other state
    // in which it could fail.
    p = OSSL_PARAM_locate(params, OSSL_PROV_PARAM_STATUS);
    if (p != nullptr && !OSSL_PARAM_set_uint(p, 1)) return 0;
    return 1;
}

// Digests only: every other operation gets no algorithms.
const OSSL_ALGORITHM *provider_query(void *, int operation_id, int *no_store) {
    if (no_store != nullptr) *no_store = 0;  // the tables are static
    return operation_id == OSSL_OP_DIGEST ? digests : nullptr;
}

const OSSL_ITEM *provider_reason_strings(void *) { return reason_strings; }

int provider_self_test(void *provctx) {
    if (known_answers_hold()) return 1;
    raise_error(static_cast<const provider_context *>(provctx), reason_self_test);
    return 0;
}

void provider_teardown(void *provctx) { OPENSSL_free(provctx); }

const OSSL_DISPATCH provider_functions[] = {
    {OSSL_FUNC_PROVIDER_TEARDOWN, as_dispatch(&provider_teardown)},
    {OSSL_FUNC_PROVIDER_GETTABLE_PARAMS, as_dispatch(&provider_gettable_params)},
    {OSSL_FUNC_PROVIDER_GET_PARAMS, as_dispatch(&provider_get_params)},
    {OSSL_FUNC_PROVIDER_QUERY_OPERATION, as_dispatch(&provider_query)},
    {OSSL_FUNC_PROVIDER_GET_REASON_STRINGS, as_dispatch(&provider_reason_strings)},
    {OSSL_FUNC_PROVIDER_SELF_TEST, as_dispatch(&provider_self_test)},
    {0, nullptr},
};

} // namespace

extern "C" __attribute__((visibility("default"))) int
OSSL_provider_init(const OSSL_CORE_HANDLE *handle, const OSSL_DISPATCH *in,
                   const OSSL_DISPATCH **out, void **provctx) {
    provider_context upcalls{handle, nullptr, nullptr, nullptr};
    for (; in != nullptr && in->function_id != 0; ++in) {
        switch (in->function_id) {
        case OSSL_FUNC_CORE_NEW_ERROR: upcalls.new_error = OSSL_FUNC_core_new_error(in); break;
        case OSSL_FUNC_CORE_SET_ERROR_DEBUG:
            upcalls.set_error_debug = OSSL_FUNC_core_set_error_debug(in);
            break;
        case OSSL_FUNC_CORE_VSET_ERROR: upcalls.vset_error = OSSL_FUNC_core_vset_error(in); break;
        default: break;
        }
    }
    // A provider whose digests are wrong must not load.
    if (!known_answers_hold()) {
        raise_error(&upcalls, reason_self_test);
        return 0;
    }
    auto *p = static_cast<provider_context *>(OPENSSL_malloc(sizeof(provider_context)));
    if (p == nullptr) {
        raise_error(&upcalls, reason_allocation);
        return 0;
    }
    *p = upcalls;
    *out = provider_functions;
    *provctx = p;
    return 1;
}
