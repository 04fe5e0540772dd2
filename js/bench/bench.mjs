// SPDX-License-Identifier: Apache-2.0
// Speed of the package in Node, beside peers in the same process:
//
//   node bench.mjs PACKAGE_DIR [PEERS_DIR] [--trials N]
//
// PEERS_DIR/node_modules may hold hash-wasm, installed there for the
// benchmark only (npm install --prefix PEERS_DIR hash-wasm); without it the
// peers are skipped with a message. Rows are timed in many short trials,
// interleaved in an order shuffled afresh each time, and a row's figure is
// its fastest trial. Time is turned into core cycles with a chain of
// dependent 64-bit additions in WebAssembly (one cycle each), timed during
// the run; the fastest chain gives the clock. Ratios divide two minima of
// the same run. Pin the process to one core (taskset -c N).
import { createRequire } from 'node:module';
import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const args = process.argv.slice(2);
const packageDir = args[0] && resolve(args[0]);
const peersDir = args[1] && !args[1].startsWith('--') ? resolve(args[1]) : null;
const trialsAt = args.indexOf('--trials');
const trials = trialsAt >= 0 ? Number(args[trialsAt + 1]) : 60;
if (!packageDir) {
  console.log('usage: node bench.mjs PACKAGE_DIR [PEERS_DIR] [--trials N]');
  process.exit(2);
}

const simd = await import(pathToFileURL(join(packageDir, 'dist', 'node.mjs')).href);
process.env.ORVEXER_BACKEND = 'portable_ct';
const plain = createRequire(import.meta.url)(join(packageDir, 'dist', 'orvexer.cjs'));
delete process.env.ORVEXER_BACKEND;

let peers = null;
const peerPath = peersDir && join(peersDir, 'node_modules', 'hash-wasm');
if (peerPath && existsSync(peerPath)) {
  peers = await import(pathToFileURL(join(peerPath, 'dist', 'index.esm.js')).href).catch(() =>
    createRequire(import.meta.url)(peerPath));
} else {
  console.log(`hash-wasm: not installed${peersDir ? ` in ${peersDir}` : ''}; its rows are skipped ` +
              `(npm install --prefix ${peersDir ?? 'DIR'} hash-wasm to compare)`);
}

// --- The clock: ten dependent i64.add per loop turn -------------------------
// (func (param $n i32) (param $y i64) (result i64) (local $x i64)
//   loop  x = x + y (ten times); n = n - 1; br_if n  end  x)
const section = (id, bytes) => [id, bytes.length, ...bytes];
const body = [
  0x01, 0x01, 0x7e, // one local, i64
  0x03, 0x40, 0x20, 0x02, // loop, local.get x
  ...Array(10).fill([0x20, 0x01, 0x7c]).flat(), // local.get y, i64.add
  0x21, 0x02, 0x20, 0x00, 0x41, 0x01, 0x6b, 0x22, 0x00, 0x0d, 0x00, 0x0b, // x =; n -= 1; br_if; end
  0x20, 0x02, 0x0b, // x
];
const chainModule = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
  ...section(1, [0x01, 0x60, 0x02, 0x7f, 0x7e, 0x01, 0x7e]), // (i32, i64) -> i64
  ...section(3, [0x01, 0x00]),
  ...section(7, [0x01, 0x05, ...new TextEncoder().encode('chain'), 0x00, 0x00]),
  ...section(10, [0x01, body.length, ...body]),
]);
const { chain } = (await WebAssembly.instantiate(chainModule)).instance.exports;
let cyclesPerNs = 0;
function measureClock() {
  const loops = 2_000_000;
  for (let i = 0; i < 3; i++) {
    const t0 = process.hrtime.bigint();
    chain(loops, 1n);
    const ns = Number(process.hrtime.bigint() - t0);
    cyclesPerNs = Math.max(cyclesPerNs, (10 * loops) / ns);
  }
}

// --- Rows ---------------------------------------------------------------------

const MiB = new Uint8Array(1 << 20).map((_, i) => (i * 131 + (i >> 9)) & 255);
const small = MiB.slice(0, 64);
const rows = [];
// bytes: hashed per call; calls: calls per trial; run: one call.
const row = (name, group, bytes, calls, run) => rows.push({ name, group, bytes, calls, run, best: Infinity, sum: 0 });

