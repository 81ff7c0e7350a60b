// OP-XY presets: ZIP archives of a "patch.json" record and the WAV samples it names.
import {
  type ConversionResult,
  type Patch,
  type PatchCodec,
  type PatchKind,
  type PatchRegion,
  type RegionPlaymode,
  conversionError,
  conversionOk,
} from './patchModel';
import { listZipEntries, readZipEntries } from '../../core';
import { MAX_SOURCE_REGIONS, readerWork } from './readerWork';
import { readSampleFiles } from './sampleLookup';
import { isZipFile, lastPathPart, parseJsonObject } from './archiveHelpers';

export const OPXY_DRUM_KEY_BASE = 53;
export const OPXY_PLAYMODES: readonly RegionPlaymode[] = [
  'gate',
  'key',
  'oneshot',
  'group',
  'loop',
];

const KIND_BY_TYPE: ReadonlyMap<string, PatchKind> = new Map([
  ['drum', 'drum'],
  ['sampler', 'sampler'],
  ['multisampler', 'multisample'],
]);

function num(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

function knownPlaymode(value: unknown): RegionPlaymode | undefined {
  return OPXY_PLAYMODES.find((mode) => mode === value);
}

/** Drum volume (16,384 = unity) in dB. */
function opxyVolumeToDb(volume: number): number {
  return volume > 0 ? 20 * Math.log10(volume / 16384) : 0;
}

function sniff(bytes: Uint8Array): boolean {
  if (!isZipFile(bytes)) return false;
  const zip = readZipEntries(bytes, (name) => name === 'patch.json');
  if (!zip.ok) return false;
  const json = zip.files.get('patch.json');
  if (!json) return false;
  const record = parseJsonObject(json);
  return record.ok && record.value.platform === 'OP-XY';
}

function regionFields(entry: unknown): Record<string, unknown> {
  return (entry !== null && typeof entry === 'object' ? entry : {}) as Record<string, unknown>;
}

function sampleCandidates(fields: Record<string, unknown>): string[] {
  return typeof fields.sample === 'string' ? [fields.sample, lastPathPart(fields.sample)] : [];
}

function parse(bytes: Uint8Array): ConversionResult<Patch> {
  const listing = listZipEntries(bytes);
  if (!listing.ok) return conversionError(`OP-XY unzip failed: ${listing.error}`);
  const zip = readZipEntries(bytes, (name) => name === 'patch.json');
  if (!zip.ok) return conversionError(`OP-XY unzip failed: ${zip.error}`);
  const json = zip.files.get('patch.json');
  if (!json) return conversionError('OP-XY preset has no patch.json');
  const parsed = parseJsonObject(json);
  if (!parsed.ok) return conversionError(`patch.json parse failed: ${parsed.error}`);
  const record = parsed.value;
  const type = typeof record.type === 'string' ? record.type : undefined;
  const kind = type !== undefined ? KIND_BY_TYPE.get(type) : undefined;
  if (!kind) {
    return conversionError(
      `OP-XY '${type ?? 'unknown'}' is a synth-engine preset, not sample-based; only drum/sampler/multisampler convert`,
    );
  }
  const records = (Array.isArray(record.regions) ? (record.regions as unknown[]) : []).map(
    regionFields,
  );
  // Count before reading any audio: a preset of endless regions is refused at once.
  if (records.length > MAX_SOURCE_REGIONS) {
    return conversionError(
      `OP-XY preset has ${records.length} regions; at most ${MAX_SOURCE_REGIONS} can be read`,
    );
  }
  const candidates = records.map(sampleCandidates);
  const samples = readSampleFiles(bytes, listing.entries, candidates);
  if (!samples.ok) return conversionError(`OP-XY unzip failed: ${samples.error}`);

  const pitched = kind !== 'drum';
  const regions: PatchRegion[] = [];
  records.forEach((fields, counter) => {
    readerWork.regionsRead++;
    const wav = samples.lookup.sample(candidates[counter]);
    if (!wav) return;
    const lo = num(fields.lokey) ?? OPXY_DRUM_KEY_BASE;
    const hi = num(fields.hikey) ?? lo;
    const keycenter = num(fields['pitch.keycenter']) ?? lo;
    const defaultMode = pitched ? (fields.playmode ?? 'key') : fields.playmode;
    const region: PatchRegion = {
      slot: pitched ? counter : Math.max(0, lo - OPXY_DRUM_KEY_BASE),
      source: { kind: 'detached', asset: wav.asset },
      rootNote: pitched ? keycenter : lo,
      loKey: lo,
      hiKey: hi,
      playmode: knownPlaymode(defaultMode) ?? 'oneshot',
      reverse: fields.reverse === true,
      pitch: num(fields.pitch) ?? 0,
      gain: pitched ? (num(fields.gain) ?? 0) : opxyVolumeToDb(num(fields.volume) ?? 16384),
    };
    const loopStart = num(fields['loop.start']);
    const loopEnd = num(fields['loop.end']);
    if (loopStart !== undefined && loopEnd !== undefined && loopEnd > loopStart) {
      region.loop = { start: loopStart, end: loopEnd, enabled: fields['loop.enabled'] === true };
    }
    regions.push(region);
  });
  if (regions.length === 0) return conversionError('OP-XY preset has no usable regions');
  const patch: Patch = { kind, regions, sourceFormat: 'opxy-preset', sourceDevice: 'op-xy' };
  if (typeof record.name === 'string' && record.name !== '') patch.name = record.name;
  return conversionOk(patch);
}

export const opxyPresetCodec: PatchCodec = { format: 'opxy-preset', sniff, parse };
