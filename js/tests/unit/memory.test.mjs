// SPDX-License-Identifier: Apache-2.0
// A hasher's record lives in the module's memory: it is given back at
// digest(), dispose() and garbage collection, so that creating and
// dropping a million hashers keeps the memory bounded.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { test } from 'node:test';
import { setImmediate as turn } from 'node:timers/promises';

import { packageDir } from './support.mjs';

// A fresh instance, whose memory nothing else in this process uses, and
// that memory, caught as the CommonJS entry instantiates its module.
function fresh() {
  const path = join(packageDir, 'dist', 'orvexer.cjs');
  const require = createRequire(import.meta.url);
  delete require.cache[require.resolve(path)];
  const Original = WebAssembly.Instance;
  let memory;
  WebAssembly.Instance = class extends Original {
    constructor(...args) {
      super(...args);
      memory = this.exports.memory;
    }
  };
  try {
    const api = require(path);
    return { api, bytes: () => memory.buffer.byteLength, memory: () => new Uint8Array(memory.buffer) };
  } finally {
    WebAssembly.Instance = Original;
  }
}

// Finalisation callbacks run between tasks, after a collection has found
// the hashers: a program that yields now and then (as servers and pages
// do) keeps a bounded number of dropped records, one that never yields
// keeps them all until it does.
test('two million hashers dropped without digest keep the memory bounded', async (t) => {
  const { api, bytes } = fresh();
  const before = bytes();
  for (let round = 0; round < 200; round++) {
    for (let i = 0; i < 10000; i++) api.createHash().update('dropped');
    await turn(); // lets the finalisation callbacks run
  }
  // A record is 256 bytes: two million kept would be 512 MB.
  const grown = bytes() - before;
  t.diagnostic(`the memory grew by ${(grown / 1048576).toFixed(1)} MiB`);
  assert.ok(grown < 128 * 1024 * 1024, `memory grew by ${grown} bytes`);
});

test('digest and dispose give the record back at once', () => {
  const { api, bytes } = fresh();
  api.createHash().dispose(); // the first page of records
  const before = bytes();
  const kept = [];
  for (let i = 0; i < 200000; i++) {
    api.createHash().update('x').digest();
    const h = api.createHash(512).update('y');
    h.copy().dispose();
    h.dispose();
    kept.push(h); // alive, so only dispose() can have given its record back
  }
  assert.equal(bytes(), before, 'not one page more');
  // The check itself: records that are kept make the memory grow.
  for (let i = 0; i < 1000; i++) kept.push(api.createHash());
  assert.ok(bytes() > before);
});

// Every copy of a secret that a call puts into the module's memory is
// wiped before it returns: no key, message or saved record stays behind.
test('no secret stays in the module memory after the calls', () => {
  const { api, memory } = fresh();
  const secret = (tag) => new TextEncoder().encode(`secret ${tag} 0123456789abcdef`);
  const found = (needle) => {
    const m = memory();
    outer: for (let i = 0; i + needle.length <= m.length; i++) {
      for (let j = 0; j < needle.length; j++) if (m[i + j] !== needle[j]) continue outer;
      return true;
    }
    return false;
  };
  const long = (tag) => { const b = new Uint8Array(70000); b.set(secret(tag), 69000); return b; };
  api.hash(secret('hashed'));
  api.hash(long('long hashed'));
  api.hashBits(secret('bits'), 100);
  api.hashMany([secret('many'), secret('many 2')]);
  api.createHash().update(secret('updated')).digest();
  api.hmac(secret('key'), secret('mac data'));
  api.hmac(long('long key'), 'x');
  api.createHmac(secret('hmac key')).update(secret('hmac data')).digest();
  api.hkdf(secret('ikm'), { salt: secret('salt'), info: secret('info') });
  api.verify(secret('verify a'), secret('verify b'));
  const saved = api.createHash().update(secret('saved')).save();
  api.restoreHash(saved).digest();
  for (const tag of ['hashed', 'long hashed', 'many', 'many 2', 'updated', 'key', 'mac data', 'long key', 'hmac key',
                     'hmac data', 'ikm', 'salt', 'info', 'verify a', 'verify b'])
    assert.equal(found(secret(tag)), false, `"secret ${tag}" is still in the module memory`);
  // The check itself: a hasher still running holds its partial block.
  const running = api.createHash().update(secret('running'));
  assert.equal(found(secret('running')), true);
  running.dispose();
  assert.equal(found(secret('running')), false, 'dispose wipes the record');
});