row('Orvexer-256 wasm_simd128', 'MiB', MiB.length, 1, () => simd.hash(MiB, 256));
row('Orvexer-256 portable_ct', 'MiB', MiB.length, 1, () => plain.hash(MiB, 256));
row('Orvexer-512 wasm_simd128', 'MiB', MiB.length, 1, () => simd.hash(MiB, 512));
row('Orvexer-512 portable_ct', 'MiB', MiB.length, 1, () => plain.hash(MiB, 512));
row('Orvexer-256 wasm_simd128', '64', 64, 2000, () => simd.hash(small, 256));
row('Orvexer-256 portable_ct', '64', 64, 2000, () => plain.hash(small, 256));
if (peers) {
  const blake2b = await peers.createBLAKE2b(512);
  const sha256 = await peers.createSHA256();
  const reuse = (h, data) => () => h.init().update(data).digest('binary');
  row('hash-wasm BLAKE2b-512', 'MiB', MiB.length, 1, reuse(blake2b, MiB));
  row('hash-wasm SHA-256', 'MiB', MiB.length, 1, reuse(sha256, MiB));
  row('hash-wasm BLAKE2b-512 (reused hasher)', '64', 64, 2000, reuse(blake2b, small));
  row('hash-wasm blake2b() one-shot', '64', 64, 2000, null);
  rows.at(-1).runAsync = () => peers.blake2b(small, 512);
}

async function trial(r) {
  const t0 = process.hrtime.bigint();
  if (r.runAsync) {
    for (let i = 0; i < r.calls; i++) await r.runAsync();
  } else {
    for (let i = 0; i < r.calls; i++) r.run();
  }
  const ns = Number(process.hrtime.bigint() - t0) / r.calls;
  r.best = Math.min(r.best, ns);
}

for (const r of rows) await trial(r); // warm-up, untimed in effect
for (const r of rows) r.best = Infinity;
measureClock();
for (let t = 0; t < trials; t++) {
  const order = rows.slice();
  for (let i = order.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    [order[i], order[j]] = [order[j], order[i]];
  }
  for (const r of order) await trial(r);
  if (t % 10 === 0) measureClock();
}

// --- Report -------------------------------------------------------------------

const find = (name, group) => rows.find((r) => r.name === name && r.group === group);
console.log(`Node ${process.version}, ${trials} interleaved trials; core clock ${cyclesPerNs.toFixed(2)} GHz ` +
            '(dependent additions)');
for (const group of ['MiB', '64']) {
  console.log(`\n${group === 'MiB' ? '1 MiB messages' : '64-byte messages, one call each'}:\n`);
  console.log('| hash | MB/s | cycles/B | ns per call |');
  console.log('|---|---:|---:|---:|');
  for (const r of rows.filter((x) => x.group === group)) {
    const mbs = (r.bytes / r.best) * 1e3;
    console.log(`| ${r.name} | ${mbs.toFixed(1)} | ${((r.best * cyclesPerNs) / r.bytes).toFixed(2)} | ` +
                `${r.best.toFixed(0)} |`);
  }
}
const ratio = (a, b) => (a && b ? (b.best / a.best).toFixed(2) : 'n/a');
console.log('\nRatios (the peer\'s time over Orvexer\'s: above 1 means Orvexer is faster):');
const simd256 = find('Orvexer-256 wasm_simd128', 'MiB');
console.log(`  1 MiB, Orvexer-256 wasm_simd128 over portable_ct: ${ratio(simd256, find('Orvexer-256 portable_ct', 'MiB'))}`);
console.log(`  1 MiB, Orvexer-512 wasm_simd128 over portable_ct: ${ratio(find('Orvexer-512 wasm_simd128', 'MiB'), find('Orvexer-512 portable_ct', 'MiB'))}`);
if (peers) {
  console.log(`  1 MiB, Orvexer-256 wasm_simd128 against hash-wasm BLAKE2b-512: ${ratio(simd256, find('hash-wasm BLAKE2b-512', 'MiB'))}`);
  console.log(`  1 MiB, Orvexer-256 wasm_simd128 against hash-wasm SHA-256: ${ratio(simd256, find('hash-wasm SHA-256', 'MiB'))}`);
  const s64 = find('Orvexer-256 wasm_simd128', '64');
  console.log(`  64 B, Orvexer-256 hash() against hash-wasm's reused BLAKE2b-512 hasher: ${ratio(s64, find('hash-wasm BLAKE2b-512 (reused hasher)', '64'))}`);
  console.log(`  64 B, Orvexer-256 hash() against hash-wasm's blake2b() one-shot: ${ratio(s64, find('hash-wasm blake2b() one-shot', '64'))}`);
}
