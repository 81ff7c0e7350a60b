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
import { readZipEntries } from '../../core';
import { parseWavAsset } from './wavAsset';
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

function parse(bytes: Uint8Array): ConversionResult<Patch> {
  const zip = readZipEntries(bytes);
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
  const pitched = kind !== 'drum';
  const records = Array.isArray(record.regions) ? (record.regions as unknown[]) : [];
  const regions: PatchRegion[] = [];
  records.forEach((entry, counter) => {
    const fields = (entry !== null && typeof entry === 'object' ? entry : {}) as Record<
      string,
      unknown
    >;
    const sample = typeof fields.sample === 'string' ? fields.sample : undefined;
    const wavBytes =
      sample === undefined
        ? undefined
        : (zip.files.get(sample) ?? zip.files.get(lastPathPart(sample)));
    if (!wavBytes) return;
    const wav = parseWavAsset(wavBytes);
    if (!wav.ok) return;
    const lo = num(fields.lokey) ?? OPXY_DRUM_KEY_BASE;
    const hi = num(fields.hikey) ?? lo;
    const keycenter = num(fields['pitch.keycenter']) ?? lo;
    const defaultMode = pitched ? (fields.playmode ?? 'key') : fields.playmode;
    const region: PatchRegion = {
      slot: pitched ? counter : Math.max(0, lo - OPXY_DRUM_KEY_BASE),
      source: { kind: 'detached', asset: wav.value.asset },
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
