// SPDX-License-Identifier: Apache-2.0
// The package from CommonJS in Node: require compiles the module at once,
// so every call can be made on the next line.
const { hash, createHash, hashFile, backend } = require('orvexer');

const hex = Buffer.from(hash('abc')).toString('hex');
const again = createHash().update('a').update('bc').digest('hex');
console.log(`${backend}: ${hex}`);

hashFile(__filename).then((d) => {
  if (hex !== again || d.length !== 32) process.exit(1);
  console.log('node_commonjs: every result as expected');
});
