# SPDX-License-Identifier: Apache-2.0
"""Checks every entry of test-vectors/orvexer.json through the Python package.

    python check_vectors.py FILE [--threads N]

Run with the interpreter of an environment that has the orvexer package.
HMAC is Python's own hmac module over orvexer.new and HKDF is written out
here from RFC 5869, so those entries are checked by code other than the
generator's. The long messages (byte i is i mod 251) are hashed on N
threads (default 4). Names the first entries that differ; exit status 1
when any does.
"""
import argparse
import hmac
import json
import sys
from concurrent.futures import ThreadPoolExecutor

import orvexer

FORMAT_VERSION = 1
PATTERN = bytes(i % 251 for i in range(251)) * 4096  # a whole number of periods


def digest_cons(bits):
    return lambda data=b"": orvexer.new(bits, data)


def hash_entry(e):
    message = bytes.fromhex(e["message"])
    bits = e["message_bits"]
    if len(message) != (bits + 7) // 8:
        return "message has %d bytes for %d bits" % (len(message), bits)
    if bits % 8 and message[-1] & (0xFF >> (bits % 8)):
        return "the unused low bits of the last byte are not zero"
    h = orvexer.new(e["digest_bits"])
    h.update_bits(message, bits)
    return h.hexdigest(), e["digest"]


def long_entry(e):
    h = orvexer.new(e["digest_bits"])
    left = e["message_bytes"]
    view = memoryview(PATTERN)
    while left:
        n = min(left, len(PATTERN))
        h.update(view[:n])
        left -= n
    return h.hexdigest(), e["digest"]


def hmac_entry(e):
    mac = hmac.new(bytes.fromhex(e["key"]), bytes.fromhex(e["message"]), digest_cons(e["digest_bits"]))
    return mac.hexdigest(), e["mac"]


def hkdf(bits, ikm, salt, info, length):
    size = bits // 8
    if length > 255 * size:
        raise ValueError("length above 255 blocks")
    prk = hmac.new(salt or bytes(size), ikm, digest_cons(bits)).digest()
    okm, t, i = b"", b"", 1
    while len(okm) < length:
        t = hmac.new(prk, t + info + bytes([i]), digest_cons(bits)).digest()
        okm += t
        i += 1
    return okm[:length]


def hkdf_entry(e):
    okm = hkdf(e["digest_bits"], bytes.fromhex(e["ikm"]), bytes.fromhex(e["salt"]),
               bytes.fromhex(e["info"]), e["length"])
    return okm.hex(), e["okm"]


SECTIONS = {
    "hash": (hash_entry, ("digest_bits", "message_bits", "message", "digest")),
    "long": (long_entry, ("digest_bits", "message_bytes", "digest")),
    "hmac": (hmac_entry, ("digest_bits", "key", "message", "mac")),
    "hkdf": (hkdf_entry, ("digest_bits", "ikm", "salt", "info", "length", "okm")),
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("file")
    ap.add_argument("--threads", type=int, default=4)
    args = ap.parse_args()
    with open(args.file, encoding="utf-8") as f:
        vectors = json.load(f)
    if vectors.get("version") != FORMAT_VERSION:
        print("FAILED: %s has version %r; this check reads version %d" % (args.file, vectors.get("version"),
                                                                           FORMAT_VERSION))
        return 1
    unknown = set(vectors) - set(SECTIONS) - {"version"}
    if unknown:
        print("FAILED: unknown sections %s" % sorted(unknown))
        return 1

    failures, count = [], 0
    for name, (check, fields) in SECTIONS.items():
        entries = vectors.get(name, [])
        if not entries:
            failures.append("%s: no entries" % name)
        for i, e in enumerate(entries):
            if tuple(e) != fields:
                failures.append("%s[%d]: fields %s, expected %s" % (name, i, list(e), list(fields)))
        # Long messages in parallel (the package releases the GIL), the
        # others one after the other.
        workers = args.threads if name == "long" else 1
        with ThreadPoolExecutor(max_workers=workers) as pool:
            results = list(pool.map(check, entries))
        for i, (e, r) in enumerate(zip(entries, results)):
            count += 1
            what = "%s[%d] (digest_bits %d%s)" % (
                name, i, e["digest_bits"],
                ", message_bits %d" % e["message_bits"] if name == "hash"
                else ", message_bytes %d" % e["message_bytes"] if name == "long"
                else ", length %d" % e["length"] if name == "hkdf" else ", key of %d bytes" % (len(e["key"]) // 2))
            if isinstance(r, str):
                failures.append("%s: %s" % (what, r))
            elif r[0] != r[1]:
                failures.append("%s: the package gives %s, the file has %s" % (what, r[0], r[1]))
    if failures:
        print("FAILED: %d of %d entries (backend %s); the first:" % (len(failures), count, orvexer.backend))
        for f in failures[:10]:
            print("  " + f)
        return 1
    print("all %d entries agree with the Python package (backend %s)" % (count, orvexer.backend))
    return 0


if __name__ == "__main__":
    sys.exit(main())
