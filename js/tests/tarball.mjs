// SPDX-License-Identifier: Apache-2.0
// The packed tarball as a user gets it: installed offline into an empty
// folder, then used through import and through require. The Node examples
// (EXAMPLES_DIR) are copied beside it for the tests that run them.
//
//   node tarball.mjs ORVEXER.tgz NPM WORK_DIR [EXAMPLES_DIR]
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [tarball, npm, work, examples] = process.argv.slice(2);
const size = statSync(tarball).size;
console.log(`tarball: ${tarball}, ${size} bytes (${(size / 1024).toFixed(1)} KiB)`);
if (size >= 100 * 1024) {
  console.log('FAIL: the tarball is 100 KiB or more');
  process.exit(1);
}

rmSync(work, { recursive: true, force: true });
const project = join(work, 'project');
mkdirSync(project, { recursive: true });
// Its own npm cache and no configuration from the user's home: only the
// tarball may be read, nothing fetched.
const env = { ...process.env, npm_config_cache: join(work, 'npm-cache'), npm_config_userconfig: join(work, 'npmrc'),
              npm_config_audit: 'false', npm_config_fund: 'false', npm_config_update_notifier: 'false' };
writeFileSync(join(work, 'npmrc'), '');
execFileSync(npm, ['install', '--offline', '--no-save', tarball], { cwd: project, env, stdio: 'inherit' });

const abc256 = 'e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083';
writeFileSync(join(project, 'esm.mjs'), `
import { hash, createHash, backend, version } from 'orvexer';
const hex = Buffer.from(hash('abc')).toString('hex');
const streamed = createHash(256).update('ab').update('c').digest('hex');
console.log('import:', backend, version, hex);
if (hex !== '${abc256}' || streamed !== hex) process.exit(1);
`);
writeFileSync(join(project, 'cjs.cjs'), `
const { hash, hashFile, backend } = require('orvexer');
const hex = Buffer.from(hash('abc')).toString('hex');
console.log('require:', backend, hex);
if (hex !== '${abc256}' || typeof hashFile !== 'function') process.exit(1);
`);
for (const f of examples ? readdirSync(examples) : [])
  if (/\.(mjs|cjs)$/.test(f)) copyFileSync(join(examples, f), join(project, f));
for (const script of ['esm.mjs', 'cjs.cjs'])
  execFileSync(process.execPath, [script], { cwd: project, stdio: 'inherit' });
console.log('tarball: 2 passed, 0 failed');
