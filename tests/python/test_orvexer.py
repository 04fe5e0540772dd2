# SPDX-License-Identifier: Apache-2.0
"""Tests of the installed orvexer package.

run_in_venv.py installs the package into a fresh virtual environment and runs
this module with that environment's interpreter, from a folder outside the
source tree. The environment names what the tests compare against:
  ORVEXER_TEST_SOURCE_DIR  the source tree (for the version in the header)
  ORVEXER_TEST_ORVEXERSUM  the orvexersum program built beside the library
  ORVEXER_TEST_LIBRARY     that build's shared library (liborvexer.so)
  ORVEXER_TEST_EXPECT_BACKEND  set when the run pins ORVEXER_BACKEND
"""
import array
import ast
import copy
import ctypes
import hashlib
import hmac
import importlib.metadata
import io
import mmap
import os
import pickle
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

import orvexer

try:
    import numpy
except ImportError:
    numpy = None

SIZES = tuple(range(32, 513, 32))
SOURCE_DIR = os.environ.get("ORVEXER_TEST_SOURCE_DIR")
ORVEXERSUM = os.environ.get("ORVEXER_TEST_ORVEXERSUM")
LIBRARY = os.environ.get("ORVEXER_TEST_LIBRARY")
CONSTRUCTORS = {224: orvexer.orvexer_224, 256: orvexer.orvexer_256,
                384: orvexer.orvexer_384, 512: orvexer.orvexer_512}


def pattern(n, seed=0):
    """n bytes that differ from position to position and from seed to seed."""
    return bytes((i * 37 + 11 + seed * 101) & 0xFF for i in range(n))


def assert_same_digests(test, got, want, what):
    """Equal lists of digests; a failure names the first messages that differ (no long diff)."""
    test.assertEqual(len(got), len(want), what)
    differ = [i for i, (g, w) in enumerate(zip(got, want)) if g != w]
    test.assertEqual(differ[:8], [], "%s: %d of %d digests differ" % (what, len(differ), len(want)))


def need_orvexersum(test):
    if not ORVEXERSUM or not os.access(ORVEXERSUM, os.X_OK):
        test.skipTest("orvexersum not given (ORVEXER_TEST_ORVEXERSUM)")
    return ORVEXERSUM


# (message as hex, length in bits, digest size, digest): the library's own
# known answers. One-bit messages show that the unused low bits of the last
# byte carry no meaning.
KNOWN = [
    ("", 0, 224, "93cfde255c161d1d06644413c6d7d7c1442e4654671afafc09d4a40e"),
    ("", 0, 256, "cc043565d3016a5f4f0635ff0de23eef069ce518266a488748db9d69f0664484"),
    ("", 0, 384, "c19f4457e1b269f4c4502a54f5c1946544a0f1b6d1c9985b5c94137806c4f8d7"
                 "f188374a2d7e01685b97e40f18dd6808"),
    ("", 0, 512, "8f5a88005b2833afcaa6ec3762f8135c00dce5a50b74e4c340aff10165745ec8"
                 "8b0b542d49345e863afaa21a3f2d735191612dc214a8e4a8ca54147bda477ad2"),
    ("616263", 24, 224, "d3d3d70eb5bb19a7ed9122d3369df71440cf3b1765bb38fb08c7b9c3"),
    ("616263", 24, 256, "e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083"),
    ("616263", 24, 384, "643b6e128c5e891375a587055c8e9ecdd2b1d693cbacb780075bd8ea5310e991"
                        "a3b1d9c6f54b30af0c58c23de3b33f74"),
    ("616263", 24, 512, "270568fcf549df90638856f1a940866af6845e40dd3f79ac0089e7c22fbac908"
                        "2e213ab3ee2426c73782ceaebe55bb8cdd8d5fd199b947a6d33998e54a344cd6"),
    ("616263", 24, 32, "f718d7f1"),
    ("616263", 24, 288, "64b95c3eb2bb971746b8c9d283349a5c34c11e9a7e24a4237f5a2f0b7ccfa8c49cf33c62"),
    ("80", 1, 256, "da026e65e467564b5db85a136560641c1b1cddbf8c64471cf5a17b77196e5ec2"),
    ("ff", 1, 256, "da026e65e467564b5db85a136560641c1b1cddbf8c64471cf5a17b77196e5ec2"),
    ("00", 1, 256, "97baf8f9060bfab752cde28f5accc780b1858d0a024a283926fab696d5af546b"),
    ("7f", 1, 256, "97baf8f9060bfab752cde28f5accc780b1858d0a024a283926fab696d5af546b"),
]


class KnownAnswers(unittest.TestCase):
    def setUp(self):
        expected = os.environ.get("ORVEXER_TEST_EXPECT_BACKEND")
        if expected:
            self.assertEqual(orvexer.backend, expected, "ORVEXER_BACKEND did not pin the backend")

    def test_known_digests_through_every_entry_point(self):
        for message_hex, bits, size, want in KNOWN:
            message = bytes.fromhex(message_hex)
            with self.subTest(message=message_hex, bits=bits, size=size):
                h = orvexer.new(size)
                h.update_bits(message, bits)
                self.assertEqual(h.hexdigest(), want)
                self.assertEqual(h.digest(), bytes.fromhex(want))
                if bits % 8 == 0:
                    self.assertEqual(orvexer.hash(message, size).hex(), want)
                    self.assertEqual(orvexer.new(size, message).hexdigest(), want)
                    self.assertEqual(orvexer.Hasher(size, message).hexdigest(), want)
                    self.assertEqual(orvexer.hash_many([message], size), [bytes.fromhex(want)])
                    if size in CONSTRUCTORS:
                        self.assertEqual(CONSTRUCTORS[size](message).hexdigest(), want)

    def test_default_size_is_256(self):
        want = bytes.fromhex(KNOWN[5][3])
        self.assertEqual(orvexer.hash(b"abc"), want)
        self.assertEqual(orvexer.new(data=b"abc").digest(), want)
        self.assertEqual(orvexer.hash_many([b"abc"]), [want])


