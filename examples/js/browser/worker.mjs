// SPDX-License-Identifier: Apache-2.0
// A module worker: the same import, its own instance of the module. It
// says when it is ready: messages that arrive while a module worker is
// still loading its imports are not delivered to handlers set up later.
import { createHash } from './node_modules/orvexer/dist/orvexer.mjs';

onmessage = (event) => {
  postMessage(createHash(256).update(event.data).digest('hex'));
};
postMessage('ready');
