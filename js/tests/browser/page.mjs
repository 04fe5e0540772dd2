// SPDX-License-Identifier: Apache-2.0
// The page runs the checks itself and in a module Web Worker, and posts
// both results to the test server.
import { runChecks } from './checks.mjs';

async function report(result) {
  document.getElementById('result').textContent = JSON.stringify(result);
  await fetch('/result', { method: 'POST', body: JSON.stringify(result) });
}

try {
  const page = runChecks();
  const worker = await new Promise((resolve) => {
    const w = new Worker('./worker.mjs', { type: 'module' });
    w.onmessage = (e) => resolve(e.data);
    w.onerror = (e) => resolve({ error: `worker: ${e.message || 'failed to load'}` });
  });
  await report({ page, worker });
} catch (e) {
  await report({ error: String(e && e.stack || e) });
}
