// The plain 16-bit PCM WAV: its writer, and the normaliser that turns any integer or
// float WAV into one (surround folded to stereo).
import { type ByteSource, toBytes, viewOf, writeAscii } from '../bytes';
import { downmixS16ToStereo } from './downmix';
import { writeRiffAndPcmFmt } from './riffWriter';
import {
  convertF32ToS16,
  convertF64ToS16,
  convertS24ToS16,
  convertS32ToS16,
  convertU8ToS16,
} from './sampleConversion';
import {
  WAVE_FORMAT_IEEE_FLOAT,
  WAVE_FORMAT_PCM,
  extractWavPcm,
  hasUsableLayout,
  parseWavHeader,
} from './wavHeader';

export interface NormalisedWav {
  /** A 16-bit PCM WAV written by `buildPcm16Wav`. */
  wav: Uint8Array;
  sampleRate: number;
  /** 1 or 2. */
  channels: number;
  sourceBitDepth: number;
}

export function buildPcm16Wav(
  samples: ByteSource,
  sampleRate: number,
  channels: number,
): Uint8Array {
  return buildPcmWav(samples, sampleRate, channels, 16);
}

/**
 * A plain WAV around sample bytes in their own format: integer PCM of 8, 16, 24 or 32 bits,
 * or IEEE float of 32 or 64 bits. A float file gets the 18-byte "fmt " chunk and the
 * "fact" chunk that non-PCM formats call for; an odd data length gets the RIFF pad byte.
 */
export function buildPcmWav(
  samples: ByteSource,
  sampleRate: number,
  channels: number,
  bitsPerSample: number,
  float = false,
): Uint8Array {
  const data = toBytes(samples);
  const pad = data.length % 2;
  const dataAt = float ? 58 : 44;
  const out = new Uint8Array(dataAt + data.length + pad);
  const view = viewOf(out);
  writeRiffAndPcmFmt(
    view,
    out.length,
    channels,
    sampleRate,
    bitsPerSample,
    float ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM,
  );
  if (float) {
    view.setUint32(16, 18, true);
    view.setUint16(36, 0, true); // no extension bytes
    writeAscii(view, 38, 'fact');
    view.setUint32(42, 4, true);
    view.setUint32(46, Math.floor(data.length / ((channels * bitsPerSample) / 8)), true);
  }
  writeAscii(view, dataAt - 8, 'data');
  view.setUint32(dataAt - 4, data.length, true);
  out.set(data, dataAt);
  return out;
}

function toS16(format: number, bits: number, data: Uint8Array): Uint8Array | null {
  if (format === WAVE_FORMAT_IEEE_FLOAT) {
    if (bits === 32) return convertF32ToS16(data);
    if (bits === 64) return convertF64ToS16(data);
    return null;
  }
  if (format !== WAVE_FORMAT_PCM) return null;
  switch (bits) {
    case 8:
      return convertU8ToS16(data);
    case 16:
      return data;
    case 24:
      return convertS24ToS16(data);
    case 32:
      return convertS32ToS16(data);
    default:
      return null;
  }
}

/** Any supported WAV as 16-bit PCM, or null; never throws. */
export function normaliseWavToS16(source: ByteSource): NormalisedWav | null {
  try {
    const bytes = toBytes(source);
    const header = parseWavHeader(bytes);
    if (!header || !hasUsableLayout(header, 'normaliseWavToS16')) return null;
    const data = extractWavPcm(bytes, header);
    if (!data) return null;
    let samples = toS16(header.audioFormat, header.bitsPerSample, data);
    if (!samples) return null;
    let channels = header.channels;
    if (channels > 2) {
      samples = downmixS16ToStereo(samples, channels, header.channelMask);
      channels = 2;
    }
    return {
      wav: buildPcm16Wav(samples, header.sampleRate, channels),
      sampleRate: header.sampleRate,
      channels,
      sourceBitDepth: header.bitsPerSample,
    };
  } catch {
    return null;
  }
}
