// The one AIFF reader: an AIFF / AIFF-C file's chunks read and checked without decoding its
// samples, the layout from "COMM" (the rate as the file states it), where "SSND" holds the
// sound, the markers and the application chunks. The audio input, the patch conversion and
// the editor's OP-1 drum kit import all read AIFF through this and its chunk walk.
import { readAscii } from '../bytes';
import { readExtended80 } from './extended80';
import { MAX_AUDIO_CHANNELS, isUsableChannelCount, isUsableSampleRate } from '../wav/layoutLimits';
import { MAX_AUDIO_SAMPLE_RATE, MIN_AUDIO_SAMPLE_RATE } from '../wav/layoutLimits';

export interface AiffMarkerRecord {
  id: number;
  position: number;
  name: string;
}

export interface AiffApplChunk {
  signature: string;
  bytes: Uint8Array;
}

/** How one sample is stored. */
export interface AiffSampleFormat {
  bytesPerSample: number;
  float: boolean;
  littleEndian: boolean;
}

export interface AiffScan {
  /** Whether the file has a "COMM" chunk (without one the layout is the defaults below). */
  hasComm: boolean;
  channelCount: number;
  /** Whole frames the file holds (the "COMM" count when the sound holds more). */
  frameCount: number;
  sampleRate: number;
  bitDepth: number;
  isAifc: boolean;
  compressionType?: string;
  format: AiffSampleFormat;
  /** The sound data the file really holds (declared sizes past its end are cut). */
  sound: Uint8Array;
  markers: AiffMarkerRecord[];
  appl: AiffApplChunk[];
}

export type AiffScanResult = { ok: true; value: AiffScan } | { ok: false; error: string };

const INTEGER_TYPES = new Set(['NONE', 'none', 'twos', 'sowt']);
const FLOAT32_TYPES = new Set(['fl32', 'FL32']);
const FLOAT64_TYPES = new Set(['fl64', 'FL64']);

/** The refusal text for a rate no audio engine plays. */
export function unsupportedRateText(rate: number): string {
  return `a sample rate of ${rate} Hz (${MIN_AUDIO_SAMPLE_RATE} to ${MAX_AUDIO_SAMPLE_RATE} Hz supported)`;
}

const fail = (error: string): AiffScanResult => ({ ok: false, error });

function readMarkers(body: Uint8Array): AiffMarkerRecord[] | string {
  if (body.length < 2) return 'AIFF MARK chunk runs past the end of the file';
  const view = new DataView(body.buffer, body.byteOffset, body.byteLength);
  const count = view.getUint16(0, false);
  const markers: AiffMarkerRecord[] = [];
  let at = 2;
  for (let index = 0; index < count; index++) {
    if (at + 7 > body.length) return 'AIFF MARK chunk runs past the end of the file';
    const nameLength = body[at + 6];
    if (at + 7 + nameLength > body.length) return 'AIFF MARK chunk runs past the end of the file';
    const name = readAscii(body, at + 7, nameLength);
    markers.push({ id: view.getUint16(at, false), position: view.getUint32(at + 2, false), name });
    const recordLength = 7 + nameLength;
    at += recordLength + (recordLength & 1);
  }
  return markers;
}

function sampleFormat(compression: string | undefined, bits: number): AiffSampleFormat | string {
  if (compression === undefined || INTEGER_TYPES.has(compression)) {
    if (bits < 1 || bits > 32) return `unsupported AIFF sample size ${bits} bits`;
    return {
      bytesPerSample: Math.ceil(bits / 8),
      float: false,
      littleEndian: compression === 'sowt',
    };
  }
  if (FLOAT32_TYPES.has(compression))
    return { bytesPerSample: 4, float: true, littleEndian: false };
  if (FLOAT64_TYPES.has(compression))
    return { bytesPerSample: 8, float: true, littleEndian: false };
  return `unsupported AIFF-C compression type '${compression}'`;
}

export interface AiffChunk {
  id: string;
  /** The size the chunk declares. */
  size: number;
  /** Where its body starts in the file. */
  start: number;
  /** Its body, cut at the end of the file. */
  body: Uint8Array;
}

/** The chunks after the 12-byte form header (big-endian sizes, bodies padded to even). */
export function* walkAiffChunks(bytes: Uint8Array): Generator<AiffChunk> {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 12;
  while (at + 8 <= bytes.length) {
    const size = view.getUint32(at + 4, false);
    const body = bytes.subarray(at + 8, Math.min(bytes.length, at + 8 + size));
    yield { id: readAscii(bytes, at, 4), size, start: at + 8, body };
    at += 8 + size + (size & 1);
  }
}

export function scanAiffChunks(bytes: Uint8Array): AiffScanResult {
  if (readAscii(bytes, 0, 4) !== 'FORM') return fail('not an AIFF (no FORM)');
  const formType = readAscii(bytes, 8, 4);
  if (formType !== 'AIFF' && formType !== 'AIFC') return fail(`unexpected FORM type ${formType}`);
  const isAifc = formType === 'AIFC';
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let hasComm = false;
  let channelCount = 1;
  let commFrames = 0;
  let bits = 16;
  let sampleRate = 44100;
  let compressionType: string | undefined;
  let sound: Uint8Array | undefined;
  let markers: AiffMarkerRecord[] = [];
  const appl: AiffApplChunk[] = [];

  for (const chunk of walkAiffChunks(bytes)) {
    const { body, start } = chunk;
    if (chunk.id === 'COMM') {
      if (body.length < 18) return fail('AIFF COMM chunk is truncated');
      hasComm = true;
      channelCount = view.getUint16(start, false);
      commFrames = view.getUint32(start + 2, false);
      bits = view.getUint16(start + 6, false);
      sampleRate = readExtended80(view, start + 8);
      if (isAifc && body.length >= 22) compressionType = readAscii(bytes, start + 18, 4);
    } else if (chunk.id === 'SSND') {
      const offset = body.length >= 4 ? view.getUint32(start, false) : 0;
      if (chunk.size < 8 || offset > chunk.size - 8) return fail('invalid SSND chunk');
      sound = body.subarray(Math.min(body.length, 8 + offset));
    } else if (chunk.id === 'MARK') {
      const read = readMarkers(body);
      if (typeof read === 'string') return fail(read);
      markers = read;
    } else if (chunk.id === 'APPL' && body.length >= 4) {
      appl.push({ signature: readAscii(body, 0, 4), bytes: body.slice(4) });
    }
  }
  if (!sound) return fail('AIFF has no SSND');
  if (channelCount < 1) return fail('AIFF COMM declares no channels');
  if (!isUsableChannelCount(channelCount)) {
    return fail(
      `AIFF COMM declares ${channelCount} channels (at most ${MAX_AUDIO_CHANNELS} supported)`,
    );
  }
  if (!(sampleRate > 0) || !Number.isFinite(sampleRate)) {
    return fail('AIFF COMM declares no usable sample rate');
  }
  if (!isUsableSampleRate(sampleRate))
    return fail(`AIFF COMM declares ${unsupportedRateText(sampleRate)}`);
  const format = sampleFormat(compressionType, bits);
  if (typeof format === 'string') return fail(format);

  let frameCount = Math.trunc(sound.length / (format.bytesPerSample * channelCount));
  if (commFrames > 0) frameCount = Math.min(frameCount, commFrames);
  const value: AiffScan = {
    hasComm,
    channelCount,
    frameCount,
    sampleRate,
    bitDepth: bits,
    isAifc,
    format,
    sound,
    markers,
    appl,
  };
  if (compressionType !== undefined) value.compressionType = compressionType;
  return { ok: true, value };
}
