// The conversion's WAV reader and writer: any PCM or float WAV into planar audio, and
// planar audio out as 16-bit PCM with a unity-note "smpl" chunk and extra chunks.
import type { AudioAsset, ConversionResult } from './patchModel';
import { conversionError, conversionOk } from './patchModel';
import { chunkBody, startsWithCode, viewOver, walkChunks } from './byteFields';
import { MAX_AUDIO_CHANNELS, isUsableChannelCount, isUsableSampleRate } from '../../audio';
import { unsupportedRateText } from '../../audio';
import { readerWork } from './readerWork';

export interface WavChunk {
  id: string;
  bytes: Uint8Array;
}

export interface WavAssetInfo {
  asset: AudioAsset;
  bitDepth: number;
  extraChunks: WavChunk[];
}

const FORMAT_FLOAT = 3;
const FORMAT_EXTENSIBLE = 0xfffe;
const SMPL_BODY_SIZE = 36;

interface WavFormat {
  code: number;
  channels: number;
  sampleRate: number;
  bits: number;
}

/** What a WAV's header says and where its samples are, checked as the reader checks them. */
interface WavLayout {
  format: WavFormat;
  data: Uint8Array;
  extraChunks: WavChunk[];
}

/**
 * A WAV's chunks, checked as `parseWavAsset` checks them, without decoding its samples:
 * what recognising a file needs. Answers the extra chunks (a TNGE record, say).
 */
export function inspectWavAsset(bytes: Uint8Array): ConversionResult<WavChunk[]> {
  const layout = readWavLayout(bytes);
  return layout.ok ? conversionOk(layout.value.extraChunks) : layout;
}

export function parseWavAsset(bytes: Uint8Array): ConversionResult<WavAssetInfo> {
  const layout = readWavLayout(bytes);
  if (!layout.ok) return layout;
  const { data, format, extraChunks } = layout.value;
  return conversionOk({ asset: decodeWavPcm(data, format), bitDepth: format.bits, extraChunks });
}

function readWavLayout(bytes: Uint8Array): ConversionResult<WavLayout> {
  if (!startsWithCode(bytes, 'RIFF') || !startsWithCode(bytes, 'WAVE', 8)) {
    return conversionError('not a RIFF/WAVE file');
  }
  const view = viewOver(bytes);
  const format: WavFormat = { code: 1, channels: 1, sampleRate: 44100, bits: 16 };
  let data: Uint8Array | undefined;
  const extraChunks: WavChunk[] = [];
  for (const chunk of walkChunks(bytes, true)) {
    const body = chunkBody(bytes, chunk);
    if (chunk.id === 'fmt ') {
      if (body.length < 16) return conversionError('WAV "fmt " chunk is truncated');
      format.code = view.getUint16(chunk.body, true);
      // An extensible header carries the real format code as its sub-format.
      if (format.code === FORMAT_EXTENSIBLE && body.length >= 26) {
        format.code = view.getUint16(chunk.body + 24, true);
      }
      format.channels = view.getUint16(chunk.body + 2, true);
      format.sampleRate = view.getUint32(chunk.body + 4, true);
      format.bits = view.getUint16(chunk.body + 14, true);
    } else if (chunk.id === 'data') {
      data = body;
    } else if (chunk.id === 'fact' || (chunk.id === 'smpl' && chunk.size >= SMPL_BODY_SIZE)) {
      continue;
    } else {
      extraChunks.push({ id: chunk.id, bytes: body.slice() });
    }
  }
  if (!data) return conversionError('WAV has no data chunk');
  if (format.channels < 1) return conversionError('WAV "fmt " declares no channels');
  if (!isUsableChannelCount(format.channels)) {
    return conversionError(
      `WAV "fmt " declares ${format.channels} channels (at most ${MAX_AUDIO_CHANNELS} supported)`,
    );
  }
  if (format.bits < 8) {
    return conversionError(`WAV "fmt " declares ${format.bits}-bit samples (at least 8 needed)`);
  }
  if (!(format.sampleRate > 0)) return conversionError('WAV "fmt " declares no sample rate');
  if (!isUsableSampleRate(format.sampleRate)) {
    return conversionError(`WAV "fmt " declares ${unsupportedRateText(format.sampleRate)}`);
  }
  return conversionOk({ format, data, extraChunks });
}

