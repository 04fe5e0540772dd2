// SPDX-License-Identifier: Apache-2.0
// The calls for Node only, over the package's calls: a Transform stream
// that emits the digest of what was written to it, and the digest of a
// file. tools/make_package.mjs puts this text into the Node entry points.

function orvexerNode(api, Transform, createReadStream) {
  'use strict';

  // Takes the bytes written to it and, when they end, pushes the digest as
  // its only output (a Buffer); works in stream.pipeline. String chunks are
  // taken as the stream's encoding gives them (UTF-8 unless set).
  function createHashStream(bits = 256) {
    const hasher = api.createHash(bits);
    return new Transform({
      transform(chunk, encoding, done) {
        try {
          hasher.update(typeof chunk === 'string' ? Buffer.from(chunk, encoding) : chunk);
          done();
        } catch (e) {
          done(e);
        }
      },
      flush(done) {
        try {
          done(null, Buffer.from(hasher.digest()));
        } catch (e) {
          done(e);
        }
      },
      destroy(error, done) {
        hasher.dispose();
        done(error);
      },
    });
  }

  // The digest of the file at path, read in pieces of 64 KiB.
  function hashFile(path, bits = 256) {
    let hasher;
    try {
      hasher = api.createHash(bits);
    } catch (e) {
      return Promise.reject(e);
    }
    return new Promise((resolve, reject) => {
      const stream = createReadStream(path, { highWaterMark: 65536 });
      stream.on('data', (chunk) => {
        try {
          hasher.update(chunk);
        } catch (e) {
          stream.destroy(e);
        }
      });
      stream.on('error', (e) => {
        hasher.dispose();
        reject(e);
      });
      stream.on('end', () => resolve(hasher.digest()));
    });
  }

  return { createHashStream, hashFile };
}
