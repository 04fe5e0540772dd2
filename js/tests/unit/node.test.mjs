// SPDX-License-Identifier: Apache-2.0
// Streams and files: createHashStream in stream.pipeline and hashFile give
// the digest of the whole file, as hash does; their errors reach the caller.
import assert from 'node:assert/strict';
import { createReadStream, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Readable } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import { after, test } from 'node:test';

import { hex, orvexer, random } from './support.mjs';

const { hash, createHashStream, hashFile } = orvexer;
const dir = mkdtempSync(join(tmpdir(), 'orvexer-js-'));
after(() => rmSync(dir, { recursive: true, force: true }));

const files = [0, 1, 65536, 65537, 3 * 65536 + 11].map((n, i) => {
  const path = join(dir, `file-${n}`);
  const content = random(i + 1).bytes(n);
  writeFileSync(path, content);
  return { path, content };
});

async function digestOfPipeline(source, bits) {
  const out = [];
  await pipeline(source, createHashStream(bits), async function* (digests) {
    for await (const d of digests) out.push(d);
  });
  assert.equal(out.length, 1, 'one chunk: the digest');
  return hex(out[0]);
}

test('createHashStream in a pipeline from a file equals hash of the file', async () => {
  for (const { path, content } of files)
    for (const bits of [256, 512])
      assert.equal(await digestOfPipeline(createReadStream(path), bits), hex(hash(content, bits)), path);
});

test('hashFile equals hash of the file', async () => {
  for (const { path, content } of files) assert.equal(hex(await hashFile(path, 384)), hex(hash(content, 384)), path);
});

test('string chunks are taken as UTF-8', async () => {
  assert.equal(await digestOfPipeline(Readable.from(['ab', 'c€'], { objectMode: false }), 256), hex(hash('abc€')));
});

test('errors: a missing file, a bad size, a stream that fails', async () => {
  await assert.rejects(hashFile(join(dir, 'missing')), { code: 'ENOENT' });
  await assert.rejects(hashFile(files[0].path, 100), RangeError);
  assert.throws(() => createHashStream(7), RangeError);
  const failing = new Readable({ read() { this.destroy(new Error('disk gone')); } });
  await assert.rejects(pipeline(failing, createHashStream(), async function* (s) { for await (const _ of s); }),
                       /disk gone/);
});
