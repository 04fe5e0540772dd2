# SPDX-License-Identifier: Apache-2.0
"""Side-by-side timings of the orvexer package, reported as ratios.

    python bench.py [--lib build/dev/hash/liborvexer.so] [--trials 200]

Two comparisons, each over many short trials that interleave the contenders
in a random order; every figure is the minimum over the trials (the least
disturbed run on a shared machine), and only ratios of figures from the same
run mean much:

  1 MiB   Hasher.update of a 1 MiB buffer (then digest), and orvexer.hash of
          it, against the C library's orvexer_hash on the same buffer,
          called through ctypes (which adds about a microsecond per call and
          releases the GIL as the module does). Needs the shared library
          (--lib; by default the one of the dev build, if it exists).
  64 B    orvexer.hash(data) per call against hashlib.blake2b(data).digest().
  many    hash_many of 1000 messages of 64 bytes against a loop of hash().

hashlib's SHA-256 and BLAKE2b are shown beside them for scale.
"""
import argparse
import ctypes
import hashlib
import os
import random
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The installed package, not the source folder beside this script (which
# has no compiled module).
sys.path[:] = [p for p in sys.path if os.path.abspath(p or os.curdir) != HERE]
import orvexer  # noqa: E402


def load_library(path):
    lib = ctypes.CDLL(path)
    f = lib.orvexer_hash
    f.argtypes = [ctypes.c_uint, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p]
    f.restype = ctypes.c_int
    lib.orvexer_backend_name.restype = ctypes.c_char_p
    return lib


def per_call_ns(fn, calls):
    t0 = time.perf_counter_ns()
    for _ in range(calls):
        fn()
    return (time.perf_counter_ns() - t0) / calls


def measure(contenders, trials, calls):
    """Minimum per-call time of each contender over interleaved trials."""
    best = {name: float("inf") for name in contenders}
    names = list(contenders)
    for _ in range(trials):
        random.shuffle(names)
        for name in names:
            best[name] = min(best[name], per_call_ns(contenders[name], calls))
    return best


def report(title, best, size, reference):
    print("\n%s (minimum of the trials; ratio = time of %s / time of the row)" % (title, reference))
    print("%-40s %12s %10s %8s" % ("", "ns/call", "MB/s", "ratio"))
    for name, ns in best.items():
        print("%-40s %12.1f %10.1f %8.3f" % (name, ns, size / ns * 1e3, best[reference] / ns))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    default_lib = os.path.join(HERE, "..", "build", "dev", "hash", "liborvexer.so")
    ap.add_argument("--lib", default=default_lib if os.path.exists(default_lib) else None,
                    help="the C library (liborvexer.so) to compare with")
    ap.add_argument("--trials", type=int, default=200)
    args = ap.parse_args()

    print("orvexer %s, backend %s, Python %s" % (orvexer.__version__, orvexer.backend, sys.version.split()[0]))

    big = os.urandom(1 << 20)
    big_contenders = {}
    if args.lib:
        lib = load_library(args.lib)
        print("C library %s, backend %s" % (os.path.realpath(args.lib), lib.orvexer_backend_name().decode()))
        out = ctypes.create_string_buffer(32)
        c_big = ctypes.c_char_p(big)  # points into the bytes object itself: no copy

        def c_hash():
            lib.orvexer_hash(256, c_big, len(big), out)

        c_hash()
        if out.raw != orvexer.hash(big):
            sys.exit("the C library and the module disagree on the 1 MiB digest")
        big_contenders["C orvexer_hash (ctypes)"] = c_hash
    else:
        print("no C library given (--lib): the 1 MiB table has no C row")

    def py_update():
        h = orvexer.new(256)
        h.update(big)
        h.digest()

    big_contenders["orvexer.new().update()+digest()"] = py_update
    big_contenders["orvexer.hash()"] = lambda: orvexer.hash(big)
    big_contenders["hashlib.sha256()"] = lambda: hashlib.sha256(big).digest()
    big_contenders["hashlib.blake2b()"] = lambda: hashlib.blake2b(big).digest()
    best = measure(big_contenders, max(args.trials // 10, 10), 1)
    report("1 MiB", best, len(big), "C orvexer_hash (ctypes)" if args.lib else "orvexer.hash()")

    small = os.urandom(64)
    small_contenders = {
        "orvexer.hash(data)": lambda: orvexer.hash(small),
        "hashlib.blake2b(data).digest()": lambda: hashlib.blake2b(small).digest(),
        "orvexer.new(256, data).digest()": lambda: orvexer.new(256, small).digest(),
        "hashlib.sha256(data).digest()": lambda: hashlib.sha256(small).digest(),
    }
    best = measure(small_contenders, args.trials, 2000)
    report("64 B one-shot", best, len(small), "hashlib.blake2b(data).digest()")
    print("\ncost of orvexer.hash per call / blake2b's: %.3f" %
          (best["orvexer.hash(data)"] / best["hashlib.blake2b(data).digest()"]))

    many = [os.urandom(64) for _ in range(1000)]
    many_contenders = {
        "[orvexer.hash(m) for m in messages]": lambda: [orvexer.hash(m) for m in many],
        "orvexer.hash_many(messages)": lambda: orvexer.hash_many(many),
        "[blake2b(m).digest() for m in messages]": lambda: [hashlib.blake2b(m).digest() for m in many],
    }
    best = measure(many_contenders, max(args.trials // 10, 10), 5)
    report("1000 messages of 64 B", best, 64 * len(many), "[orvexer.hash(m) for m in messages]")


if __name__ == "__main__":
    main()
