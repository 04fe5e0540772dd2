/* SPDX-License-Identifier: Apache-2.0 */
/* The provider through OpenSSL's EVP interface, as a C program would use
   it: each case loads the module into a library context of its own
   (OSSL_PROVIDER_load), works through EVP_MD, EVP_MAC and EVP_KDF, and
   compares every answer with the library's own calls or with the HMAC and
   HKDF of reference.c. Where EVP never hands the provider a given input (a
   short output buffer, a context that was never initialised) the case calls
   the provider's functions from its dispatch table, as OpenSSL would, and
   reads the error from OpenSSL's queue.

     test_provider_evp MODULE_DIR CASE      CASE as in the table at the end */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <orvexer/orvexer.h>

#include "reference.h"

/* Set once by main from the first argument, before a case runs. load() passes it to OpenSSL as the
   search path of every library context it makes. */
static const char *module_dir;
/* Raised by failure() and read by main, which turns a nonzero value into exit status 1. */
static int failures;

/* Reports one failed check and returns, so the case goes on and one run can show several failures.
   The caller passes its own file and line. */
static void failure(const char *file, int line, const char *format, ...) {
    va_list args;
    fprintf(stderr, "%s:%d: ", file, line);
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    /* Prints the pending OpenSSL errors under the message and also empties the queue, since
       ERR_print_errors_fp removes what it prints. The errors of one failed check therefore do not
       turn up in a later look at the queue. */
    ERR_print_errors_fp(stderr);
    ++failures;
}

/* The condition is evaluated once, and the message arguments only if it is false, after it.
   Callers rely on that order: equal_digests() in the condition fills the hex strings that the
   message then prints. A failed CHECK does not leave the function, so a pointer that later lines
   use needs its own test. */
#define CHECK(condition, ...)                                   \
    do {                                                        \
        if (!(condition)) failure(__FILE__, __LINE__, __VA_ARGS__); \
    } while (0)

/* The digest sizes in bits, from 32 to 512 in steps of 32. The order matters as well: case_query
   expects the provider's algorithm table to list its digests in this same order. */
static const unsigned sizes[] = {32,  64,  96,  128, 160, 192, 224, 256,
                                 288, 320, 352, 384, 416, 448, 480, 512};
#define SIZE_COUNT (sizeof sizes / sizeof sizes[0])

/* A fixed seed makes a given command line cut its messages at the same places on each run, so a
   failure can be repeated. It must not be zero, because the shifts and xors below would then give
   zero for ever. The state is shared, so a case run alone may see other piece sizes than the same
   case within "all". */
static unsigned long long rng_state = 0x2545f4914f6cdd1dull;
/* Returns a number from 0 to n - 1, or 0 when n is 0. The callers pass the remaining length plus
   one, which makes both an empty piece and the whole rest possible. */
static size_t random_below(size_t n) {
    rng_state ^= rng_state << 13;
    rng_state ^= rng_state >> 7;
    rng_state ^= rng_state << 17;
    return n == 0 ? 0 : (size_t)(rng_state % n);
}

/* Needs room for 2 * n + 1 characters in out. Each sprintf also writes a terminator, which the
   next byte's digits overwrite; the last line is what terminates the string when n is 0. */
static void hex(const unsigned char *p, size_t n, char *out) {
    size_t i;
    for (i = 0; i < n; ++i) sprintf(out + 2 * i, "%02x", p[i]);
    out[2 * n] = '\0';
}

/* The digest of the library, as hex, for the messages of failure reports. */
static int equal_digests(const unsigned char *got, const unsigned char *want, size_t n,
                         char got_hex[129], char want_hex[129]) {
    /* Both strings are written before the comparison, so a CHECK with this call in its condition
       can print the two values when they differ. 129 characters hold the largest digest: 64 bytes
       as 128 digits and the terminator. */
    hex(got, n, got_hex);
    hex(want, n, want_hex);
    return memcmp(got, want, n) == 0;
}

/* A library context with the module (and OpenSSL's default provider when
   with_default is set). */
struct loaded {
    /* Owns the context and the providers loaded into it; unload() gives them all back. A provider
       pointer is NULL if that provider was not loaded, and unload() goes by this. */
    OSSL_LIB_CTX *libctx;
    OSSL_PROVIDER *orvexer;
    OSSL_PROVIDER *deflt;
};

/* Returns 1 when everything asked for is loaded. On failure it has already reported the reason and
   leaves what it did obtain in *l, so the caller still has to call unload(). */
static int load(struct loaded *l, int with_default) {
    /* Comes before anything that can fail, because the cases call unload() even after a failed
       load and it tests these pointers. */
    memset(l, 0, sizeof *l);
    l->libctx = OSSL_LIB_CTX_new();
    if (l->libctx == NULL || !OSSL_PROVIDER_set_default_search_path(l->libctx, module_dir)) {
        failure(__FILE__, __LINE__, "no library context");
        return 0;
    }
    /* The search path has to be set on this context first, since that is where OpenSSL looks for
       the module file of this name. */
    l->orvexer = OSSL_PROVIDER_load(l->libctx, "orvexer");
    if (l->orvexer == NULL) {
        failure(__FILE__, __LINE__, "OSSL_PROVIDER_load(\"orvexer\") from %s failed", module_dir);
        return 0;
    }
    /* OpenSSL loads its default provider by itself only while no provider has been loaded
       explicitly. After the load above it has to be asked for by name, or HMAC and HKDF could not
       be fetched. */
    if (with_default) {
        l->deflt = OSSL_PROVIDER_load(l->libctx, "default");
        if (l->deflt == NULL) {
            failure(__FILE__, __LINE__, "the default provider does not load");
            return 0;
        }
    }
    return 1;
}

/* Releases the providers before the context they were loaded into. The caller must have freed what
   it fetched or created from them, which is why the cases free their EVP objects first. */
static void unload(struct loaded *l) {
    if (l->deflt != NULL) CHECK(OSSL_PROVIDER_unload(l->deflt) == 1, "unloading default");
    if (l->orvexer != NULL) CHECK(OSSL_PROVIDER_unload(l->orvexer) == 1, "unloading orvexer");
    OSSL_LIB_CTX_free(l->libctx);
}

/* A failure must leave exactly the provider's error on the queue: the top
   error's reason text contains `text`. The queue is cleared. */
static void expect_error(const char *file, int line, const char *what, const char *text) {
    /* Looks at the newest error without removing it, so that failure() can still print the whole
       queue if the text is wrong. */
    const unsigned long e = ERR_peek_last_error();
    /* OpenSSL gives NULL for a code with no registered text. That counts as a mismatch below and
       is printed as "(no text)". */
    const char *reason = e != 0 ? ERR_reason_error_string(e) : NULL;
    if (e == 0)
        failure(file, line, "%s: failed without an error on the queue", what);
    else if (reason == NULL || strstr(reason, text) == NULL)
        failure(file, line, "%s: error \"%s\", expected one about \"%s\"", what,
                reason ? reason : "(no text)", text);
    /* Leaves the queue empty for the next check, so one expected error cannot satisfy a later
       EXPECT_ERROR or upset EXPECT_QUEUE_EMPTY. */
    ERR_clear_error();
}
/* A macro, so that the line reported is that of the check in the case and not one inside
   expect_error(). */
#define EXPECT_ERROR(what, text) expect_error(__FILE__, __LINE__, what, text)

/* Success leaves nothing on the queue. */
#define EXPECT_QUEUE_EMPTY(what)                                              \
    do {                                                                      \
        CHECK(ERR_peek_error() == 0, "%s left an error on the queue", what);  \
        ERR_clear_error();                                                    \
    } while (0)

