// What a file says about its audio before anything is decoded: container, the file's own rate,
// depth, channels and frames, and the root note and loop it carries. WAV and AIFF are read and
// checked here (the program decodes them itself); a file that cannot be used is refused with a
// reason a user can act on.
import { scanAiffChunks } from '../aiff/aiffScan';
import { readTngeMetadataFromBytes } from '../tnge/tngeReader';
import { isUsableChannelCount, isUsableSampleRate } from '../wav/layoutLimits';
import { sampleReaderFor } from '../wav/pcmOnPage';
import { readSmplChunk } from '../wav/smplChunk';
import { WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_PCM, parseWavHeader } from '../wav/wavHeader';
import { AUDIO_FORMAT_NAMES, type AudioContainer } from './formats';

export interface AudioInputFacts {
  container: AudioContainer;
  /** The file's own rate in Hz; null when its header does not say. */
  sampleRate: number | null;
  /** Bits per sample of a PCM or lossless file; null for a lossy codec. */
  bitDepth: number | null;
  isFloat: boolean;
  /** The file's own channel count (before any fold to stereo); null when its header does not say. */
  channels: number | null;
  /** Frames the header declares; null when it does not (the decode then counts them). */
  frames: number | null;
  /** The "smpl" unity note (0-127), else the device record's "sound.rootnote"; null when neither. */
  rootNote: number | null;
  /** The first "smpl" loop, frames at the file's own rate. */
  loop: { start: number; end: number } | null;
  /** The speaker mask of an extensible WAV, 0 otherwise. */
  channelMask: number;
}

/** A file the audio input cannot use: `reason` is a sentence the user reads after its name. */
export class AudioInputError extends Error {
  constructor(
    readonly fileName: string,
    readonly reason: string,
    /** What the decoder said, when the platform's decoder refused the file. */
    readonly decoderError?: unknown,
  ) {
    super(reason);
    this.name = 'AudioInputError';
  }
}

export const NOT_AUDIO_REASON = `Not a format this program reads (it reads ${AUDIO_FORMAT_NAMES}).`;
export const UNDECODABLE_REASON =
  'The format may not be supported. Try converting to 16-bit WAV first.';
/**
 * A file named as audio whose contents match no audio format, and which the platform's decoder
 * could not read either: no conversion advice, as nothing says it is audio at all.
 */
export const UNRECOGNISED_REASON = `Its contents are not audio in any format this program reads (${AUDIO_FORMAT_NAMES}): the file may be damaged, or not an audio file despite its name.`;
/** Why a file the platform's decoder refused cannot be used, by what the file looked like. */
export const undecodableReason = (container: AudioContainer): string =>
  container === 'other' ? UNRECOGNISED_REASON : UNDECODABLE_REASON;
export const EMPTY_REASON = 'The file holds no audio.';
/** A WAV whose format chunk is missing (before or after its data) or all zeros. */
export const NO_FORMAT_REASON =
  'This WAV does not say how its audio is stored (it has no "fmt " chunk). Save it again as PCM WAV.';

const grouped = (n: number) => n.toLocaleString('en-US');

function layoutReason(channels: number, rate: number): string | null {
  if (isUsableChannelCount(channels) && isUsableSampleRate(rate)) return null;
  return `The file declares ${channels} channels at ${grouped(rate)} Hz, which no sampler plays.`;
}

function isMidiNote(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= 127;
}

/** The unity note of "smpl", else the device record's root note. */
function wavRootNote(bytes: Uint8Array, smplNote: number): number | null {
  if (isMidiNote(smplNote)) return smplNote;
  const root = readTngeMetadataFromBytes(bytes)?.['sound.rootnote'];
  return isMidiNote(root) ? root : null;
}

export function wavFacts(bytes: Uint8Array, fileName: string): AudioInputFacts {
  const header = parseWavHeader(bytes);
  if (!header) {
    throw new AudioInputError(
      fileName,
      'The WAV header is damaged, or the file holds no audio data.',
    );
  }
  const { audioFormat, bitsPerSample: bits, channels, sampleRate } = header;
  if (audioFormat === 0 && channels === 0 && sampleRate === 0 && bits === 0) {
    throw new AudioInputError(fileName, NO_FORMAT_REASON);
  }
  if (audioFormat !== WAVE_FORMAT_PCM && audioFormat !== WAVE_FORMAT_IEEE_FLOAT) {
    throw new AudioInputError(
      fileName,
      `This WAV is compressed (format code ${audioFormat}), which this program does not read. Save it again as PCM WAV.`,
    );
  }
  const float = audioFormat === WAVE_FORMAT_IEEE_FLOAT;
  if (!sampleReaderFor({ float, bitsPerSample: bits })) {
    const kind = float ? `${bits}-bit float` : `${bits}-bit`;
    throw new AudioInputError(
      fileName,
      `This WAV holds ${kind} samples, which this program does not read. Save it again as 16- or 24-bit WAV.`,
    );
  }
  const layout = layoutReason(channels, sampleRate);
  if (layout) throw new AudioInputError(fileName, layout);
  const present = Math.max(0, Math.min(header.dataEnd, bytes.length) - header.dataStart);
  const frames = Math.floor(present / (channels * (bits / 8)));
  if (frames === 0) throw new AudioInputError(fileName, EMPTY_REASON);
  const smpl = readSmplChunk(bytes);
  const loop =
    smpl.hasLoopData && smpl.loopEndFrames > smpl.loopStartFrames
      ? { start: smpl.loopStartFrames, end: smpl.loopEndFrames }
      : null;
  return {
    container: 'wav',
    sampleRate,
    bitDepth: bits,
    isFloat: float,
    channels,
    frames,
    rootNote: wavRootNote(bytes, smpl.midiNote),
    loop,
    channelMask: header.channelMask,
  };
}

/** An extended-float rate a hair off a whole number (as some writers store it) is that number. */
function wholeRate(rate: number): number {
  return Math.abs(rate - Math.round(rate)) < 0.01 ? Math.round(rate) : rate;
}

export function aiffFacts(bytes: Uint8Array, fileName: string): AudioInputFacts {
  const scan = scanAiffChunks(bytes);
  if (!scan.ok) {
    throw new AudioInputError(
      fileName,
      `This AIFF could not be read (${scan.error}). Save it again as WAV.`,
    );
  }
  const { channelCount, sampleRate, frameCount, format, bitDepth } = scan.value;
  if (frameCount === 0) throw new AudioInputError(fileName, EMPTY_REASON);
  return {
    container: 'aiff',
    sampleRate: wholeRate(sampleRate),
    bitDepth: format.float ? format.bytesPerSample * 8 : bitDepth,
    isFloat: format.float,
    channels: channelCount,
    frames: frameCount,
    rootNote: null,
    loop: null,
    channelMask: 0,
  };
}
