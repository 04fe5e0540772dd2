/* SPDX-License-Identifier: Apache-2.0 */
/*
 * Orvexer: a cryptographic hash function with digests of 32 to 512 bits.
 *
 * The library's C API. Every name it defines starts with orvexer_ or
 * ORVEXER_, so it can be linked beside any other library. Usable from C99 and
 * later and from C++; from C++ every call is noexcept.
 *
 *     #include <orvexer/orvexer.h>
 *
 *     unsigned char digest[32];
 *     orvexer_hash(256, "abc", 3, digest);
 *
 *     orvexer_state s;
 *     orvexer_init(&s, 256);
 *     orvexer_update(&s, "ab", 2);
 *     orvexer_update(&s, "c", 1);
 *     orvexer_final(&s, digest);          // the same digest
 *
 * Messages. A message is a sequence of bits of any length from 0 to
 * 2^64 - 1. The byte calls take a length in bytes. The _bits calls take a
 * length in bits and read ceil(bits / 8) bytes; the first message bit is the
 * most significant bit of the first byte, and when the length is not a
 * multiple of 8 the last byte holds the remaining bits in its most
 * significant positions (its other bits are ignored). Only the last piece of
 * a message may end inside a byte.
 *
 * Digest sizes are the sixteen multiples of 32 from 32 to 512 bits. A digest
 * is digest_bits / 8 bytes; exactly that many are written.
 *
 * Results. Every call returns ORVEXER_OK (0) or one of the negative codes
 * below; orvexer_strerror names them. A call that fails writes nothing: not
 * the record, not the digest.
 *
 * Threads. The library allocates nothing, keeps no pointer to caller memory
 * and has no global mutable state apart from the choice of backend, which is
 * made once and safely from any thread. Distinct records may be used from
 * distinct threads at once; one record must not.
 */
#ifndef ORVEXER_ORVEXER_H
#define ORVEXER_ORVEXER_H

#include <stddef.h>
#include <stdint.h>

#define ORVEXER_VERSION_MAJOR 0
#define ORVEXER_VERSION_MINOR 2
#define ORVEXER_VERSION_PATCH 0
#define ORVEXER_VERSION_STRING "0.2.0"

