// The conversion's AIFF / AIFF-C reader: planar audio plus markers and the
// application-specific chunks, where the OP-1 keeps its patch record.
import {
  MAX_AUDIO_CHANNELS,
  isUsableChannelCount,
  isUsableSampleRate,
  readExtended80,
} from '../../audio';
import { unsupportedRateText } from './layoutTexts';
import { readerWork } from './readerWork';
import type { AudioAsset, ConversionResult } from './patchModel';
import { conversionError, conversionOk } from './patchModel';
import { chunkBody, fourCC, startsWithCode, viewOver, walkChunks } from './byteFields';

export interface AiffMarkerRecord {
  id: number;
  position: number;
  name: string;
}

export interface AiffApplChunk {
  signature: string;
  bytes: Uint8Array;
}

export interface AiffInfo {
  asset: AudioAsset;
  bitDepth: number;
  isAifc: boolean;
  compressionType?: string;
  markers: AiffMarkerRecord[];
  appl: AiffApplChunk[];
}

const INTEGER_TYPES = new Set(['NONE', 'none', 'twos', 'sowt']);
const FLOAT32_TYPES = new Set(['fl32', 'FL32']);
const FLOAT64_TYPES = new Set(['fl64', 'FL64']);

function readMarkers(body: Uint8Array): AiffMarkerRecord[] | string {
  if (body.length < 2) return 'AIFF MARK chunk runs past the end of the file';
  const view = viewOver(body);
  const count = view.getUint16(0, false);
  const markers: AiffMarkerRecord[] = [];
  let at = 2;
  for (let index = 0; index < count; index++) {
    if (at + 7 > body.length) return 'AIFF MARK chunk runs past the end of the file';
    const nameLength = body[at + 6];
    if (at + 7 + nameLength > body.length) return 'AIFF MARK chunk runs past the end of the file';
    let name = '';
    for (let i = 0; i < nameLength; i++) name += String.fromCharCode(body[at + 7 + i]);
    markers.push({ id: view.getUint16(at, false), position: view.getUint32(at + 2, false), name });
    const recordLength = 7 + nameLength;
    at += recordLength + (recordLength & 1);
  }
  return markers;
}

interface SampleLayout {
  bytesPerSample: number;
  read: (view: DataView, at: number) => number;
}

function sampleLayout(compression: string | undefined, bits: number): SampleLayout | string {
  if (compression === undefined || INTEGER_TYPES.has(compression)) {
    if (bits < 1 || bits > 32) return `unsupported AIFF sample size ${bits} bits`;
    const bytesPerSample = Math.ceil(bits / 8);
    const little = compression === 'sowt';
    switch (bytesPerSample) {
      case 1:
        return { bytesPerSample, read: (view, at) => view.getInt8(at) / 128 };
      case 2:
        return { bytesPerSample, read: (view, at) => view.getInt16(at, little) / 32768 };
      case 3:
        return {
          bytesPerSample,
          read: little
            ? (view, at) =>
                (view.getUint8(at) | (view.getUint8(at + 1) << 8) | (view.getInt8(at + 2) << 16)) /
                8388608
            : (view, at) =>
                ((view.getInt8(at) << 16) | (view.getUint8(at + 1) << 8) | view.getUint8(at + 2)) /
                8388608,
        };
      default:
        return { bytesPerSample, read: (view, at) => view.getInt32(at, little) / 2147483648 };
    }
  }
  if (FLOAT32_TYPES.has(compression)) {
    return { bytesPerSample: 4, read: (view, at) => view.getFloat32(at, false) };
  }
  if (FLOAT64_TYPES.has(compression)) {
    return { bytesPerSample: 8, read: (view, at) => view.getFloat64(at, false) };
  }
  return `unsupported AIFF-C compression type '${compression}'`;
}

/** Everything of an AIFF but its decoded audio: the checks run, nothing is decoded. */
export interface AiffScan extends Omit<AiffInfo, 'asset'> {
  channelCount: number;
  frameCount: number;
  sampleRate: number;
  layout: SampleLayout;
  sound: Uint8Array;
}

/**
 * Reads and checks an AIFF's chunks without decoding its samples, for callers that want
 * only its records (the OP-1's patch JSON): recognising a patch costs no audio work.
 */
