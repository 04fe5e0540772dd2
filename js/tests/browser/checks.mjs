// SPDX-License-Identifier: Apache-2.0
// The known-answer checks that the page and the worker run: the package's
// ES module entry, as a browser loads it.
import { backend, createHash, createHmac, hash, hashBits, hashMany, hmac, restoreHash, verify } from '/node_modules/orvexer/dist/orvexer.mjs';

const hex = (b) => Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');

const known = [
  ['abc', 256, 'e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083'],
  ['abc', 512, '270568fcf549df90638856f1a940866af6845e40dd3f79ac0089e7c22fbac9082e213ab3ee2426c73782ceaebe55bb8cdd8d5fd199b947a6d33998e54a344cd6'],
  ['abc', 288, '64b95c3eb2bb971746b8c9d283349a5c34c11e9a7e24a4237f5a2f0b7ccfa8c49cf33c62'],
  ['', 384, 'c19f4457e1b269f4c4502a54f5c1946544a0f1b6d1c9985b5c94137806c4f8d7f188374a2d7e01685b97e40f18dd6808'],
];

export function runChecks() {
  const failures = [];
  for (const [m, bits, digest] of known) {
    if (hex(hash(m, bits)) !== digest) failures.push(`hash('${m}', ${bits})`);
    if (createHash(bits).update(m).digest('hex') !== digest) failures.push(`createHash(${bits})`);
    if (hex(hashMany([m, m], bits)[1]) !== digest) failures.push(`hashMany ${bits}`);
  }
  const oneBit = 'da026e65e467564b5db85a136560641c1b1cddbf8c64471cf5a17b77196e5ec2';
  if (hex(hashBits(new Uint8Array([0xff]), 1)) !== oneBit) failures.push('hashBits, one bit');
  const long = new Uint8Array(200000).map((_, i) => i * 7);
  const pieces = createHash(256).update(long.subarray(0, 70001)).update(long.subarray(70001)).digest('hex');
  if (pieces !== hex(hash(long))) failures.push('a long message in pieces');
  const mac = hmac('key', 'message', 384);
  if (!verify(createHmac('key', 384).update('mess').update('age').digest(), mac)) failures.push('HMAC in pieces');
  const saved = createHash(512).update('ab').save();
  if (restoreHash(saved).update('c').digest('hex') !== known[1][2]) failures.push('a saved and restored hasher');
  return { backend, failures };
}