class AgainstOrvexersum(unittest.TestCase):
    """A seeded random table, every digest size, checked against orvexersum on the same bytes."""

    # Block edges, the size where the GIL is released, and some longer ones.
    EDGE_LENGTHS = [0, 1, 55, 56, 63, 64, 65, 127, 128, 129, 2047, 2048, 2049, 4095, 4096, 4097, 65537]

    def test_random_messages_every_size(self):
        program = need_orvexersum(self)
        rng = random.Random(13)
        with tempfile.TemporaryDirectory() as tmp:
            for size in SIZES:
                lengths = self.EDGE_LENGTHS[rng.randrange(3)::3] + [rng.randrange(0, 5000) for _ in range(4)]
                messages = [rng.randbytes(n) for n in lengths]
                names = []
                for i, m in enumerate(messages):
                    name = os.path.join(tmp, "m%d_%d" % (size, i))
                    Path(name).write_bytes(m)
                    names.append(name)
                out = subprocess.run([program, "-l", str(size)] + names, check=True,
                                     capture_output=True).stdout.decode()
                expected = {}
                for line in out.splitlines():
                    digest, name = line.split("  ", 1)
                    expected[name] = digest
                many = orvexer.hash_many(messages, size)
                for name, m, d_many in zip(names, messages, many):
                    want = expected[name]
                    with self.subTest(size=size, length=len(m)):
                        self.assertEqual(orvexer.hash(m, size).hex(), want)
                        self.assertEqual(d_many.hex(), want)
                        h = orvexer.new(size)
                        pos = 0
                        while pos < len(m):
                            step = rng.choice([0, 1, 7, 63, 64, 65, 1000, 3000])
                            h.update(m[pos:pos + step])
                            pos += step
                        self.assertEqual(h.hexdigest(), want)


