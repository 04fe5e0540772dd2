# SPDX-License-Identifier: Apache-2.0
"""A hash that outlives its process: saved to a file half-way, resumed later.

    python3 save_and_resume.py FILE
"""
import pickle
import sys

import orvexer

path = sys.argv[1]
data = bytes((i * 7 + i // 256) & 0xFF for i in range(100000))

# First run: hash what is there, save the computation. The saved form holds
# everything needed to continue the hash, so it is as secret as the data.
h = orvexer.new(512)
h.update(data[:60000])
with open(path, "wb") as f:
    f.write(h.save())

# Later, in another process (or on another processor, or from C):
with open(path, "rb") as f:
    resumed = orvexer.restore(f.read())  # ValueError if damaged or cut short
resumed.update(data[60000:])
assert resumed.digest() == orvexer.hash(data, 512)
print("resumed from", path + ":", resumed.hexdigest()[:32] + "... equals the hash in one go")

# Pickling goes through the same saved form, and so carries the same secret.
again = pickle.loads(pickle.dumps(h))
again.update(data[60000:])
assert again.digest() == resumed.digest()
print("a pickled Hasher carries on too")
