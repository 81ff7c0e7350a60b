// The chunk walk every RIFF reader here shares. It only reads chunk headers that lie
// wholly inside the given range; the declared size decides where the next header is,
// and callers check a chunk's data against the real length before they touch it.
import { readAscii } from '../bytes';

export interface RiffChunk {
  id: string;
  /** Declared data size, as stored (not clipped to the file). */
  size: number;
  /** Offset of the chunk's 8-byte header. */
  headerOffset: number;
  /** Offset of the first data byte (header + 8). */
  dataOffset: number;
}

/** Walks the chunks from `start` while a whole header fits before `end` (an empty last chunk too). */
export function* walkRiffChunks(
  bytes: Uint8Array,
  start: number,
  end = bytes.length,
): Generator<RiffChunk> {
  const limit = Math.min(end, bytes.length);
  let position = start;
  while (position + 8 <= limit) {
    const size =
      (bytes[position + 4] |
        (bytes[position + 5] << 8) |
        (bytes[position + 6] << 16) |
        (bytes[position + 7] << 24)) >>>
      0;
    yield {
      id: readAscii(bytes, position, 4),
      size,
      headerOffset: position,
      dataOffset: position + 8,
    };
    // Sizes are unsigned 32-bit, so the walk always moves forward.
    position += 8 + size + (size & 1);
  }
}

/** True when the bytes start with "RIFF" and carry "WAVE" as their form type. */
export function isRiffWave(bytes: Uint8Array): boolean {
  return (
    bytes.length >= 12 && readAscii(bytes, 0, 4) === 'RIFF' && readAscii(bytes, 8, 4) === 'WAVE'
  );
}