/* ---- the provider's own functions, from its dispatch tables ---- */

static const OSSL_ALGORITHM *query(OSSL_PROVIDER *prov, int operation_id) {
    /* The table ends with an entry whose function_id is 0. The search picks out the provider's
       query function and calls it with the provider's own context, as OpenSSL does when it looks
       for algorithms. */
    const OSSL_DISPATCH *d = OSSL_PROVIDER_get0_dispatch(prov);
    for (; d != NULL && d->function_id != 0; ++d) {
        if (d->function_id == OSSL_FUNC_PROVIDER_QUERY_OPERATION) {
            /* The provider sets this to say whether the answer may be cached. It is of no use
               here, but the query function expects somewhere to write it. */
            int no_store = -1;
            return OSSL_FUNC_provider_query_operation(d)(OSSL_PROVIDER_get0_provider_ctx(prov),
                                                        operation_id, &no_store);
        }
    }
    return NULL;
}

/* Finds the function table of one digest size, or returns NULL if the provider does not list it.
   dispatch_function() accepts that NULL, so get_functions() can report both kinds of absence in
   one place. */
static const OSSL_DISPATCH *digest_dispatch(OSSL_PROVIDER *prov, unsigned bits) {
    const OSSL_ALGORITHM *a = query(prov, OSSL_OP_DIGEST);
    char name[32];
    /* The colon that separates the names in the provider's list is part of the text compared.
       Without it, a search for 32 bits would look for "ORVEXER-32" and also match the entry that
       starts with "ORVEXER-320:". */
    snprintf(name, sizeof name, "ORVEXER-%u:", bits);
    for (; a != NULL && a->algorithm_names != NULL; ++a)
        if (strncmp(a->algorithm_names, name, strlen(name)) == 0) return a->implementation;
    return NULL;
}

/* Returns the entry with this id as a plain function pointer, or NULL if d is NULL or has no such
   entry. The pointer has to be cast to the type that belongs to the id before it is called. */
static void (*dispatch_function(const OSSL_DISPATCH *d, int id))(void) {
    for (; d != NULL && d->function_id != 0; ++d)
        if (d->function_id == id) return d->function;
    return NULL;
}

/* The provider's own functions for one digest size, filled by get_functions(). Calls through these
   pointers skip the checks EVP makes, so the cases can hand the provider short buffers, null
   pointers and contexts that were never initialised. */
struct digest_functions {
    OSSL_FUNC_digest_newctx_fn *newctx;
    OSSL_FUNC_digest_freectx_fn *freectx;
    OSSL_FUNC_digest_init_fn *init;
    OSSL_FUNC_digest_update_fn *update;
    OSSL_FUNC_digest_final_fn *final;
    OSSL_FUNC_digest_digest_fn *digest;
};

/* Looks up all six functions before testing them, and returns 1 only if none is missing. After a
   0, which has already been reported, the caller must not call through f, as some of its pointers
   are NULL. */
static int get_functions(OSSL_PROVIDER *prov, unsigned bits, struct digest_functions *f) {
    const OSSL_DISPATCH *d = digest_dispatch(prov, bits);
    f->newctx = (OSSL_FUNC_digest_newctx_fn *)dispatch_function(d, OSSL_FUNC_DIGEST_NEWCTX);
    f->freectx = (OSSL_FUNC_digest_freectx_fn *)dispatch_function(d, OSSL_FUNC_DIGEST_FREECTX);
    f->init = (OSSL_FUNC_digest_init_fn *)dispatch_function(d, OSSL_FUNC_DIGEST_INIT);
    f->update = (OSSL_FUNC_digest_update_fn *)dispatch_function(d, OSSL_FUNC_DIGEST_UPDATE);
    f->final = (OSSL_FUNC_digest_final_fn *)dispatch_function(d, OSSL_FUNC_DIGEST_FINAL);
    f->digest = (OSSL_FUNC_digest_digest_fn *)dispatch_function(d, OSSL_FUNC_DIGEST_DIGEST);
    if (f->newctx && f->freectx && f->init && f->update && f->final && f->digest) return 1;
    failure(__FILE__, __LINE__, "ORVEXER-%u lacks a digest function", bits);
    return 0;
}

/* Filled once by main and then used by the cases as their source of messages, keys, salts and
   info, at different offsets. Apart from case_long_message, whose lengths must be refused unread,
   a case has to keep offset plus length within 5000. */
static unsigned char message[5000];

/* ---- the cases ---- */

/* Every size under both names: sizes from EVP, the provider it comes from,
   and digests of messages fed in random pieces (zero-length ones among
   them) through one reused context, and in one call. */
static void case_sizes(void) {
    /* The lengths lie around the 64-byte block: empty, one byte, and just below, at and above one
       block, then one byte short of two blocks and exactly two. 4099 is 64 whole blocks and three
       bytes. */
    static const size_t lengths[] = {0, 1, 63, 64, 65, 127, 128, 1000, 4099};
    struct loaded l;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    size_t s, n;
    /* load() is called first so that l is initialised whichever test fails; unload() at the label
       below reads it. */
    if (!load(&l, 0) || ctx == NULL) goto done;
    for (s = 0; s < SIZE_COUNT; ++s) {
        const unsigned bits = sizes[s];
        char names[3][32];
        int form;
        snprintf(names[0], sizeof names[0], "ORVEXER-%u", bits);
        snprintf(names[1], sizeof names[1], "ORVEXER%u", bits);
        /* The third form is not a name the provider lists. It works because OpenSSL compares
           algorithm names without regard to case. */
        snprintf(names[2], sizeof names[2], "orvexer-%u", bits);
        for (form = 0; form < 3; ++form) {
            EVP_MD *md = EVP_MD_fetch(l.libctx, names[form], "provider=orvexer");
            CHECK(md != NULL, "EVP_MD_fetch(%s) failed", names[form]);
            if (md == NULL) continue;
            CHECK(EVP_MD_get_size(md) == (int)bits / 8, "%s: EVP_MD_get_size %d", names[form],
                  EVP_MD_get_size(md));
            CHECK(EVP_MD_get_block_size(md) == 64, "%s: EVP_MD_get_block_size %d", names[form],
                  EVP_MD_get_block_size(md));
            /* No flags also means no EVP_MD_FLAG_XOF: to EVP these are digests of fixed length. */
            CHECK(EVP_MD_get_flags(md) == 0, "%s: flags %lx", names[form], EVP_MD_get_flags(md));
            CHECK(EVP_MD_is_a(md, names[0]) && EVP_MD_is_a(md, names[1]),
                  "%s is not known by both names", names[form]);
            CHECK(strcmp(OSSL_PROVIDER_get0_name(EVP_MD_get0_provider(md)), "orvexer") == 0,
                  "%s comes from %s", names[form],
                  OSSL_PROVIDER_get0_name(EVP_MD_get0_provider(md)));
            for (n = 0; n < sizeof lengths / sizeof lengths[0]; ++n) {
                const size_t length = lengths[n];
                unsigned char want[64], got[64];
                char got_hex[129], want_hex[129];
                unsigned got_bytes = 0;
                size_t done = 0;
                orvexer_hash(bits, message, length, want);

                memset(got, 0, sizeof got);
                /* The same context serves each name, size and length in turn, so this init has to
                   clear whatever the previous digest left behind. */
                CHECK(EVP_DigestInit_ex2(ctx, md, NULL) == 1, "%s: init", names[form]);
                /* With length 0 the body never runs and the digest is that of init followed
                   directly by final. Otherwise a piece is anything from 0 to the remaining length,
                   and the loop ends when the pieces add up to the length. */
                while (done < length) {
                    const size_t piece = random_below(length - done + 1);
                    CHECK(EVP_DigestUpdate(ctx, message + done, piece) == 1, "%s: update",
                          names[form]);
                    done += piece;
                }
                CHECK(EVP_DigestFinal_ex(ctx, got, &got_bytes) == 1, "%s: final", names[form]);
                CHECK(got_bytes == bits / 8, "%s: final wrote %u bytes", names[form], got_bytes);
                CHECK(equal_digests(got, want, bits / 8, got_hex, want_hex),
                      "%s of %zu bytes in pieces: EVP %s, library %s", names[form], length,
                      got_hex, want_hex);

                /* Clears the result of the first road, so that a one-call digest which wrote
                   nothing could not pass on the bytes left from before. */
                memset(got, 0, sizeof got);
                got_bytes = 0;
                CHECK(EVP_Digest(message, length, got, &got_bytes, md, NULL) == 1,
                      "%s: EVP_Digest", names[form]);
                CHECK(got_bytes == bits / 8 && equal_digests(got, want, bits / 8, got_hex, want_hex),
                      "%s of %zu bytes by EVP_Digest: %s, library %s", names[form], length,
                      got_hex, want_hex);
            }
            EVP_MD_free(md);
        }
    }
    /* The digests belong to this provider alone. */
    {
        EVP_MD *md = EVP_MD_fetch(l.libctx, "ORVEXER-256", "provider=default");
        CHECK(md == NULL, "ORVEXER-256 fetched with provider=default");
        EVP_MD_free(md);
        /* The failed fetch was expected, but it puts an error on the queue, which the check below
           would take for a fault in the digests. */
        ERR_clear_error();
    }
    EXPECT_QUEUE_EMPTY("digesting");
done:
    EVP_MD_CTX_free(ctx);
    unload(&l);
}

