// SPDX-License-Identifier: Apache-2.0
// Assembles the npm package from js/ and the two WebAssembly modules:
//
//   node make_package.mjs --version V --source JS_DIR --simd SIMD.wasm
//                         --plain PLAIN.wasm --out DIR
//
// DIR/dist gets three entry points, each with the API of src/api.js:
//   orvexer.mjs  ES module for browsers, workers and bundlers; the modules
//                are embedded (base64) and compiled by top-level await
//   node.mjs     ES module for Node: orvexer.mjs and the calls of src/node.js
//   orvexer.cjs  CommonJS for Node: the modules embedded again, compiled
//                synchronously when required
// and their TypeScript declarations. The SIMD module is used where
// WebAssembly.validate accepts it; ORVEXER_BACKEND=portable_ct in the
// environment of Node takes the other one.
import { mkdirSync, readFileSync, rmSync, writeFileSync, copyFileSync } from 'node:fs';
import { join } from 'node:path';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const k of ['version', 'source', 'simd', 'plain', 'out'])
  if (!args[k]) throw new Error(`make_package: --${k} is missing`);

const source = (f) => readFileSync(join(args.source, f), 'utf8');
const strip = (text) => text.replace(/^\/\/ SPDX-License-Identifier: .*\n/, '');
const base64 = (f) => readFileSync(f).toString('base64');
const api = strip(source('src/api.js'));
const node = strip(source('src/node.js'));

const header = `// SPDX-License-Identifier: Apache-2.0
// orvexer ${args.version}: the Orvexer hash on WebAssembly. Generated from js/src by
// js/tools/make_package.mjs; the modules below are the library's own C++
// core, built with clang for wasm32 (one with SIMD, one without).
`;

const modules = `const simdModule = '${base64(args.simd)}';
const plainModule = '${base64(args.plain)}';

function decodeModule(text) {
  const s = atob(text);
  const b = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) b[i] = s.charCodeAt(i);
  return b;
}

// The SIMD module where the engine validates it; ORVEXER_BACKEND=portable_ct
// in Node's environment takes the module without SIMD.
function chooseModule() {
  const env = typeof process === 'object' && process !== null && process.env ? process.env : {};
  const simd = decodeModule(simdModule);
  if (env.ORVEXER_BACKEND !== 'portable_ct' && WebAssembly.validate(simd)) return simd;
  return decodeModule(plainModule);
}
`;

const names = ['hash', 'hashBits', 'hashMany', 'createHash', 'createHmac', 'hmac', 'hkdf', 'verify', 'restoreHash',
               'restoreHmac', 'Hasher', 'Hmac', 'backend', 'version'];
const nodeNames = ['createHashStream', 'hashFile'];

const esm = `${header}
${modules}
${api}
const { instance } = await WebAssembly.instantiate(chooseModule(), {});
const api = orvexerApi(instance.exports);

export const { ${names.join(', ')} } = api;
`;

const nodeEsm = `${header}
import { Transform } from 'node:stream';
import { createReadStream } from 'node:fs';
import * as api from './orvexer.mjs';

export * from './orvexer.mjs';

${node}
export const { ${nodeNames.join(', ')} } = orvexerNode(api, Transform, createReadStream);
`;

const cjs = `${header}'use strict';
const { Transform } = require('node:stream');
const { createReadStream } = require('node:fs');

${modules}
${api}
${node}
const api = orvexerApi(new WebAssembly.Instance(new WebAssembly.Module(chooseModule()), {}).exports);
const { ${names.join(', ')} } = api;
const { ${nodeNames.join(', ')} } = orvexerNode(api, Transform, createReadStream);
module.exports = { ${[...names, ...nodeNames].join(', ')} };
`;

const types = strip(source('types/orvexer.d.ts'));
const nodeTypes = strip(source('types/node.d.ts'));
const typesHeader = `// SPDX-License-Identifier: Apache-2.0\n// orvexer ${args.version}: TypeScript declarations.\n`;

const packageJson = {
  name: 'orvexer',
  version: args.version,
  description:
    'The Orvexer hash (digests of 32 to 512 bits, messages of any length in bits) on WebAssembly, ' +
    'with SIMD where the engine has it; constant-time; Node, browsers and workers',
  license: 'Apache-2.0',
  keywords: ['hash', 'orvexer', 'webassembly', 'wasm', 'simd', 'digest', 'crypto'],
  type: 'module',
  main: './dist/orvexer.cjs',
  module: './dist/orvexer.mjs',
  types: './dist/orvexer.d.mts',
  exports: {
    '.': {
      node: {
        import: { types: './dist/node.d.mts', default: './dist/node.mjs' },
        require: { types: './dist/node.d.cts', default: './dist/orvexer.cjs' },
      },
      default: { types: './dist/orvexer.d.mts', default: './dist/orvexer.mjs' },
    },
    './package.json': './package.json',
  },
  sideEffects: false,
  engines: { node: '>=18' },
  files: ['dist', 'README.md', 'LICENSE'],
};

rmSync(args.out, { recursive: true, force: true });
mkdirSync(join(args.out, 'dist'), { recursive: true });
writeFileSync(join(args.out, 'dist', 'orvexer.mjs'), esm);
writeFileSync(join(args.out, 'dist', 'node.mjs'), nodeEsm);
writeFileSync(join(args.out, 'dist', 'orvexer.cjs'), cjs);
writeFileSync(join(args.out, 'dist', 'orvexer.d.mts'), typesHeader + types);
writeFileSync(join(args.out, 'dist', 'node.d.mts'), typesHeader + types + '\n' + nodeTypes);
writeFileSync(join(args.out, 'dist', 'node.d.cts'), typesHeader + types + '\n' + nodeTypes);
writeFileSync(join(args.out, 'package.json'), JSON.stringify(packageJson, null, 2) + '\n');
copyFileSync(join(args.source, 'README.md'), join(args.out, 'README.md'));
copyFileSync(join(args.source, '..', 'LICENSE'), join(args.out, 'LICENSE'));
