# SPDX-License-Identifier: Apache-2.0
"""A MAC with HMAC-Orvexer-256, computed by a sender and checked by a receiver."""
import orvexer

key = b"a 32-byte key shared beforehand!"
message = b"transfer 100 to account 42"

# Sender: one call.
mac = orvexer.hmac_digest(key, message, digest_bits=256)

# Receiver: in pieces, as hmac.HMAC objects work.
h = orvexer.HMAC(key, digest_bits=256)
h.update(message[:9])
h.update(message[9:])
expected = h.digest()

# Never compare MACs with ==: its time tells where the first difference is.
assert orvexer.compare_digest(mac, expected)
print("MAC", mac.hex(), "verified")
forged = bytes([mac[0] ^ 1]) + mac[1:]
assert not orvexer.compare_digest(forged, expected)
print("a changed MAC is refused")