/* EVP_Q_digest, the one-call form with a name, for every size. */
static void case_quick_digest(void) {
    struct loaded l;
    size_t s;
    if (!load(&l, 0)) goto done;
    for (s = 0; s < SIZE_COUNT; ++s) {
        char name[32], got_hex[129], want_hex[129];
        unsigned char want[64], got[64];
        size_t got_bytes = 0;
        snprintf(name, sizeof name, "ORVEXER-%u", sizes[s]);
        /* 777 bytes are twelve blocks of 64 and nine bytes more, so whole blocks and a partly
           filled last one are both covered. */
        orvexer_hash(sizes[s], message, 777, want);
        CHECK(EVP_Q_digest(l.libctx, name, "provider=orvexer", message, 777, got, &got_bytes) == 1,
              "EVP_Q_digest(%s)", name);
        CHECK(got_bytes == sizes[s] / 8 && equal_digests(got, want, got_bytes, got_hex, want_hex),
              "EVP_Q_digest(%s): %s, library %s", name, got_hex, want_hex);
    }
    EXPECT_QUEUE_EMPTY("EVP_Q_digest");
done:
    unload(&l);
}

/* A copy made mid-message carries on independently of the original: both
   finish with their own endings, and the copy survives the original being
   freed first. */
static void case_copy_mid_message(void) {
    /* The copy is taken right after init (0), on either side of a block boundary and exactly on it
       (63, 64, 65), after several blocks (200), and with one byte to go (299). No split may exceed
       300, the length of both messages, or 300 - split would wrap. */
    static const size_t splits[] = {0, 1, 63, 64, 65, 200, 299};
    struct loaded l;
    size_t s, i;
    if (!load(&l, 0)) goto done;
    for (s = 0; s < SIZE_COUNT; ++s) {
        const unsigned bits = sizes[s];
        char name[32];
        EVP_MD *md;
        snprintf(name, sizeof name, "ORVEXER-%u", bits);
        md = EVP_MD_fetch(l.libctx, name, "provider=orvexer");
        if (md == NULL) {
            failure(__FILE__, __LINE__, "no %s", name);
            continue;
        }
        for (i = 0; i < sizeof splits / sizeof splits[0]; ++i) {
            /* message[0..300) and, for the copy, message[1000..1000 + 300)
               after the common prefix message[0..split). */
            const size_t split = splits[i];
            unsigned char want_original[64], want_copy[64], got[64], other[400];
            char got_hex[129], want_hex[129];
            unsigned got_bytes = 0;
            orvexer_state st;
            EVP_MD_CTX *original = EVP_MD_CTX_new(), *copy = EVP_MD_CTX_new();

            /* Builds the copy's whole message in one piece. For a split of 65 it is message[0..65)
               followed by message[1000..1235), which makes 65 + 235 = 300 bytes. */
            memcpy(other, message, split);
            memcpy(other + split, message + 1000, 300 - split);
            orvexer_hash(bits, message, 300, want_original);
            orvexer_init(&st, bits);
            orvexer_update(&st, other, 300);
            orvexer_final(&st, want_copy);

            CHECK(EVP_DigestInit_ex2(original, md, NULL) == 1 &&
                      EVP_DigestUpdate(original, message, split) == 1,
                  "%s: start", name);
            CHECK(EVP_MD_CTX_copy_ex(copy, original) == 1, "%s: EVP_MD_CTX_copy_ex", name);
            /* Both contexts get their different endings before either is finished. If they shared
               a buffer or chaining state, one ending would disturb the other and a digest below
               would differ. */
            CHECK(EVP_DigestUpdate(original, message + split, 300 - split) == 1 &&
                      EVP_DigestUpdate(copy, message + 1000, 300 - split) == 1,
                  "%s: updates after the copy", name);
            /* The order of finishing alternates with the split. At 0, 63, 65 and 299 the original
               is finished and freed first; at 1, 64 and 200 the copy is. Each must outlive the
               other. */
            if (i % 2 == 0) {
                CHECK(EVP_DigestFinal_ex(original, got, &got_bytes) == 1 &&
                          equal_digests(got, want_original, bits / 8, got_hex, want_hex),
                      "%s, copy at %zu: original gives %s, library %s", name, split, got_hex,
                      want_hex);
                EVP_MD_CTX_free(original);
                /* Records that the original is gone: the test further down then skips its second
                   turn, and the EVP_MD_CTX_free at the end does nothing with NULL. */
                original = NULL;
            }
            CHECK(EVP_DigestFinal_ex(copy, got, &got_bytes) == 1 &&
                      equal_digests(got, want_copy, bits / 8, got_hex, want_hex),
                  "%s, copy at %zu: copy gives %s, library %s", name, split, got_hex, want_hex);
            if (original != NULL) {
                EVP_MD_CTX_free(copy);
                copy = NULL;
                CHECK(EVP_DigestFinal_ex(original, got, &got_bytes) == 1 &&
                          equal_digests(got, want_original, bits / 8, got_hex, want_hex),
                      "%s, copy at %zu, copy freed first: original gives %s, library %s", name,
                      split, got_hex, want_hex);
            }
            EVP_MD_CTX_free(original);
            EVP_MD_CTX_free(copy);
        }
        EVP_MD_free(md);
    }
    EXPECT_QUEUE_EMPTY("copying");
done:
    unload(&l);
}

/* Out of order: update and final after final fail with the provider's
   error and write nothing; a new init starts over. The same, and update or
   final on a context that was never initialised, through the provider's
   functions (EVP always initialises first, and answers an empty update
   itself). */
