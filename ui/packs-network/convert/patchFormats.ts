// The codec registry in recognition order, and the detection that says what kind of
// content a file is, so only sample-based patches are converted.
import type { PatchCodec } from './patchModel';
import { listZipEntries, readZipEntries } from '../../core';
import { isZipFile, parseJsonObject } from './archiveHelpers';
import { startsWithCode } from './byteFields';
import { op1DrumCodec, op1SynthCodec, readOp1Json } from './op1Codecs';
import { opxyPresetCodec } from './opxyPreset';
import { sfzCodec } from './sfzCodec';
import { tngeMultisampleCodec } from './tngeMultisample';
import { wavBundleCodec } from './wavBundle';

export const PATCH_CODECS: readonly PatchCodec[] = [
  wavBundleCodec,
  opxyPresetCodec,
  sfzCodec,
  tngeMultisampleCodec,
  op1DrumCodec,
  op1SynthCodec,
];

export const OP1_SYNTH_ENGINES: ReadonlySet<string> = new Set([
  'cluster',
  'digital',
  'dsynth',
  'string',
  'dna',
  'fm',
  'drwave',
  'pulse',
  'voltage',
  'vocoder',
  'phase',
]);
export const OP1_FX_TYPES: ReadonlySet<string> = new Set(['amp', 'dimension', 'dbox', 'iter']);
export const OPXY_SAMPLE_TYPES: ReadonlySet<string> = new Set(['drum', 'sampler', 'multisampler']);
export const OPXY_SYNTH_ENGINES: ReadonlySet<string> = new Set([
  'axis',
  'dissolve',
  'epiano',
  'hardsync',
  'organ',
  'prism',
  'simple',
  'wavetable',
]);

export type PatchNature = 'sample' | 'synth' | 'fx' | 'unknown';

export interface PatchFormatInfo {
  format: string;
  nature: PatchNature;
  patchType?: string;
  engine?: string;
  deviceFamily?: 'op' | 'ep';
}

export function codecForFormat(format: string): PatchCodec | undefined {
  return PATCH_CODECS.find((codec) => codec.format === format);
}

/** The first codec that recognises the bytes; a codec that fails counts as no. */
export function sniffPatchFormat(bytes: Uint8Array): string | undefined {
  for (const codec of PATCH_CODECS) {
    try {
      if (codec.sniff(bytes)) return codec.format;
    } catch {
      // A recogniser that trips over hostile bytes simply does not recognise them.
    }
  }
  return undefined;
}

const UNKNOWN: PatchFormatInfo = { format: 'unknown', nature: 'unknown' };

function detectArchive(bytes: Uint8Array): PatchFormatInfo | undefined {
  const listing = listZipEntries(bytes);
  if (!listing.ok) return UNKNOWN;
  const names = listing.entries.map((entry) => entry.name);
  if (names.some((name) => name.endsWith('manifest.json'))) {
    return { format: 'wav-bundle', nature: 'sample' };
  }
  const patchName = names.find((name) => name.endsWith('patch.json'));
  if (patchName !== undefined) {
    const zip = readZipEntries(bytes, (name) => name === patchName);
    const json = zip.ok ? zip.files.get(patchName) : undefined;
    const record = json ? parseJsonObject(json) : undefined;
    if (!record?.ok) return UNKNOWN;
    if (record.value.platform === 'OP-XY') {
      const patchType = typeof record.value.type === 'string' ? record.value.type : '';
      const base = { format: 'opxy-preset', patchType, deviceFamily: 'op' as const };
      if (OPXY_SAMPLE_TYPES.has(patchType)) return { ...base, nature: 'sample' };
      if (OPXY_SYNTH_ENGINES.has(patchType)) return { ...base, nature: 'synth', engine: patchType };
      return { ...base, nature: 'unknown' };
    }
  }
  if (names.some((name) => name.toLowerCase().endsWith('.sfz'))) {
    return { format: 'sfz', nature: 'sample' };
  }
  return UNKNOWN;
}

function detectAiff(bytes: Uint8Array): PatchFormatInfo {
  const patchType = readOp1Json(bytes)?.type;
  if (typeof patchType !== 'string') return { format: 'wav-sample', nature: 'sample' };
  const base = { patchType, deviceFamily: 'op' as const };
  if (patchType === 'drum') return { format: 'op1-drum', nature: 'sample', ...base };
  if (patchType === 'sampler') return { format: 'op1-synth', nature: 'sample', ...base };
  if (OP1_SYNTH_ENGINES.has(patchType)) {
    return { format: 'op1-synth', nature: 'synth', engine: patchType, ...base };
  }
  if (OP1_FX_TYPES.has(patchType)) return { format: 'op1-synth', nature: 'fx', ...base };
  return { format: 'op1-synth', nature: 'unknown', ...base };
}

export function detectPatchFormat(bytes: Uint8Array): PatchFormatInfo {
  try {
    if (isZipFile(bytes)) return detectArchive(bytes) ?? UNKNOWN;
    if (bytes.length >= 12 && startsWithCode(bytes, 'FORM')) return detectAiff(bytes);
    if (bytes.length >= 12 && startsWithCode(bytes, 'RIFF') && startsWithCode(bytes, 'WAVE', 8)) {
      return tngeMultisampleCodec.sniff(bytes)
        ? { format: 'tnge-multisample', nature: 'sample', deviceFamily: 'ep' }
        : { format: 'wav-sample', nature: 'sample' };
    }
  } catch {
    // Detection never fails: unreadable input is simply of unknown kind.
  }
  return UNKNOWN;
}
