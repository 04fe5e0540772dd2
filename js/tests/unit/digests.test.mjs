// SPDX-License-Identifier: Apache-2.0
// Digests against the C library: its known answers and its digests of
// generated messages of many bit lengths, at every digest size, one-shot,
// in pieces and many at once.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { fromHex, hex, orvexer, pattern, random, sizes, vectors } from './support.mjs';

const { hash, hashBits, hashMany, createHash } = orvexer;

describe('known answers', () => {
  test('the table of the C tests, through hashBits and through a hasher', () => {
    for (const k of vectors.known) {
      const m = fromHex(k.message);
      assert.equal(hex(hashBits(m, k.bits, k.digest_bits)), k.digest, `${k.bits} bits, Orvexer-${k.digest_bits}`);
      assert.equal(createHash(k.digest_bits).updateBits(m, BigInt(k.bits)).digest('hex'), k.digest);
    }
  });

  // Written out here as well, so that a fault shared by the C library and
  // the package cannot hide: the message "abc" and a single bit.
  test('literal digests', () => {
    const cases = [
      ['abc', 256, 'e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083'],
      ['abc', 32, 'f718d7f1'],
      ['', 224, '93cfde255c161d1d06644413c6d7d7c1442e4654671afafc09d4a40e'],
    ];
    for (const [m, bits, digest] of cases) assert.equal(hex(hash(m, bits)), digest);
    const oneBit = 'da026e65e467564b5db85a136560641c1b1cddbf8c64471cf5a17b77196e5ec2';
    assert.equal(hex(hashBits(new Uint8Array([0x80]), 1)), oneBit);
    assert.equal(hex(hashBits(new Uint8Array([0xff]), 1n)), oneBit, 'the low bits of a partial byte are ignored');
  });
});

describe('generated messages, every digest size', () => {
  test('hash and hashBits equal the C library', () => {
    for (const g of vectors.generated) {
      const m = pattern(g.seed, g.bits);
      for (const bits of sizes) {
        const expected = g.digests[String(bits)];
        assert.equal(hex(hashBits(m, g.bits, bits)), expected, `${g.bits} bits, Orvexer-${bits}`);
        if (g.bits % 8 === 0) assert.equal(hex(hash(m, bits)), expected, `${g.bits} bits, Orvexer-${bits}`);
      }
    }
  });

  test('random pieces (empty ones included) equal the one-shot digest', () => {
    const rng = random(77);
    for (const g of vectors.generated) {
      const m = pattern(g.seed, g.bits);
      const whole = Math.floor(g.bits / 8);
      const bits = sizes[g.seed % 16];
      const h = createHash(bits);
      let done = 0;
      while (done < whole) {
        const n = Math.min(whole - done, rng.below(4) === 0 ? 0 : rng.below(g.bits > 100000 ? 90000 : 200));
        h.update(m.subarray(done, done + n));
        done += n;
      }
      if (g.bits % 8 !== 0) h.updateBits(m.subarray(whole), g.bits % 8);
      assert.equal(h.digest('hex'), g.digests[String(bits)], `${g.bits} bits in pieces, Orvexer-${bits}`);
    }
  });

  test('hashMany equals hash, for batches of every kind', () => {
    const rng = random(5);
    const messages = [];
    for (let i = 0; i < 300; i++) messages.push(rng.bytes(rng.below(3) === 0 ? rng.below(1000) : rng.below(70)));
    messages.push(rng.bytes(70000), new Uint8Array(0), rng.bytes(65536 - 40), 'text', new ArrayBuffer(3));
    for (const bits of [32, 256, 288, 512]) {
      const many = hashMany(messages, bits);
      assert.equal(many.length, messages.length);
      many.forEach((d, i) => assert.equal(hex(d), hex(hash(messages[i], bits)), `message ${i}, Orvexer-${bits}`));
    }
    assert.deepEqual(hashMany([]), []);
    assert.equal(hex(hashMany(new Set(['abc']))[0]), hex(hash('abc')), 'any iterable');
  });
});

describe('hashers', () => {
  test('copy carries on independently from a common prefix', () => {
    const prefix = createHash(384).update('common prefix, ');
    const a = prefix.copy().update('first');
    const b = prefix.copy().update('second');
    assert.equal(a.digest('hex'), hex(hash('common prefix, first', 384)));
    assert.equal(b.digest('hex'), hex(hash('common prefix, second', 384)));
    assert.equal(prefix.digest('hex'), hex(hash('common prefix, ', 384)));
  });

  test('updateBits after whole bytes; the digest in each encoding', () => {
    const m = pattern(9, 8 * 100 + 3);
    const expected = hashBits(m, 803, 512);
    const h = createHash(512).update(m.subarray(0, 64)).update(m.subarray(64, 100));
    const copy = h.copy();
    assert.equal(h.updateBits(m.subarray(100), 3).digest('hex'), hex(expected));
    assert.equal(copy.updateBits(m.subarray(100), 3).digest('base64'), Buffer.from(expected).toString('base64'));
  });

  test('every kind of data gives the bytes it views', () => {
    const bytes = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]);
    const expected = hex(hash(bytes.subarray(2, 6)));
    const views = [
      bytes.subarray(2, 6),
      new DataView(bytes.buffer, 2, 4),
      new Uint16Array(bytes.buffer, 2, 2),
      bytes.slice(2, 6).buffer,
      Buffer.from(bytes.subarray(2, 6)),
    ];
    for (const v of views) assert.equal(hex(hash(v)), expected, Object.prototype.toString.call(v));
    assert.equal(hex(hash('é€')), hex(hash(new Uint8Array([0xc3, 0xa9, 0xe2, 0x82, 0xac]))), 'strings as UTF-8');
  });
});
