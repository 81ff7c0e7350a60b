// The device-neutral instrument every reader produces and every writer consumes, and
// the result and loss-report values the conversion answers with. The devices a patch is
// converted for are the other samplers below and every model of the device model table,
// by the table's own ids and limits.
import {
  DEVICE_MODEL_SPECS,
  DEVICE_MODELS,
  type DeviceAudioProfile,
  type DeviceModelId,
} from '../../device';

/** Planar audio: one Float32Array per channel, nominally −1 … +1. */
export interface AudioAsset {
  channels: Float32Array[];
  sampleRate: number;
  frameCount: number;
}

export type PatchKind = 'drum' | 'sampler' | 'multisample';

export type PatchFormat = 'op1-drum' | 'op1-synth' | 'opxy-preset' | 'tnge-multisample' | 'sfz';

export type RegionPlaymode = 'gate' | 'key' | 'oneshot' | 'group' | 'loop' | 'legato';

/** The other makers' samplers whose patches are read and written. */
export const OTHER_SAMPLER_IDS = ['op-1', 'op-1-field', 'op-z', 'op-xy'] as const;
export type OtherSamplerId = (typeof OTHER_SAMPLER_IDS)[number];

export type ConversionDeviceId = OtherSamplerId | DeviceModelId;

export const CONVERSION_DEVICE_IDS: readonly ConversionDeviceId[] = [
  ...OTHER_SAMPLER_IDS,
  ...DEVICE_MODELS,
];

/**
 * The model a multisample WAV (a TNGE record) is read as coming from and the editor's
 * imports are converted for: the first of the table that takes a converted patch whole.
 */
export const MULTISAMPLE_MODEL: DeviceModelId = (
  DEVICE_MODEL_SPECS.find((s) => s.patchFormat === 'tnge-multisample') ?? DEVICE_MODEL_SPECS[0]
).model;

export type RegionSource =
  | { kind: 'shared'; bufferId: string; startFrame: number; endFrame: number }
  | { kind: 'detached'; asset: AudioAsset };

export interface RegionLoop {
  start: number;
  end: number;
  enabled: boolean;
}

export interface PatchRegion {
  slot: number;
  source: RegionSource;
  rootNote?: number;
  loKey?: number;
  hiKey?: number;
  loVel?: number;
  hiVel?: number;
  playmode?: RegionPlaymode;
  reverse?: boolean;
  pan?: number;
  pitch?: number;
  tune?: number;
  gain?: number;
  loop?: RegionLoop;
  raw?: Record<string, unknown>;
}

export interface SharedBuffer {
  id: string;
  asset: AudioAsset;
}

export interface Patch {
  kind: PatchKind;
  regions: PatchRegion[];
  sharedBuffers?: SharedBuffer[];
  sourceFormat: PatchFormat;
  sourceDevice?: ConversionDeviceId;
  name?: string;
  raw?: { op1?: Record<string, unknown>; tnge?: Record<string, unknown> };
}

export type Fidelity = 'full' | 'good' | 'approximate';

export type LossKind =
  | 'slot_dropped'
  | 'duration_truncated'
  | 'regions_merged'
  | 'metadata_dropped'
  | 'sample_rate_changed'
  | 'channels_changed'
  | 'guard_silence_inserted';

export interface LossEntry {
  kind: LossKind;
  detail: string;
  data?: Record<string, unknown>;
}

export interface LossReport {
  fidelity: Fidelity;
  entries: LossEntry[];
}

export type ConversionResult<T> =
  { ok: true; value: T; loss?: LossReport } | { ok: false; errors: string[] };

export function conversionOk<T>(value: T, loss?: LossReport): ConversionResult<T> {
  return loss ? { ok: true, value, loss } : { ok: true, value };
}

export function conversionError<T = never>(...errors: string[]): ConversionResult<T> {
  return { ok: false, errors };
}

// Losses a user would hear or miss: any of these makes the result only approximate.
const APPROXIMATE_KINDS: ReadonlySet<LossKind> = new Set([
  'slot_dropped',
  'duration_truncated',
  'regions_merged',
  'metadata_dropped',
]);

/** Collects loss entries in the order they happen and grades them. */
export class LossReportBuilder {
  private readonly entries: LossEntry[] = [];

  add(kind: LossKind, detail: string, data?: Record<string, unknown>): this {
    this.entries.push(data === undefined ? { kind, detail } : { kind, detail, data });
    return this;
  }

  build(): LossReport {
    const entries = [...this.entries];
    if (entries.length === 0) return { fidelity: 'full', entries };
    const approximate = entries.some((entry) => APPROXIMATE_KINDS.has(entry.kind));
    return { fidelity: approximate ? 'approximate' : 'good', entries };
  }
}

// The OP-1 and the OP-Z share their sampler's limits.
const OP1_MONO_PROFILE: DeviceAudioProfile = {
  sampleRate: 44100,
  channels: 1,
  bitDepth: 16,
  maxDurationSec: 12,
  aggregateDurationCap: true,
  maxRegions: 24,
};

export const DEVICE_AUDIO_PROFILES: Readonly<Record<ConversionDeviceId, DeviceAudioProfile>> = {
  'op-1': OP1_MONO_PROFILE,
  'op-z': OP1_MONO_PROFILE,
  'op-1-field': {
    sampleRate: 44100,
    channels: 2,
    bitDepth: 16,
    maxDurationSec: 20,
    aggregateDurationCap: true,
    maxRegions: 24,
  },
  'op-xy': {
    sampleRate: 44100,
    channels: 'either',
    bitDepth: 24,
    maxDurationSec: 20,
    maxRegions: 24,
    drumKeyBase: 53,
  },
  ...(Object.fromEntries(DEVICE_MODEL_SPECS.map((s) => [s.model, s.audioProfile])) as Record<
    DeviceModelId,
    DeviceAudioProfile
  >),
};

/**
 * Codec shape shared by every patch format. A recognise-only format has no `parse`;
 * only the TNGE multisample also writes.
 */
export interface PatchCodec {
  format: string;
  sniff(bytes: Uint8Array): boolean;
  parse?(bytes: Uint8Array): ConversionResult<Patch>;
  serialise?(patch: Patch, device: ConversionDeviceId): ConversionResult<Uint8Array>;
}
