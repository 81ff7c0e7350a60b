// Decoding a long PCM WAV in pieces while it is still arriving: each run of frames goes to the
// platform's decoder as a small WAV of its own (two at a time), and lands in one buffer of the
// whole length. At the decoder's own rate integer and float PCM decode sample by sample, so
// the pieces give exactly the samples of one whole decode; the page gets a short turn per
// piece instead of one long one, and decoding starts with the first piece read. Anything else
// (another rate, a compressed format, a piece the decoder refuses) is one whole decode.
// Each piece's bytes are asked of the source straight into its WAV (a source decoding Base64
// writes them there, with no pass through a whole buffer), and each decoded piece is copied
// into the whole a turn at a time: its memory is fresh, and a piece at once is tens of ms.
import { type ArrivingBytes, nextTask } from '../../host';
import type { AudioBufferLike } from '../analysis/audioBufferLike';
import { viewOf, writeAscii } from '../bytes';
import { converterMatchesPlatform, pcmConverter } from './pcmOnPage';
import { walkRiffChunks, isRiffWave } from './riffChunks';
import { WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_PCM, parseWavHeader } from './wavHeader';

/** Samples (frames × channels) per piece: some twelve seconds of a stereo song. */
export const PIECE_SAMPLES = 1 << 20;
/** Pieces handed to the decoder at once. */
const IN_FLIGHT = 2;
/** Pieces read ahead of the decoders. */
const READ_AHEAD = 2;
/** Bytes looked at for the format and the start of the sample data. */
const HEAD_BYTES = 64 * 1024;
const PIECE_HEADER = 44;

export interface PieceLayout {
  format: number;
  channels: number;
  sampleRate: number;
  bitsPerSample: number;
  blockAlign: number;
  dataStart: number;
  frames: number;
}

/**
 * The layout of a WAV that decodes the same in pieces, from its first bytes: plain integer
 * (8–32 bit) or 32-bit float PCM, mono or stereo, at `rate`, with its whole data chunk in the
 * file and at least two pieces long. Null for anything else.
 */
export function pieceLayout(
  head: Uint8Array,
  fileSize: number,
  rate: number,
  pieceSamples = PIECE_SAMPLES,
): PieceLayout | null {
  if (!isRiffWave(head)) return null;
  let fmtAt = -1;
  let hasData = false;
  for (const chunk of walkRiffChunks(head, 12)) {
    if (chunk.id === 'fmt ' && chunk.dataOffset + 16 <= head.length) fmtAt = chunk.dataOffset;
    if (chunk.id === 'data') {
      hasData = true;
      break;
    }
  }
  if (fmtAt < 0 || !hasData) return null;
  const header = parseWavHeader(head);
  if (!header) return null;
  const { audioFormat: format, channels, sampleRate, bitsPerSample } = header;
  const integer = format === WAVE_FORMAT_PCM && [8, 16, 24, 32].includes(bitsPerSample);
  const float = format === WAVE_FORMAT_IEEE_FLOAT && bitsPerSample === 32;
  const blockAlign = (channels * bitsPerSample) / 8;
  if (!(integer || float) || channels < 1 || channels > 2 || sampleRate !== rate) return null;
  if (viewOf(head).getUint16(fmtAt + 12, true) !== blockAlign) return null;
  if (header.dataEnd > fileSize || header.dataSize % blockAlign !== 0) return null;
  const frames = header.dataSize / blockAlign;
  if (frames * channels < 2 * pieceSamples) return null;
  return {
    format,
    channels,
    sampleRate,
    bitsPerSample,
    blockAlign,
    dataStart: header.dataStart,
    frames,
  };
}

