// SPDX-License-Identifier: Apache-2.0
// Bad arguments and calls out of order: each is refused with its own kind
// of error, and a refused call leaves the hasher as it was.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { hex, orvexer } from './support.mjs';

const { hash, hashBits, hashMany, createHash } = orvexer;

test('data that is not bytes or a string is a TypeError', () => {
  for (const bad of [undefined, null, 42, 1n, {}, [1, 2], () => 0, Symbol('x'), true]) {
    assert.throws(() => hash(bad), TypeError, String(bad?.toString?.() ?? bad));
    assert.throws(() => createHash().update(bad), TypeError);
    assert.throws(() => hashMany(['ok', bad]), /message 1/);
  }
  assert.throws(() => hashMany('abc'), TypeError, 'a string is not a list of messages');
  assert.throws(() => hashMany(7), TypeError);
});

test('a digest size outside 32..512 in steps of 32 is a RangeError, a non-number a TypeError', () => {
  for (const bits of [0, 16, 31, 33, 544, 1024, -32, 256.5, NaN, Infinity])
    for (const call of [() => hash('', bits), () => createHash(bits), () => hashMany([], bits), () => hashBits('', 0, bits)])
      assert.throws(call, RangeError, String(bits));
  for (const bits of ['256', 256n, null]) assert.throws(() => hash('', bits), TypeError, String(bits));
  for (const bits of [32, 480, 512]) assert.equal(hash('', bits).length, bits / 8);
});

test('a bit length beyond the data, negative or fractional is a RangeError', () => {
  const two = new Uint8Array(2);
  for (const length of [17, -1, 1.5, 2 ** 60, -1n, 17n]) {
    assert.throws(() => hashBits(two, length), RangeError, String(length));
    assert.throws(() => createHash().updateBits(two, length), RangeError);
  }
  assert.throws(() => hashBits(two, '8'), TypeError);
  assert.equal(hex(hashBits(two, 16)), hex(hash(two)));
});

test('calls out of order are refused and change nothing', () => {
  const h = createHash().update('ab');
  h.updateBits(new Uint8Array([0x60]), 3);
  assert.throws(() => h.update('more'), /must be the last one/);
  assert.throws(() => h.updateBits(new Uint8Array([0]), 0), /must be the last one/);
  const expected = hex(hashBits(new Uint8Array([0x61, 0x62, 0x60]), 19));
  assert.throws(() => h.digest('utf8'), TypeError, 'an unknown encoding does not finish the hasher');
  assert.equal(h.digest('hex'), expected);
  for (const call of [() => h.digest(), () => h.update('x'), () => h.copy()])
    assert.throws(call, /has finished/);
  const d = createHash();
  d.dispose();
  d.dispose();
  assert.throws(() => d.update('x'), /has finished/);
});
