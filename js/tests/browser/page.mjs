// SPDX-License-Identifier: Apache-2.0
// The page runs the checks itself and in a module Web Worker, opens the
// documentation's browser example in a frame and reads what it shows, and
// posts all three to the test server.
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
  const example = await new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.src = '/example/index.html';
    document.body.append(frame);
    const started = Date.now();
    const poll = setInterval(() => {
      const doc = frame.contentDocument;
      const read = (id) => doc?.getElementById(id)?.textContent ?? '';
      const shown = { page: read('page'), worker: read('worker') };
      if ((shown.page !== '…' && shown.worker !== '…' && shown.worker !== '') || Date.now() - started > 60000) {
        clearInterval(poll);
        resolve(shown);
      }
    }, 50);
  });
  await report({ page, worker, example });
} catch (e) {
  await report({ error: String(e && e.stack || e) });
}
