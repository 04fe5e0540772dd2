# SPDX-License-Identifier: Apache-2.0
"""Python's hashlib and hmac on the provider, loaded through OPENSSL_CONF.

Run by Debian's /usr/bin/python3, whose _hashlib holds the system libcrypto
privately: the module loads there only if it names libcrypto itself. Every
answer is compared with the library called directly (ctypes on
liborvexer.so, the path given as the only argument), and HMAC with the
construction written out below on top of it.

    OPENSSL_CONF=orvexer-openssl.cnf python3 test_provider.py liborvexer.so
"""
import ctypes
import hashlib
import hmac
import ssl
import sys
import unittest

SIZES = list(range(32, 513, 32))
BLOCK = 64
LENGTHS = [0, 1, 63, 64, 65, 1000, 100003]

library = None


def library_digest(bits, data):
    out = ctypes.create_string_buffer(bits // 8)
    result = library.orvexer_hash(ctypes.c_uint(bits), data, ctypes.c_size_t(len(data)), out)
    if result != 0:
        raise RuntimeError(f"orvexer_hash({bits}) returned {result}")
    return out.raw


def reference_hmac(bits, key, message):
    """HMAC by its definition: a key longer than the block is hashed first,
    then padded with zeros to the block; ipad 0x36, opad 0x5c."""
    if len(key) > BLOCK:
        key = library_digest(bits, key)
    key = key.ljust(BLOCK, b"\0")
    inner = library_digest(bits, bytes(k ^ 0x36 for k in key) + message)
    return library_digest(bits, bytes(k ^ 0x5C for k in key) + inner)


def pattern(n, seed):
    return bytes((i * 131 + seed * 17 + (i >> 8)) & 0xFF for i in range(n))


class Hashlib(unittest.TestCase):
    def test_every_size_and_name(self):
        for bits in SIZES:
            for name in (f"ORVEXER-{bits}", f"ORVEXER{bits}", f"orvexer-{bits}"):
                for n in LENGTHS:
                    data = pattern(n, bits)
                    with self.subTest(name=name, length=n):
                        self.assertEqual(hashlib.new(name, data).hexdigest(),
                                         library_digest(bits, data).hex())

    def test_sizes(self):
        for bits in SIZES:
            h = hashlib.new(f"ORVEXER-{bits}")
            with self.subTest(bits=bits):
                self.assertEqual(h.digest_size, bits // 8)
                self.assertEqual(h.block_size, BLOCK)

    def test_pieces_and_copy(self):
        # Updates in uneven pieces; a copy taken mid-message finishes on its
        # own and leaves the original as it was.
        data = pattern(5000, 7)
        for bits in (256, 384, 512, 32):
            for split in (0, 1, 64, 65, 2500, 5000):
                with self.subTest(bits=bits, split=split):
                    h = hashlib.new(f"ORVEXER-{bits}")
                    for start in range(0, split, 97):
                        h.update(data[start:min(start + 97, split)])
                    c = h.copy()
                    c.update(b"other ending")
                    h.update(data[split:])
                    self.assertEqual(h.digest(), library_digest(bits, data))
                    self.assertEqual(c.digest(),
                                     library_digest(bits, data[:split] + b"other ending"))

    def test_unknown_size_is_refused(self):
        for name in ("ORVEXER-33", "ORVEXER-0", "ORVEXER-544", "ORVEXER"):
            with self.subTest(name=name):
                with self.assertRaises(ValueError):
                    hashlib.new(name)


class Hmac(unittest.TestCase):
    def test_keys_around_the_block(self):
        message = pattern(300, 3)
        for bits in (256, 512):
            for key_bytes in (0, 20, 63, 64, 65, 100):
                key = pattern(key_bytes, key_bytes + 1)
                want = reference_hmac(bits, key, message).hex()
                with self.subTest(bits=bits, key_bytes=key_bytes):
                    h = hmac.new(key, message, f"ORVEXER-{bits}")
                    self.assertEqual(h.hexdigest(), want)
                    self.assertEqual(h.digest_size, bits // 8)
                    self.assertEqual(hmac.digest(key, message, f"ORVEXER-{bits}").hex(), want)

    def test_pieces_and_copy(self):
        key = pattern(40, 9)
        message = pattern(1000, 4)
        h = hmac.new(key, message[:300], "ORVEXER-256")
        c = h.copy()
        h.update(message[300:])
        c.update(b"!")
        self.assertEqual(h.hexdigest(), reference_hmac(256, key, message).hex())
        self.assertEqual(c.hexdigest(), reference_hmac(256, key, message[:300] + b"!").hex())


def main():
    global library
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} LIBORVEXER")
    library = ctypes.CDLL(sys.argv.pop(1))
    library.orvexer_hash.restype = ctypes.c_int
    print(f"{sys.executable}, {ssl.OPENSSL_VERSION}", flush=True)
    try:
        hashlib.new("ORVEXER-256")
    except ValueError as e:
        sys.exit(f"ORVEXER-256 is not available in this Python ({e}): the module did not load "
                 "from OPENSSL_CONF. A module that leaves libcrypto's functions to be found in "
                 "the global scope fails to load here.")
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