static void case_call_order(void) {
    struct loaded l;
    struct digest_functions f;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_MD *md = NULL;
    unsigned char want[64], got[64];
    char got_hex[129], want_hex[129];
    unsigned got_bytes = 0;
    size_t outl = 0;
    void *dctx;
    if (!load(&l, 0) || ctx == NULL) goto done;
    md = EVP_MD_fetch(l.libctx, "ORVEXER-384", NULL);
    if (md == NULL) {
        failure(__FILE__, __LINE__, "no ORVEXER-384");
        goto done;
    }
    orvexer_hash(384, message, 100, want);
    CHECK(EVP_DigestInit_ex2(ctx, md, NULL) == 1 && EVP_DigestUpdate(ctx, message, 100) == 1 &&
              EVP_DigestFinal_ex(ctx, got, &got_bytes) == 1,
          "first message");
    EXPECT_QUEUE_EMPTY("the first message");

    CHECK(EVP_DigestUpdate(ctx, message, 10) == 0, "update after final succeeded");
    EXPECT_ERROR("update after final", "out of order");
    /* A known pattern in the buffer shows whether the refused final wrote to it. The check below
       looks at bytes 0 and 47, the first and last of a 384-bit digest. */
    memset(got, 0xa5, sizeof got);
    CHECK(EVP_DigestFinal_ex(ctx, got, &got_bytes) == 0, "second final succeeded");
    EXPECT_ERROR("final after final", "out of order");
    CHECK(got[0] == 0xa5 && got[47] == 0xa5, "a refused final wrote to the digest");

    /* The same 100 bytes as before must give the same digest, so neither the finished message nor
       the refused calls may leave a trace after init. */
    CHECK(EVP_DigestInit_ex2(ctx, md, NULL) == 1 && EVP_DigestUpdate(ctx, message, 100) == 1 &&
              EVP_DigestFinal_ex(ctx, got, &got_bytes) == 1 &&
              equal_digests(got, want, 48, got_hex, want_hex),
          "after init again: %s, library %s", got_hex, want_hex);
    EXPECT_QUEUE_EMPTY("init after final");

    if (!get_functions(l.orvexer, 384, &f)) goto done;
    /* This context comes straight from newctx, without the init that EVP would have made, so the
       next two calls meet a state that EVP does not produce. */
    dctx = f.newctx(OSSL_PROVIDER_get0_provider_ctx(l.orvexer));
    CHECK(dctx != NULL, "newctx");
    if (dctx == NULL) goto done;
    CHECK(f.update(dctx, message, 10) == 0, "update before init succeeded");
    EXPECT_ERROR("update before init", "out of order");
    CHECK(f.final(dctx, got, &outl, sizeof got) == 0, "final before init succeeded");
    EXPECT_ERROR("final before init", "out of order");
    /* The refused calls must not have spoiled the context for a later init. Final is offered all
       64 bytes of the buffer and has to report 48, the digest size, rather than the room it was
       given. */
    CHECK(f.init(dctx, NULL) == 1 && f.update(dctx, message, 100) == 1 &&
              f.final(dctx, got, &outl, sizeof got) == 1 && outl == 48 &&
              equal_digests(got, want, 48, got_hex, want_hex),
          "provider functions after a late init: %s, library %s", got_hex, want_hex);
    /* EVP passes an empty update by without asking the provider. */
    CHECK(f.update(dctx, NULL, 0) == 0, "empty update after final succeeded");
    EXPECT_ERROR("empty update after final", "out of order");
    f.freectx(dctx);
    EXPECT_QUEUE_EMPTY("the provider functions");
done:
    EVP_MD_free(md);
    EVP_MD_CTX_free(ctx);
    unload(&l);
}

/* A length of 2^61 bytes or more (over 2^64 - 1 bits) is refused with an
   error of its own, not as a null pointer, before a byte is read: through
   EVP_DigestUpdate, after which the context carries on, and through the
   provider's one-shot function, which then writes nothing. */
static void case_long_message(void) {
#if SIZE_MAX > 0xffffffffu
    /* A size_t of 32 bits cannot express 2^61, so on such platforms the body is left out and the
       case checks nothing. */
    struct loaded l;
    struct digest_functions f;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_MD *md = NULL;
    unsigned char want[64], got[64];
    char got_hex[129], want_hex[129];
    unsigned got_bytes = 0;
    size_t outl = 12345, i;
    /* With a 64-bit size_t the first is 2^61, the smallest length to be refused: times eight it is
       2^64 bits, one more than the limit. The second is the largest length there is; added to the
       60 bytes already taken it would wrap round to 59, so a test on the sum alone would let it
       through. */
    const size_t lengths[] = {SIZE_MAX / 8 + 1, SIZE_MAX};
    if (!load(&l, 0) || ctx == NULL) goto done;
    md = EVP_MD_fetch(l.libctx, "ORVEXER-512", NULL);
    if (md == NULL) {
        failure(__FILE__, __LINE__, "no ORVEXER-512");
        goto done;
    }
    orvexer_hash(512, message, 100, want);
    for (i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
        CHECK(EVP_DigestInit_ex2(ctx, md, NULL) == 1 && EVP_DigestUpdate(ctx, message, 60) == 1,
              "start");
        /* The pointer leads to far fewer bytes than the length claims. The provider has to decide
           by the length alone, because reading the input would run off the end of message. */
        CHECK(EVP_DigestUpdate(ctx, message + 60, lengths[i]) == 0, "an update of %zu bytes succeeded",
              lengths[i]);
        EXPECT_ERROR("update of 2^61 bytes or more", "message longer than 2^64 - 1 bits");
        /* 60 bytes from before the refusal and 40 from after it make up the 100 bytes behind want.
           A refused update that had changed the byte count or the buffer would give another
           digest. */
        CHECK(EVP_DigestUpdate(ctx, message + 60, 40) == 1 && EVP_DigestFinal_ex(ctx, got, &got_bytes) == 1 &&
                  equal_digests(got, want, 64, got_hex, want_hex),
              "after a refused update: %s, library %s", got_hex, want_hex);

        if (!get_functions(l.orvexer, 512, &f)) goto done;
        /* The pattern here and the odd starting value of outl show whether the refused call wrote
           to either; nothing in the loop sets outl otherwise. */
        memset(got, 0x5a, sizeof got);
        CHECK(f.digest(OSSL_PROVIDER_get0_provider_ctx(l.orvexer), message, lengths[i], got, &outl,
                       sizeof got) == 0,
              "a one-shot digest of %zu bytes succeeded", lengths[i]);
        EXPECT_ERROR("one-shot digest of 2^61 bytes or more", "message longer than 2^64 - 1 bits");
        CHECK(got[0] == 0x5a && got[63] == 0x5a && outl == 12345, "a refused one-shot wrote");
    }
    EXPECT_QUEUE_EMPTY("long messages");
done:
    EVP_MD_free(md);
    EVP_MD_CTX_free(ctx);
    unload(&l);
#endif
}

/* An output buffer one byte short, or none: the provider refuses, puts its
   error on the queue, writes nothing and keeps the context, so a retry
   with a buffer of the right size gives the digest. EVP_DigestFinal_ex
   always offers the digest size, so this is reached through the provider's
   final and one-shot functions; EVP_DigestFinalXOF, which takes a length,
   is refused for these digests before they are asked. */
