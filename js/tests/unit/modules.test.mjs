// SPDX-License-Identifier: Apache-2.0
// The two modules give the same digests: the SIMD one (the ES module
// entry, on this engine) and the one without SIMD (the CommonJS entry,
// required with ORVEXER_BACKEND=portable_ct), on random messages up to
// 1 MiB, whole and in pieces.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { test } from 'node:test';

import { hex, orvexer, packageDir, random, sizes } from './support.mjs';

process.env.ORVEXER_BACKEND = 'portable_ct';
const plain = createRequire(import.meta.url)(join(packageDir, 'dist', 'orvexer.cjs'));
delete process.env.ORVEXER_BACKEND;

test('the modules are the two backends', () => {
  assert.equal(orvexer.backend, 'wasm_simd128', 'Node 20 validates WebAssembly SIMD');
  assert.equal(plain.backend, 'portable_ct');
  assert.equal(plain.version, orvexer.version);
});

test('both modules agree on random messages up to 1 MiB', () => {
  const rng = random(20261221);
  const lengths = [0, 1, 63, 64, 65, 1000, 65535, 65536, 65537, 1 << 20];
  for (let i = 0; i < 40; i++) lengths.push(rng.below(i < 30 ? 5000 : 1 << 20));
  for (const [i, n] of lengths.entries()) {
    const m = rng.bytes(n);
    const bits = sizes[i % 16];
    const bitLength = 8 * n - (n > 0 ? rng.below(8) : 0);
    assert.equal(hex(orvexer.hashBits(m, bitLength, bits)), hex(plain.hashBits(m, bitLength, bits)),
                 `${bitLength} bits, Orvexer-${bits}`);
    const cut = rng.below(n + 1);
    assert.equal(orvexer.createHash(bits).update(m.subarray(0, cut)).update(m.subarray(cut)).digest('hex'),
                 hex(plain.hash(m, bits)), `${n} bytes cut at ${cut}, Orvexer-${bits}`);
  }
});
