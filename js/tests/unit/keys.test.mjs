// SPDX-License-Identifier: Apache-2.0
// The keyed calls and the saved record against the C library: MACs, HKDF
// output and saved records that it wrote (js/tools/write_vectors.cpp), with
// keys, inputs and data longer than the package's buffer among them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { fromHex, hex, orvexer, pattern, vectors } from './support.mjs';

const { createHash, createHmac, hmac, hkdf, verify, restoreHash, restoreHmac } = orvexer;
const bytes = ([seed, n]) => pattern(seed, 8 * n);

describe('HMAC', () => {
  test('one call, and in pieces through createHmac, equal the C library', () => {
    for (const v of vectors.hmac) {
      const key = bytes(v.key), data = bytes(v.data);
      const what = `key ${v.key[1]} bytes, data ${v.data[1]} bytes, Orvexer-${v.digest_bits}`;
      assert.equal(hex(hmac(key, data, v.digest_bits)), v.mac, what);
      const h = createHmac(key, v.digest_bits);
      const cut = Math.floor(data.length / 3);
      assert.equal(h.update(data.subarray(0, cut)).update(data.subarray(cut)).digest('hex'), v.mac, what);
    }
  });

  test('a copy made after the key serves several messages', () => {
    const keyed = createHmac('key', 512);
    for (const m of ['first', 'second', ''])
      assert.equal(keyed.copy().update(m).digest('hex'), hex(hmac('key', m, 512)));
    keyed.dispose();
  });

  test('a MAC has no pieces in bits; bad keys and sizes are refused', () => {
    assert.equal(createHmac('k').updateBits, undefined);
    assert.throws(() => hmac(42, 'data'), /key must be/);
    assert.throws(() => createHmac(null), TypeError);
    assert.throws(() => hmac('k', 'd', 100), RangeError);
  });
});

describe('HKDF', () => {
  test('equal the C library, long salt and longest output included', () => {
    for (const v of vectors.hkdf) {
      const okm = hkdf(bytes(v.ikm), { salt: bytes(v.salt), info: bytes(v.info), length: v.length, bits: v.digest_bits });
      assert.equal(hex(okm), v.okm, `Orvexer-${v.digest_bits}, ${v.length} bytes`);
    }
  });

  test('defaults: no salt, no info, one digest of output', () => {
    assert.equal(hex(hkdf('ikm')), hex(hkdf('ikm', { salt: '', info: new Uint8Array(0), length: 32, bits: 256 })));
    assert.equal(hkdf('ikm', { bits: 512 }).length, 64);
  });

  test('lengths past 255 digests, fractional or negative, and bad options are refused', () => {
    for (const length of [8161, -1, 1.5]) assert.throws(() => hkdf('ikm', { length }), RangeError, String(length));
    assert.equal(hkdf('ikm', { length: 8160 }).length, 8160);
    assert.throws(() => hkdf('ikm', { length: '32' }), TypeError);
    assert.throws(() => hkdf('ikm', 'salt'), TypeError);
    assert.throws(() => hkdf('ikm', { salt: 7 }), /salt must be/);
    assert.throws(() => hkdf(undefined), /ikm must be/);
  });
});

describe('verify', () => {
  test('equal, different and differently long values', () => {
    const a = pattern(1, 8 * 100000);
    const b = a.slice();
    assert.equal(verify(a, b), true);
    for (const at of [0, 50000, 99999]) {
      b[at] ^= 1;
      assert.equal(verify(a, b), false, `a difference at byte ${at}`);
      b[at] ^= 1;
    }
    assert.equal(verify(a, a.subarray(1)), false);
    assert.equal(verify('', new Uint8Array(0)), true);
    assert.equal(verify('abc', new TextEncoder().encode('abc').buffer), true);
    assert.throws(() => verify('abc', 7), /b must be/);
  });
});

describe('saved records', () => {
  test('records the C library saved carry on to its digests', () => {
    for (const v of vectors.saved) {
      const what = `${v.kind}, Orvexer-${v.digest_bits}, prefix of ${v.prefix[1]} bits`;
      const restored = (v.kind === 'hash' ? restoreHash : restoreHmac)(fromHex(v.saved));
      assert.equal(restored.digestBits, v.digest_bits);
      if (v.prefix[1] % 8 === 0) restored.update(bytes(v.rest)); // else only the digest may follow
      assert.equal(restored.digest('hex'), v.digest, what);
    }
  });

  test('save gives the bytes the C library saves, and restores where it stood', () => {
    for (const v of vectors.saved) {
      const prefix = pattern(v.prefix[0], v.prefix[1]);
      const h = v.kind === 'hash'
        ? createHash(v.digest_bits).updateBits(prefix, v.prefix[1])
        : createHmac(bytes(v.key), v.digest_bits).update(prefix);
      assert.equal(hex(h.save()), v.saved, `${v.kind}, Orvexer-${v.digest_bits}`);
      h.dispose();
    }
  });

  test('after a piece inside a byte, a restored hasher only finishes', () => {
    const h = createHash(256).updateBits(new Uint8Array([0xe0]), 3);
    const r = restoreHash(h.save());
    assert.throws(() => r.update('x'), /must be the last one/);
    assert.equal(r.digest('hex'), h.digest('hex'));
  });

  test('changed, cut and foreign records are refused', () => {
    const saved = createHash().update('abc').save();
    const changed = saved.slice();
    changed[100] ^= 1;
    assert.throws(() => restoreHash(changed), /not a saved record|saved/);
    assert.throws(() => restoreHash(saved.subarray(1)), RangeError);
    assert.throws(() => restoreHmac(saved), RangeError, 'a hash record is not a MAC record');
    assert.throws(() => restoreHash('not bytes'), RangeError);
    assert.throws(() => restoreHash(12), TypeError);
  });
});