export function scanAiff(bytes: Uint8Array): ConversionResult<AiffScan> {
  if (!startsWithCode(bytes, 'FORM')) return conversionError('not an AIFF (no FORM)');
  const formType = fourCC(bytes, 8);
  if (formType !== 'AIFF' && formType !== 'AIFC') {
    return conversionError(`unexpected FORM type ${formType}`);
  }
  const isAifc = formType === 'AIFC';
  const view = viewOver(bytes);
  let channelCount = 1;
  let commFrames = 0;
  let bits = 16;
  let sampleRate = 44100;
  let compressionType: string | undefined;
  let sound: Uint8Array | undefined;
  let markers: AiffMarkerRecord[] = [];
  const appl: AiffApplChunk[] = [];

  for (const chunk of walkChunks(bytes, false)) {
    const body = chunkBody(bytes, chunk);
    if (chunk.id === 'COMM') {
      if (body.length < 18) return conversionError('AIFF COMM chunk is truncated');
      channelCount = view.getUint16(chunk.body, false);
      commFrames = view.getUint32(chunk.body + 2, false);
      bits = view.getUint16(chunk.body + 6, false);
      sampleRate = readExtended80(view, chunk.body + 8);
      if (isAifc && body.length >= 22) compressionType = fourCC(bytes, chunk.body + 18);
    } else if (chunk.id === 'SSND') {
      const offset = body.length >= 4 ? view.getUint32(chunk.body, false) : 0;
      if (chunk.size < 8 || offset > chunk.size - 8) return conversionError('invalid SSND chunk');
      // Declared sizes past the end of the file are cut to what it holds.
      sound = body.subarray(Math.min(body.length, 8 + offset));
    } else if (chunk.id === 'MARK') {
      const read = readMarkers(body);
      if (typeof read === 'string') return conversionError(read);
      markers = read;
    } else if (chunk.id === 'APPL' && body.length >= 4) {
      appl.push({ signature: fourCC(body, 0), bytes: body.slice(4) });
    }
  }
  if (!sound) return conversionError('AIFF has no SSND');
  if (channelCount < 1) return conversionError('AIFF COMM declares no channels');
  if (!isUsableChannelCount(channelCount)) {
    return conversionError(
      `AIFF COMM declares ${channelCount} channels (at most ${MAX_AUDIO_CHANNELS} supported)`,
    );
  }
  if (!(sampleRate > 0) || !Number.isFinite(sampleRate)) {
    return conversionError('AIFF COMM declares no usable sample rate');
  }
  if (!isUsableSampleRate(sampleRate)) {
    return conversionError(`AIFF COMM declares ${unsupportedRateText(sampleRate)}`);
  }
  const layout = sampleLayout(compressionType, bits);
  if (typeof layout === 'string') return conversionError(layout);

  const frameBytes = layout.bytesPerSample * channelCount;
  let frameCount = Math.trunc(sound.length / frameBytes);
  if (commFrames > 0) frameCount = Math.min(frameCount, commFrames);
  const scan: AiffScan = {
    channelCount,
    frameCount,
    sampleRate,
    layout,
    sound,
    bitDepth: bits,
    isAifc,
    markers,
    appl,
  };
  if (compressionType !== undefined) scan.compressionType = compressionType;
  return conversionOk(scan);
}

export function readAiff(bytes: Uint8Array): ConversionResult<AiffInfo> {
  const scanned = scanAiff(bytes);
  if (!scanned.ok) return scanned;
  const { channelCount, frameCount, sampleRate, layout, sound, ...info } = scanned.value;
  const frameBytes = layout.bytesPerSample * channelCount;
  readerWork.samplesDecoded += frameCount * channelCount;
  const channels = Array.from({ length: channelCount }, () => new Float32Array(frameCount));
  const soundView = viewOver(sound);
  for (let frame = 0; frame < frameCount; frame++) {
    const base = frame * frameBytes;
    for (let channel = 0; channel < channelCount; channel++) {
      channels[channel][frame] = layout.read(soundView, base + channel * layout.bytesPerSample);
    }
  }
  return conversionOk({ asset: { channels, sampleRate, frameCount }, ...info });
}
