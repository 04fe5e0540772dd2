// SPDX-License-Identifier: Apache-2.0
// The package's calls over one instance of the library's WebAssembly module.
// tools/make_package.mjs puts this text into each entry point (ES module and
// CommonJS), after the code that instantiates the module.
//
// The module allocates nothing. Its memory above __heap_base is managed
// here: first a scratch area (a digest, a record for one-shot hashing of
// long input, and a buffer that input goes through in pieces), then pages
// of 256-byte records for the hashers, taken from a free list and given
// back when a hasher is finished, disposed of or garbage-collected.

function orvexerApi(wasm) {
  'use strict';
  const RECORD_BYTES = 256; // sizeof(orvexer_state) within the 0.2 series
  const PAGE_BYTES = 65536;
  const PIECE_BYTES = 65536; // input goes into the module this much at a time
  const memory = wasm.memory;
  const heapBase = (wasm.__heap_base.value + 63) & ~63;
  const digestAt = heapBase;
  const oneShotRecord = heapBase + 64;
  const pieceAt = oneShotRecord + RECORD_BYTES;
  const scratchEnd = pieceAt + PIECE_BYTES;

  let bytes = new Uint8Array(memory.buffer);
  function heap() {
    // Growing the memory replaces its buffer and detaches the old views.
    if (bytes.buffer !== memory.buffer) bytes = new Uint8Array(memory.buffer);
    return bytes;
  }
  function growTo(end) {
    const have = memory.buffer.byteLength;
    if (end > have) memory.grow(Math.ceil((end - have) / PAGE_BYTES));
  }
  growTo(scratchEnd);

  const cString = (at) => {
    const h = heap();
    let end = at;
    while (h[end] !== 0) end += 1;
    return new TextDecoder().decode(h.subarray(at, end));
  };
  const version = cString(wasm.orvexer_version());
  const backend = cString(wasm.orvexer_backend_name());

  // --- Arguments -------------------------------------------------------------

  const utf8 = new TextEncoder();
  const tag = (x) => Object.prototype.toString.call(x);

  // The bytes of data: a Uint8Array or other view as it lies, an
  // ArrayBuffer whole, a string as UTF-8.
  function toBytes(data, name = 'data') {
    if (data instanceof Uint8Array) return data;
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (typeof data === 'string') return utf8.encode(data);
    const t = tag(data);
    if (t === '[object ArrayBuffer]' || t === '[object SharedArrayBuffer]') return new Uint8Array(data);
    throw new TypeError(
      `${name} must be a Uint8Array, an ArrayBufferView, an ArrayBuffer or a string, not ${describe(data)}`);
  }

  function describe(x) {
    if (x === null) return 'null';
    if (typeof x === 'object') return tag(x).slice(8, -1);
    return typeof x;
  }

  function digestBits(bits) {
    if (typeof bits !== 'number') throw new TypeError(`the digest size must be a number of bits, not ${describe(bits)}`);
    if (!Number.isInteger(bits) || bits < 32 || bits > 512 || bits % 32 !== 0)
      throw new RangeError(`the digest size must be a multiple of 32 from 32 to 512 bits, not ${bits}`);
    return bits;
  }

  // A length in bits that the data holds: a safe integer or a BigInt, from 0
  // to 8 * its length in bytes.
  function bitLength(value, data) {
    let bits;
    if (typeof value === 'bigint') {
      bits = value;
    } else if (typeof value === 'number') {
      if (!Number.isSafeInteger(value)) throw new RangeError(`the length in bits must be an integer, not ${value}`);
      bits = BigInt(value);
    } else {
      throw new TypeError(`the length in bits must be a number or a BigInt, not ${describe(value)}`);
    }
    if (bits < 0n || bits > 8n * BigInt(data.length))
      throw new RangeError(`the length in bits must lie from 0 to ${8 * data.length} (the data's bits), not ${bits}`);
    return bits;
  }

  function check(result) {
    if (result !== 0) throw new Error(`orvexer: ${cString(wasm.orvexer_strerror(result))}`);
  }

  // --- Records -----------------------------------------------------------------

  const freeRecords = [];
  function takeRecord() {
    if (freeRecords.length === 0) {
      const start = memory.buffer.byteLength;
      memory.grow(1);
      for (let at = start + PAGE_BYTES - RECORD_BYTES; at >= start; at -= RECORD_BYTES) freeRecords.push(at);
    }
    return freeRecords.pop();
  }
  function giveBack(at) {
    heap().fill(0, at, at + RECORD_BYTES); // no trace of the message stays behind
    freeRecords.push(at);
  }
  const registry =
    typeof FinalizationRegistry === 'function' ? new FinalizationRegistry((at) => giveBack(at)) : null;

  // Adds all of data to the record at `at`: bits bits (a BigInt) or all of
  // its bytes; input longer than the buffer goes in pieces.
  function feed(at, data, bits) {
    const total = bits === undefined ? data.length : Number((bits + 7n) / 8n);
    let done = 0;
    while (done < total || total === 0) {
      const n = Math.min(PIECE_BYTES, total - done);
      heap().set(data.subarray(done, done + n), pieceAt);
      const last = done + n === total;
      if (bits !== undefined && last) check(wasm.orvexer_update_bits(at, pieceAt, bits - 8n * BigInt(done)));
      else check(wasm.orvexer_update(at, pieceAt, n));
      done += n;
      if (total === 0) break;
    }
  }

  function finalDigest(at, bits) {
    check(wasm.orvexer_final(at, digestAt));
    return heap().slice(digestAt, digestAt + bits / 8);
  }

  function oneShot(data, bits, length) {
    if (data.length <= PIECE_BYTES) {
      heap().set(data, pieceAt);
      if (length === undefined) check(wasm.orvexer_hash(bits, pieceAt, data.length, digestAt));
      else check(wasm.orvexer_hash_bits(bits, pieceAt, length, digestAt));
      return heap().slice(digestAt, digestAt + bits / 8);
    }
    check(wasm.orvexer_init(oneShotRecord, bits));
    feed(oneShotRecord, data, length);
    return finalDigest(oneShotRecord, bits);
  }

  // --- Encodings ---------------------------------------------------------------

  const hexDigits = '0123456789abcdef';
  function toHex(b) {
    let s = '';
    for (let i = 0; i < b.length; i++) s += hexDigits[b[i] >> 4] + hexDigits[b[i] & 15];
    return s;
  }
  function toBase64(b) {
    let s = '';
    for (let i = 0; i < b.length; i++) s += String.fromCharCode(b[i]);
    return btoa(s);
  }
  function encode(digest, encoding) {
    if (encoding === undefined) return digest;
    if (encoding === 'hex') return toHex(digest);
    if (encoding === 'base64') return toBase64(digest);
    throw new TypeError(`the encoding must be 'hex' or 'base64', or left out for bytes, not ${String(encoding)}`);
  }

  // --- The calls -----------------------------------------------------------------

  function hash(data, bits = 256) {
    return oneShot(toBytes(data), digestBits(bits));
  }

  function hashBits(data, length, bits = 256) {
    const b = toBytes(data);
    return oneShot(b, digestBits(bits), bitLength(length, b));
  }

  // Messages go to orvexer_hash_many in batches that fit the buffer, their
  // addresses, lengths and digests beside them; a message too long for a
  // batch of its own is hashed alone.
  function hashMany(list, bits = 256) {
    digestBits(bits);
    if (list === null || typeof list !== 'object' || typeof list[Symbol.iterator] !== 'function')
      throw new TypeError(`hashMany takes an array (or other iterable) of messages, not ${describe(list)}`);
    const messages = Array.from(list, (m, i) => toBytes(m, `message ${i}`));
    const digestBytes = bits / 8;
    const result = new Array(messages.length);
    const perMessage = 8 + digestBytes; // address and length (4 bytes each), digest
    let first = 0;
    while (first < messages.length) {
      if (perMessage + messages[first].length > PIECE_BYTES) {
        result[first] = oneShot(messages[first], bits);
        first += 1;
        continue;
      }
      let count = 0;
      let used = 0;
      while (first + count < messages.length &&
             used + perMessage + messages[first + count].length <= PIECE_BYTES) {
        used += perMessage + messages[first + count].length;
        count += 1;
      }
      const h = heap();
      const addresses = pieceAt;
      const lengths = addresses + 4 * count;
      const digests = lengths + 4 * count;
      let at = digests + digestBytes * count;
      const words = new DataView(h.buffer);
      for (let i = 0; i < count; i++) {
        const m = messages[first + i];
        h.set(m, at);
        words.setUint32(addresses + 4 * i, at, true);
        words.setUint32(lengths + 4 * i, m.length, true);
        at += m.length;
      }
      check(wasm.orvexer_hash_many(bits, addresses, lengths, count, digests));
      for (let i = 0; i < count; i++)
        result[first + i] = h.slice(digests + digestBytes * i, digests + digestBytes * (i + 1));
      first += count;
    }
    return result;
  }

  // One computation in progress. Its record lives in the module's memory
  // until digest() or dispose(), or until the hasher is garbage-collected.
  class Hasher {
    #at;
    #bits;
    #ended = false; // a piece ended inside a byte: only digest() may follow

    constructor(bits, from) {
      this.#bits = bits;
      this.#at = takeRecord();
      if (from === undefined) {
        check(wasm.orvexer_init(this.#at, bits));
      } else {
        heap().copyWithin(this.#at, from, from + RECORD_BYTES);
      }
      if (registry) registry.register(this, this.#at, this);
    }

    #live(what) {
      if (this.#at === null) throw new Error(`${what}: this hasher has finished (digest() or dispose() was called)`);
      if (this.#ended && what !== 'digest')
        throw new Error(`${what}: a piece that ends inside a byte (updateBits) must be the last one`);
      return this.#at;
    }

    get digestBits() {
      return this.#bits;
    }

    update(data) {
      const at = this.#live('update');
      feed(at, toBytes(data));
      return this;
    }

    updateBits(data, length) {
      const at = this.#live('updateBits');
      const b = toBytes(data);
      const bits = bitLength(length, b);
      feed(at, b, bits);
      if (bits % 8n !== 0n) this.#ended = true;
      return this;
    }

    digest(encoding) {
      if (encoding !== undefined && encoding !== 'hex' && encoding !== 'base64') encode(null, encoding);
      const at = this.#live('digest');
      const d = finalDigest(at, this.#bits);
      this.#release();
      return encode(d, encoding);
    }

    copy() {
      const at = this.#live('copy');
      const c = new Hasher(this.#bits, at);
      c.#ended = this.#ended;
      return c;
    }

    // Gives the record back at once, wiped; the hasher cannot be used after.
    dispose() {
      if (this.#at !== null) this.#release();
    }

    #release() {
      if (registry) registry.unregister(this);
      giveBack(this.#at);
      this.#at = null;
    }
  }

  function createHash(bits = 256) {
    return new Hasher(digestBits(bits));
  }

  return { hash, hashBits, hashMany, createHash, Hasher, backend, version };
}
