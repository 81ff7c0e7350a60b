// The EP devices' multisample WAV as a patch codec: recognition, reading into a patch
// (zone guards stripped) and the writer the EP-40 import produces. Its record chunk
// pads to an even length, unlike the sample editor's writers, so it is kept apart.
import {
  type AudioAsset,
  type ConversionDeviceId,
  type ConversionResult,
  type Patch,
  type PatchCodec,
  type PatchKind,
  type PatchRegion,
  type RegionPlaymode,
  conversionError,
  conversionOk,
  MULTISAMPLE_MODEL,
} from './patchModel';
import {
  assetToStereo,
  concatAssets,
  msToFrames,
  padAssetStart,
  resolveRegionAudio,
  sliceAssetFrames,
} from './planarAudio';
import { type WavChunk, inspectWavAsset, parseWavAsset, writeWavAsset } from './wavAsset';
import { fourCC, startsWithCode, viewOver } from './byteFields';
import { jsonRecordOrNothing } from './jsonRecord';
import { isMidiNote } from './regionRanges';

export const TNGE_ZONE_GUARD_MS = 20;
export const TNGE_SILENCE_SCAN = 0.05;
export const TNGE_MAX_ZONES = 8;

export type TngeRecord = Record<string, unknown>;

const utf8 = new TextDecoder('utf-8');
const utf8Encoder = new TextEncoder();

/** The JSON record of a "LIST" body's "TNGE" sub-chunk, or undefined. */
export function readTngeListChunk(body: Uint8Array): TngeRecord | undefined {
  if (fourCC(body, 0) !== 'INFO') return undefined;
  const view = viewOver(body);
  let at = 4;
  while (at + 8 <= body.length) {
    const size = view.getUint32(at + 4, true);
    if (fourCC(body, at) === 'TNGE') {
      const text = utf8
        .decode(body.subarray(at + 8, Math.min(body.length, at + 8 + size)))
        .replace(/\0+$/, '');
      return jsonRecordOrNothing(text);
    }
    at += 8 + size + (size & 1);
  }
  return undefined;
}

export function buildTngeListChunk(record: TngeRecord): WavChunk {
  const text = utf8Encoder.encode(`${JSON.stringify(record)}\0`);
  const length = text.length;
  const bytes = new Uint8Array(12 + length + (length & 1));
  bytes.set([0x49, 0x4e, 0x46, 0x4f, 0x54, 0x4e, 0x47, 0x45]); // "INFO" "TNGE"
  viewOver(bytes).setUint32(8, length, true);
  bytes.set(text, 12);
  return { id: 'LIST', bytes };
}

function recordOf(extraChunks: readonly WavChunk[]): TngeRecord | undefined {
  const list = extraChunks.find((chunk) => chunk.id === 'LIST');
  return list ? readTngeListChunk(list.bytes) : undefined;
}

function normaliseTngePlaymode(value: unknown): RegionPlaymode {
  return value === 'oneshot' || value === 'loop' || value === 'key' || value === 'legato'
    ? value
    : 'key';
}

function numberOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function optionalNumber(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** Frames of exact digital silence at a zone's start, up to a bound, never the whole zone. */
function countLeadingSilence(asset: AudioAsset, limit: number): number {
  const bound = Math.min(limit, asset.frameCount - 1);
  let frames = 0;
  while (frames < bound && asset.channels.every((channel) => channel[frames] === 0)) frames++;
  return Math.max(0, frames);
}

function sniff(bytes: Uint8Array): boolean {
  if (bytes.length < 12 || !startsWithCode(bytes, 'RIFF') || !startsWithCode(bytes, 'WAVE', 8)) {
    return false;
  }
  // the chunks alone: recognising a file decodes none of its audio
  const chunks = inspectWavAsset(bytes);
  return chunks.ok && recordOf(chunks.value) !== undefined;
}

function parse(bytes: Uint8Array): ConversionResult<Patch> {
  const wav = parseWavAsset(bytes);
  if (!wav.ok) return conversionError(`WAV parse failed: ${wav.errors.join(', ')}`);
  const record = recordOf(wav.value.extraChunks);
  if (!record) return conversionError('not a TNGE multisample (no TNGE chunk)');
  const audio = wav.value.asset;
  const playmode = normaliseTngePlaymode(record['sound.playmode']);
  const zones = Array.isArray(record.regions) ? (record.regions as unknown[]) : undefined;
  const base = {
    sourceFormat: 'tnge-multisample' as const,
    sourceDevice: MULTISAMPLE_MODEL,
    raw: { tnge: record },
  };
  if (record['sample.mode'] === 'single' || !zones || zones.length === 0) {
    const kind: PatchKind = playmode === 'key' || playmode === 'legato' ? 'sampler' : 'drum';
    const region: PatchRegion = {
      slot: 0,
      source: { kind: 'detached', asset: audio },
      playmode,
    };
    const root = optionalNumber(record['sound.rootnote']);
    if (root !== undefined) region.rootNote = root;
    return conversionOk({ kind, regions: [region], ...base });
  }
  const scanLimit = Math.trunc(TNGE_SILENCE_SCAN * audio.sampleRate);
  const regions = zones.map((zone, index): PatchRegion => {
    const fields = (zone !== null && typeof zone === 'object' ? zone : {}) as TngeRecord;
    const start = numberOr(fields['sample.start'], 0);
    let asset = sliceAssetFrames(audio, start, numberOr(fields['sample.end'], audio.frameCount));
    const stripped = index === 0 ? 0 : countLeadingSilence(asset, scanLimit);
    if (stripped > 0) asset = sliceAssetFrames(asset, stripped, asset.frameCount);
    const region: PatchRegion = { slot: index, source: { kind: 'detached', asset }, playmode };
    const root = optionalNumber(fields['sound.rootnote']);
    const lo = optionalNumber(fields['sample.lokey']);
    const hi = optionalNumber(fields['sample.hikey']);
    if (root !== undefined) region.rootNote = root;
    if (lo !== undefined) region.loKey = lo;
    if (hi !== undefined) region.hiKey = hi;
    const loopStart = numberOr(fields['sound.loopstart'], -1);
    const loopEnd = numberOr(fields['sound.loopend'], -1);
    if (loopStart >= 0 && loopEnd >= 0) {
      const first = Math.max(0, Math.trunc(start)) + stripped;
      region.loop = { start: loopStart - first, end: loopEnd - first, enabled: true };
    }
    return region;
  });
  return conversionOk({ kind: 'multisample', regions, ...base });
}

function tngePlaymodeForKind(kind: PatchKind, first: PatchRegion | undefined): string {
  if (kind === 'drum') return first?.playmode === 'loop' ? 'loop' : 'oneshot';
  return first?.playmode === 'legato' ? 'legato' : 'key';
}

/** Why a region cannot be written as it is (notes or loop out of range), or undefined. */
function rangeProblem(region: PatchRegion, frames: number): string | undefined {
  const root = region.rootNote ?? 60;
  const notes = [root, region.loKey ?? root, region.hiKey ?? root];
  if (!notes.every(isMidiNote) || notes[1] > notes[2]) {
    return `region slot ${region.slot} has keys or a root note outside MIDI notes 0-127; fit the patch to the device first`;
  }
  const loop = region.loop?.enabled ? region.loop : undefined;
  const inside = (start: number, end: number) =>
    Number.isInteger(start) && Number.isInteger(end) && 0 <= start && start < end && end <= frames;
  if (loop && !inside(loop.start, loop.end)) {
    return `region slot ${region.slot} has a loop outside its ${frames} frames; fit the patch to the device first`;
  }
  return undefined;
}

function serialise(patch: Patch, _device: ConversionDeviceId): ConversionResult<Uint8Array> {
  const regions = patch.regions.slice(0, TNGE_MAX_ZONES);
  // a region without frames would be a zone of nothing (or of its guard alone): skipped like
  // one whose audio cannot be found
  const audio = regions.map((region) => {
    const asset = resolveRegionAudio(patch, region);
    return asset && asset.frameCount > 0 ? asset : undefined;
  });
  const rate = audio.find((asset) => asset !== undefined)?.sampleRate;
  if (rate === undefined) return conversionError('no audio to serialise');
  const guard = msToFrames(TNGE_ZONE_GUARD_MS, rate);

  let position = 0;
  let channelCount = 1;
  const pieces: AudioAsset[] = [];
  const zones: TngeRecord[] = [];
  for (let index = 0; index < regions.length; index++) {
    const region = regions[index];
    let asset = audio[index];
    if (!asset) continue;
    if (asset.sampleRate !== rate) {
      return conversionError(
        `TNGE serialise needs one sample rate (region slot ${region.slot} is ${asset.sampleRate}Hz, expected ${rate}Hz); resample in the fit policy first`,
      );
    }
    const problem = rangeProblem(region, asset.frameCount);
    if (problem) return conversionError(problem);
    channelCount = Math.max(channelCount, asset.channels.length);
    const lead = index === 0 ? 0 : guard;
    if (lead > 0) asset = padAssetStart(asset, lead);
    const audioStart = position + lead;
    const root = region.rootNote ?? 60;
    const loop = region.loop?.enabled ? region.loop : undefined;
    const audioEnd = position + asset.frameCount;
    zones.push({
      'sample.start': position,
      'sample.end': audioEnd,
      'sample.lokey': region.loKey ?? root,
      'sample.hikey': region.hiKey ?? root,
      'sound.rootnote': root,
      'sound.loopstart': loop ? audioStart + loop.start : -1,
      'sound.loopend': loop ? audioStart + loop.end : -1,
    });
    pieces.push(asset);
    position = audioEnd;
  }
  if (zones.length === 0) return conversionError('no audio to serialise');

  const joined = concatAssets(
    channelCount === 2 ? pieces.map((piece) => assetToStereo(piece)) : pieces,
  );
  const first = regions[0];
  const rootNote = first?.rootNote ?? 60;
  const record: TngeRecord = {
    'sound.playmode': tngePlaymodeForKind(patch.kind, first),
    'sound.rootnote': rootNote,
    'sound.pitch': 0,
    'sound.pan': 0,
    'sound.amplitude': 100,
    'envelope.attack': 0,
    'envelope.release': 15,
    'time.mode': 'off',
    'sample.mode': zones.length > 1 ? 'multi' : 'single',
  };
  if (zones.length > 1) record.regions = zones;
  return conversionOk(
    writeWavAsset(joined, { rootNote, extraChunks: [buildTngeListChunk(record)] }),
  );
}

export const tngeMultisampleCodec: PatchCodec = {
  format: 'tnge-multisample',
  sniff,
  parse,
  serialise,
};
