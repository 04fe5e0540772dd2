# SPDX-License-Identifier: Apache-2.0
"""Two keys from one shared secret with HKDF over HMAC-Orvexer-256."""
import orvexer

shared_secret = b"the output of a key exchange"
salt = b"session 7 nonce\0"

encryption_key = orvexer.hkdf(shared_secret, 32, salt=salt, info=b"encryption")
mac_key = orvexer.hkdf(shared_secret, 64, salt=salt, info=b"authentication")
print("encryption key    ", encryption_key.hex())
print("authentication key", mac_key.hex())
assert encryption_key != mac_key[:32]

try:
    orvexer.hkdf(shared_secret, 255 * 32 + 1)  # at most 255 digests
except ValueError as e:
    print("refused:", e)
else:
    raise SystemExit("an output of more than 255 digests was accepted")
