// Memory and size limits of previews, decided before anything large is read or decoded.

export const PREVIEW_SOURCE_LIMIT = 60 * 1024 * 1024;
export const PLAY_ALL_MEMORY_LIMIT = 700_000_000;
const DECODED_BYTES_PER_SECOND = 44_100 * 2 * 4;
// A float stem file holds as many bytes per second as its decoded buffer, a 16-bit one half,
// a 24-bit one three quarters: the largest ratio keeps the estimate on the safe side.
const DECODED_PER_FILE_BYTE = 2;

export interface FileSize {
  size: number;
}

// Reads a source for its preview only when its size is known to be within the limit, so an
// oversized file is never loaded just to be refused. What is read is bytes, or bytes still
// arriving (of a known size).
export async function readPreviewSource<T extends { length: number } | { size: number }>(
  path: string,
  fs: { stat(path: string): Promise<FileSize>; readFile(path: string): Promise<T> },
  limit = PREVIEW_SOURCE_LIMIT,
): Promise<T> {
  const { size } = await fs.stat(path);
  if (size > limit) throw new Error('source too large for preview');
  const read = await fs.readFile(path);
  // The file may have grown between the two calls.
  if (('size' in read ? read.size : read.length) > limit)
    throw new Error('source too large for preview');
  return read;
}

// Decoded bytes play-all would hold: from the duration when known, else from the stem files.
export function playAllMemoryNeeded(
  durationSeconds: number | null,
  stemCount: number,
  stemFileSizes: (number | null)[],
): number | null {
  if (durationSeconds != null && Number.isFinite(durationSeconds)) {
    return durationSeconds * DECODED_BYTES_PER_SECOND * stemCount;
  }
  if (stemFileSizes.length === 0 || stemFileSizes.some((s) => s == null)) return null;
  return (stemFileSizes as number[]).reduce((sum, s) => sum + s * DECODED_PER_FILE_BYTE, 0);
}

export function playAllRefused(needed: number | null): boolean {
  // Unknown means we could not find out: refuse rather than risk running out of memory.
  return needed === null || needed > PLAY_ALL_MEMORY_LIMIT;
}
