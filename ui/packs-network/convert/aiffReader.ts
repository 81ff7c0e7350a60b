// The conversion's AIFF / AIFF-C reader: planar audio plus markers and the
// application-specific chunks, where the OP-1 keeps its patch record. The chunks are read by
// the audio layer's scan; samples are read here by the conversion's own scale (2^(n-1)).
import {
  type AiffApplChunk,
  type AiffMarkerRecord,
  type AiffSampleFormat,
  scanAiffChunks,
} from '../../audio';
import { readerWork } from './readerWork';
import type { AudioAsset, ConversionResult } from './patchModel';
import { conversionError, conversionOk } from './patchModel';
import { viewOver } from './byteFields';

export type { AiffApplChunk };

export interface AiffInfo {
  asset: AudioAsset;
  bitDepth: number;
  isAifc: boolean;
  compressionType?: string;
  markers: AiffMarkerRecord[];
  appl: AiffApplChunk[];
}

type SampleRead = (view: DataView, at: number) => number;

function sampleRead({ bytesPerSample, float, littleEndian: little }: AiffSampleFormat): SampleRead {
  if (float) {
    return bytesPerSample === 4
      ? (view, at) => view.getFloat32(at, false)
      : (view, at) => view.getFloat64(at, false);
  }
  switch (bytesPerSample) {
    case 1:
      return (view, at) => view.getInt8(at) / 128;
    case 2:
      return (view, at) => view.getInt16(at, little) / 32768;
    case 3:
      return little
        ? (view, at) =>
            (view.getUint8(at) | (view.getUint8(at + 1) << 8) | (view.getInt8(at + 2) << 16)) /
            8388608
        : (view, at) =>
            ((view.getInt8(at) << 16) | (view.getUint8(at + 1) << 8) | view.getUint8(at + 2)) /
            8388608;
    default:
      return (view, at) => view.getInt32(at, little) / 2147483648;
  }
}

/** Everything of an AIFF but its decoded audio: the checks run, nothing is decoded. */
export interface AiffScan extends Omit<AiffInfo, 'asset'> {
  channelCount: number;
  frameCount: number;
  sampleRate: number;
  format: AiffSampleFormat;
  sound: Uint8Array;
}

/**
 * Reads and checks an AIFF's chunks without decoding its samples, for callers that want
 * only its records (the OP-1's patch JSON): recognising a patch costs no audio work.
 */
export function scanAiff(bytes: Uint8Array): ConversionResult<AiffScan> {
  const scanned = scanAiffChunks(bytes);
  return scanned.ok ? conversionOk(scanned.value) : conversionError(scanned.error);
}

export function readAiff(bytes: Uint8Array): ConversionResult<AiffInfo> {
  const scanned = scanAiff(bytes);
  if (!scanned.ok) return scanned;
  const { channelCount, frameCount, sampleRate, format, sound, ...info } = scanned.value;
  const frameBytes = format.bytesPerSample * channelCount;
  const read = sampleRead(format);
  readerWork.samplesDecoded += frameCount * channelCount;
  const channels = Array.from({ length: channelCount }, () => new Float32Array(frameCount));
  const soundView = viewOver(sound);
  for (let frame = 0; frame < frameCount; frame++) {
    const base = frame * frameBytes;
    for (let channel = 0; channel < channelCount; channel++) {
      channels[channel][frame] = read(soundView, base + channel * format.bytesPerSample);
    }
  }
  return conversionOk({ asset: { channels, sampleRate, frameCount }, ...info });
}