/** A WAV of its own for `dataBytes` bytes of frames of the layout, its data still to be written. */
export function emptyPieceWav(layout: PieceLayout, dataBytes: number): Uint8Array {
  const out = new Uint8Array(PIECE_HEADER + dataBytes);
  const view = viewOf(out);
  writeAscii(view, 0, 'RIFF');
  view.setUint32(4, PIECE_HEADER - 8 + dataBytes, true);
  writeAscii(view, 8, 'WAVEfmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, layout.format, true);
  view.setUint16(22, layout.channels, true);
  view.setUint32(24, layout.sampleRate, true);
  view.setUint32(28, layout.sampleRate * layout.blockAlign, true);
  view.setUint16(32, layout.blockAlign, true);
  view.setUint16(34, layout.bitsPerSample, true);
  writeAscii(view, 36, 'data');
  view.setUint32(40, dataBytes, true);
  return out;
}

/** Frames copied before the clock is looked at. */
const COPY_SLICE_FRAMES = 1 << 16;
/** Copying per turn before the page gets one. */
const COPY_TURN_MS = 8;

/** `piece` into `target` from frame `from`, a turn at a time (the target's memory is fresh). */
async function copyInTurns(piece: AudioBuffer, target: AudioBuffer, from: number) {
  const channels = Array.from({ length: piece.numberOfChannels }, (_, c) =>
    piece.getChannelData(c),
  );
  let turnStart = performance.now();
  for (let s = 0; s < piece.length; s += COPY_SLICE_FRAMES) {
    if (performance.now() - turnStart > COPY_TURN_MS) {
      await nextTask();
      turnStart = performance.now();
    }
    const e = Math.min(piece.length, s + COPY_SLICE_FRAMES);
    channels.forEach((data, c) => target.copyToChannel(data.subarray(s, e), c, from + s));
  }
}

export interface PiecedDecodeDeps {
  /** The platform's decode of the whole file, when it is not decoded in pieces. */
  decode(bytes: Uint8Array): Promise<AudioBuffer>;
  /** Another reader for a file not decoded in pieces (the audio input); `decode` otherwise. */
  decodeWhole?(bytes: Uint8Array): Promise<AudioBuffer>;
  /** The same decoder for bytes made for it alone (it may take them over). */
  decodeOwned?(bytes: Uint8Array): Promise<AudioBuffer>;
  createBuffer(channels: number, length: number, sampleRate: number): AudioBuffer;
  /** The rate the decoder gives. */
  sampleRate: number;
  /** Each decoded piece once it is in `target`, frames from `fromFrame`. */
  onPiece?(piece: AudioBufferLike, fromFrame: number, target: AudioBuffer): void;
  /** Samples per piece, a power of two of at least 512 (`PIECE_SAMPLES` unless given). */
  pieceSamples?: number;
  /**
   * Convert the frames on the page straight into the whole buffer when the converter gives
   * the decoder's samples for this format (checked once, `pcmOnPage.ts`): no piece buffers,
   * no WAVs and no decoder answers on the page.
   */
  convertOnPage?: boolean;
}

/** The decoded file: in pieces when its layout allows, else (or on any refusal) whole. */
export async function decodeArrivingAudio(
  arriving: ArrivingBytes,
  deps: PiecedDecodeDeps,
): Promise<AudioBuffer> {
  let layout: PieceLayout | null = null;
  try {
    const head = await arriving.upTo(HEAD_BYTES);
    layout = pieceLayout(
      head.subarray(0, Math.min(HEAD_BYTES, arriving.size)),
      arriving.size,
      deps.sampleRate,
      deps.pieceSamples,
    );
  } catch {
    layout = null;
  }
  if (layout && deps.convertOnPage && (await converterMatchesPlatform(layout, deps.decode))) {
    try {
      return await convertOnPage(arriving, layout, deps);
    } catch {
      // Bytes that did not arrive in order: the whole decode gives the answer (or its error).
      return (deps.decodeWhole ?? deps.decode)(await arriving.whole);
    }
  }
  if (layout) {
    try {
      return await decodePieces(arriving, layout, deps);
    } catch {
      // A refused or misshapen piece: the whole decode gives the answer (or its error).
    }
  }
  return (deps.decodeWhole ?? deps.decode)(await arriving.whole);
}

async function decodePieces(
  arriving: ArrivingBytes,
  layout: PieceLayout,
  deps: PiecedDecodeDeps,
): Promise<AudioBuffer> {
  const { channels, frames, blockAlign, dataStart } = layout;
  const pieceFrames = (deps.pieceSamples ?? PIECE_SAMPLES) / channels;
  const count = Math.ceil(frames / pieceFrames);
  const target = deps.createBuffer(channels, frames, layout.sampleRate);
  const decodeOwned = deps.decodeOwned ?? deps.decode;
  let next = 0;
  let failed = false;
  // The pieces' bytes are read one after another, up to READ_AHEAD pieces past the one last
  // taken by a decoder, so a decoder that frees up finds its next piece ready.
  const reads: Promise<Uint8Array>[] = [];
  const readPiece = (k: number, after: Promise<unknown>) =>
    after.then(async () => {
      await nextTask();
      const from = k * pieceFrames;
      const to = Math.min(frames, from + pieceFrames);
      const wav = emptyPieceWav(layout, (to - from) * blockAlign);
      if (!failed) {
        const at = (frame: number) => dataStart + frame * blockAlign;
        await arriving.copyRange(at(from), at(to), wav, PIECE_HEADER);
      }
      return wav;
    });
  const readUpTo = (k: number) => {
    for (let j = reads.length; j < Math.min(count, k); j++) {
      const previous = reads[j - 1]?.catch(() => undefined) ?? Promise.resolve();
      const read = readPiece(j, previous);
      // A piece read ahead may never be taken once another has failed.
      read.catch(() => undefined);
      reads.push(read);
    }
  };
  const run = async () => {
    while (next < count && !failed) {
      const k = next++;
      readUpTo(k + 1 + READ_AHEAD);
      const from = k * pieceFrames;
      const to = Math.min(frames, from + pieceFrames);
      const wav = await reads[k];
      if (failed) return;
      const piece = await decodeOwned(wav);
      // The decoder's answer took a turn of its own (making the piece's buffer); the copies
      // start in the next.
      await nextTask();
      if (failed) return;
      if (
        piece.length !== to - from ||
        piece.numberOfChannels !== channels ||
        piece.sampleRate !== layout.sampleRate
      )
        throw new Error('a piece decoded to another shape');
      await copyInTurns(piece, target, from);
      if (failed) return;
      deps.onPiece?.(piece, from, target);
    }
  };
  await Promise.all(
    Array.from({ length: Math.min(IN_FLIGHT, count) }, () =>
      run().catch((error: unknown) => {
        failed = true;
        throw error;
      }),
    ),
  );
  return target;
}

/**
 * Frames converted per run: a run's bytes pass through one small buffer, used again, and a
 * run is short even before the page's compiler has optimised the loop.
 */
const CONVERT_FRAMES = 1 << 14;

/** The frames converted on the page into the whole buffer, a turn of about 8 ms at a time. */
async function convertOnPage(
  arriving: ArrivingBytes,
  layout: PieceLayout,
  deps: PiecedDecodeDeps,
): Promise<AudioBuffer> {
  const { channels, frames, blockAlign, dataStart } = layout;
  const target = deps.createBuffer(channels, frames, layout.sampleRate);
  const outputs = Array.from({ length: channels }, (_, c) => target.getChannelData(c));
  const convert = pcmConverter(layout);
  const run = new Uint8Array(CONVERT_FRAMES * blockAlign);
  const view = new DataView(run.buffer);
  // The check of the conversion (or the caller's own work) had this task.
  await nextTask();
  let turnStart = performance.now();
  for (let from = 0; from < frames; from += CONVERT_FRAMES) {
    const to = Math.min(frames, from + CONVERT_FRAMES);
    await arriving.copyRange(dataStart + from * blockAlign, dataStart + to * blockAlign, run, 0);
    convert(view, to - from, outputs, from);
    deps.onPiece?.(
      {
        numberOfChannels: channels,
        sampleRate: layout.sampleRate,
        length: to - from,
        duration: (to - from) / layout.sampleRate,
        getChannelData: (c) => outputs[c].subarray(from, to),
      },
      from,
      target,
    );
    if (performance.now() - turnStart > COPY_TURN_MS) {
      await nextTask();
      turnStart = performance.now();
    }
  }
  return target;
}
