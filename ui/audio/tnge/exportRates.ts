// Export sample rates and bit depths offered by the editor, the batch processor and the
// File Manager.
import type { BitDepthSetting } from '../../core';

export type ExportRateGroup = 'device' | 'standard';

export interface ExportRateOption {
  rate: number;
  label: string;
  group: ExportRateGroup;
  savingsHint: string;
  qualityNote: string;
  warnsQuality: boolean;
}

/** The devices' native rate, and the device writer's default. */
export const DEVICE_NATIVE_RATE = 46875;

export const EXPORT_RATE_OPTIONS: readonly ExportRateOption[] = [
  {
    rate: 46875,
    label: '46.875 kHz · HI (native)',
    group: 'device',
    savingsHint: 'No loss from the device baseline.',
    qualityNote: 'Matches the device native rate.  No audible quality loss.',
    warnsQuality: false,
  },
  {
    rate: 32000,
    label: '32 kHz · MID',
    group: 'device',
    savingsHint: 'About a third smaller than the native rate.',
    qualityNote:
      'The device MID recording rate.  Slightly softer top end; matches the rate, not the hardware character.',
    warnsQuality: true,
  },
  {
    rate: 26250,
    label: '26.25 kHz · LO',
    group: 'device',
    savingsHint: 'Almost half the size of the native rate.',
    qualityNote:
      'The device LO recording rate.  Noticeably darker; matches the rate, not the hardware character.',
    warnsQuality: true,
  },
  {
    rate: 44100,
    label: '44.1 kHz',
    group: 'standard',
    savingsHint: 'The common source rate — usually no change.',
    qualityNote: 'CD quality.  Transparent for any material.',
    warnsQuality: false,
  },
  {
    rate: 22050,
    label: '22.05 kHz',
    group: 'standard',
    savingsHint: 'About half the size of a 44.1 kHz source.',
    qualityNote: 'Half CD rate.  Clean for most material, softer above 10 kHz.',
    warnsQuality: true,
  },
  {
    rate: 11025,
    label: '11.025 kHz',
    group: 'standard',
    savingsHint: 'About a quarter the size of a 44.1 kHz source.',
    qualityNote:
      'Lo-fi flavour.  Trades high frequencies for size — best for crunch, not fidelity.',
    warnsQuality: true,
  },
];

export const EXPORT_RATE_GROUP_TITLES: Readonly<Record<ExportRateGroup, string>> = {
  device: 'Device rates (TE)',
  standard: 'Standard rates',
};

export function findExportRate(rate: number): ExportRateOption | undefined {
  return EXPORT_RATE_OPTIONS.find((option) => option.rate === rate);
}

export function isExportRate(rate: number): boolean {
  return findExportRate(rate) !== undefined;
}

export interface RateSelectGroup {
  group: string;
  items: Array<{ value: string; label: string }>;
}

/** Select groups (device, standard), plus "Legacy" for a current rate outside the table. */
export function buildRateSelectGroups(currentRate?: number): RateSelectGroup[] {
  const groups: RateSelectGroup[] = (['device', 'standard'] as const).map((group) => ({
    group: EXPORT_RATE_GROUP_TITLES[group],
    items: EXPORT_RATE_OPTIONS.filter((o) => o.group === group).map((o) => ({
      value: String(o.rate),
      label: o.label,
    })),
  }));
  if (currentRate !== undefined && !isExportRate(currentRate)) {
    groups.push({
      group: 'Legacy',
      items: [{ value: String(currentRate), label: `${currentRate / 1000} kHz (legacy)` }],
    });
  }
  return groups;
}

/** The depths the editor's hand-off carries, under the name the exports use. */
export type BitDepth = BitDepthSetting;

/** Every choice below 24 writes 16-bit samples (requantised to the chosen depth first). */
export const BIT_DEPTH_OPTIONS: ReadonlyArray<{ value: BitDepth; label: string }> = [
  { value: 8, label: '8-bit' },
  { value: 10, label: '10-bit' },
  { value: 12, label: '12-bit' },
  { value: 16, label: '16-bit' },
  { value: 24, label: '24-bit' },
];

/** Bits per sample written to the file for a bit-depth choice. */
export function fileBitsForDepth(depth: BitDepth): 16 | 24 {
  return depth === 24 ? 24 : 16;
}
