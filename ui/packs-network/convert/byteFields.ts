// Field reads for the conversion's container readers: four-character codes and
// bounds-checked integers in either byte order.

export function fourCC(bytes: Uint8Array, at: number): string {
  if (at < 0 || at + 4 > bytes.length) return '';
  return String.fromCharCode(bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
}

export function startsWithCode(bytes: Uint8Array, code: string, at = 0): boolean {
  return fourCC(bytes, at) === code;
}

export function viewOver(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

export interface ContainerChunk {
  id: string;
  /** Declared body size. */
  size: number;
  /** First body byte. */
  body: number;
}

/**
 * The chunks after a 12-byte form header, while a whole 8-byte header fits; a body
 * is followed by a pad byte when its size is odd.
 */
export function* walkChunks(bytes: Uint8Array, littleEndian: boolean): Generator<ContainerChunk> {
  const view = viewOver(bytes);
  let at = 12;
  while (at + 8 <= bytes.length) {
    const size = view.getUint32(at + 4, littleEndian);
    yield { id: fourCC(bytes, at), size, body: at + 8 };
    at += 8 + size + (size & 1);
  }
}

/** The part of a chunk's body that the file really holds. */
export function chunkBody(bytes: Uint8Array, chunk: ContainerChunk): Uint8Array {
  return bytes.subarray(chunk.body, Math.min(bytes.length, chunk.body + chunk.size));
}
