// SPDX-License-Identifier: Apache-2.0
// The project's test vectors (test-vectors/orvexer.json, docs/test-vectors.md)
// through the package: every short message, MAC and HKDF entry, and the
// long messages up to 2^27 + 1 bytes; the longer ones (512 MiB and 31 GB)
// are left to the C library's regeneration of the file.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { fromHex, hex, orvexer } from './support.mjs';

const file = JSON.parse(readFileSync(process.env.ORVEXER_JS_TEST_VECTORS, 'utf8'));
const longest = 2 ** 27 + 1;

test('the file is of the version this reads', () => assert.equal(file.version, 1));

test('hash: every size, lengths around the blocks in bits', () => {
  for (const v of file.hash)
    assert.equal(hex(orvexer.hashBits(fromHex(v.message), v.message_bits, v.digest_bits)), v.digest,
                 `${v.message_bits} bits, Orvexer-${v.digest_bits}`);
});

test('hmac and hkdf', () => {
  for (const v of file.hmac)
    assert.equal(hex(orvexer.hmac(fromHex(v.key), fromHex(v.message), v.digest_bits)), v.mac,
                 `key ${v.key.length / 2} bytes, Orvexer-${v.digest_bits}`);
  for (const v of file.hkdf) {
    const okm = orvexer.hkdf(fromHex(v.ikm), { salt: fromHex(v.salt), info: fromHex(v.info), length: v.length,
                                              bits: v.digest_bits });
    assert.equal(hex(okm), v.okm, `Orvexer-${v.digest_bits}, ${v.length} bytes`);
  }
});

test(`long messages up to ${longest} bytes, byte i being i mod 251`, (t) => {
  // One block of the pattern, whose length is a multiple of 251, fed again
  // and again.
  const chunk = new Uint8Array(251 * 4096).map((_, i) => i % 251);
  let skipped = 0;
  for (const v of file.long) {
    if (v.message_bytes > longest) {
      skipped += 1;
      continue;
    }
    const h = orvexer.createHash(v.digest_bits);
    for (let done = 0; done < v.message_bytes; done += chunk.length)
      h.update(chunk.subarray(0, Math.min(chunk.length, v.message_bytes - done)));
    assert.equal(h.digest('hex'), v.digest, `${v.message_bytes} bytes, Orvexer-${v.digest_bits}`);
  }
  t.diagnostic(`${skipped} longer entries left to the C library's test`);
});
