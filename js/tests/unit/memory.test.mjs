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
    return { api, bytes: () => memory.buffer.byteLength };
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
