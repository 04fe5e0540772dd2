// SPDX-License-Identifier: Apache-2.0
// The package in a real browser: a static server on 127.0.0.1 serves the
// test page, the browser example of the documentation and the package with
// a Content-Security-Policy that allows only 'self' and 'wasm-unsafe-eval'.
// Headless Chromium loads the test page, which runs the known-answer checks
// in itself and in a Web Worker, opens the example in a frame and reads
// what it shows, and posts the results back here.
//
//   node run.mjs CHROMIUM PACKAGE_DIR PROFILE_DIR EXAMPLE_DIR
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile, rm, mkdir } from 'node:fs/promises';
import { dirname, extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const [chromium, packageDir, profile, exampleDir] = process.argv.slice(2);
const pageDir = dirname(fileURLToPath(import.meta.url));
const policy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'";
const types = { '.html': 'text/html', '.mjs': 'text/javascript', '.js': 'text/javascript', '.json': 'application/json' };

let settle;
const outcome = new Promise((resolve) => (settle = resolve));
const cspViolations = [];

// Files under a root only; anything that would leave it is not found.
function within(root, urlPath) {
  const path = normalize(join(root, decodeURIComponent(urlPath)));
  return path === root || path.startsWith(root + sep) ? path : null;
}

const server = createServer(async (req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (req.method === 'POST' && (url.pathname === '/result' || url.pathname === '/csp')) {
    let body = '';
    for await (const chunk of req) body += chunk;
    res.writeHead(204).end();
    if (url.pathname === '/csp') cspViolations.push(body);
    else settle(body);
    return;
  }
  const routes = [
    ['/example/node_modules/orvexer/', packageDir],
    ['/node_modules/orvexer/', packageDir],
    ['/example/', exampleDir],
    ['/test/', pageDir],
  ];
  const [prefix, root] = routes.find(([p]) => url.pathname.startsWith(p)) ?? [null, null];
  const path = root === null ? null : within(root, url.pathname.slice(prefix.length) || 'index.html');
  try {
    if (path === null) throw new Error('outside');
    const content = await readFile(path);
    res.writeHead(200, {
      'Content-Type': types[extname(path)] ?? 'application/octet-stream',
      'Content-Security-Policy': `${policy}; report-uri /csp`,
    });
    res.end(content);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const url = `${origin}/test/index.html`;

await rm(profile, { recursive: true, force: true });
await mkdir(profile, { recursive: true });
const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
// Chromium refuses to run as root without this; it is passed only then.
if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
const browser = spawn(chromium, [...flags, url], { stdio: ['ignore', 'ignore', 'pipe'] });
let stderr = '';
browser.stderr.on('data', (d) => (stderr += d));
browser.on('exit', (code) => settle(JSON.stringify({ error: `chromium exited (${code}) before a result` })));

const timer = setTimeout(() => settle(JSON.stringify({ error: 'no result within 120 s' })), 120000);
const raw = await outcome;
clearTimeout(timer);
browser.kill();

server.close();

let result;
try {
  result = JSON.parse(raw);
} catch {
  result = { error: `unreadable result: ${raw}` };
}
console.log(`page ${url}: ${JSON.stringify(result)}`);
let passed = 0;
let failed = 0;
for (const where of ['page', 'worker']) {
  const r = result[where];
  const ok = r && !r.error && r.failures.length === 0 && r.backend === 'wasm_simd128';
  console.log(`${ok ? 'PASS' : 'FAIL'} ${where}: ${r ? JSON.stringify(r) : result.error}`);
  ok ? passed++ : failed++;
}
const abc = 'e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083';
const shown = result.example ?? {};
const exampleOk = shown.page === `wasm_simd128 ${abc}` && shown.worker === abc;
console.log(`${exampleOk ? 'PASS' : 'FAIL'} the example page shows: ${JSON.stringify(shown)}`);
exampleOk ? passed++ : failed++;
if (cspViolations.length) {
  console.log(`FAIL the policy was violated: ${cspViolations.join('\n')}`);
  failed++;
}
if (failed && stderr) console.log(`chromium said:\n${stderr.slice(-4000)}`);
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
