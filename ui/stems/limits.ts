// Memory and size limits of previews, decided before anything large is read or decoded.
import { CONTEXT_SAMPLE_RATE } from '../audio';
import { formatStemsDuration } from './naming';

export const PREVIEW_SOURCE_LIMIT = 60 * 1024 * 1024;
/** The most a decoded preview of a source may hold (stereo floats). */
export const PREVIEW_MEMORY_LIMIT = 700_000_000;
/** The longest song previewed: decoded to stereo floats it holds at most that. */
export const PREVIEW_MAX_SECONDS = Math.floor(PREVIEW_MEMORY_LIMIT / (CONTEXT_SAMPLE_RATE * 2 * 4));
/** The most the stem service splits at once (its separation backends' bound). */
export const SPLIT_MAX_SECONDS = 15 * 60;
/** A file that does not say how long it is: as large as that song at 128 kbit/s. */
const UNSTATED_LENGTH_BYTES = PREVIEW_MAX_SECONDS * 16_000;

const megabytes = (bytes: number) => `${Math.round(bytes / (1024 * 1024))} MB`;

/** A preview that would not fit, refused with the reason for the user. */
export class PreviewRefusedError extends Error {
  override name = 'PreviewRefusedError';
  constructor(
    message: string,
    /** How long the song runs, when that is what was found (else unknown). */
    readonly seconds: number | null = null,
  ) {
    super(message);
  }
}

const tooLongText = (seconds: number) =>
  `This song is ${formatStemsDuration(seconds)} long; songs up to ${formatStemsDuration(PREVIEW_MAX_SECONDS)} are previewed.`;

/** The refusal of a song found (by its header or its frames) to run longer than a preview holds. */
export function tooLongToPreview(seconds: number): PreviewRefusedError {
  return new PreviewRefusedError(tooLongText(seconds), seconds);
}

/**
 * Why a source gets no preview, from its size and the length its header states (null when it
 * states none), before any of it is read: null when it may be previewed.
 */
export function previewRefusal(
  size: number,
  durationSeconds: number | null,
  limit = PREVIEW_SOURCE_LIMIT,
): string | null {
  const longest = formatStemsDuration(PREVIEW_MAX_SECONDS);
  if (size > limit)
    return `This file is ${megabytes(size)}; files up to ${megabytes(limit)} are previewed.`;
  if (durationSeconds != null && durationSeconds > PREVIEW_MAX_SECONDS)
    return tooLongText(durationSeconds);
  if (durationSeconds == null && size > UNSTATED_LENGTH_BYTES)
    return `This file does not say how long it is, and at ${megabytes(size)} it may be longer than the ${longest} a preview holds.`;
  return null;
}
export interface FileSize {
  size: number;
}

// Reads a source for its preview only when its size and stated length are known to be within
// the limits, so a file that would not fit is never loaded just to be refused. What is read is
// bytes, or bytes still arriving (of a known size).
export async function readPreviewSource<T extends { length: number } | { size: number }>(
  path: string,
  fs: { stat(path: string): Promise<FileSize>; readFile(path: string): Promise<T> },
  limit = PREVIEW_SOURCE_LIMIT,
  durationSeconds: number | null = null,
): Promise<T> {
  const { size } = await fs.stat(path);
  const refused = previewRefusal(size, durationSeconds, limit);
  if (refused) throw new PreviewRefusedError(refused);
  const read = await fs.readFile(path);
  // The file may have grown between the two calls.
  const grown = previewRefusal('size' in read ? read.size : read.length, durationSeconds, limit);
  if (grown) throw new PreviewRefusedError(grown);
  return read;
}
