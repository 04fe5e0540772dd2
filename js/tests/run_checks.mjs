// SPDX-License-Identifier: Apache-2.0
// Runs the per-backend checks (tests/emulation/checks.cpp, built as a
// WebAssembly module with the package's backends) under Node:
//
//   node run_checks.mjs CHECKS.wasm
//
// Prints their lines; exits 0 when the last line counts no failure.
import { readFileSync } from 'node:fs';

const file = process.argv[2];
let memory;
const lines = [];
const decoder = new TextDecoder();
const { instance } = await WebAssembly.instantiate(readFileSync(file), {
  env: {
    write_line(at, n) {
      const line = decoder.decode(new Uint8Array(memory.buffer, at, n));
      lines.push(line);
      console.log(line);
    },
  },
});
memory = instance.exports.memory;
instance.exports.emulated_main();
const last = lines.at(-1) ?? '';
const m = /^emulated: (\d+) passed, (\d+) failed$/.exec(last);
if (!m || m[2] !== '0' || m[1] === '0') {
  console.log(`run_checks: ${m ? 'failures' : 'no summary line'} in ${file}`);
  process.exit(1);
}
