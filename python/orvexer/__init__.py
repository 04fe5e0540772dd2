# SPDX-License-Identifier: Apache-2.0
"""Orvexer, a cryptographic hash function, with hashlib's interface.

    >>> import orvexer
    >>> orvexer.orvexer_256(b"abc").hexdigest()[:16]
    'e648b6587d3ccb39'
    >>> h = orvexer.new(512)
    >>> h.update(b"ab"); h.update(b"c")
    >>> h.digest() == orvexer.hash(b"abc", 512)
    True

Digests have 32 to 512 bits, any multiple of 32 (orvexer.new takes all
sixteen sizes; orvexer_224 to orvexer_512 are the four usual ones). Objects
offer update(), digest(), hexdigest(), copy(), name, digest_size and
block_size, and update_bits() for messages that end inside a byte. They work
with hashlib.file_digest() and hmac.new(key, msg, digestmod=orvexer.orvexer_256).

Keyed hashing without the hmac module: orvexer.HMAC(key, msg, digest_bits),
hmac_digest(), hkdf() and the constant-time compare_digest(). A running
computation outlives its process through Hasher.save() and restore(), which
read and write the C library's saved form on any processor; pickling a
Hasher goes through it, so a pickle carries the secret state of the data
hashed so far.

    >>> orvexer.hmac_digest(b"key", b"abc").hex()[:16]
    '098ecaf5599a9e74'
    >>> saved = orvexer.new(256, b"ab").save()
    >>> h = orvexer.restore(saved); h.update(b"c")
    >>> h.digest() == orvexer.hash(b"abc")
    True
"""
from ._orvexer import (
    HMAC,
    Hasher,
    __version__,
    algorithms,
    available_backends,
    backend,
    compare_digest,
    hash,
    hash_many,
    hkdf,
    hmac_digest,
    new,
    orvexer_224,
    orvexer_256,
    orvexer_384,
    orvexer_512,
    restore,
    restore_hmac,
)

# hash stays out of __all__, so that "from orvexer import *" leaves the
# built-in hash() alone.
__all__ = [
    "HMAC",
    "Hasher",
    "algorithms",
    "available_backends",
    "backend",
    "compare_digest",
    "hash_many",
    "hkdf",
    "hmac_digest",
    "new",
    "orvexer_224",
    "orvexer_256",
    "orvexer_384",
    "orvexer_512",
    "restore",
    "restore_hmac",
]
