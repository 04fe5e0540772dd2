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

  // Records of 256 bytes (a hash) and 512 bytes (a MAC: two hashes), each
  // size from pages of its own.
  const freeRecords = new Map([[256, []], [512, []]]);
  function takeRecord(size = RECORD_BYTES) {
    const free = freeRecords.get(size);
    if (free.length === 0) {
      const start = memory.buffer.byteLength;
      memory.grow(1);
      for (let at = start + PAGE_BYTES - size; at >= start; at -= size) free.push(at);
    }
    return free.pop();
  }
  function giveBack(at, size = RECORD_BYTES) {
    heap().fill(0, at, at + size); // no trace of the message or key stays behind
    freeRecords.get(size).push(at);
  }
  const registry =
    typeof FinalizationRegistry === 'function'
      ? new FinalizationRegistry(({ at, size }) => giveBack(at, size))
      : null;

  // Room for inputs that a call needs whole and that do not fit the
  // buffer (a long key, a long HKDF input): a region at the end of the
  // memory, kept for the next such call and wiped after each.
  let bigAt = 0;
  let bigBytes = 0;
  function room(n) {
    if (n <= PIECE_BYTES) return pieceAt;
    if (n > bigBytes) {
      bigAt = memory.buffer.byteLength;
      bigBytes = Math.ceil(n / PAGE_BYTES) * PAGE_BYTES;
      memory.grow(bigBytes / PAGE_BYTES);
    }
    return bigAt;
  }
  // Copies the byte arrays one after the other to `at`; their addresses.
  function place(at, ...arrays) {
    const h = heap();
    const addresses = [];
    for (const a of arrays) {
      h.set(a, at);
      addresses.push(at);
      at += a.length;
    }
    return addresses;
  }
  function wipe(at, n) {
    heap().fill(0, at, at + n);
  }

  // Adds all of data to the record at `at` with update(at, address,
  // bytes): bits bits (a BigInt, through orvexer_update_bits) or all of
  // its bytes; input longer than the buffer goes in pieces, and the buffer
  // is wiped after them.
  function feed(at, data, bits, update = wasm.orvexer_update) {
    const total = bits === undefined ? data.length : Number((bits + 7n) / 8n);
    let done = 0;
    try {
      do {
        const n = Math.min(PIECE_BYTES, total - done);
        heap().set(data.subarray(done, done + n), pieceAt);
        if (bits !== undefined && done + n === total)
          check(wasm.orvexer_update_bits(at, pieceAt, bits - 8n * BigInt(done)));
        else check(update(at, pieceAt, n));
        done += n;
      } while (done < total);
    } finally {
      wipe(pieceAt, Math.min(total, PIECE_BYTES));
    }
  }

  function finalDigest(at, bits, final = wasm.orvexer_final) {
    check(final(at, digestAt));
    const d = heap().slice(digestAt, digestAt + bits / 8);
    wipe(digestAt, 64);
    return d;
  }

  function oneShot(data, bits, length) {
    if (data.length <= PIECE_BYTES) {
      heap().set(data, pieceAt);
      if (length === undefined) check(wasm.orvexer_hash(bits, pieceAt, data.length, digestAt));
      else check(wasm.orvexer_hash_bits(bits, pieceAt, length, digestAt));
      wipe(pieceAt, data.length);
      const d = heap().slice(digestAt, digestAt + bits / 8);
      wipe(digestAt, 64);
      return d;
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
      wipe(pieceAt, at - pieceAt);
      first += count;
    }
    return result;
  }

  // The two kinds of computation: the C calls on a record of each.
  const HASH = {
    name: 'hasher', size: RECORD_BYTES, savedBytes: 232, update: wasm.orvexer_update,
    final: wasm.orvexer_final, save: wasm.orvexer_save, restore: wasm.orvexer_restore,
  };
  const MAC = {
    name: 'HMAC', size: 512, savedBytes: 448, update: wasm.orvexer_hmac_update,
    final: wasm.orvexer_hmac_final, save: wasm.orvexer_hmac_save, restore: wasm.orvexer_hmac_restore,
  };
  const internal = Symbol('orvexer internal');
  const feedBits = Symbol('orvexer feedBits');

  // One computation in progress. Its record lives in the module's memory
  // until digest() or dispose(), or until the object is garbage-collected.
  class Computation {
    #kind;
    #at;
    #bits;
    #ended = false; // a piece ended inside a byte: only digest() may follow

    // setup(at) fills the fresh record at `at`.
    constructor(token, kind, bits, setup, ended = false) {
      if (token !== internal) throw new TypeError('use createHash, createHmac, restoreHash or restoreHmac');
      this.#kind = kind;
      this.#bits = bits;
      this.#at = takeRecord(kind.size);
      try {
        setup(this.#at);
      } catch (e) {
        giveBack(this.#at, kind.size);
        throw e;
      }
      this.#ended = ended;
      if (registry) registry.register(this, { at: this.#at, size: kind.size }, this);
    }

    #live(what) {
      if (this.#at === null) throw new Error(`${what}: this ${this.#kind.name} has finished (digest() or dispose() was called)`);
      if (this.#ended && what !== 'digest' && what !== 'copy' && what !== 'save')
        throw new Error(`${what}: a piece that ends inside a byte (updateBits) must be the last one`);
      return this.#at;
    }

    get digestBits() {
      return this.#bits;
    }

    update(data) {
      const at = this.#live('update');
      feed(at, toBytes(data), undefined, this.#kind.update);
      return this;
    }

    // The last piece, bits bits of data (for hashers).
    [feedBits](data, bits) {
      const at = this.#live('updateBits');
      feed(at, data, bits);
      if (bits % 8n !== 0n) this.#ended = true;
    }

    digest(encoding) {
      if (encoding !== undefined && encoding !== 'hex' && encoding !== 'base64') encode(null, encoding);
      const at = this.#live('digest');
      const d = finalDigest(at, this.#bits, this.#kind.final);
      this.#release();
      return encode(d, encoding);
    }

    copy() {
      const from = this.#live('copy');
      const size = this.#kind.size;
      return new this.constructor(internal, this.#kind, this.#bits,
                                  (at) => heap().copyWithin(at, from, from + size), this.#ended);
    }

    // The library's saved record of this computation (docs/saved-record.md):
    // as secret as the data so far (for a MAC, as the key).
    save() {
      const at = this.#live('save');
      const n = this.#kind.savedBytes;
      check(this.#kind.save(at, pieceAt, n));
      const saved = heap().slice(pieceAt, pieceAt + n);
      wipe(pieceAt, n);
      return saved;
    }

    // Gives the record back at once, wiped; the object cannot be used after.
    dispose() {
      if (this.#at !== null) this.#release();
    }

    #release() {
      if (registry) registry.unregister(this);
      giveBack(this.#at, this.#kind.size);
      this.#at = null;
    }
  }

  // A hash computation; only these take a last piece in bits.
  class Hasher extends Computation {
    updateBits(data, length) {
      const b = toBytes(data);
      this[feedBits](b, bitLength(length, b));
      return this;
    }
  }

  // A MAC computation (createHmac, restoreHmac).
  class Hmac extends Computation {}

  function createHash(bits = 256) {
    digestBits(bits);
    return new Hasher(internal, HASH, bits, (at) => check(wasm.orvexer_init(at, bits)));
  }

  function createHmac(key, bits = 256) {
    const k = toBytes(key, 'key');
    digestBits(bits);
    return new Hmac(internal, MAC, bits, (at) => {
      const [keyAt] = place(room(k.length), k);
      try {
        check(wasm.orvexer_hmac_init(at, bits, keyAt, k.length));
      } finally {
        wipe(keyAt, k.length);
      }
    });
  }

  function restored(kind, Class, saved) {
    const s = toBytes(saved, 'saved');
    if (s.length !== kind.savedBytes)
      throw new RangeError(`a saved ${kind.name} record is ${kind.savedBytes} bytes, not ${s.length}`);
    // Digest size and flags as docs/saved-record.md lays them out; the
    // library checks the whole record before it is used.
    const bits = s[8] | (s[9] << 8);
    const ended = kind === HASH && (s[12] & 1) === 1;
    return new Class(internal, kind, bits, (at) => {
      place(pieceAt, s);
      try {
        check(kind.restore(at, pieceAt, s.length));
      } finally {
        wipe(pieceAt, s.length);
      }
    }, ended);
  }
  const restoreHash = (saved) => restored(HASH, Hasher, saved);
  const restoreHmac = (saved) => restored(MAC, Hmac, saved);

  function hmac(key, data, bits = 256) {
    const k = toBytes(key, 'key');
    const d = toBytes(data);
    digestBits(bits);
    if (k.length + d.length > PIECE_BYTES) return createHmac(k, bits).update(d).digest();
    const [keyAt, dataAt] = place(pieceAt, k, d);
    try {
      check(wasm.orvexer_hmac(bits, keyAt, k.length, dataAt, d.length, digestAt));
      return heap().slice(digestAt, digestAt + bits / 8);
    } finally {
      wipe(pieceAt, k.length + d.length);
      wipe(digestAt, 64);
    }
  }

  // HKDF: extract and expand in one call; length bytes of output (the
  // digest size by default, at most 255 digests).
  function hkdf(ikm, options = {}) {
    if (options === null || typeof options !== 'object')
      throw new TypeError(`hkdf options must be an object, not ${describe(options)}`);
    const { salt = new Uint8Array(0), info = new Uint8Array(0), bits = 256 } = options;
    digestBits(bits);
    const { length = bits / 8 } = options;
    if (typeof length !== 'number') throw new TypeError(`the length must be a number of bytes, not ${describe(length)}`);
    if (!Number.isInteger(length) || length < 0 || length > 255 * (bits / 8))
      throw new RangeError(`the length must be 0 to ${255 * (bits / 8)} bytes (255 digests), not ${length}`);
    const i = toBytes(ikm, 'ikm');
    const s = toBytes(salt, 'salt');
    const f = toBytes(info, 'info');
    const total = s.length + i.length + f.length + length;
    const [saltAt, ikmAt, infoAt, okmAt] = place(room(total), s, i, f, new Uint8Array(length));
    try {
      check(wasm.orvexer_hkdf(bits, saltAt, s.length, ikmAt, i.length, infoAt, f.length, okmAt, length));
      return heap().slice(okmAt, okmAt + length);
    } finally {
      wipe(saltAt, total);
    }
  }

  // True when a and b hold the same bytes, in a time that depends on their
  // lengths alone (different lengths: false at once, the length being
  // public).
  function verify(a, b) {
    const x = toBytes(a, 'a');
    const y = toBytes(b, 'b');
    if (x.length !== y.length) return false;
    let differ = 0;
    const half = PIECE_BYTES / 2;
    for (let done = 0; done < x.length || done === 0; done += half) {
      const n = Math.min(half, x.length - done);
      const [xAt, yAt] = place(pieceAt, x.subarray(done, done + n), y.subarray(done, done + n));
      const r = wasm.orvexer_verify(xAt, yAt, n);
      wipe(pieceAt, 2 * n);
      if (r !== 0 && r !== -5) check(r);
      differ |= r & 1; // -5 is odd, 0 even: no branch on the outcome
      if (x.length === 0) break;
    }
    return differ === 0;
  }

  return { hash, hashBits, hashMany, createHash, createHmac, hmac, hkdf, verify, restoreHash, restoreHmac, Hasher,
           Hmac, backend, version };
}