class Incremental(unittest.TestCase):
    def test_random_pieces_equal_one_shot(self):
        rng = random.Random(7)
        for size in SIZES:
            message = rng.randbytes(rng.randrange(0, 9000))
            want = orvexer.hash(message, size)
            for trial in range(3):
                h = orvexer.new(size)
                pos = 0
                while pos < len(message):
                    step = rng.choice([0, 0, 1, 3, 64, 100, 2048, rng.randrange(5000)])
                    piece = message[pos:pos + step]
                    # The same bytes through different buffer types.
                    h.update(rng.choice([bytes, bytearray, memoryview])(piece))
                    pos += step
                with self.subTest(size=size, length=len(message), trial=trial):
                    self.assertEqual(h.digest(), want)

    def test_digest_repeatable_and_does_not_end_the_object(self):
        h = orvexer.new(384, b"abc")
        first = h.digest()
        self.assertEqual(h.digest(), first)
        self.assertEqual(h.hexdigest(), first.hex())
        h.update(b"def")
        self.assertEqual(h.digest(), orvexer.hash(b"abcdef", 384))
        self.assertNotEqual(h.digest(), first)

    def test_copy_mid_message_diverges(self):
        prefix = pattern(100)
        h = orvexer.new(512, prefix)
        c = h.copy()
        h.update(b"left")
        c.update(b"right")
        self.assertEqual(h.digest(), orvexer.hash(prefix + b"left", 512))
        self.assertEqual(c.digest(), orvexer.hash(prefix + b"right", 512))
        # A copy of a large object (one with a lock) works the same.
        big = orvexer.new(256, pattern(10000))
        c = big.copy()
        c.update(b"x")
        self.assertEqual(big.digest(), orvexer.hash(pattern(10000)))
        self.assertEqual(c.digest(), orvexer.hash(pattern(10000) + b"x"))
        self.assertEqual(c.name, "orvexer-256")

    def test_attributes_every_size(self):
        self.assertEqual(orvexer.algorithms, tuple("orvexer-%d" % s for s in SIZES))
        for size in SIZES:
            h = orvexer.new(size)
            with self.subTest(size=size):
                self.assertIsInstance(h, orvexer.Hasher)
                self.assertEqual(h.name, "orvexer-%d" % size)
                self.assertEqual(h.digest_size, size // 8)
                self.assertEqual(h.digest_bits, size)
                self.assertEqual(h.block_size, 64)
                self.assertEqual(len(h.digest()), size // 8)
                self.assertEqual(len(orvexer.hash(b"", size)), size // 8)
                self.assertIn("orvexer-%d" % size, repr(h))
        for size, ctor in CONSTRUCTORS.items():
            self.assertEqual(ctor().name, "orvexer-%d" % size)
            self.assertEqual(ctor(b"x", usedforsecurity=False).digest(), orvexer.hash(b"x", size))
        with self.assertRaises(AttributeError):
            orvexer.new().name = "other"


class UpdateBits(unittest.TestCase):
    def test_whole_bytes_then_more(self):
        h = orvexer.new(256)
        h.update_bits(b"abcXYZ", 24)  # reads three bytes, the rest is not message
        h.update(b"def")
        h.update_bits(b"", 0)
        self.assertEqual(h.digest(), orvexer.hash(b"abcdef"))

    def test_unused_low_bits_ignored_used_bits_count(self):
        rng = random.Random(5)
        for bits in (1, 7, 9, 500, 511, 513, 4099):
            data = bytearray(rng.randbytes((bits + 7) // 8))
            h = orvexer.new(224)
            h.update_bits(data, bits)
            d = h.digest()
            keep = 8 - bits % 8  # unused low bits of the last byte
            other = bytearray(data)
            other[-1] ^= (1 << keep) - 1
            h2 = orvexer.new(224)
            h2.update_bits(other, bits)
            flipped = bytearray(data)
            flipped[-1] ^= 1 << keep  # the last bit of the message
            h3 = orvexer.new(224)
            h3.update_bits(flipped, bits)
            with self.subTest(bits=bits):
                self.assertEqual(h2.digest(), d)
                self.assertNotEqual(h3.digest(), d)
                # Whole bytes before a partial one, in two calls.
                h4 = orvexer.new(224)
                h4.update(data[:bits // 8])
                h4.update_bits(data[bits // 8:], bits % 8)
                self.assertEqual(h4.digest(), d)

    def test_nothing_after_a_partial_byte(self):
        h = orvexer.new(256)
        h.update_bits(b"\x80", 1)
        want = "da026e65e467564b5db85a136560641c1b1cddbf8c64471cf5a17b77196e5ec2"
        c = h.copy()
        for call in (lambda o: o.update(b"x"), lambda o: o.update(b""),
                     lambda o: o.update(pattern(5000)), lambda o: o.update_bits(b"\x00", 8),
                     lambda o: o.update_bits(b"", 0)):
            for obj in (h, c):
                with self.assertRaisesRegex(ValueError, "ended inside a byte"):
                    call(obj)
        # Refused calls changed nothing; digest and copy still work.
        self.assertEqual(h.hexdigest(), want)
        self.assertEqual(h.hexdigest(), want)
        self.assertEqual(c.hexdigest(), want)
        self.assertEqual(h.copy().hexdigest(), want)

    def test_bad_bit_counts(self):
        h = orvexer.new()
        for data, bits in ((b"ab", 17), (b"", 1), (b"ab", -1), (b"ab", 2 ** 64), (b"ab", -(2 ** 70))):
            with self.subTest(len=len(data), bits=bits):
                with self.assertRaisesRegex(ValueError, r"bits must be from 0 to 8 \* len\(data\)"):
                    h.update_bits(data, bits)
        for bits in (1.0, "8", None):
            with self.assertRaises(TypeError):
                h.update_bits(b"a", bits)
        with self.assertRaises(TypeError):
            h.update_bits(b"a")
        self.assertEqual(h.digest(), orvexer.hash(b""))  # nothing was taken


class IntLike:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


class BufferTypes(unittest.TestCase):
    def bytes_likes(self):
        """(description, object, its bytes) for every kind of contiguous buffer."""
        raw = pattern(300)
        words = array.array("I", range(50))
        cases = [
            ("bytes", raw, raw),
            ("bytearray", bytearray(raw), raw),
            ("memoryview", memoryview(raw), raw),
            ("memoryview slice", memoryview(raw)[17:250], raw[17:250]),
            ("empty memoryview slice", memoryview(raw)[5:5], b""),
            ("memoryview cast", memoryview(bytearray(raw)).cast("H"), raw),
            ("array of bytes", array.array("B", raw), raw),
            ("array of words", words, words.tobytes()),
            ("2-D memoryview", memoryview(raw).cast("B", (20, 15)), raw),
            ("bytes subclass", type("B", (bytes,), {})(raw), raw),
            ("big bytearray", bytearray(pattern(5000)), pattern(5000)),
        ]
        m = mmap.mmap(-1, 3000)
        m.write(pattern(3000, 1))
        self.addCleanup(m.close)
        cases.append(("mmap", m, pattern(3000, 1)))
        if numpy is not None:
            a = numpy.arange(1000, dtype=numpy.uint32)
            cases.append(("numpy 1-D", a, a.tobytes()))
            b = numpy.arange(600, dtype=numpy.uint16).reshape(20, 30)
            cases.append(("numpy 2-D C order", b, b.tobytes()))
        return cases

    def non_contiguous(self):
        cases = [
            ("memoryview step", memoryview(pattern(100))[::2]),
            ("memoryview of 2-D columns", memoryview(pattern(100)).cast("B", (10, 10))[::2]),
        ]
        if numpy is not None:
            a = numpy.arange(100, dtype=numpy.uint8)
            cases.append(("numpy step", a[::3]))
            cases.append(("numpy Fortran order", numpy.asfortranarray(a.reshape(10, 10))))
            cases.append(("numpy transposed", a.reshape(10, 10).T))
        return cases

    def entry_points(self):
        return [
            ("hash", lambda d: orvexer.hash(d, 384)),
            ("hash_many", lambda d: orvexer.hash_many([b"x", d], 384)[1]),
            ("new", lambda d: orvexer.new(384, d).digest()),
            ("Hasher", lambda d: orvexer.Hasher(data=d, digest_bits=384).digest()),
            ("orvexer_384", lambda d: orvexer.orvexer_384(d).digest()),
            ("update", lambda d: self._updated(d)),
            ("update_bits", lambda d: self._updated_bits(d)),
        ]

    @staticmethod
    def _updated(d):
        h = orvexer.new(384)
        h.update(d)
        return h.digest()

    @staticmethod
    def _updated_bits(d):
        h = orvexer.new(384)
        h.update_bits(d, 8 * memoryview(d).nbytes)
        return h.digest()

    def test_every_bytes_like_object(self):
        for desc, obj, raw in self.bytes_likes():
            want = orvexer.hash(bytes(raw), 384)
            for name, call in self.entry_points():
                with self.subTest(buffer=desc, call=name):
                    self.assertEqual(call(obj), want)

    def entry_points_for_bad_input(self):
        """The entry points, with update_bits given a bit count that does not come from the object."""
        return [(name, call) if name != "update_bits" else (name, lambda d: orvexer.new().update_bits(d, 0))
                for name, call in self.entry_points()]

    def test_non_contiguous_buffer_raises_buffer_error(self):
        for desc, obj in self.non_contiguous():
            for name, call in self.entry_points_for_bad_input():
                with self.subTest(buffer=desc, call=name):
                    with self.assertRaisesRegex(BufferError, "not C-contiguous"):
                        call(obj)

    def test_str_and_other_objects_raise_type_error(self):
        for obj, message in (("abc", "strings must be encoded"), ("", "strings must be encoded"),
                             (None, "bytes-like object is required"), (42, "bytes-like object is required"),
                             ([1, 2], "bytes-like object is required")):
            for name, call in self.entry_points_for_bad_input():
                with self.subTest(obj=obj, call=name):
                    with self.assertRaisesRegex(TypeError, message):
                        call(obj)

    def test_buffer_released_after_each_call(self):
        # A bytearray that is still exported cannot be resized.
        for name, call in self.entry_points():
            data = bytearray(pattern(3000))
            call(data)
            data.append(1)  # raises BufferError if an export was leaked
            with self.assertRaises(BufferError):
                call(memoryview(data)[::2])
            data.append(2)

    @unittest.skipIf(numpy is None, "NumPy is not installed")
    def test_numpy_scalar_sizes(self):
        self.assertEqual(orvexer.hash(b"abc", numpy.int64(288)), orvexer.hash(b"abc", 288))


class Arguments(unittest.TestCase):
    SIXTEEN = "32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 480, 512"

    def test_bad_sizes_raise_value_error_naming_the_sixteen(self):
        calls = [
            ("new", lambda s: orvexer.new(s)),
            ("new keyword", lambda s: orvexer.new(digest_bits=s, data=b"a")),
            ("Hasher", lambda s: orvexer.Hasher(s)),
            ("hash", lambda s: orvexer.hash(b"abc", s)),
            ("hash_many", lambda s: orvexer.hash_many([b"a"], s)),
            ("hash_many empty", lambda s: orvexer.hash_many([], s)),
        ]
        for size in (0, 1, 16, 31, 33, 500, 544, 1024, -32, 2 ** 31 + 256, 2 ** 70, True):
            for name, call in calls:
                with self.subTest(size=size, call=name):
                    with self.assertRaises(ValueError) as e:
                        call(size)
                    self.assertIn(self.SIXTEEN, str(e.exception))

    def test_non_integer_sizes_raise_type_error(self):
        for size in (256.0, "256", None, b"\x01\x00"):
            for call in (orvexer.new, lambda s: orvexer.hash(b"", s), lambda s: orvexer.hash_many([], s)):
                with self.subTest(size=size):
                    with self.assertRaisesRegex(TypeError, "digest_bits must be an integer"):
                        call(size)

    def test_index_objects_accepted(self):
        self.assertEqual(orvexer.new(IntLike(384), b"abc").digest(), orvexer.hash(b"abc", 384))

    def test_argument_binding(self):
        abc256 = orvexer.hash(b"abc")
        good = [
            lambda: orvexer.hash(data=b"abc"),
            lambda: orvexer.hash(b"abc", digest_bits=256),
            lambda: orvexer.new(256, data=b"abc").digest(),
            lambda: orvexer.orvexer_256(data=b"abc").digest(),
            lambda: orvexer.hash_many(messages=[b"abc"])[0],
        ]
        for i, call in enumerate(good):
            with self.subTest(good=i):
                self.assertEqual(call(), abc256)
        bad = [
            (lambda: orvexer.hash(), "missing required argument 'data'"),
            (lambda: orvexer.hash_many(), "missing required argument 'messages'"),
            (lambda: orvexer.hash(b"a", 256, 1), "at most 2 positional arguments"),
            (lambda: orvexer.hash(b"a", size=256), "unexpected keyword argument 'size'"),
            (lambda: orvexer.hash(b"a", data=b"b"), "multiple values for argument 'data'"),
            (lambda: orvexer.new(256, b"", b""), "at most 2 positional arguments"),
            (lambda: orvexer.orvexer_256(b"", True), "at most 1 positional argument"),
            (lambda: orvexer.orvexer_256(bits=3), "unexpected keyword argument 'bits'"),
            (lambda: orvexer.new().update(), "takes exactly one argument"),
            (lambda: orvexer.new().digest(1), "takes no arguments"),
        ]
        for call, message in bad:
            with self.subTest(message=message):
                with self.assertRaisesRegex(TypeError, message):
                    call()


class TooLong(unittest.TestCase):
    """A buffer of 2**61 bytes or more holds more than 2**64 - 1 bits: refused
    with OverflowError before a byte is read (the buffer below has 16 real
    bytes; the rest is never touched). Hasher used to take it as the empty
    message, its bit count wrapping to 0."""

    @staticmethod
    def huge(n=2**61):
        real = ctypes.create_string_buffer(16)
        view = memoryview((ctypes.c_char * n).from_address(ctypes.addressof(real))).cast("B")
        return real, view

    def test_refused_everywhere(self):
        real, view = self.huge()
        message = "message longer than 2\\^64 - 1 bits"
        calls = (
            ("hash", lambda: orvexer.hash(view)),
            ("Hasher", lambda: orvexer.Hasher(256, view)),
            ("orvexer_512", lambda: orvexer.orvexer_512(view)),
            ("hash_many", lambda: orvexer.hash_many([b"abc", view])),
            ("HMAC key", lambda: orvexer.HMAC(view)),
            ("HMAC message", lambda: orvexer.HMAC(b"key", view)),
            ("hmac_digest", lambda: orvexer.hmac_digest(b"key", view)),
            ("hkdf ikm", lambda: orvexer.hkdf(view, 32)),
            ("hkdf info", lambda: orvexer.hkdf(b"ikm", 32, info=view)),
        )
        for name, call in calls:
            with self.subTest(name):
                with self.assertRaisesRegex(OverflowError, message):
                    call()
        h = orvexer.Hasher(256, b"ab")
        with self.assertRaisesRegex(OverflowError, message):
            h.update(view)
        h.update(b"c")
        self.assertEqual(h.hexdigest(), orvexer.hash(b"abc").hex(), "the object carries on")
        del view, real


class HashMany(unittest.TestCase):
    def test_equal_to_hash_per_message(self):
        rng = random.Random(11)
        # More messages than one batch of the module, lengths across blocks.
        messages = [rng.randbytes(rng.choice([0, 1, 63, 64, 65, 200, 3000])) for _ in range(600)]
        for size in SIZES:
            assert_same_digests(self, orvexer.hash_many(messages, size), [orvexer.hash(m, size) for m in messages],
                                "size %d" % size)

    def test_iterables_and_mixed_buffers(self):
        items = [b"a", bytearray(b"bc"), memoryview(b"xdefx")[1:4], array.array("B", b"g")]
        want = [orvexer.hash(bytes(x)) for x in items]
        self.assertEqual(orvexer.hash_many(items), want)
        self.assertEqual(orvexer.hash_many(tuple(items)), want)
        self.assertEqual(orvexer.hash_many(x for x in items), want)
        self.assertEqual(orvexer.hash_many([]), [])
        self.assertEqual(orvexer.hash_many(iter(())), [])

    def test_errors_name_the_message(self):
        for items, exc, message in (
            ([b"a", "b"], TypeError, "message 1: strings must be encoded"),
            ([b"a"] * 300 + [7], TypeError, "message 300: a bytes-like object is required, not 'int'"),
            ([memoryview(b"abcd")[::2]], BufferError, "message 0: the buffer is not C-contiguous"),
            (b"abc", TypeError, "not one 'bytes'; use hash()"),
            ("abc", TypeError, "not one 'str'"),
            (5, TypeError, "not iterable"),
        ):
            with self.subTest(message=message):
                with self.assertRaisesRegex(exc, message):
                    orvexer.hash_many(items)
        # Buffers taken before the failing one were given back.
        ba = bytearray(b"abc")
        with self.assertRaises(TypeError):
            orvexer.hash_many([ba, "x"])
        ba.append(1)


class Interop(unittest.TestCase):
    @staticmethod
    def hmac_by_definition(key, msg, digest_bits):
        block = 64
        if len(key) > block:
            key = orvexer.hash(key, digest_bits)
        key = key.ljust(block, b"\0")
        inner = orvexer.hash(bytes(k ^ 0x36 for k in key) + msg, digest_bits)
        return orvexer.hash(bytes(k ^ 0x5C for k in key) + inner, digest_bits)

    def test_hmac(self):
        import functools
        msg = pattern(1000)
        digestmods = dict(CONSTRUCTORS)
        digestmods[320] = functools.partial(orvexer.new, 320)
        for size, mod in digestmods.items():
            for key in (b"", b"k", pattern(63, 1), pattern(64, 2), pattern(65, 3), pattern(300, 4)):
                want = self.hmac_by_definition(key, msg, size)
                with self.subTest(size=size, key_bytes=len(key)):
                    m = hmac.new(key, msg, digestmod=mod)
                    self.assertEqual(m.digest(), want)
                    self.assertEqual(m.digest_size, size // 8)
                    self.assertEqual(hmac.digest(key, msg, mod), want)
                    # In pieces, and through copy().
                    m = hmac.new(key, digestmod=mod)
                    m.update(msg[:333])
                    c = m.copy()
                    m.update(msg[333:])
                    c.update(msg[333:])
                    self.assertEqual(m.hexdigest(), want.hex())
                    self.assertEqual(c.digest(), want)

    def test_file_digest(self):
        data = pattern(3 << 18, 9)  # three of file_digest's reads and more
        self.assertEqual(hashlib.file_digest(io.BytesIO(data), orvexer.orvexer_512).digest(),
                         orvexer.hash(data, 512))
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "f")
            Path(path).write_bytes(data)
            with open(path, "rb") as f:
                self.assertEqual(hashlib.file_digest(f, orvexer.orvexer_256).hexdigest(),
                                 orvexer.hash(data).hex())


def exported_during(call, size, timeout=30.0):
    """Whether another thread ran Python code while call(m) held the buffer of m, an mmap of size bytes.

    While a buffer of a read-only mmap is exported, resize() raises
    BufferError; otherwise it raises TypeError and changes nothing. The
    module takes the buffer and gives it back with the GIL held, so a probe
    thread can see the export only when the GIL was released between the
    two. For inputs that keep the GIL the answer is False however long this
    runs; when the GIL is released, the probe sees the export within a few
    calls, so the time-out only bounds a failing run.
    """
    m = mmap.mmap(-1, size, access=mmap.ACCESS_READ)
    seen, stop = threading.Event(), threading.Event()

    def probe():
        while not stop.is_set():
            try:
                m.resize(size)
            except BufferError:
                seen.set()
                return
            except TypeError:
                pass

    t = threading.Thread(target=probe)
    t.start()
    try:
        deadline = time.monotonic() + timeout
        while not seen.is_set() and time.monotonic() < deadline:
            call(m)
    finally:
        stop.set()
        t.join()
        m.close()
    return seen.is_set()


def hmac_by_definition(key, msg, digest_bits):
    """HMAC written out from RFC 2104 on orvexer.hash."""
    return Interop.hmac_by_definition(key, msg, digest_bits)


def hkdf_by_definition(ikm, length, salt, info, digest_bits):
    """HKDF written out from RFC 5869 on that HMAC."""
    hash_bytes = digest_bits // 8
    prk = hmac_by_definition(salt or bytes(hash_bytes), ikm, digest_bits)
    out, t, i = b"", b"", 1
    while len(out) < length:
        t = hmac_by_definition(prk, t + info + bytes([i]), digest_bits)
        out += t
        i += 1
    return out[:length]


KEY_LENGTHS = (0, 1, 63, 64, 65, 200)


class Keyed(unittest.TestCase):
    def test_hmac_equals_the_definition_every_size(self):
        rng = random.Random(21)
        for size in SIZES:
            for key_bytes in KEY_LENGTHS:
                key = pattern(key_bytes, key_bytes)
                for length in (0, 1, 64, 700):
                    msg = pattern(length, 3)
                    want = hmac_by_definition(key, msg, size)
                    with self.subTest(size=size, key_bytes=key_bytes, length=length):
                        self.assertEqual(orvexer.hmac_digest(key, msg, size), want)
                        self.assertEqual(orvexer.HMAC(key, msg, size).digest(), want)
                        m = orvexer.HMAC(key, digest_bits=size)
                        done = 0
                        while done < length:
                            n = rng.randint(0, length - done)
                            m.update(msg[done:done + n])
                            done += n
                        self.assertEqual(m.hexdigest(), want.hex())

    def test_hmac_object_like_the_hmac_module(self):
        key, msg = pattern(30, 1), pattern(500, 2)
        m = orvexer.HMAC(key, msg[:100], digest_bits=384)
        self.assertEqual((m.name, m.digest_size, m.digest_bits, m.block_size), ("hmac-orvexer-384", 48, 384, 64))
        c = m.copy()
        m.update(msg[100:])
        self.assertEqual(m.digest(), m.digest(), "digest() leaves the object as it was")
        self.assertEqual(m.digest(), hmac.new(key, msg, orvexer.orvexer_384).digest())
        self.assertEqual(c.digest(), hmac_by_definition(key, msg[:100], 384))
        self.assertEqual(orvexer.HMAC(key).digest(), hmac_by_definition(key, b"", 256))
        for bad in (0, 100, 544):
            self.assertRaises(ValueError, orvexer.HMAC, key, digest_bits=bad)
            self.assertRaises(ValueError, orvexer.hmac_digest, key, msg, bad)
        self.assertRaises(TypeError, orvexer.HMAC, "a str key")
        self.assertRaises(TypeError, orvexer.hmac_digest, key, "a str message")
        self.assertRaises(TypeError, orvexer.HMAC)

    def test_hkdf_equals_the_definition_in_the_shapes_of_the_rfc_cases(self):
        # (salt, ikm, info, length) as in RFC 5869's cases 1 to 3, and the
        # longest output.
        for size in SIZES:
            for salt_n, ikm_n, info_n, length in ((13, 22, 10, 42), (80, 80, 80, 82), (0, 22, 0, 42),
                                                  (5, 16, 5, 255 * size // 8), (1, 1, 1, 0)):
                salt, ikm, info = pattern(salt_n, 1), pattern(ikm_n, 2), pattern(info_n, 3)
                with self.subTest(size=size, length=length):
                    self.assertEqual(orvexer.hkdf(ikm, length, salt, info, size),
                                     hkdf_by_definition(ikm, length, salt, info, size))
        self.assertEqual(orvexer.hkdf(b"k", 10, info=b"i"), hkdf_by_definition(b"k", 10, b"", b"i", 256))
        for size in (32, 256, 512):
            with self.assertRaisesRegex(ValueError, "255"):
                orvexer.hkdf(b"k", 255 * size // 8 + 1, digest_bits=size)
        self.assertRaises(ValueError, orvexer.hkdf, b"k", -1)
        self.assertRaises(TypeError, orvexer.hkdf, b"k")
        self.assertRaises(TypeError, orvexer.hkdf, b"k", 10, "salt as str")

    def test_compare_digest_as_the_hmac_module(self):
        cases = [(b"", b""), (b"abc", b"abc"), (b"abc", b"abd"), (b"abc", b"ab"), (bytearray(b"x"), b"x"),
                 (memoryview(b"xyz"), b"xyz"), ("abc", "abc"), ("abc", "abx"), (b"\0" * 64, bytes(64))]
        for a, b in cases:
            with self.subTest(a=a, b=b):
                self.assertIs(orvexer.compare_digest(a, b), hmac.compare_digest(a, b))
        for a, b in (("abc", b"abc"), (b"abc", "abc"), (1, 1), ("\u00e9", "\u00e9")):
            with self.subTest(a=a, b=b):
                self.assertRaises(TypeError, orvexer.compare_digest, a, b)
                self.assertRaises(TypeError, hmac.compare_digest, a, b)


class Saved(unittest.TestCase):
    def test_every_split_every_size_resumes_to_the_same_digest(self):
        msg = pattern(150, 4)
        for size in SIZES:
            want = orvexer.hash(msg, size)
            for first in range(0, len(msg) + 1, 7):
                h = orvexer.new(size, msg[:first])
                saved = h.save()
                self.assertEqual(len(saved), 232)
                r = orvexer.restore(saved)
                self.assertEqual((r.digest_bits, r.name), (size, h.name))
                r.update(msg[first:])
                self.assertEqual(r.digest(), want, (size, first))

    def test_a_piece_that_ended_inside_a_byte_stays_the_last(self):
        h = orvexer.new(512)
        h.update(b"ab")
        h.update_bits(b"\xc0", 3)
        r = orvexer.restore(h.save())
        self.assertRaises(ValueError, r.update, b"x")
        self.assertEqual(r.digest(), h.digest())

    def test_pickle_and_copy_go_through_the_saved_form(self):
        msg = pattern(300, 5)
        h = orvexer.new(288, msg[:200])
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            p = pickle.loads(pickle.dumps(h, protocol))
            self.assertIsInstance(p, orvexer.Hasher)
            p.update(msg[200:])
            self.assertEqual(p.digest(), orvexer.hash(msg, 288), protocol)
        self.assertIn(h.save(), pickle.dumps(h))
        for c in (copy.copy(h), copy.deepcopy(h)):
            c.update(msg[200:])
            self.assertEqual(c.digest(), orvexer.hash(msg, 288))
        self.assertEqual(h.digest(), orvexer.hash(msg[:200], 288), "the original carries on untouched")

    def test_damaged_records_raise_value_error(self):
        saved = orvexer.new(256, b"abc").save()
        for i in range(len(saved)):
            damaged = bytearray(saved)
            damaged[i] ^= 0x20
            with self.assertRaisesRegex(ValueError, "saved record"):
                orvexer.restore(damaged)
        for n in (0, 1, len(saved) - 1):
            self.assertRaises(ValueError, orvexer.restore, saved[:n])
        self.assertRaises(ValueError, orvexer.restore, saved + b"\0")
        self.assertRaises(TypeError, orvexer.restore, saved.hex())
        self.assertRaises(ValueError, orvexer.restore_hmac, saved)

    def test_hmac_save_and_restore_and_no_pickle(self):
        key, msg = pattern(100, 6), pattern(400, 7)
        m = orvexer.HMAC(key, msg[:123], 512)
        saved = m.save()
        self.assertEqual(len(saved), 448)
        r = orvexer.restore_hmac(saved)
        self.assertEqual(r.name, "hmac-orvexer-512")
        r.update(msg[123:])
        self.assertEqual(r.digest(), hmac_by_definition(key, msg, 512))
        self.assertRaises(ValueError, orvexer.restore, saved)
        self.assertRaises(ValueError, orvexer.restore_hmac, saved[:-1])
        with self.assertRaisesRegex(TypeError, "key"):
            pickle.dumps(m)

    def test_records_cross_between_python_and_the_c_library(self):
        # The C library of the CMake build, a separate copy of the code from
        # the one compiled into the module, reads what Python saved and the
        # other way round.
        if not LIBRARY:
            self.skipTest("the C library not given (ORVEXER_TEST_LIBRARY)")
        lib = ctypes.CDLL(LIBRARY)
        for name in ("orvexer_init", "orvexer_update", "orvexer_update_bits", "orvexer_final", "orvexer_save",
                     "orvexer_restore"):
            getattr(lib, name).restype = ctypes.c_int
        lib.orvexer_init.argtypes = [ctypes.c_void_p, ctypes.c_uint]
        lib.orvexer_update.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
        lib.orvexer_update_bits.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_uint64]
        lib.orvexer_final.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        lib.orvexer_save.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
        lib.orvexer_restore.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
        record = ctypes.create_string_buffer(256)
        out = ctypes.create_string_buffer(232)
        digest = ctypes.create_string_buffer(64)
        msg = pattern(400, 8)
        for size in SIZES:
            for first in (0, 63, 64, 65, 333):
                with self.subTest(size=size, first=first, direction="Python to C"):
                    saved = orvexer.new(size, msg[:first]).save()
                    self.assertEqual(lib.orvexer_restore(record, saved, len(saved)), 0)
                    self.assertEqual(lib.orvexer_update(record, msg[first:], len(msg) - first), 0)
                    self.assertEqual(lib.orvexer_final(record, digest), 0)
                    self.assertEqual(digest.raw[:size // 8], orvexer.hash(msg, size))
                with self.subTest(size=size, first=first, direction="C to Python"):
                    self.assertEqual(lib.orvexer_init(record, size), 0)
                    self.assertEqual(lib.orvexer_update(record, msg, first), 0)
                    self.assertEqual(lib.orvexer_save(record, out, 232), 0)
                    self.assertEqual(out.raw, orvexer.new(size, msg[:first]).save())
                    h = orvexer.restore(out.raw)
                    h.update(msg[first:])
                    self.assertEqual(h.digest(), orvexer.hash(msg, size))
        # A piece that ended inside a byte, saved by C.
        self.assertEqual(lib.orvexer_init(record, 256), 0)
        self.assertEqual(lib.orvexer_update_bits(record, b"\xa5\xf0", 12), 0)
        self.assertEqual(lib.orvexer_save(record, out, 232), 0)
        h = orvexer.restore(out.raw)
        self.assertRaises(ValueError, h.update, b"x")
        ref = orvexer.new(256)
        ref.update_bits(b"\xa5\xf0", 12)
        self.assertEqual(h.digest(), ref.digest())


class Examples(unittest.TestCase):
    """The programs of examples/python, run as a user runs them; each checks its own results."""

    def test_examples_run(self):
        if not SOURCE_DIR:
            self.skipTest("source tree not given (ORVEXER_TEST_SOURCE_DIR)")
        examples = sorted(Path(SOURCE_DIR, "examples", "python").glob("*.py"))
        self.assertGreater(len(examples), 0)
        with tempfile.TemporaryDirectory() as work:
            for example in examples:
                with self.subTest(example=example.name):
                    args = [sys.executable, str(example)]
                    if example.name == "save_and_resume.py":
                        args.append(os.path.join(work, "resume.saved"))
                    r = subprocess.run(args, cwd=work, capture_output=True, text=True)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


class Threads(unittest.TestCase):
    GIL_CALLS = [
        ("update", lambda h: h.update),
        ("update_bits", lambda h: (lambda m: h.update_bits(m, 8 * len(m)))),
        ("hash", lambda h: orvexer.hash),
        ("hash_many", lambda h: (lambda m: orvexer.hash_many([m]))),
        ("new", lambda h: (lambda m: orvexer.new(256, m))),
    ]

    def test_gil_released_from_2048_bytes(self):
        for name, make in self.GIL_CALLS:
            with self.subTest(call=name):
                h = orvexer.new()
                self.assertTrue(exported_during(make(h), 2048),
                                "%s of 2048 bytes kept the GIL" % name)
                h = orvexer.new()
                self.assertTrue(exported_during(make(h), 8 << 20),
                                "%s of 8 MiB kept the GIL" % name)

    def test_gil_kept_below_2048_bytes(self):
        for name, make in self.GIL_CALLS:
            with self.subTest(call=name):
                h = orvexer.new()
                self.assertFalse(exported_during(make(h), 2047, timeout=0.3),
                                 "%s of 2047 bytes released the GIL" % name)

    def test_shared_object_many_threads(self):
        # Every piece is made of the same byte, so every interleaving of the
        # pieces is the same message: the digest is known whatever the order.
        piece_sizes = [1, 63, 64, 100, 2047, 2048, 4096, 65536]
        rng = random.Random(3)
        plans = [[rng.choice(piece_sizes) for _ in range(60)] for _ in range(8)]
        total = sum(map(sum, plans))
        pieces = {n: b"a" * n for n in piece_sizes}
        h = orvexer.new(512)
        errors = []
        start = threading.Barrier(len(plans) + 1)

        def worker(plan):
            try:
                start.wait()
                for n in plan:
                    h.update(pieces[n] if n % 2 else bytearray(pieces[n]))
            except BaseException as e:  # reported below
                errors.append(e)

        done = threading.Event()

        def reader():
            try:
                start.wait()
                while not done.is_set():
                    c = h.copy()
                    self.assertEqual(len(c.digest()), 64)
                    h.hexdigest()
            except BaseException as e:
                errors.append(e)

        threads = [threading.Thread(target=worker, args=(p,)) for p in plans]
        r = threading.Thread(target=reader)
        for t in threads + [r]:
            t.start()
        for t in threads:
            t.join()
        done.set()
        r.join()
        self.assertEqual(errors, [])
        self.assertEqual(h.digest(), orvexer.hash(b"a" * total, 512))

    def test_threads_hashing_distinct_objects(self):
        data = [pattern(200000, i) for i in range(6)]
        want = [orvexer.hash(d, 384) for d in data]
        results = [None] * len(data)

        def work(i):
            h = orvexer.new(384)
            for k in range(0, len(data[i]), 30000):
                h.update(data[i][k:k + 30000])
            results[i] = h.digest()

        threads = [threading.Thread(target=work, args=(i,)) for i in range(len(data))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(results, want)


class Packaging(unittest.TestCase):
    def installed_dir(self):
        return Path(orvexer.__file__).resolve().parent

    def test_imported_from_the_environment_not_the_source_tree(self):
        where = self.installed_dir()
        self.assertTrue(str(where).startswith(str(Path(sys.prefix).resolve())),
                        "%s is not inside %s" % (where, sys.prefix))
        if SOURCE_DIR:
            package_source = Path(SOURCE_DIR, "python").resolve()
            self.assertFalse(str(where).startswith(str(package_source)), "imported from the source tree")

    def test_version_equals_the_library(self):
        if not SOURCE_DIR:
            self.skipTest("source tree not given (ORVEXER_TEST_SOURCE_DIR)")
        header = Path(SOURCE_DIR, "include", "orvexer", "orvexer.h").read_text()
        version = re.search(r'#define ORVEXER_VERSION_STRING "([^"]+)"', header).group(1)
        self.assertEqual(orvexer.__version__, version)
        self.assertEqual(importlib.metadata.version("orvexer"), version)

    def test_typing_files_installed_and_complete(self):
        where = self.installed_dir()
        self.assertTrue((where / "py.typed").is_file())
        stub = ast.parse((where / "_orvexer.pyi").read_text())
        names, members = set(), {}
        for node in stub.body:
            if isinstance(node, ast.FunctionDef):
                names.add(node.name)
            elif isinstance(node, ast.AnnAssign):
                names.add(node.target.id)
            elif isinstance(node, ast.ClassDef):
                names.add(node.name)
                members[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)} - {"__init__"}
        public = {n for n in dir(orvexer._orvexer) if not n.startswith("_")} | {"__version__"}
        self.assertEqual(names, public)
        self.assertEqual(set(orvexer.__all__) | {"__version__", "hash"}, public)
        classes = {n for n in public if isinstance(getattr(orvexer, n), type)}
        self.assertEqual(set(members), classes)
        for name in classes:
            self.assertEqual(members[name], {n for n in dir(getattr(orvexer, name)) if not n.startswith("_")},
                             name)

    def test_extension_is_self_contained(self):
        so = Path(orvexer._orvexer.__file__)
        readelf = shutil.which("readelf")
        nm = shutil.which("nm")
        if readelf is None or nm is None:
            self.skipTest("readelf or nm not found (binutils)")
        dynamic = subprocess.run([readelf, "-d", str(so)], check=True, capture_output=True, text=True).stdout
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
        if not os.environ.get("ORVEXER_TEST_SANITIZED"):  # which needs the sanitizers' libraries
            self.assertEqual([n for n in needed if not re.match(r"lib(c|m|pthread)\.so\.", n)], [],
                             "the module needs other libraries")
        exported = subprocess.run([nm, "-D", "--defined-only", str(so)], check=True,
                                  capture_output=True, text=True).stdout.split()
        self.assertEqual([s for s in exported if not re.fullmatch(r"[0-9a-fA-F]+|[A-Za-z]", s)],
                         ["PyInit__orvexer"])

    def test_same_backends_as_the_c_library(self):
        # The module compiles the library's sources itself; the CMake build's
        # shared library, asked through ctypes, says what it should contain.
        if not LIBRARY:
            self.skipTest("the C library not given (ORVEXER_TEST_LIBRARY)")
        lib = ctypes.CDLL(LIBRARY)
        lib.orvexer_backend_available.argtypes = [ctypes.c_size_t]
        lib.orvexer_backend_available.restype = ctypes.c_char_p
        lib.orvexer_backend_name.restype = ctypes.c_char_p
        lib.orvexer_version.restype = ctypes.c_char_p
        names = []
        while lib.orvexer_backend_available(len(names)) is not None:
            names.append(lib.orvexer_backend_available(len(names)).decode())
        self.assertEqual(orvexer.available_backends, tuple(names))
        self.assertEqual(orvexer.backend, lib.orvexer_backend_name().decode())
        self.assertEqual(orvexer.__version__, lib.orvexer_version().decode())
        self.assertEqual(orvexer.available_backends[-1], "portable")

    def test_every_backend_gives_the_known_answers(self):
        if os.environ.get("ORVEXER_TEST_EXPECT_BACKEND"):
            self.skipTest("already a pinned run")
        here = os.path.dirname(os.path.abspath(__file__))
        for name in orvexer.available_backends:
            env = dict(os.environ, ORVEXER_BACKEND=name, ORVEXER_TEST_EXPECT_BACKEND=name,
                       PYTHONPATH=here)
            with self.subTest(backend=name):
                r = subprocess.run([sys.executable, "-m", "unittest", "-q",
                                    "test_orvexer.KnownAnswers", "test_orvexer.AgainstOrvexersum",
                                    "test_orvexer.UpdateBits"],
                                   env=env, capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stderr)


@unittest.skipIf(os.environ.get("ORVEXER_TEST_SANITIZED"),
                 "python -m orvexer is Python code over calls tested above; under the sanitizers "
                 "its many interpreter starts cost minutes and show them nothing new")
class CommandLine(unittest.TestCase):
    """python -m orvexer against orvexersum on the same files."""

    NAMES = ["plain.txt", "with space", "back\\slash", "new\nline", "carriage\rreturn", "empty",
             "it's", "big"]

    def setUp(self):
        self.program = need_orvexersum(self)
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.dir = tmp.name
        for i, name in enumerate(self.NAMES):
            size = {"empty": 0, "big": 3 << 20}.get(name, 100 + i)
            Path(self.dir, name).write_bytes(pattern(size, i))
        os.mkdir(os.path.join(self.dir, "folder"))

    def run_both(self, args, stdin=b""):
        ours = subprocess.run([sys.executable, "-m", "orvexer"] + args, cwd=self.dir, input=stdin,
                              capture_output=True)
        theirs = subprocess.run([self.program] + args, cwd=self.dir, input=stdin, capture_output=True)
        return ours, theirs

    def test_same_output_as_orvexersum(self):
        cases = [
            [],
            ["--tag"],
            ["-z"],
            ["-l", "512"],
            ["--length=32", "--tag"],
            ["-l384", "-z", "--tag"],
            ["--tag", "-l", "96", "--"],
            ["-b"],
            ["--binary", "-z", "-l", "64"],
            ["-b", "-t"],
            ["-t", "--tag"],
            ["-l", "0", "-b", "--tag"],
        ]
        for options in cases:
            for files in (self.NAMES, ["-"], [], ["plain.txt", "-", "empty"]):
                args = options + files
                with self.subTest(args=args):
                    ours, theirs = self.run_both(args, stdin=pattern(5000, 7))
                    self.assertEqual(ours.returncode, 0, ours.stderr)
                    self.assertEqual(ours.stdout, theirs.stdout)
                    self.assertEqual(ours.stderr, b"")

    def test_unreadable_files_reported_and_skipped(self):
        # Names that take each way of quoting them; the locale is the same for
        # both programs (Python passes on the one it chose).
        args = ["plain.txt", "missing file", "folder", "new\nmissing", "it's gone", "tab\tgone", "empty",
                "it's\n", "~gone", "#gone", "a~#b", "{", "{}", "del\x7f", "caf\u00e9 gone",
                os.fsdecode(b"bad\xffbyte"), "quote\"d", "dollar$", ""]
        ours, theirs = self.run_both(args)
        self.assertEqual(ours.returncode, 1)
        self.assertEqual(theirs.returncode, 1)
        self.assertEqual(ours.stdout, theirs.stdout)
        self.assertEqual(ours.stderr, theirs.stderr.replace(b"orvexersum: ", b"orvexer: "))
        self.assertEqual(ours.stdout.count(b"\n"), 2)
        self.assertEqual(ours.stderr.count(b"\n"), len(args) - 2)

    def test_bad_command_lines(self):
        for args in (["-l", "100"], ["-l", "abc"], ["--length="], ["-l", "1024"], ["-l", "-32"],
                     ["-l", "it's"]):
            with self.subTest(args=args):
                ours, theirs = self.run_both(args + ["plain.txt"])
                self.assertEqual((ours.returncode, ours.stdout), (1, b""))
                self.assertEqual(ours.stderr, theirs.stderr.replace(b"orvexersum: ", b"orvexer: "))
        # The same complaint; the next line says how to get help, each in its own words.
        for args in (["--tag", "-t"], ["--text", "--tag", "--text"]):
            with self.subTest(args=args):
                ours, theirs = self.run_both(args + ["plain.txt"])
                self.assertEqual((ours.returncode, ours.stdout), (1, b""))
                self.assertEqual(theirs.returncode, 1)
                self.assertEqual(ours.stderr.splitlines()[0],
                                 theirs.stderr.splitlines()[0].replace(b"orvexersum: ", b"orvexer: "))
        for args in (["--bogus"], ["-x"], ["-l"], ["--check"]):
            with self.subTest(args=args):
                ours, theirs = self.run_both(args)
                self.assertEqual((ours.returncode, ours.stdout), (1, b""))
                self.assertIn(b"--help", ours.stderr)

    def test_help_and_version(self):
        r = subprocess.run([sys.executable, "-m", "orvexer", "--version"], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout), (0, "orvexer (Orvexer) %s\n" % orvexer.__version__))
        r = subprocess.run([sys.executable, "-m", "orvexer", "--help"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0)
        self.assertIn("--length=BITS", r.stdout)

    def test_output_checks_with_orvexersum(self):
        ours = subprocess.run([sys.executable, "-m", "orvexer", "-l", "160"] + self.NAMES, cwd=self.dir,
                              capture_output=True, check=True)
        Path(self.dir, "SUMS").write_bytes(ours.stdout)
        r = subprocess.run([self.program, "-c", "SUMS"], cwd=self.dir, capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.count(b": OK\n"), len(self.NAMES))


if __name__ == "__main__":
    unittest.main()
