// The AIFF/AIFC chunk walk of the OP-1 importer: every chunk comes with a view that ends where
// the chunk ends, so a bad length inside one chunk can never read another chunk's bytes.

export function ascii(bytes: Uint8Array, offset: number, length = 4): string {
  let text = '';
  for (let i = offset; i < offset + length && i < bytes.length; i++)
    text += String.fromCharCode(bytes[i]);
  return text;
}

export interface AiffChunkView {
  id: string;
  /** Offset of the chunk's first data byte in the file. */
  offset: number;
  /** The chunk's data only (declared size, cut at the end of the file). */
  view: DataView;
  bytes: Uint8Array;
}

export function aiffFormType(bytes: Uint8Array): string | null {
  if (bytes.length < 12 || ascii(bytes, 0) !== 'FORM') return null;
  return ascii(bytes, 8);
}

export function* walkAiffChunks(bytes: Uint8Array): Generator<AiffChunkView> {
  let position = 12;
  while (position + 8 <= bytes.length) {
    const size =
      ((bytes[position + 4] << 24) |
        (bytes[position + 5] << 16) |
        (bytes[position + 6] << 8) |
        bytes[position + 7]) >>>
      0;
    const start = position + 8;
    const end = Math.min(bytes.length, start + size);
    const data = bytes.subarray(start, end);
    yield {
      id: ascii(bytes, position),
      offset: start,
      view: new DataView(data.buffer, data.byteOffset, data.byteLength),
      bytes: data,
    };
    position = start + size + (size & 1);
  }
}
