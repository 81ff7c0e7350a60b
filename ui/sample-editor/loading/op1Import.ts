// OP-1 drum presets: recognising them and cutting them into their drum samples. The sample
// list comes from an "OP1D"/"OP1F" table, the "op-1" JSON of an "APPL" chunk, or the markers.
// The file is read by the one AIFF reader (its layout, sound and markers) and its chunk walk.
import {
  type AiffChunk,
  type AiffMarkerRecord,
  type AiffScan,
  createAudioBuffer,
  scanAiffChunks,
  playableAiffSampleRate,
  walkAiffChunks,
} from '../../audio';
import { MAX_JSON_DEPTH, jsonNestsDeeperThan } from '../../core/outside/boundedJson';
import type { LoadedAudioInfo } from '../state/types';
import { drumNameKeyIndex } from './op1Names';
import { errorText } from '../../core';

function ascii(bytes: Uint8Array, offset: number, length = 4): string {
  let text = '';
  for (let i = offset; i < offset + length && i < bytes.length; i++)
    text += String.fromCharCode(bytes[i]);
  return text;
}

const viewOf = (bytes: Uint8Array) => new DataView(bytes.buffer, bytes.byteOffset, bytes.length);

function aiffFormType(bytes: Uint8Array): string | null {
  if (bytes.length < 12 || ascii(bytes, 0) !== 'FORM') return null;
  return ascii(bytes, 8);
}

export interface Op1Sample {
  keyIndex: number;
  startSample: number;
  endSample: number;
  duration: number;
  name: string;
  audioBuffer: AudioBuffer;
  metadata: LoadedAudioInfo;
}

export interface Op1DrumKit {
  name: string;
  samples: Op1Sample[];
  totalDuration: number;
  sampleRate: number;
  channels: number;
  bitDepth: number;
}

interface Entry {
  keyIndex: number;
  start: number;
  end: number;
  name: string;
}

const MAX_KEYS = 24;
const isForm = (type: string | null) => type === 'AIFF' || type === 'AIFC';

/** The JSON object of an "op-1" application chunk, or none. */
function applJson(chunk: AiffChunk): Record<string, unknown> | null {
  const text = ascii(chunk.body, 0, chunk.body.length);
  if (!text.startsWith('op-1')) return null;
  const open = text.indexOf('{');
  if (open < 0) return null;
  // Control characters (NUL padding included) are not part of the JSON.
  const cleaned = [...text.slice(open)]
    .filter((c) => c.charCodeAt(0) >= 0x20 && c.charCodeAt(0) !== 0x7f)
    .join('')
    .trim();
  let depth = 0;
  let end = -1;
  let inString = false;
  for (let i = 0; i < cleaned.length && end < 0; i++) {
    const c = cleaned[i];
    if (inString) {
      if (c === '\\') i++;
      else if (c === '"') inString = false;
    } else if (c === '"') inString = true;
    else if (c === '{') depth++;
    else if (c === '}' && --depth === 0) end = i;
  }
  const json = end >= 0 ? cleaned.slice(0, end + 1) : cleaned;
  if (jsonNestsDeeperThan(json))
    throw new Error(`the preset's JSON nests deeper than ${MAX_JSON_DEPTH} levels`);
  const parsed: unknown = JSON.parse(json);
  return parsed && typeof parsed === 'object' && !Array.isArray(parsed)
    ? (parsed as Record<string, unknown>)
    : null;
}

const numberList = (value: unknown): number[] | null =>
  Array.isArray(value) ? value.map((v) => (typeof v === 'number' ? v : NaN)) : null;

function isDrumJson(json: Record<string, unknown> | null): json is Record<string, unknown> {
  return !!json && json.type === 'drum' && json.drum_version !== undefined;
}

export function isOp1DrumKit(bytes: Uint8Array): boolean {
  try {
    if (!isForm(aiffFormType(bytes))) return false;
    for (const chunk of walkAiffChunks(bytes)) {
      if (chunk.id === 'OP1D' || chunk.id === 'OP1F') return true;
      if (chunk.id === 'APPL') {
        const json = applJson(chunk);
        if (!isDrumJson(json)) continue;
        const starts = numberList(json.start);
        const ends = numberList(json.end);
        if (!starts || !ends) return true;
        if (starts.some((s, i) => ends[i] > s)) return true;
      }
      if (chunk.id === 'MARK' && chunk.body.length >= 2 && viewOf(chunk.body).getUint16(0) > 0)
        return true;
    }
    return false;
  } catch {
    return false;
  }
}

