// How long a file runs before it is decoded: the length its header states, or for MPEG audio
// and ADTS (which state none without a Xing header) a walk over the frame headers, so a caller
// can refuse a song too long to hold decoded without decoding any of it.
import type { AudioInputFacts } from './facts';
import { id3v2Length } from './formats';
import { mp4Seconds } from './codedFacts';

// kbit/s by [MPEG-1?][layer 1..3][index]; MPEG-2 and 2.5 share one table per layer group.
const MPEG1_KBPS = [
  [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
  [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
  [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
];
const MPEG2_KBPS = [
  [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
  [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
  [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
];
const MPEG1_RATES = [44100, 48000, 32000];

interface MpegFrame {
  length: number;
  samples: number;
  rate: number;
}

/** The MPEG audio frame whose header is at `at`, or null when none starts there. */
function mpegFrame(b: Uint8Array, at: number): MpegFrame | null {
  if (at + 4 > b.length || b[at] !== 0xff || (b[at + 1] & 0xe0) !== 0xe0) return null;
  const version = (b[at + 1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const layer = 4 - ((b[at + 1] >> 1) & 3); // 1..3; 4 is reserved
  const index = b[at + 2] >> 4;
  const rateIndex = (b[at + 2] >> 2) & 3;
  if (version === 1 || layer === 4 || index === 0 || index === 15 || rateIndex === 3) return null;
  const mpeg1 = version === 3;
  const rate = MPEG1_RATES[rateIndex] / (mpeg1 ? 1 : version === 2 ? 2 : 4);
  const bitrate = (mpeg1 ? MPEG1_KBPS : MPEG2_KBPS)[layer - 1][index] * 1000;
  const padding = (b[at + 2] >> 1) & 1;
  if (layer === 1)
    return { length: (Math.floor((12 * bitrate) / rate) + padding) * 4, samples: 384, rate };
  const samples = layer === 3 && !mpeg1 ? 576 : 1152;
  return { length: Math.floor(((samples / 8) * bitrate) / rate) + padding, samples, rate };
}

/** An ADTS frame at `at`: its length and its 1,024-sample blocks. */
function adtsFrame(b: Uint8Array, at: number): { length: number; samples: number } | null {
  if (at + 7 > b.length || b[at] !== 0xff || (b[at + 1] & 0xf6) !== 0xf0) return null;
  const length = ((b[at + 3] & 3) << 11) | (b[at + 4] << 3) | (b[at + 5] >> 5);
  return length >= 7 ? { length, samples: 1024 * ((b[at + 6] & 3) + 1) } : null;
}

/**
 * Samples of MPEG audio or ADTS counted over its frame headers (work in proportion to the
 * frames, a few bytes read of each), with the first MPEG frame's rate; bytes that break the
 * chain are passed over until the next header.
 */
export function countedMpegSamples(
  b: Uint8Array,
  adts: boolean,
): { samples: number; rate: number } {
  let at = id3v2Length(b);
  let samples = 0;
  let rate = 0;
  while (at < b.length) {
    const frame = adts ? adtsFrame(b, at) : mpegFrame(b, at);
    if (!frame) {
      at++;
      continue;
    }
    samples += frame.samples;
    if (rate === 0 && 'rate' in frame) rate = (frame as MpegFrame).rate;
    at += frame.length;
  }
  return { samples, rate };
}

/** How long the file runs, in seconds, as far as it can be known without decoding it. */
export function statedSeconds(bytes: Uint8Array, facts: AudioInputFacts): number | null {
  if (facts.frames !== null && facts.sampleRate) return facts.frames / facts.sampleRate;
  if (facts.container === 'mp3' || facts.container === 'adts') {
    const { samples, rate } = countedMpegSamples(bytes, facts.container === 'adts');
    const per = rate || facts.sampleRate;
    return samples > 0 && per ? samples / per : null;
  }
  if (facts.container === 'm4a') return mp4Seconds(bytes);
  return null;
}

/** A file that runs longer than the caller can hold decoded. */
export class AudioTooLongError extends Error {
  override name = 'AudioTooLongError';
  constructor(
    readonly fileName: string,
    /** How long the file runs (at least), in seconds. */
    readonly seconds: number,
  ) {
    super(`${fileName} runs ${Math.round(seconds)} s`);
  }
}
