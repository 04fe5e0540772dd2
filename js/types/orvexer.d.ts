// SPDX-License-Identifier: Apache-2.0

/** What the calls take as a message: bytes as they lie, or a string as UTF-8. */
export type Data = Uint8Array | ArrayBufferView | ArrayBuffer | SharedArrayBuffer | string;

/** A digest size in bits: 32, 64, ..., 512 (a RangeError otherwise). */
export type DigestBits = number;

/** The digest of data, digestBits / 8 bytes. */
export function hash(data: Data, digestBits?: DigestBits): Uint8Array;

/**
 * The digest of the first bitLength bits of data: the first bit is the most
 * significant bit of the first byte; the unused low bits of a last partial
 * byte are ignored. bitLength runs from 0 to 8 * the data's length in bytes.
 */
export function hashBits(data: Data, bitLength: number | bigint, digestBits?: DigestBits): Uint8Array;

/** The digests of many messages, in their order, each as hash() gives it. */
export function hashMany(messages: Iterable<Data>, digestBits?: DigestBits): Uint8Array[];

/** What hashers and MACs in progress have in common; the record lives in the WebAssembly module's memory. */
declare class Computation {
  protected constructor();
  /** The digest (or MAC) size this computation was created with. */
  readonly digestBits: number;
  /** Adds data to the message; returns this object. */
  update(data: Data): this;
  /** The digest (the MAC); the computation is finished afterwards. */
  digest(): Uint8Array;
  digest(encoding: 'hex' | 'base64'): string;
  /** An independent computation that carries on from the same message so far. */
  copy(): this;
  /**
   * The library's saved record of the computation (232 bytes for a hash, 448 for a MAC), from which
   * restoreHash / restoreHmac carry on, in any process. As secret as the data so far; for a MAC, as the key.
   */
  save(): Uint8Array;
  /** Gives the record back at once (wiped); also done by digest() and by garbage collection. */
  dispose(): void;
}

/** One hash computation in progress. */
export class Hasher extends Computation {
  /** Adds the first bitLength bits of data; a piece that ends inside a byte must be the last. */
  updateBits(data: Data, bitLength: number | bigint): this;
}

/** One HMAC computation in progress. */
export class Hmac extends Computation {}

/** A hasher for digests of digestBits bits (256 when left out). */
export function createHash(digestBits?: DigestBits): Hasher;

/** A hasher that carries on from a saved record (Hasher.save, or the C library's orvexer_save). */
export function restoreHash(saved: Data): Hasher;

/** HMAC of data under key, digestBits / 8 bytes. */
export function hmac(key: Data, data: Data, digestBits?: DigestBits): Uint8Array;

/** An HMAC in progress under key. */
export function createHmac(key: Data, digestBits?: DigestBits): Hmac;

/** An HMAC that carries on from a saved record (Hmac.save, or the C library's orvexer_hmac_save). */
export function restoreHmac(saved: Data): Hmac;

export interface HkdfOptions {
  /** Empty by default (then digestBits / 8 zero bytes). */
  salt?: Data;
  /** Empty by default. */
  info?: Data;
  /** Bytes of output: 0 to 255 * digestBits / 8; digestBits / 8 by default. */
  length?: number;
  /** The digest size of the HMAC; 256 by default. */
  bits?: DigestBits;
}

/** HKDF (extract, then expand) on Orvexer's HMAC. */
export function hkdf(ikm: Data, options?: HkdfOptions): Uint8Array;

/** True when a and b hold the same bytes, in a time that depends on their lengths alone. */
export function verify(a: Data, b: Data): boolean;

/** The backend in use: 'wasm_simd128' where the engine has WebAssembly SIMD, else 'portable_ct'. */
export const backend: 'wasm_simd128' | 'portable_ct';

/** The version of the library inside, e.g. "0.2.0". */
export const version: string;