#if defined(_WIN32)
#define ORVEXER_EXPORT
#else
#define ORVEXER_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define ORVEXER_NOEXCEPT noexcept
extern "C" {
#else
#define ORVEXER_NOEXCEPT
#endif

/* Result codes. */
#define ORVEXER_OK 0
/* The digest size is not one of 32, 64, ..., 512. */
#define ORVEXER_ERR_DIGEST_SIZE (-1)
/* A null pointer where data must be read or written (a null message with a
   length of 0 is fine), or a null record; or a length out of range (an
   output longer than a call can give, a buffer too small for what it must
   hold); or digests of orvexer_hash_many over its arrays. */
#define ORVEXER_ERR_ARGUMENT (-2)
/* A call out of order: an update after a piece that ended inside a byte,
   an update or final after final, or a record that was never initialised
   (or whose contents were overwritten). */
#define ORVEXER_ERR_CALL_ORDER (-3)
/* A message longer than 2^64 - 1 bits: a length in bytes of 2^61 or more
   (of a message, or of a key, salt or info, which are hashed as messages). */
#define ORVEXER_ERR_LENGTH (-4)
/* orvexer_verify: the two values differ. */
#define ORVEXER_ERR_MISMATCH (-5)
/* orvexer_restore, orvexer_hmac_restore: the bytes are not a saved record of
   that kind (a wrong length, a changed byte, another format or version). */
#define ORVEXER_ERR_SAVED_STATE (-6)

/*
 * The fields of one hash computation, in the order the hash's definition
 * gives them: the state matrix as eight column words (row 0 the most
 * significant byte of each), the checksum kept for digests over 256 bits,
 * the bits compressed as whole 512-bit blocks, the incomplete block and the
 * bits it holds, the round counter and the digest size. They are not part of
 * this API; the competition header names this record HashState.
 */
struct orvexer_fields_ {
    uint64_t state[8];
    uint64_t checksum[8];
    uint64_t processed_bits;
    uint8_t buffer[64];
    uint32_t buffer_bits;
    uint64_t round_counter;
    uint32_t digest_bits;
};

/*
 * One hash computation in progress, owned by the caller (on the stack is
 * fine). Within the 0.2 series its size is 256 bytes and its alignment that
 * of uint64_t; what it holds is not part of the API. A record may be copied
 * with memcpy or assignment: the copy carries on independently, which gives
 * the digests of several messages with a common prefix.
 */
typedef struct orvexer_state {
    struct orvexer_fields_ fields_;
    uint64_t check_;
    uint64_t reserved_[3];
} orvexer_state;

/*
 * Prepares s for a computation with a digest of digest_bits bits; s may hold
 * anything before. Returns ORVEXER_OK; ORVEXER_ERR_DIGEST_SIZE for a size
 * other than the sixteen (s is then marked unusable, so that a later call on
 * it fails instead of carrying on with what it held); ORVEXER_ERR_ARGUMENT if
 * s is null.
 */
ORVEXER_EXPORT int orvexer_init(orvexer_state *s, unsigned digest_bits) ORVEXER_NOEXCEPT;

/*
 * Adds bytes bytes of data to the message. data may be null when bytes is 0.
 * data may point anywhere, into s itself included.
 * Returns ORVEXER_OK, ORVEXER_ERR_ARGUMENT (null s, or null data with bytes
 * > 0), ORVEXER_ERR_CALL_ORDER (after a piece that ended inside a byte,
 * after final, or on a record that is not initialised) or
 * ORVEXER_ERR_LENGTH (bytes of 2^61 or more, which is more than 2^64 - 1
 * bits; nothing is read). The length of the whole message is counted
 * modulo 2^64 bits, as the hash defines it.
 */
ORVEXER_EXPORT int orvexer_update(orvexer_state *s, const void *data,
                                  size_t bytes) ORVEXER_NOEXCEPT;

/*
 * Adds the first bits bits of data to the message, ceil(bits / 8) bytes, the
 * first bit being the most significant bit of the first byte. A piece that
 * ends inside a byte must be the last one: after it only orvexer_final
 * succeeds. Results as for orvexer_update.
 */
ORVEXER_EXPORT int orvexer_update_bits(orvexer_state *s, const void *data,
                                       uint64_t bits) ORVEXER_NOEXCEPT;

/*
 * Writes the digest, exactly digest_bits / 8 bytes, to digest, then wipes
 * the record: no trace of the message stays in it, and further calls on it
 * fail with ORVEXER_ERR_CALL_ORDER until orvexer_init. digest may overlap s.
 * Returns ORVEXER_OK, ORVEXER_ERR_ARGUMENT (null s or digest) or
 * ORVEXER_ERR_CALL_ORDER.
 */
ORVEXER_EXPORT int orvexer_final(orvexer_state *s, void *digest) ORVEXER_NOEXCEPT;

/*
 * One call for a whole message: bytes bytes, or bits bits as for
 * orvexer_update_bits. Returns ORVEXER_OK, ORVEXER_ERR_DIGEST_SIZE,
 * ORVEXER_ERR_ARGUMENT (null digest, or null data with a non-zero length)
 * or, from orvexer_hash, ORVEXER_ERR_LENGTH (bytes of 2^61 or more), in
 * that order of precedence.
 */
ORVEXER_EXPORT int orvexer_hash(unsigned digest_bits, const void *data, size_t bytes,
                                void *digest) ORVEXER_NOEXCEPT;
ORVEXER_EXPORT int orvexer_hash_bits(unsigned digest_bits, const void *data, uint64_t bits,
                                     void *digest) ORVEXER_NOEXCEPT;

/*
 * Hashes count independent messages: message i is byte_lengths[i] bytes at
 * messages[i]. Writes count * digest_bits / 8 bytes to digests, the digest of
 * message i at offset i * digest_bits / 8, each equal to what orvexer_hash
 * gives for that message. Processors with wide vector units hash several
 * messages side by side, in an order of their own; if the digests overlap
 * any message, the messages are taken one at a time in order instead (so a
 * digest may lie over its own message or earlier ones). The digests must
 * not overlap the arrays messages[] and byte_lengths[] themselves: such a
 * call is refused with ORVEXER_ERR_ARGUMENT (the arrays are read while
 * digests are written). count may be 0 (then the pointers may be null).
 * Returns ORVEXER_OK, ORVEXER_ERR_DIGEST_SIZE, ORVEXER_ERR_ARGUMENT (a null
 * array, a null message of non-zero length, null digests, or digests over
 * either array) or ORVEXER_ERR_LENGTH (a message of 2^61 bytes or more).
 * Every check comes before the first digest is written: a refused call
 * writes no digest.
 */
ORVEXER_EXPORT int orvexer_hash_many(unsigned digest_bits, const void *const *messages,
                                     const size_t *byte_lengths, size_t count,
                                     void *digests) ORVEXER_NOEXCEPT;

/*
 * Keyed hashing: HMAC (RFC 2104) over Orvexer with a digest of digest_bits
 * bits, one of the sixteen sizes. The block is 64 bytes: a key of up to 64
 * bytes is padded with zeros to a block, a longer one is first hashed with
 * the same digest size. The MAC is digest_bits / 8 bytes:
 *
 *     MAC = H((K ^ opad) || H((K ^ ipad) || data)),  ipad 0x36, opad 0x5c
 *
 *     unsigned char mac[32];
 *     orvexer_hmac(256, key, key_bytes, data, bytes, mac);
 *     if (orvexer_verify(mac, received, 32) != ORVEXER_OK) reject();
 *
 * orvexer_hmac_state holds one MAC computation: the inner and the outer
 * hash, both already past the key's block. Within the 0.2 series its size
 * is 512 bytes and its alignment that of uint64_t; what it holds is not
 * part of the API and is as secret as the key. A record may be copied: a
 * copy made right after init serves any number of messages under that key
 * without the key's blocks being hashed again.
 */
typedef struct orvexer_hmac_state {
    orvexer_state inner_;
    orvexer_state outer_;
} orvexer_hmac_state;

/*
 * Prepares h for a MAC under key_bytes bytes of key (a null key with
 * key_bytes 0 is the empty key); h may hold anything before. The key may
 * lie anywhere, inside h included; nothing keeps a pointer to it.
 * Returns ORVEXER_OK; ORVEXER_ERR_DIGEST_SIZE (h is then marked unusable);
 * ORVEXER_ERR_ARGUMENT for a null h or a null key of non-zero length;
 * ORVEXER_ERR_LENGTH for a key longer than a message can be (2^61 bytes or
 * more).
 */
ORVEXER_EXPORT int orvexer_hmac_init(orvexer_hmac_state *h, unsigned digest_bits,
                                     const void *key, size_t key_bytes) ORVEXER_NOEXCEPT;

/* Adds bytes bytes of data to the message. Results as for orvexer_update. */
ORVEXER_EXPORT int orvexer_hmac_update(orvexer_hmac_state *h, const void *data,
                                       size_t bytes) ORVEXER_NOEXCEPT;

/*
 * Writes the MAC, digest_bits / 8 bytes, to mac, then wipes h, key material
 * included; further calls on h fail with ORVEXER_ERR_CALL_ORDER until
 * orvexer_hmac_init. mac may overlap h. Returns ORVEXER_OK,
 * ORVEXER_ERR_ARGUMENT or ORVEXER_ERR_CALL_ORDER.
 */
ORVEXER_EXPORT int orvexer_hmac_final(orvexer_hmac_state *h, void *mac) ORVEXER_NOEXCEPT;

/* The MAC of a whole message in one call; results as for init and update
   (ORVEXER_ERR_ARGUMENT also for a null mac). Nothing is written to mac
   when it fails. */
ORVEXER_EXPORT int orvexer_hmac(unsigned digest_bits, const void *key, size_t key_bytes,
                                const void *data, size_t bytes, void *mac) ORVEXER_NOEXCEPT;

/*
 * Key derivation: HKDF (RFC 5869) on that HMAC. Extract, then expand:
 *
 *     PRK = HMAC(salt, ikm)         an empty salt is digest_bits / 8 zero bytes
 *     T(i) = HMAC(PRK, T(i - 1) || info || i), T(0) empty, i = 1, 2, ...
 *     okm = the first okm_bytes bytes of T(1) || T(2) || ...
 *
 * okm_bytes may be 0 and at most 255 * digest_bits / 8 (8160 bytes for a
 * 256-bit digest); more is refused with ORVEXER_ERR_ARGUMENT. Any input
 * pointer may be null when its length is 0. okm may overlap salt and ikm
 * (a key derived in place) but not info, which is read for every block:
 * that is refused with ORVEXER_ERR_ARGUMENT. On failure nothing is written.
 * Returns ORVEXER_OK, ORVEXER_ERR_DIGEST_SIZE, ORVEXER_ERR_ARGUMENT or
 * ORVEXER_ERR_LENGTH (a salt, ikm, info or PRK of 2^61 bytes or more, which
 * are hashed as messages), that last after every other check.
 */
ORVEXER_EXPORT int orvexer_hkdf(unsigned digest_bits, const void *salt, size_t salt_bytes,
                                const void *ikm, size_t ikm_bytes, const void *info,
                                size_t info_bytes, void *okm, size_t okm_bytes) ORVEXER_NOEXCEPT;

/* The two steps of orvexer_hkdf on their own, for a PRK that serves several
   infos or comes from elsewhere. Extract writes digest_bits / 8 bytes of
   PRK. Expand takes a PRK of at least digest_bits / 8 bytes (a shorter one
   is refused with ORVEXER_ERR_ARGUMENT); okm may overlap prk, not info. */
ORVEXER_EXPORT int orvexer_hkdf_extract(unsigned digest_bits, const void *salt, size_t salt_bytes,
                                        const void *ikm, size_t ikm_bytes,
                                        void *prk) ORVEXER_NOEXCEPT;
ORVEXER_EXPORT int orvexer_hkdf_expand(unsigned digest_bits, const void *prk, size_t prk_bytes,
                                       const void *info, size_t info_bytes, void *okm,
                                       size_t okm_bytes) ORVEXER_NOEXCEPT;

/*
 * Compares bytes bytes at a and b in a time that depends on bytes alone,
 * never on the values or on where they first differ: for MACs and other
 * secrets. Returns ORVEXER_OK when they are equal, ORVEXER_ERR_MISMATCH when
 * they differ, ORVEXER_ERR_ARGUMENT for a null pointer with bytes > 0.
 */
ORVEXER_EXPORT int orvexer_verify(const void *a, const void *b, size_t bytes) ORVEXER_NOEXCEPT;

/*
 * The saved form of a computation in progress: ORVEXER_SAVED_BYTES bytes
 * that orvexer_restore turns back into a record that carries on exactly
 * where the saved one stood, in another process or on another processor,
 * of either byte order. The format (docs/saved-record.md) has
 * little-endian fields, a version and an integrity word over the whole
 * record.
 *
 * A saved record holds everything needed to continue the hash, so it is as
 * secret as the data hashed so far: keep and send it as such. The integrity
 * word is a keyless hash: it catches accidents (a truncated file, a flipped
 * bit, a record of another kind), not an attacker, who can write a valid
 * record of any state. Authenticate saved records that cross a trust
 * boundary, e.g. with orvexer_hmac.
 *
 *     unsigned char saved[ORVEXER_SAVED_BYTES];
 *     orvexer_save(&s, saved, sizeof saved);      // later, elsewhere:
 *     orvexer_restore(&t, saved, sizeof saved);   // t carries on as s would
 */
#define ORVEXER_SAVED_BYTES 232
#define ORVEXER_HMAC_SAVED_BYTES 448

/*
 * Writes the saved form of s, exactly ORVEXER_SAVED_BYTES bytes, to saved,
 * which has room for saved_bytes. s is not changed and may go on. A record
 * after a piece that ended inside a byte can be saved, and restores to the
 * same rule: only final may follow. Returns ORVEXER_OK; ORVEXER_ERR_ARGUMENT
 * for a null pointer or saved_bytes < ORVEXER_SAVED_BYTES;
 * ORVEXER_ERR_CALL_ORDER when s cannot go on (spent by final, or never
 * initialised). Nothing is written on failure.
 */
ORVEXER_EXPORT int orvexer_save(const orvexer_state *s, void *saved,
                                size_t saved_bytes) ORVEXER_NOEXCEPT;

/*
 * Makes s the computation saved in the saved_bytes bytes at saved; s may
 * hold anything before. Everything is checked before s is written: a length
 * other than ORVEXER_SAVED_BYTES, any changed byte, another format or
 * version, or fields no computation can have give ORVEXER_ERR_SAVED_STATE
 * and leave s as it was. Returns ORVEXER_OK, ORVEXER_ERR_SAVED_STATE or
 * ORVEXER_ERR_ARGUMENT (a null pointer).
 */
ORVEXER_EXPORT int orvexer_restore(orvexer_state *s, const void *saved,
                                   size_t saved_bytes) ORVEXER_NOEXCEPT;

/* The same for a MAC in progress, in ORVEXER_HMAC_SAVED_BYTES bytes. The
   saved form stands in for the key: whoever holds it can compute MACs of
   any message under that key. */
ORVEXER_EXPORT int orvexer_hmac_save(const orvexer_hmac_state *h, void *saved,
                                     size_t saved_bytes) ORVEXER_NOEXCEPT;
ORVEXER_EXPORT int orvexer_hmac_restore(orvexer_hmac_state *h, const void *saved,
                                        size_t saved_bytes) ORVEXER_NOEXCEPT;

/* A short English description of a result code; never null. */
ORVEXER_EXPORT const char *orvexer_strerror(int code) ORVEXER_NOEXCEPT;

/* The library's version, e.g. "0.2.0": that of the library that runs, which
   may be newer than the header the caller was compiled with. */
ORVEXER_EXPORT const char *orvexer_version(void) ORVEXER_NOEXCEPT;

/* The name of the backend (instruction-set kernel) that the calls use, e.g.
   "ssse3_aesni"; chosen once, at the first call, from the processor's
   features, or pinned with the environment variable ORVEXER_BACKEND. */
ORVEXER_EXPORT const char *orvexer_backend_name(void) ORVEXER_NOEXCEPT;

/* The name of the index-th backend this processor can run, fastest first,
   or null past the last one. */
ORVEXER_EXPORT const char *orvexer_backend_available(size_t index) ORVEXER_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORVEXER_ORVEXER_H */
