// SPDX-License-Identifier: Apache-2.0
// Importing the package is enough: its module is compiled before the
// import completes. The worker hashes off the page's thread.
import { backend, hash } from './node_modules/orvexer/dist/orvexer.mjs';

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
document.getElementById('page').textContent = `${backend} ${hex(hash('abc'))}`;

const worker = new Worker(new URL('./worker.mjs', import.meta.url), { type: 'module' });
worker.onmessage = (event) => {
  if (event.data === 'ready') worker.postMessage('abc');
  else document.getElementById('worker').textContent = event.data;
};
