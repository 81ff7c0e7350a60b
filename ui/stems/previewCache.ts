// The decoded preview of the chosen source, kept while that source stays chosen (also across
// a split), so a cancelled split or the same file chosen again shows it without reading and
// decoding the song again. One song at most: it is dropped before another is decoded.
import { CONTEXT_SAMPLE_RATE } from '../audio';
import { readPreviewSource, type FileSize } from './limits';

interface KeptPreview {
  path: string;
  size: number;
  modified: number | null;
  buffer: AudioBuffer;
}

export interface PreviewFs {
  stat(path: string): Promise<FileSize & { mtime?: number | null }>;
  readFile(path: string): Promise<Uint8Array>;
}

let kept: KeptPreview | null = null;

/** The decoded source at `path`, decoded again only when the file is not the one kept. */
export async function loadSourcePreview(
  path: string,
  fs: PreviewFs,
  decode: (bytes: Uint8Array) => Promise<AudioBuffer>,
): Promise<AudioBuffer> {
  const { size, mtime = null } = await fs.stat(path);
  if (kept && kept.path === path && kept.size === size && kept.modified === mtime)
    return kept.buffer;
  kept = null;
  const buffer = await decode(await readPreviewSource(path, fs));
  kept = { path, size, modified: mtime, buffer };
  return buffer;
}

/** Drops the kept preview (another source, results shown, the screen left). */
export function forgetSourcePreview(): void {
  kept = null;
}

/**
 * Decodes a song just read for its preview on an offline context at the shared context's rate:
 * the same samples the shared context would give, without opening the output device to look
 * at a song (creating the shared context can hold the page for most of a second). The bytes
 * are handed over, not copied: they are read for this decode alone.
 */
export function decodePreviewBytes(bytes: Uint8Array): Promise<AudioBuffer> {
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
  const owned = whole && bytes.buffer instanceof ArrayBuffer ? bytes.buffer : bytes.slice().buffer;
  return new OfflineAudioContext(1, 1, CONTEXT_SAMPLE_RATE).decodeAudioData(owned);
}