type SampleReader = (view: DataView, at: number) => number;

function sampleReader(code: number, bits: number): SampleReader | undefined {
  if (code === FORMAT_FLOAT && bits === 32) return (view, at) => view.getFloat32(at, true);
  switch (bits) {
    case 16:
      return (view, at) => view.getInt16(at, true) / 32768;
    case 24:
      return (view, at) =>
        (view.getUint8(at) | (view.getUint8(at + 1) << 8) | (view.getInt8(at + 2) << 16) | 0) /
        8388608;
    case 32:
      return (view, at) => view.getInt32(at, true) / 2147483648;
    case 8:
      return (view, at) => (view.getUint8(at) - 128) / 128;
    default:
      return undefined;
  }
}

/** Interleaved little-endian samples into planar floats; unknown layouts decode as silence. */
function decodeWavPcm(data: Uint8Array, format: WavFormat): AudioAsset {
  const bytesPerSample = Math.trunc(format.bits / 8);
  const frameBytes = bytesPerSample * format.channels;
  const frameCount = Math.trunc(data.length / frameBytes);
  const channels = Array.from({ length: format.channels }, () => new Float32Array(frameCount));
  const read = sampleReader(format.code, format.bits);
  readerWork.wavDecodes++;
  readerWork.samplesDecoded += frameCount * format.channels;
  if (read) {
    const view = viewOver(data);
    for (let frame = 0; frame < frameCount; frame++) {
      const base = frame * frameBytes;
      for (let channel = 0; channel < format.channels; channel++) {
        channels[channel][frame] = read(view, base + channel * bytesPerSample);
      }
    }
  }
  return { channels, sampleRate: format.sampleRate, frameCount };
}

export interface WriteWavOptions {
  rootNote?: number;
  extraChunks?: readonly WavChunk[];
}

function paddedLength(size: number): number {
  return size + (size & 1);
}

export function writeWavAsset(asset: AudioAsset, options: WriteWavOptions = {}): Uint8Array {
  const channelCount = asset.channels.length;
  const frames = asset.frameCount;
  const dataSize = frames * channelCount * 2;
  const extras = options.extraChunks ?? [];
  const hasSmpl = options.rootNote !== undefined;
  let total = 12 + 8 + 16 + (hasSmpl ? 8 + SMPL_BODY_SIZE : 0);
  for (const chunk of extras) total += 8 + paddedLength(chunk.bytes.length);
  total += 8 + paddedLength(dataSize);

  const out = new Uint8Array(total);
  const view = viewOver(out);
  let at = 0;
  const code = (text: string) => {
    for (let i = 0; i < 4; i++) out[at + i] = text.charCodeAt(i);
    at += 4;
  };
  const u32 = (value: number) => {
    view.setUint32(at, value, true);
    at += 4;
  };
  const u16 = (value: number) => {
    view.setUint16(at, value, true);
    at += 2;
  };
  code('RIFF');
  u32(total - 8);
  code('WAVE');
  code('fmt ');
  u32(16);
  u16(1);
  u16(channelCount);
  u32(asset.sampleRate);
  u32(asset.sampleRate * channelCount * 2);
  u16(channelCount * 2);
  u16(16);
  if (hasSmpl) {
    code('smpl');
    u32(SMPL_BODY_SIZE);
    view.setUint32(at + 12, options.rootNote ?? 0, true);
    at += SMPL_BODY_SIZE;
  }
  for (const chunk of extras) {
    code(chunk.id);
    u32(chunk.bytes.length);
    out.set(chunk.bytes, at);
    at += paddedLength(chunk.bytes.length);
  }
  code('data');
  u32(dataSize);
  for (let frame = 0; frame < frames; frame++) {
    for (let channel = 0; channel < channelCount; channel++) {
      const sample = asset.channels[channel][frame];
      const clamped =
        sample === undefined || Number.isNaN(sample) ? 0 : Math.max(-1, Math.min(1, sample));
      view.setInt16(at, Math.floor(clamped * 32767 + 0.5), true);
      at += 2;
    }
  }
  return out;
}