function tableEntries(chunk: AiffChunk, presetName: string): Entry[] {
  const view = viewOf(chunk.body);
  const count = view.getUint16(0);
  const entries: Entry[] = [];
  let p = 2;
  for (let i = 0; i < count; i++) {
    const keyIndex = view.getUint8(p);
    const start = view.getUint32(p + 1);
    const end = view.getUint32(p + 5);
    const nameLength = view.getUint8(p + 9);
    if (p + 10 + nameLength > chunk.body.length)
      throw new RangeError('Offset is outside the bounds of the DataView');
    const name = ascii(chunk.body, p + 10, nameLength);
    entries.push({ keyIndex, start, end, name: name || `${presetName} sample ${i + 1}` });
    p += 10 + nameLength;
  }
  return entries;
}

function applEntries(chunk: AiffChunk, presetName: string): Entry[] {
  let json: Record<string, unknown> | null;
  try {
    json = applJson(chunk);
  } catch (error) {
    console.warn('Failed to parse APPL chunk:', error);
    return [];
  }
  if (!isDrumJson(json)) return [];
  const starts = numberList(json.start);
  const ends = numberList(json.end);
  if (!starts || !ends) return [];
  const seen = new Set<string>();
  const entries: Entry[] = [];
  for (let i = 0; i < starts.length && entries.length < MAX_KEYS; i++) {
    const start = starts[i];
    const end = ends[i];
    if (!(end > start)) continue;
    const key = `${start}-${end}`;
    if (seen.has(key)) continue;
    seen.add(key);
    entries.push({ keyIndex: i, start, end, name: `${presetName} sample ${i + 1}` });
  }
  return entries;
}

function markerEntries(
  read: readonly AiffMarkerRecord[],
  frames: number,
  presetName: string,
): Entry[] {
  const markers = [...read].sort((a, b) => a.position - b.position);
  const entries: Entry[] = [];
  markers.forEach((marker, place) => {
    const number = /\d+/.exec(marker.name);
    const fromNumber = number ? Number(number[0]) : NaN;
    const keyIndex =
      fromNumber >= 0 && fromNumber < MAX_KEYS
        ? fromNumber
        : marker.id >= 0 && marker.id < MAX_KEYS
          ? marker.id
          : (drumNameKeyIndex(marker.name) ?? place);
    if (keyIndex < 0 || keyIndex >= MAX_KEYS) return;
    const end = place + 1 < markers.length ? markers[place + 1].position : frames;
    entries.push({
      keyIndex,
      start: marker.position,
      end,
      name: marker.name || `${presetName} sample ${place + 1}`,
    });
  });
  return entries;
}

function presetNameOf(fileName: string): string {
  return fileName.replace(/\.(aif|aiff)$/i, '');
}

function convert(
  sound: Uint8Array,
  fromByte: number,
  toByte: number,
  channels: number,
  bits: number,
  littleEndian: boolean,
  rate: number,
): AudioBuffer {
  const bytesPerFrame = (bits / 8) * channels;
  const frames = Math.max(1, Math.floor((toByte - fromByte) / bytesPerFrame));
  const buffer = createAudioBuffer(frames, channels, rate);
  if (bits !== 16 && bits !== 24) return buffer;
  const view = new DataView(sound.buffer, sound.byteOffset, sound.byteLength);
  for (let c = 0; c < channels; c++) {
    const out = buffer.getChannelData(c);
    for (let f = 0; f < frames; f++) {
      const at = fromByte + f * bytesPerFrame + c * (bits / 8);
      if (at + bits / 8 > sound.length) break;
      if (bits === 16) out[f] = view.getInt16(at, littleEndian) / 32768;
      else {
        const value = (sound[at] << 16) | (sound[at + 1] << 8) | sound[at + 2];
        out[f] = ((value << 8) >> 8) / 8388608;
      }
    }
  }
  return buffer;
}

/**
 * The layouts the cutter reads, of those the AIFF reader takes: 16 or 24-bit integer samples,
 * uncompressed either way round. Anything else is refused by name rather than cut into
 * silent buffers.
 */
