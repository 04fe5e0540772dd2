// SPDX-License-Identifier: Apache-2.0
// The package from an ES module in Node: one-shot digests, a hasher in
// pieces, a file and a stream, many messages, a MAC checked in constant
// time, derived keys, and a computation saved and resumed. Run with the
// package installed (npm install ./orvexer-<version>.tgz); exits non-zero
// when a result is wrong.
import assert from 'node:assert/strict';
import { createReadStream, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pipeline } from 'node:stream/promises';

import {
  backend, createHash, createHashStream, hash, hashBits, hashFile, hashMany, hkdf, hmac, createHmac,
  restoreHash, verify, version,
} from 'orvexer';

console.log(`orvexer ${version} on ${backend}`); // wasm_simd128 where the engine has SIMD

// One call: Orvexer-256 by default; strings are hashed as UTF-8.
const digest = hash('abc');
console.log(Buffer.from(digest).toString('hex'));
const d512 = hash(new Uint8Array([1, 2, 3]), 512);

// In pieces; the last piece may end inside a byte (here 3 bits: 101).
const hex = createHash(256).update('ab').update('c').digest('hex');
const bits = hashBits(new Uint8Array([0xa0]), 3);

// Files and streams.
const path = join(tmpdir(), 'orvexer-example.txt');
writeFileSync(path, 'abc');
const fromFile = await hashFile(path);
let fromStream;
await pipeline(createReadStream(path), createHashStream(256), async (digests) => {
  for await (const d of digests) fromStream = d;
});

// Many messages in one call.
const digests = hashMany(['a', 'b', 'c'], 384);

// A MAC, and its check in a time that does not tell where it differs.
const key = hkdf('a shared secret', { salt: 'salt', info: 'mac key', length: 32 });
const mac = hmac(key, 'message');
const received = createHmac(key).update('mess').update('age').digest();
if (!verify(mac, received)) throw new Error('forged');

// A computation saved (232 bytes, as secret as the data) and resumed.
const saved = createHash(256).update('ab').save();
const resumed = restoreHash(saved).update('c').digest('hex');

assert.equal(hex, Buffer.from(digest).toString('hex'));
assert.equal(Buffer.from(fromFile).toString('hex'), hex);
assert.equal(Buffer.from(fromStream).toString('hex'), hex);
assert.equal(resumed, hex);
assert.equal(d512.length, 64);
assert.equal(bits.length, 32);
assert.equal(digests.length, 3);
console.log('node_esm: every result as expected');