static void case_short_output(void) {
    struct loaded l;
    size_t s;
    if (!load(&l, 0)) goto done;
    for (s = 0; s < SIZE_COUNT; ++s) {
        const unsigned bits = sizes[s];
        const size_t need = bits / 8;
        struct digest_functions f;
        /* One byte longer than the largest digest, so that got[need] exists for 512 bits too. That
           byte must keep its pattern, which shows that the provider does not write past the
           digest. */
        unsigned char want[64], got[65];
        char got_hex[129], want_hex[129];
        size_t outl = 12345, i;
        int untouched = 1;
        void *provctx = OSSL_PROVIDER_get0_provider_ctx(l.orvexer);
        void *dctx;
        if (!get_functions(l.orvexer, bits, &f)) continue;
        orvexer_hash(bits, message, 150, want);

        dctx = f.newctx(provctx);
        CHECK(dctx != NULL && f.init(dctx, NULL) == 1 && f.update(dctx, message, 150) == 1,
              "ORVEXER-%u: start", bits);
        if (dctx == NULL) continue;
        memset(got, 0x5a, sizeof got);
        /* Three refusals in a row on one context: one byte short (3 bytes for the 32-bit digest,
           63 for the 512-bit one), no room at all, and no buffer. The last is given the right
           size, so the null pointer is the only thing wrong with it. */
        CHECK(f.final(dctx, got, &outl, need - 1) == 0, "ORVEXER-%u: final into %zu bytes", bits,
              need - 1);
        EXPECT_ERROR("final into a short buffer", "too small");
        CHECK(f.final(dctx, got, &outl, 0) == 0, "ORVEXER-%u: final into 0 bytes", bits);
        EXPECT_ERROR("final into no buffer", "too small");
        CHECK(f.final(dctx, NULL, &outl, need) == 0, "ORVEXER-%u: final to null", bits);
        EXPECT_ERROR("final to null", "null pointer");
        /* Checks the whole buffer once for all the refusals above. Together with outl, still
           12345, this shows that neither the digest, nor part of it, nor a length was written. */
        for (i = 0; i < sizeof got; ++i) untouched = untouched && got[i] == 0x5a;
        CHECK(untouched && outl == 12345, "ORVEXER-%u: a refused final wrote something", bits);
        /* The same context without a new init or update: the refusals must have left the message
           state unfinished for this to give the right digest. */
        CHECK(f.final(dctx, got, &outl, need) == 1 && outl == need &&
                  equal_digests(got, want, need, got_hex, want_hex) && got[need] == 0x5a,
              "ORVEXER-%u: final after a refused one: %s, library %s", bits, got_hex, want_hex);
        f.freectx(dctx);

        memset(got, 0x5a, sizeof got);
        outl = 12345;
        CHECK(f.digest(provctx, message, 150, got, &outl, need - 1) == 0,
              "ORVEXER-%u: one-shot into %zu bytes", bits, need - 1);
        EXPECT_ERROR("one-shot into a short buffer", "too small");
        CHECK(got[0] == 0x5a && outl == 12345, "ORVEXER-%u: a refused one-shot wrote", bits);
        /* Here the buffer is larger than needed, 65 bytes for every size. The function must write
           and report the digest size, not fill the room it is offered. */
        CHECK(f.digest(provctx, message, 150, got, &outl, sizeof got) == 1 && outl == need &&
                  equal_digests(got, want, need, got_hex, want_hex) && got[need] == 0x5a,
              "ORVEXER-%u: one-shot: %s, library %s", bits, got_hex, want_hex);
        EXPECT_QUEUE_EMPTY("the one-shot digest");
    }
    {
        EVP_MD *md = EVP_MD_fetch(l.libctx, "ORVEXER-256", NULL);
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        unsigned char got[64];
        memset(got, 0x5a, sizeof got);
        CHECK(md != NULL && ctx != NULL && EVP_DigestInit_ex2(ctx, md, NULL) == 1 &&
                  EVP_DigestUpdate(ctx, message, 10) == 1,
              "ORVEXER-256: start");
        CHECK(EVP_DigestFinalXOF(ctx, got, 16) == 0, "EVP_DigestFinalXOF succeeded");
        CHECK(got[0] == 0x5a, "a refused EVP_DigestFinalXOF wrote");
        /* Cleared without a look at the text, because this refusal is worded by OpenSSL and not by
           the provider. */
        ERR_clear_error();
        EVP_MD_CTX_free(ctx);
        EVP_MD_free(md);
    }
done:
    unload(&l);
}

/* The algorithm's parameters: the three that EVP reads, unknown names left
   alone, a known name of the wrong type refused; unknown parameters given
   to init are ignored, as OpenSSL's digests without settable parameters
   do. */
static void case_parameters(void) {
    struct loaded l;
    EVP_MD *md = NULL;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (!load(&l, 0) || ctx == NULL) goto done;
    md = EVP_MD_fetch(l.libctx, "ORVEXER-160", NULL);
    if (md == NULL) {
        failure(__FILE__, __LINE__, "no ORVEXER-160");
        goto done;
    }
    {
        size_t size = 0, block = 0;
        /* The starting values are none of the expected answers, so a parameter the provider failed
           to fill cannot pass as filled. 77 must survive, as nobody should answer the unknown
           name. */
        int xof = -1, unknown = 77;
        OSSL_PARAM params[] = {
            OSSL_PARAM_size_t(OSSL_DIGEST_PARAM_SIZE, &size),
            OSSL_PARAM_size_t(OSSL_DIGEST_PARAM_BLOCK_SIZE, &block),
            OSSL_PARAM_int(OSSL_DIGEST_PARAM_XOF, &xof),
            OSSL_PARAM_int("orvexer-no-such-parameter", &unknown),
            OSSL_PARAM_END,
        };
        CHECK(EVP_MD_get_params(md, params) == 1, "EVP_MD_get_params");
        CHECK(size == 20 && block == 64 && xof == 0, "size %zu, block %zu, xof %d", size, block,
              xof);
        /* OSSL_PARAM_modified tells whether an answer was stored in the entry at all, which the
           value alone would not show if 77 happened to be written back. Index 3 is the unknown
           name, so the order of the array matters. */
        CHECK(!OSSL_PARAM_modified(&params[3]) && unknown == 77,
              "an unknown parameter was answered");
    }
    {
        char text[16] = "";
        OSSL_PARAM params[] = {
            OSSL_PARAM_utf8_string(OSSL_DIGEST_PARAM_SIZE, text, sizeof text),
            OSSL_PARAM_END,
        };
        /* The provider knows the name but holds a number, which does not fit a string parameter.
           It must fail rather than skip the entry, as it does with names it does not know. */
        CHECK(EVP_MD_get_params(md, params) == 0, "the size was given as a string");
        ERR_clear_error();
    }
    {
        const OSSL_PARAM *gettable = EVP_MD_gettable_params(md);
        CHECK(OSSL_PARAM_locate_const(gettable, OSSL_DIGEST_PARAM_SIZE) != NULL &&
                  OSSL_PARAM_locate_const(gettable, OSSL_DIGEST_PARAM_BLOCK_SIZE) != NULL &&
                  OSSL_PARAM_locate_const(gettable, OSSL_DIGEST_PARAM_XOF) != NULL,
              "gettable parameters lack size, blocksize or xof");
    }
    {
        /* The same unknown name, now passed in through init. Success alone would not be enough, so
           the digest of 33 bytes is compared too, to show that the parameter had no effect on it. */
        int value = 1;
        OSSL_PARAM params[] = {
            OSSL_PARAM_int("orvexer-no-such-parameter", &value),
            OSSL_PARAM_END,
        };
        unsigned char want[20], got[20];
        char got_hex[129], want_hex[129];
        unsigned got_bytes = 0;
        orvexer_hash(160, message, 33, want);
        CHECK(EVP_DigestInit_ex2(ctx, md, params) == 1 && EVP_DigestUpdate(ctx, message, 33) == 1 &&
                  EVP_DigestFinal_ex(ctx, got, &got_bytes) == 1 &&
                  equal_digests(got, want, 20, got_hex, want_hex),
              "init with an unknown parameter: %s, library %s", got_hex, want_hex);
    }
    EXPECT_QUEUE_EMPTY("the parameters");
done:
    EVP_MD_free(md);
    EVP_MD_CTX_free(ctx);
    unload(&l);
}