function checkLayout(aiff: AiffScan): void {
  if (aiff.format.float || (aiff.bitDepth !== 16 && aiff.bitDepth !== 24))
    throw new Error(
      `its sound is ${aiff.format.float ? 'floating-point' : `${aiff.bitDepth}-bit`}; OP-1 drum presets are read as 16 or 24-bit samples`,
    );
}

export function importOp1DrumKit(bytes: Uint8Array, fileName: string): Op1DrumKit {
  try {
    return importNow(bytes, fileName);
  } catch (error) {
    const message = errorText(error);
    throw new Error(`Failed to parse OP-1 drum preset: ${message}`);
  }
}

function importNow(bytes: Uint8Array, fileName: string): Op1DrumKit {
  if (bytes.length < 12 || ascii(bytes, 0) !== 'FORM')
    throw new Error('Invalid AIFF file: missing FORM header');
  const form = ascii(bytes, 8);
  if (!isForm(form))
    throw new Error(`Invalid AIFF file: expected AIFF or AIFC format identifier, got "${form}"`);
  const presetName = presetNameOf(fileName);
  const scanned = scanAiffChunks(bytes);
  if (!scanned.ok) throw new Error(scanned.error);
  const aiff = scanned.value;
  if (!aiff.hasComm) throw new Error('No COMM chunk found');
  checkLayout(aiff);
  const { sound } = aiff;
  const frames = aiff.frameCount;
  const chunks = [...walkAiffChunks(bytes)];
  let entries: Entry[] = [];
  for (const chunk of chunks) {
    if ((chunk.id === 'OP1D' || chunk.id === 'OP1F') && entries.length === 0)
      entries = tableEntries(chunk, presetName);
  }
  for (const chunk of chunks) {
    if (chunk.id === 'APPL' && entries.length === 0) entries = applEntries(chunk, presetName);
  }
  if (entries.length === 0) entries = markerEntries(aiff.markers, frames, presetName);
  if (entries.length === 0) throw new Error('No sample metadata found in OP-1 drum preset file');

  const channels = aiff.channelCount;
  const bits = aiff.bitDepth;
  const bytesPerFrame = (bits / 8) * channels;
  const rate = playableAiffSampleRate(aiff.sampleRate);
  const soundBytes = sound.length;
  const byteOffsets = entries[0].start > 10 * frames || entries[0].end > 10 * frames;
  const largestEnd = Math.max(...entries.map((e) => e.end));
  const scale = byteOffsets && largestEnd > soundBytes ? soundBytes / largestEnd : 1;
  const even = (n: number) => Math.ceil(n / 2) * 2;

  const samples: Op1Sample[] = [];
  for (const entry of entries) {
    if (entry.keyIndex < 0 || entry.keyIndex >= MAX_KEYS) continue;
    const fromByte = byteOffsets
      ? even(entry.start * scale)
      : Math.floor(entry.start) * bytesPerFrame;
    const toByte = Math.min(
      soundBytes,
      byteOffsets ? even(entry.end * scale) : Math.floor(entry.end) * bytesPerFrame,
    );
    if (!(toByte > fromByte) || fromByte >= soundBytes) continue;
    const audioBuffer = convert(
      sound,
      fromByte,
      toByte,
      channels,
      bits,
      aiff.format.littleEndian,
      rate,
    );
    const startSample = Math.floor(fromByte / bytesPerFrame);
    const endSample = startSample + audioBuffer.length;
    samples.push({
      keyIndex: entry.keyIndex,
      startSample,
      endSample,
      duration: audioBuffer.duration,
      name: entry.name,
      audioBuffer,
      metadata: {
        format: 'aiff',
        sampleRate: rate,
        bitDepth: bits,
        channels,
        duration: audioBuffer.duration,
        fileSize: toByte - fromByte,
        midiNote: 60 + entry.keyIndex,
        loopStart: -1,
        loopEnd: -1,
        hasLoopData: false,
        audioBuffer,
      },
    });
  }
  if (samples.length === 0) throw new Error('No sample metadata found in OP-1 drum preset file');
  return {
    name: presetName,
    samples,
    totalDuration: samples.reduce((sum, s) => sum + s.duration, 0),
    sampleRate: rate,
    channels,
    bitDepth: bits,
  };
}
