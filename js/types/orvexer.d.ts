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

/** One computation in progress; its record lives in the WebAssembly module's memory. */
export class Hasher {
  private constructor();
  /** The digest size this hasher was created with. */
  readonly digestBits: number;
  /** Adds data to the message; returns this hasher. */
  update(data: Data): this;
  /** Adds the first bitLength bits of data; a piece that ends inside a byte must be the last. */
  updateBits(data: Data, bitLength: number | bigint): this;
  /** The digest; the hasher is finished afterwards. */
  digest(): Uint8Array;
  digest(encoding: 'hex' | 'base64'): string;
  /** An independent hasher that carries on from the same message so far. */
  copy(): Hasher;
  /** Gives the record back at once (wiped); also done by digest() and by garbage collection. */
  dispose(): void;
}

/** A hasher for digests of digestBits bits (256 when left out). */
export function createHash(digestBits?: DigestBits): Hasher;

/** The backend in use: 'wasm_simd128' where the engine has WebAssembly SIMD, else 'portable_ct'. */
export const backend: 'wasm_simd128' | 'portable_ct';

/** The version of the library inside, e.g. "0.2.0". */
export const version: string;
