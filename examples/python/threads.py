# SPDX-License-Identifier: Apache-2.0
"""Hashing on several threads at once: the module releases the GIL while it
hashes 2 KiB or more, so a thread pool uses as many cores as it has
threads."""
from concurrent.futures import ThreadPoolExecutor

import orvexer

# Eight messages of about 1 MiB each, byte i being i mod 251.
pattern = bytes(i % 251 for i in range(251)) * 4300
messages = [pattern[: (1 << 20) + 1000 * k] for k in range(8)]

with ThreadPoolExecutor(max_workers=4) as pool:
    digests = list(pool.map(lambda m: orvexer.hash(m, 256), messages))

for m, d in zip(messages, digests):
    print(d.hex(), " %d bytes" % len(m))

# One call for all of them also hashes several side by side where the
# processor allows it, with the GIL released.
assert orvexer.hash_many(messages, 256) == digests
