# SPDX-License-Identifier: Apache-2.0
"""orvexer as hashlib: constructors, update, digest and hexdigest, copy."""
import orvexer

# One call, as hashlib.sha256(b"abc").hexdigest().
print(orvexer.orvexer_256(b"abc").hexdigest(), " abc")

# In pieces, with a digest size of any multiple of 32 from 32 to 512.
h = orvexer.new(384)
h.update(b"The quick brown fox ")
fox = h.copy()  # the copy carries on independently
h.update(b"jumps")
fox.update(b"sleeps")
print(h.hexdigest(), " The quick brown fox jumps")
print(fox.hexdigest(), " The quick brown fox sleeps")

# The digest as bytes, and the one-call function.
assert h.digest() == orvexer.hash(b"The quick brown fox jumps", 384)
print(h.name, h.digest_size, h.block_size)
