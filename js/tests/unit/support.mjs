// SPDX-License-Identifier: Apache-2.0
// What the suites share: the package under test (ORVEXER_JS_PACKAGE, the
// assembled package folder), the C library's digests (ORVEXER_JS_VECTORS)
// and a generator of reproducible messages.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

export const packageDir = process.env.ORVEXER_JS_PACKAGE;
if (!packageDir) throw new Error('ORVEXER_JS_PACKAGE must name the assembled package folder');

export const orvexer = await import(pathToFileURL(join(packageDir, 'dist', 'node.mjs')).href);
export const vectors = JSON.parse(readFileSync(process.env.ORVEXER_JS_VECTORS, 'utf8'));

export const hex = (b) => Buffer.from(b).toString('hex');
export const fromHex = (s) => Uint8Array.from(Buffer.from(s, 'hex'));
export const sizes = Array.from({ length: 16 }, (_, i) => 32 * (i + 1));

// The messages of vectors.generated (js/tools/write_vectors.cpp).
export function pattern(seed, bits) {
  const m = new Uint8Array(Math.ceil(bits / 8));
  for (let i = 0; i < m.length; i++) m[i] = (seed * 31 + i * 157 + (i >>> 8) * 11) & 255;
  return m;
}

// A small generator with a seed (xorshift32), for reproducible failures.
export function random(seed) {
  let x = seed >>> 0 || 1;
  const next = () => {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    return x;
  };
  return {
    below: (n) => next() % n,
    bytes(n) {
      const b = new Uint8Array(n);
      for (let i = 0; i < n; i++) b[i] = next() & 255;
      return b;
    },
  };
}