/* The provider's own parameters and self test. */
static void case_provider(void) {
    struct loaded l;
    /* With a utf8_ptr parameter the provider hands back a pointer to a string of its own instead
       of copying into a buffer. The strings have to be examined before unload(), while the
       provider is still there. */
    const char *name = NULL, *version = NULL, *buildinfo = NULL;
    unsigned status = 0;
    int unknown = 77;
    OSSL_PARAM params[] = {
        OSSL_PARAM_utf8_ptr(OSSL_PROV_PARAM_NAME, &name, 0),
        OSSL_PARAM_utf8_ptr(OSSL_PROV_PARAM_VERSION, &version, 0),
        OSSL_PARAM_utf8_ptr(OSSL_PROV_PARAM_BUILDINFO, &buildinfo, 0),
        OSSL_PARAM_uint(OSSL_PROV_PARAM_STATUS, &status),
        OSSL_PARAM_int("orvexer-no-such-parameter", &unknown),
        OSSL_PARAM_END,
    };
    const OSSL_PARAM *gettable;
    if (!load(&l, 0)) goto done;
    CHECK(OSSL_PROVIDER_get_params(l.orvexer, params) == 1, "OSSL_PROVIDER_get_params");
    CHECK(name != NULL && strcmp(name, "Orvexer") == 0, "name %s", name ? name : "(none)");
    /* The version is compared with what the library says at run time, the build info with the
       macro from the header this program was compiled with. */
    CHECK(version != NULL && strcmp(version, orvexer_version()) == 0, "version %s, library %s",
          version ? version : "(none)", orvexer_version());
    CHECK(buildinfo != NULL && strstr(buildinfo, ORVEXER_VERSION_STRING) != NULL,
          "build info \"%s\" does not name the version", buildinfo ? buildinfo : "(none)");
    CHECK(status == 1, "status %u", status);
    CHECK(!OSSL_PARAM_modified(&params[4]) && unknown == 77, "an unknown parameter was answered");
    gettable = OSSL_PROVIDER_gettable_params(l.orvexer);
    CHECK(gettable != NULL && OSSL_PARAM_locate_const(gettable, OSSL_PROV_PARAM_NAME) &&
              OSSL_PARAM_locate_const(gettable, OSSL_PROV_PARAM_VERSION) &&
              OSSL_PARAM_locate_const(gettable, OSSL_PROV_PARAM_BUILDINFO) &&
              OSSL_PARAM_locate_const(gettable, OSSL_PROV_PARAM_STATUS),
          "gettable provider parameters incomplete");
    CHECK(OSSL_PROVIDER_self_test(l.orvexer) == 1, "self test");
    CHECK(OSSL_PROVIDER_available(l.libctx, "orvexer") == 1, "not available");
    EXPECT_QUEUE_EMPTY("the provider parameters");
done:
    unload(&l);
}

/* Callback for EVP_MD_do_all_provided; arg points to the int counter. It counts only digests that
   come from this provider, whatever else the context may offer. */
static void count_digest(EVP_MD *md, void *arg) {
    if (strcmp(OSSL_PROVIDER_get0_name(EVP_MD_get0_provider(md)), "orvexer") == 0)
        ++*(int *)arg;
}

/* The query function offers the sixteen digests with their property, and
   nothing for any other operation; a context with only this provider has
   no MAC, cipher or other algorithm. */
static void case_query(void) {
    static const int others[] = {OSSL_OP_CIPHER,  OSSL_OP_MAC,      OSSL_OP_KDF,
                                 OSSL_OP_RAND,    OSSL_OP_KEYMGMT,  OSSL_OP_KEYEXCH,
                                 OSSL_OP_SIGNATURE, OSSL_OP_ASYM_CIPHER, OSSL_OP_KEM,
                                 OSSL_OP_ENCODER, OSSL_OP_DECODER,  OSSL_OP_STORE};
    struct loaded l;
    const OSSL_ALGORITHM *a;
    size_t i;
    int count = 0;
    if (!load(&l, 0)) goto done;
    /* A NULL answer is not tested here: the first round of the loop reports it and breaks off. */
    a = query(l.orvexer, OSSL_OP_DIGEST);
    for (i = 0; i < SIZE_COUNT; ++i) {
        char names[48];
        /* The entire name list is compared, both names and the colon, because EVP_MD_is_a and
           digest_dispatch() depend on this form. Entry i must belong to sizes[i]. */
        snprintf(names, sizeof names, "ORVEXER-%u:ORVEXER%u", sizes[i], sizes[i]);
        CHECK(a != NULL && a[i].algorithm_names != NULL && strcmp(a[i].algorithm_names, names) == 0,
              "digest %zu is \"%s\", expected \"%s\"", i,
              a && a[i].algorithm_names ? a[i].algorithm_names : "(none)", names);
        CHECK(a != NULL && a[i].property_definition != NULL &&
                  strcmp(a[i].property_definition, "provider=orvexer") == 0,
              "digest %zu has properties \"%s\"", i,
              a && a[i].property_definition ? a[i].property_definition : "(none)");
        /* Stands after the checks so that the missing entry is reported first, and keeps the loop
           from reading beyond the end of the table. */
        if (a == NULL || a[i].algorithm_names == NULL) break;
    }
    CHECK(a != NULL && a[SIZE_COUNT].algorithm_names == NULL, "more than sixteen digests");
    for (i = 0; i < sizeof others / sizeof others[0]; ++i)
        CHECK(query(l.orvexer, others[i]) == NULL, "operation %d has algorithms", others[i]);

    /* Asks through EVP what the table showed directly. Each digest counts once although it has two
       names, so the expected number is 16 and not 32. */
    EVP_MD_do_all_provided(l.libctx, count_digest, &count);
    CHECK(count == 16, "%d digests provided", count);
    {
        /* None of these can be found, because loading orvexer explicitly keeps OpenSSL from
           falling back on its default provider. The three errors are expected and cleared
           afterwards. */
        EVP_MAC *mac = EVP_MAC_fetch(l.libctx, "HMAC", NULL);
        EVP_CIPHER *cipher = EVP_CIPHER_fetch(l.libctx, "AES-128-CBC", NULL);
        EVP_MD *sha = EVP_MD_fetch(l.libctx, "SHA256", NULL);
        CHECK(mac == NULL && cipher == NULL && sha == NULL,
              "a context with only orvexer offers HMAC, AES or SHA256");
        EVP_MAC_free(mac);
        EVP_CIPHER_free(cipher);
        EVP_MD_free(sha);
        ERR_clear_error();
    }
done:
    unload(&l);
}

/* HMAC from OpenSSL's default provider over Orvexer, against HMAC written
   out from its definition: keys shorter than the block, as long as it and
   longer (hashed first), the whole message at once and in pieces. */
