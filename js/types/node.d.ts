// SPDX-License-Identifier: Apache-2.0
// Node only.

/**
 * A Transform stream: what is written to it is hashed, and when it ends the
 * digest (digestBits / 8 bytes) is its only output. Works in stream.pipeline.
 */
export function createHashStream(digestBits?: DigestBits): import('node:stream').Transform;

/** The digest of the file at path. */
export function hashFile(path: string | URL, digestBits?: DigestBits): Promise<Uint8Array>;
