// SPDX-License-Identifier: Apache-2.0
import { runChecks } from './checks.mjs';

try {
  postMessage(runChecks());
} catch (e) {
  postMessage({ error: String(e && e.stack || e) });
}