static void case_hmac(void) {
    /* 32 bits is the extreme case for HMAC: a key longer than the block is first hashed down to 4
       bytes and then padded with zeros to 64. */
    static const unsigned mac_sizes[] = {256, 512, 32};
    /* HMAC treats a key by its length against the 64-byte block: up to 64 bytes it is padded, from
       65 on it is hashed first. The values sit on both sides of that step. */
    static const size_t key_lengths[] = {0, 20, 63, 64, 65, 100, 200};
    static const size_t message_lengths[] = {0, 1, 64, 300};
    struct loaded l;
    EVP_MAC *hmac = NULL;
    size_t s, k, m;
    if (!load(&l, 1)) goto done;
    hmac = EVP_MAC_fetch(l.libctx, "HMAC", NULL);
    if (hmac == NULL) {
        failure(__FILE__, __LINE__, "no HMAC");
        goto done;
    }
    for (s = 0; s < sizeof mac_sizes / sizeof mac_sizes[0]; ++s) {
        char name[32];
        snprintf(name, sizeof name, "ORVEXER-%u", mac_sizes[s]);
        for (k = 0; k < sizeof key_lengths / sizeof key_lengths[0]; ++k) {
            /* Starts well beyond the 300 bytes that the longest message uses, so key and message
               never share bytes. The pointer is not null even when the length is 0, which makes it
               an empty key; EVP_MAC_init takes a null key to mean that none is being given. */
            const unsigned char *key = message + 2000;
            for (m = 0; m < sizeof message_lengths / sizeof message_lengths[0]; ++m) {
                const size_t length = message_lengths[m];
                unsigned char want[64], got[64];
                char got_hex[129], want_hex[129];
                size_t got_bytes = 0, done_bytes = 0;
                OSSL_PARAM params[] = {
                    OSSL_PARAM_utf8_string(OSSL_MAC_PARAM_DIGEST, name, 0),
                    OSSL_PARAM_END,
                };
                /* A new context for each combination, so nothing from an earlier key can hide a
                   fault in taking the next. The digest is given by name, and OpenSSL looks it up
                   in the library context the HMAC was fetched from. */
                EVP_MAC_CTX *ctx = EVP_MAC_CTX_new(hmac);
                reference_hmac(mac_sizes[s], key, key_lengths[k], message, length, want);
                CHECK(ctx != NULL && EVP_MAC_init(ctx, key, key_lengths[k], params) == 1,
                      "HMAC-%s init, key of %zu bytes", name, key_lengths[k]);
                while (ctx != NULL && done_bytes < length) {
                    const size_t piece = random_below(length - done_bytes + 1);
                    CHECK(EVP_MAC_update(ctx, message + done_bytes, piece) == 1, "HMAC update");
                    done_bytes += piece;
                }
                CHECK(ctx != NULL && EVP_MAC_final(ctx, got, &got_bytes, sizeof got) == 1 &&
                          got_bytes == mac_sizes[s] / 8 &&
                          equal_digests(got, want, mac_sizes[s] / 8, got_hex, want_hex),
                      "HMAC-%s, key %zu bytes, message %zu bytes: EVP %s, reference %s", name,
                      key_lengths[k], length, got_hex, want_hex);
                EVP_MAC_CTX_free(ctx);

                /* The one-call form has to agree with the same reference value. It returns the
                   output pointer on success and NULL on failure, unlike the calls above, which
                   return 1. */
                got_bytes = 0;
                CHECK(EVP_Q_mac(l.libctx, "HMAC", NULL, name, NULL, key, key_lengths[k], message,
                                length, got, sizeof got, &got_bytes) != NULL &&
                          equal_digests(got, want, mac_sizes[s] / 8, got_hex, want_hex),
                      "EVP_Q_mac HMAC-%s, key %zu bytes, message %zu bytes: %s, reference %s", name,
                      key_lengths[k], length, got_hex, want_hex);
            }
        }
    }
    EXPECT_QUEUE_EMPTY("HMAC");
done:
    EVP_MAC_free(hmac);
    unload(&l);
}

/* HKDF from OpenSSL's default provider over Orvexer, against HKDF written
   out from its definition: outputs shorter than a digest, spanning several,
   and the longest allowed (255 digests); with and without salt and info. */
static void case_hkdf(void) {
    struct hkdf_case {
        /* bits is the digest size in bits, the other members are lengths in bytes. A salt or info
           of 0 means that the parameter is left out. out may be at most 255 times the digest size
           in bytes. */
        unsigned bits;
        size_t ikm, salt, info, out;
    };
    /* The output length decides how many digests HKDF chains. 42 bytes at 256 bits take one of 32
       and 10 bytes of a second; 300 bytes at 512 bits take five, the last cut to 44; 9 bytes at 32
       bits take three, the last cut to one. Salts of 80 and 200 bytes exceed the block, so HMAC
       hashes them first. */
    static const struct hkdf_case cases[] = {
        {256, 22, 13, 10, 42}, {256, 22, 0, 0, 32},   {256, 80, 80, 80, 100},
        {256, 16, 16, 0, 255 * 32}, {512, 22, 13, 10, 64}, {512, 1, 200, 40, 300},
        {32, 10, 10, 10, 9},
    };
    struct loaded l;
    EVP_KDF *hkdf = NULL;
    size_t c;
    if (!load(&l, 1)) goto done;
    hkdf = EVP_KDF_fetch(l.libctx, "HKDF", NULL);
    if (hkdf == NULL) {
        failure(__FILE__, __LINE__, "no HKDF");
        goto done;
    }
    for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        const struct hkdf_case *k = &cases[c];
        unsigned char *want = malloc(k->out), *got = malloc(k->out);
        unsigned char *ikm = message, *salt = message + 1000, *info = message + 2000;
        char name[32];
        /* Holds at most five entries: digest, key, salt, info and the end mark. p moves on with
           each one added, so the end mark lands right after the last. */
        OSSL_PARAM params[6], *p = params;
        EVP_KDF_CTX *ctx = EVP_KDF_CTX_new(hkdf);
        snprintf(name, sizeof name, "ORVEXER-%u", k->bits);
        *p++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, name, 0);
        *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm, k->ikm);
        /* Without a salt, HKDF uses a digest's length of zero bytes. HMAC pads a short key with
           zeros, so this is equal to the empty salt that the reference is given. */
        if (k->salt > 0) *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt, k->salt);
        if (k->info > 0) *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info, k->info);
        *p = OSSL_PARAM_construct_end();
        /* The three are allocated without a test in between and tested together here. The calls
           that free them come after both branches and accept NULL, so whichever were obtained are
           released. */
        if (want == NULL || got == NULL || ctx == NULL) {
            failure(__FILE__, __LINE__, "out of memory");
        } else {
            CHECK(reference_hkdf(k->bits, ikm, k->ikm, salt, k->salt, info, k->info, want, k->out) == 0,
                  "reference HKDF");
            CHECK(EVP_KDF_derive(ctx, got, k->out, params) == 1, "HKDF-%s derive of %zu bytes", name,
                  k->out);
            if (memcmp(got, want, k->out) != 0) {
                /* The search needs no limit: memcmp has just found a difference within the first
                   k->out bytes, so it stops inside both buffers. */
                size_t first = 0;
                while (got[first] == want[first]) ++first;
                failure(__FILE__, __LINE__,
                        "HKDF-%s, ikm %zu, salt %zu, info %zu, %zu bytes: differs from byte %zu",
                        name, k->ikm, k->salt, k->info, k->out, first);
            }
        }
        EVP_KDF_CTX_free(ctx);
        free(want);
        free(got);
    }
    EXPECT_QUEUE_EMPTY("HKDF");
