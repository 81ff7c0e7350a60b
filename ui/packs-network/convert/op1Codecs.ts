// OP-1 drum kits and sampler patches: AIFF files whose "op-1" application chunk holds
// the device's JSON record.
import {
  type ConversionDeviceId,
  type ConversionResult,
  type Patch,
  type PatchCodec,
  type PatchRegion,
  type RegionPlaymode,
  conversionError,
  conversionOk,
} from './patchModel';
import { type AiffApplChunk, readAiff, scanAiff } from './aiffReader';
import { startsWithCode } from './byteFields';
import { jsonRecordOrNothing } from './jsonRecord';

export const OP1_SLOT_COUNT = 24;

/** Position units per frame: a kit's positions span 12 s of mono or 20 s of stereo at 44.1 kHz. */
export function op1PositionScale(stereo: boolean): number {
  return 2147483646 / (44100 * (stereo ? 20 : 12));
}

export type Op1Record = Record<string, unknown>;

const lenientUtf8 = new TextDecoder('utf-8', { fatal: false });

/**
 * The first balanced JSON object of the first "op-1" application chunk. The device
 * writes text before the record and control characters inside it, so the object is
 * found by a string-aware brace scan rather than by parsing the whole chunk.
 */
export function extractOp1Json(appl: readonly AiffApplChunk[]): Op1Record | undefined {
  const chunk = appl.find((entry) => entry.signature === 'op-1');
  if (!chunk) return undefined;
  const text = lenientUtf8.decode(chunk.bytes);
  const open = text.indexOf('{');
  if (open < 0) return undefined;
  let depth = 0;
  let inString = false;
  for (let at = open; at < text.length; at++) {
    const char = text[at];
    if (inString) {
      if (char === '\\') at++;
      else if (char === '"') inString = false;
    } else if (char === '"') {
      inString = true;
    } else if (char === '{') {
      depth++;
    } else if (char === '}' && --depth === 0) {
      // eslint-disable-next-line no-control-regex
      const cleaned = text.slice(open, at + 1).replace(/[\u0000-\u001f]/g, '');
      return jsonRecordOrNothing(cleaned);
    }
  }
  return undefined;
}

export function readOp1Json(bytes: Uint8Array): Op1Record | undefined {
  const aiff = scanAiff(bytes);
  return aiff.ok ? extractOp1Json(aiff.value.appl) : undefined;
}

function isFormFile(bytes: Uint8Array): boolean {
  return bytes.length >= 12 && startsWithCode(bytes, 'FORM');
}

function deviceFor(channelCount: number): ConversionDeviceId {
  return channelCount >= 2 ? 'op-1-field' : 'op-1';
}

function listNumber(record: Op1Record, key: string, index: number, fallback: number): number {
  const list = record[key];
  const value = Array.isArray(list) ? list[index] : undefined;
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

function op1PlaymodeFromCode(code: number): RegionPlaymode {
  switch (code) {
    case 4096:
      return 'gate';
    case 20480:
      return 'group';
    case 28672:
      return 'loop';
    default:
      return 'oneshot';
  }
}

function parseDrum(bytes: Uint8Array): ConversionResult<Patch> {
  const aiff = readAiff(bytes);
  if (!aiff.ok) return conversionError(`AIFF parse failed: ${aiff.errors.join(', ')}`);
  const record = extractOp1Json(aiff.value.appl);
  if (!record || record.type !== 'drum') {
    return conversionError('not an OP-1 drum kit (no op-1 drum JSON)');
  }
  const { asset } = aiff.value;
  const stereo = asset.channels.length >= 2;
  const scale = op1PositionScale(stereo);
  const regions: PatchRegion[] = [];
  for (let slot = 0; slot < OP1_SLOT_COUNT; slot++) {
    const start = listNumber(record, 'start', slot, 0);
    const end = listNumber(record, 'end', slot, 0);
    if (end <= start) continue;
    const startFrame = roundHalfUp(start / scale);
    const endFrame = roundHalfUp(end / scale);
    if (endFrame <= startFrame) continue;
    regions.push({
      slot,
      source: { kind: 'shared', bufferId: 'op1-buffer', startFrame, endFrame },
      rootNote: 60 + slot,
      playmode: op1PlaymodeFromCode(listNumber(record, 'playmode', slot, 12288)),
      reverse: listNumber(record, 'reverse', slot, 8192) === 24576,
      pan: (listNumber(record, 'pan', slot, 16384) - 16384) / 16384,
      pitch: roundHalfUp(listNumber(record, 'pitch', slot, 0) / 512 / 12),
      raw: { volume: listNumber(record, 'volume', slot, 8192) },
    });
  }
  if (regions.length === 0) return conversionError('OP-1 drum kit has no usable slices');
  const patch: Patch = {
    kind: 'drum',
    regions,
    sharedBuffers: [{ id: 'op1-buffer', asset }],
    sourceFormat: 'op1-drum',
    sourceDevice: deviceFor(asset.channels.length),
    raw: { op1: record },
  };
  if (typeof record.name === 'string' && record.name !== '') patch.name = record.name;
  return conversionOk(patch);
}

function parseSynth(bytes: Uint8Array): ConversionResult<Patch> {
  const aiff = readAiff(bytes);
  if (!aiff.ok) return conversionError(`AIFF parse failed: ${aiff.errors.join(', ')}`);
  const record = extractOp1Json(aiff.value.appl);
  if (!record || record.type !== 'sampler') {
    return conversionError('not an OP-1 sampler patch (op-1 JSON type is not "sampler")');
  }
  const base = typeof record.base_freq === 'number' ? record.base_freq : 440;
  const root = base > 0 ? roundHalfUp(69 + 12 * Math.log2(base / 440)) : 60;
  const { asset } = aiff.value;
  const patch: Patch = {
    kind: 'sampler',
    regions: [
      {
        slot: 0,
        source: { kind: 'detached', asset },
        rootNote: root,
        loKey: 0,
        hiKey: 127,
        playmode: 'key',
      },
    ],
    sourceFormat: 'op1-synth',
    sourceDevice: deviceFor(asset.channels.length),
    raw: { op1: record },
  };
  if (typeof record.name === 'string') patch.name = record.name;
  return conversionOk(patch);
}

export const op1DrumCodec: PatchCodec = {
  format: 'op1-drum',
  sniff: (bytes) => isFormFile(bytes) && readOp1Json(bytes)?.type === 'drum',
  parse: parseDrum,
};

export const op1SynthCodec: PatchCodec = {
  format: 'op1-synth',
  sniff: (bytes) => isFormFile(bytes) && readOp1Json(bytes)?.type === 'sampler',
  parse: parseSynth,
};
