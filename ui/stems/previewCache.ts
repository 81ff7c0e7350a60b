// The decoded preview of the chosen source, kept while that source stays chosen (also across
// a split), so a cancelled split or the same file chosen again shows it without reading and
// decoding the song again. One song at most: it is dropped before another is decoded.
import {
  AudioTooLongError,
  CONTEXT_SAMPLE_RATE,
  decodeArrivingAudio,
  decodeAudioInput,
  decodedToBuffer,
  ownedArrayBuffer,
} from '../audio';
import type { ArrivingBytes } from '../host';
import { peaksFromPieces } from '../waveform';
import {
  PREVIEW_MAX_SECONDS,
  PREVIEW_SOURCE_LIMIT,
  readPreviewSource,
  tooLongToPreview,
  type FileSize,
} from './limits';

interface KeptPreview {
  path: string;
  size: number;
  modified: number | null;
  buffer: AudioBuffer;
}

export interface PreviewFs {
  stat(path: string): Promise<FileSize & { mtime?: number | null }>;
  /** The file's bytes as they arrive (the bridge's Base64 decoded in turns). */
  readFileArriving(path: string): Promise<ArrivingBytes>;
}

let kept: KeptPreview | null = null;

/**
 * The decoded source at `path`, decoded again only when the file is not the one kept. A file
 * too large, or stating a length too long, to preview is refused before it is read
 * (`PreviewRefusedError`, with the reason for the user).
 */
export async function loadSourcePreview(
  path: string,
  fs: PreviewFs,
  decode: (arriving: ArrivingBytes) => Promise<AudioBuffer>,
  durationSeconds: number | null = null,
): Promise<AudioBuffer> {
  const { size, mtime = null } = await fs.stat(path);
  if (kept && kept.path === path && kept.size === size && kept.modified === mtime)
    return kept.buffer;
  kept = null;
  const buffer = await decode(
    await readPreviewSource(
      path,
      { stat: fs.stat, readFile: fs.readFileArriving },
      PREVIEW_SOURCE_LIMIT,
      durationSeconds,
    ),
  );
  kept = { path, size, modified: mtime, buffer };
  return buffer;
}

/** Drops the kept preview (another source, results shown, the screen left). */
export function forgetSourcePreview(): void {
  kept = null;
}

const piecePeaks = peaksFromPieces();

let previewContext: OfflineAudioContext | null = null;
// One function for every preview, so the check of the page's own conversion is made once.
const handOver = (bytes: Uint8Array) => {
  previewContext ??= new OfflineAudioContext(1, 1, CONTEXT_SAMPLE_RATE);
  return previewContext.decodeAudioData(ownedArrayBuffer(bytes));
};

/**
 * The preview of a song as it arrives: a long PCM WAV converted on the page (or decoded in
 * pieces) while the rest is still being read, its peak table made on the way; anything else
 * whole, by the audio input. On an offline
 * context at the shared context's rate: the same samples the shared context would give,
 * without opening the output device to look at a song (creating the shared context can hold
 * the page for most of a second). The bytes are handed over, not copied: they are read for
 * this decode alone.
 */
export function decodePreviewArriving(
  arriving: ArrivingBytes,
  name = 'source.wav',
): Promise<AudioBuffer> {
  return decodeArrivingAudio(arriving, {
    decode: handOver,
    // Anything not decoded in pieces is read by the audio input (AIFF too, which the page's
    // decoder cannot read), at the preview's rate, folded to stereo.
    // A song longer than a preview holds (an MP3 without a length header counted by its
    // frames) is refused before it is decoded.
    decodeWhole: async (bytes) => {
      try {
        const options = { sampleRate: CONTEXT_SAMPLE_RATE, maxSeconds: PREVIEW_MAX_SECONDS };
        return decodedToBuffer(await decodeAudioInput(bytes, name, options));
      } catch (error) {
        throw error instanceof AudioTooLongError ? tooLongToPreview(error.seconds) : error;
      }
    },
    createBuffer: (numberOfChannels, length, sampleRate) =>
      new AudioBuffer({ numberOfChannels, length, sampleRate }),
    sampleRate: CONTEXT_SAMPLE_RATE,
    onPiece: piecePeaks,
    convertOnPage: true,
  });
}