done:
    EVP_KDF_free(hkdf);
    unload(&l);
}

/* HMAC and HKDF through the provider (OpenSSL's own code over our digest)
   against the library's orvexer_hmac and orvexer_hkdf, for every digest
   size: the two roads to a MAC must meet. */
static void case_library_keyed(void) {
    /* Shorter than the block, exactly as long, and longer, so that both sides must agree on when a
       key is padded and when it is hashed. */
    static const size_t key_lengths[] = {0, 1, 64, 65, 200};
    struct loaded l;
    EVP_MAC *hmac = NULL;
    EVP_KDF *hkdf = NULL;
    size_t s, k;
    if (!load(&l, 1)) goto done;
    hmac = EVP_MAC_fetch(l.libctx, "HMAC", NULL);
    hkdf = EVP_KDF_fetch(l.libctx, "HKDF", NULL);
    if (hmac == NULL || hkdf == NULL) {
        failure(__FILE__, __LINE__, "no HMAC or HKDF");
        goto done;
    }
    for (s = 0; s < sizeof sizes / sizeof sizes[0]; ++s) {
        const unsigned bits = sizes[s];
        char name[32];
        snprintf(name, sizeof name, "ORVEXER-%u", bits);
        for (k = 0; k < sizeof key_lengths / sizeof key_lengths[0]; ++k) {
            unsigned char want[64], got[64];
            char got_hex[129], want_hex[129];
            size_t got_bytes = 0;
            /* Far enough from the start that the key, at most 200 bytes, and the 777-byte message
               do not overlap. */
            const unsigned char *key = message + 3000;
            CHECK(orvexer_hmac(bits, key, key_lengths[k], message, 777, want) == ORVEXER_OK,
                  "orvexer_hmac %u", bits);
            CHECK(EVP_Q_mac(l.libctx, "HMAC", NULL, name, NULL, key, key_lengths[k], message, 777, got,
                            sizeof got, &got_bytes) != NULL &&
                      got_bytes == bits / 8 && equal_digests(got, want, bits / 8, got_hex, want_hex),
                  "HMAC-%s, key %zu bytes: EVP %s, orvexer_hmac %s", name, key_lengths[k], got_hex,
                  want_hex);
        }
        {
            /* The shape of the RFC's first case, and the longest output. */
            const size_t lengths[] = {42, 255 * (size_t)(bits / 8)};
            size_t n;
            /* The first length, 42, spans eleven digests of 4 bytes but only part of one of 64.
               The second is 255 digests, from 1020 bytes at 32 bits to 16320 at 512. */
            for (n = 0; n < 2; ++n) {
                const size_t out = lengths[n];
                unsigned char *want = malloc(out), *got = malloc(out);
                OSSL_PARAM params[] = {
                    OSSL_PARAM_utf8_string(OSSL_KDF_PARAM_DIGEST, name, 0),
                    OSSL_PARAM_octet_string(OSSL_KDF_PARAM_KEY, message, 22),
                    OSSL_PARAM_octet_string(OSSL_KDF_PARAM_SALT, message + 100, 13),
                    OSSL_PARAM_octet_string(OSSL_KDF_PARAM_INFO, message + 200, 10),
                    OSSL_PARAM_END,
                };
                EVP_KDF_CTX *ctx = EVP_KDF_CTX_new(hkdf);
                if (want == NULL || got == NULL || ctx == NULL) {
                    failure(__FILE__, __LINE__, "out of memory");
                } else {
                    /* The library takes the salt before the key material, unlike reference_hkdf(),
                       which takes the key material first. Pointers and lengths must match the
                       parameters above: key at 0 with 22 bytes, salt at 100 with 13, info at 200
                       with 10. */
                    CHECK(orvexer_hkdf(bits, message + 100, 13, message, 22, message + 200, 10, want, out) ==
                              ORVEXER_OK,
                          "orvexer_hkdf %u, %zu bytes", bits, out);
                    CHECK(EVP_KDF_derive(ctx, got, out, params) == 1 && memcmp(got, want, out) == 0,
                          "HKDF-%s of %zu bytes: EVP and orvexer_hkdf differ", name, out);
                }
                EVP_KDF_CTX_free(ctx);
                free(want);
                free(got);
            }
        }
    }
    EXPECT_QUEUE_EMPTY("HMAC and HKDF against the library");
done:
    EVP_MAC_free(hmac);
    EVP_KDF_free(hkdf);
    unload(&l);
}

/* Two library contexts hold the module at once, each with its own provider
   context; unloading one leaves the other working; loading again after
   both are gone works. */
static void case_two_contexts(void) {
    struct loaded a, b;
    int round;
    /* The first round takes down both contexts, so the second shows that the module can be loaded
       again after its last user has gone. */
    for (round = 0; round < 2; ++round) {
        unsigned char want[32], got[32];
        size_t got_bytes = 0;
        if (!load(&a, 0) || !load(&b, 0)) {
            unload(&a);
            return;
        }
        /* Compared while both are loaded. After an unload the address could be used again, and the
           comparison would mean nothing. */
        CHECK(OSSL_PROVIDER_get0_provider_ctx(a.orvexer) != OSSL_PROVIDER_get0_provider_ctx(b.orvexer),
              "the two loadings share a provider context");
        orvexer_hash(256, message, 64, want);
        /* The first context goes before the second has computed anything, so its teardown must not
           take away what the other still needs. The digest below, a message of exactly one block,
           is the proof. */
        unload(&a);
        CHECK(EVP_Q_digest(b.libctx, "ORVEXER-256", NULL, message, 64, got, &got_bytes) == 1 &&
                  memcmp(got, want, 32) == 0,
              "round %d: the second context stopped working", round);
        unload(&b);
    }
    EXPECT_QUEUE_EMPTY("two contexts");
}

/* Connects the names accepted on the command line with their functions. main takes the number of
   rows from the array itself, so a new case needs only its function and a row here; "all" runs
   them in this order. */
static const struct {
    const char *name;
    void (*run)(void);
} cases[] = {
    {"sizes", case_sizes},
    {"quick_digest", case_quick_digest},
    {"copy_mid_message", case_copy_mid_message},
    {"call_order", case_call_order},
    {"short_output", case_short_output},
    {"long_message", case_long_message},
    {"parameters", case_parameters},
    {"provider", case_provider},
    {"query", case_query},
    {"hmac", case_hmac},
    {"hkdf", case_hkdf},
    {"library_keyed", case_library_keyed},
    {"two_contexts", case_two_contexts},
};

/* Exit status 0 means that no check failed, 1 that at least one did, and 2 that the arguments were
   wrong or no case has the given name. */
int main(int argc, char **argv) {
    size_t i;
    int found = 0;
    if (argc != 3) {
        fprintf(stderr, "usage: %s MODULE_DIR CASE|all\n", argv[0]);
        return 2;
    }
    module_dir = argv[1];
    /* Must come before the first case, as they all draw on these bytes; until then the array holds
       zeros. */
    reference_fill(message, sizeof message, 12);
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        if (strcmp(argv[2], "all") != 0 && strcmp(argv[2], cases[i].name) != 0) continue;
        found = 1;
        cases[i].run();
        printf("%s: %s\n", cases[i].name, failures ? "FAILED" : "ok");
    }
    /* Without this, a misspelt case name would run nothing and still end with status 0. */
    if (!found) {
        fprintf(stderr, "no case %s\n", argv[2]);
        return 2;
    }
    return failures ? 1 : 0;
}
