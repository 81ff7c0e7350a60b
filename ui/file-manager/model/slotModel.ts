// The slot row record, sample-type classification, column texts and the category tables (the
// device's slot banks, from the model table).
import {
  estimateSampleDuration,
  resolveModelSpec,
  sampleSlotsOf,
  slotRecordOf,
  STANDARD_SLOT_BANKS,
  type CachedFileEntry,
  type NumberRange,
  type SampleMetadata,
  type SlotBank,
  type SlotRecord,
} from '../../device';

/** One listed sound with the projects that use it. */
export interface FileManagerSlot extends CachedFileEntry {
  usedInProjects: string[];
}

export type SlotMap = Map<number, FileManagerSlot>;

export type SampleType = 'multi' | 'oneshot' | 'loop' | 'key' | 'legato';

export function buildSlotMap(
  files: readonly CachedFileEntry[],
  slotToProjects: Record<string, string[]> | null = null,
): SlotMap {
  const map: SlotMap = new Map();
  for (const file of files) {
    if (file.slot == null || file.isDirectory) continue;
    const usedInProjects = slotToProjects?.[String(file.slot)] ?? [];
    map.set(file.slot, { ...file, usedInProjects: [...usedInProjects] });
  }
  return map;
}

/** The name shown for a row, or the caller's fallback when the device gave none. */
export function slotDisplayName(slot: CachedFileEntry | undefined, fallback = ''): string {
  if (!slot) return fallback;
  return slot.sampleName || slot.metadata?.name || fallback;
}

const PLAY_MODES: readonly SampleType[] = ['oneshot', 'loop', 'key', 'legato'];

export function classifySampleType(metadata: SampleMetadata | null | undefined): SampleType | null {
  if (!metadata) return null;
  const mode = 'sample.mode' in metadata ? metadata['sample.mode'] : metadata.samplemode;
  if (mode === 'multi') return 'multi';
  if (Array.isArray(metadata.regions) && metadata.regions.length > 0) return 'multi';
  const play = metadata['sound.playmode'];
  return PLAY_MODES.includes(play as SampleType) ? (play as SampleType) : null;
}

export const SAMPLE_TYPE_BADGES: Record<
  SampleType,
  { label: string; short: string; color: string }
> = {
  multi: { label: 'Multi', short: 'Multi', color: 'grape' },
  oneshot: { label: 'Oneshot', short: '1-Shot', color: 'gray' },
  loop: { label: 'Loop', short: 'Loop', color: 'teal' },
  key: { label: 'Key', short: 'Key', color: 'blue' },
  legato: { label: 'Legato', short: 'Legato', color: 'indigo' },
};

export const SAMPLE_TYPE_RANK: Record<SampleType, number> = {
  multi: 5,
  legato: 4,
  key: 3,
  loop: 2,
  oneshot: 1,
};

const FORMAT_BITS: Record<string, number> = {
  u8: 8,
  s8: 8,
  s16: 16,
  u16: 16,
  s24: 24,
  u24: 24,
  s32: 32,
  u32: 32,
  float: 32,
  f32: 32,
  f64: 64,
};

export function bitDepthFromFormat(format: string | null | undefined): number {
  return (format && FORMAT_BITS[format]) || 0;
}

const FORMAT_TEXT: Record<string, string> = {
  u8: '8-bit',
  s8: '8-bit',
  s16: '16-bit',
  u16: '16-bit',
  s24: '24-bit',
  u24: '24-bit',
  s32: '32-bit',
  u32: '32-bit',
  float: '32-bit float',
  f32: '32-bit float',
  f64: '64-bit float',
};

export function formatBitDepth(format: string | null | undefined): string {
  if (!format) return '—';
  return FORMAT_TEXT[format] ?? format;
}

export function formatChannels(channels: number | null | undefined): string {
  if (!channels) return '—';
  if (channels === 1) return 'Mono';
  if (channels === 2) return 'Stereo';
  return `${channels}ch`;
}

export function formatSampleRateKhz(hertz: number): string {
  const khz = (hertz / 1000).toFixed(3).replace(/0+$/, '').replace(/\.$/, '');
  return `${khz} kHz`;
}

export function formatSlotDuration(seconds: number, decimals = 2): string {
  if (!seconds || Number.isNaN(seconds)) return `${(0).toFixed(decimals)}s`;
  if (seconds < 60) return `${seconds.toFixed(decimals)}s`;
  const minutes = Math.floor(seconds / 60);
  const rest = Math.floor(seconds % 60);
  return `${minutes}:${String(rest).padStart(2, '0')}`;
}

const SIZE_UNITS = ['B', 'KB', 'MB', 'GB'];

export function formatSlotSize(bytes: number): string {
  if (!(bytes > 0)) return '0 B';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${parseFloat(value.toFixed(1))} ${SIZE_UNITS[unit]}`;
}

/** Seconds of audio in a row, or 0 when nothing is known. */
export function slotDuration(slot: Pick<FileManagerSlot, 'size' | 'metadata'>): number {
  const seconds = estimateSampleDuration(slot.size, slot.metadata ?? null);
  return Number.isFinite(seconds) ? seconds : 0;
}

/**
 * The detail columns of a row in one line, as the compact table shows them under the name:
 * "Mono · 16-bit · 46.875 kHz · 0.12s · 4.7 KB · in P01, P03"; what is not known is left out.
 */
export function slotDetailsLine(
  row: Pick<FileManagerSlot, 'size' | 'metadata' | 'usedInProjects'>,
): string {
  const metadata = row.metadata;
  const parts = [
    formatChannels(metadata?.channels),
    formatBitDepth(metadata?.format),
    metadata?.samplerate ? formatSampleRateKhz(metadata.samplerate) : '—',
    formatSlotDuration(slotDuration(row)),
    formatSlotSize(row.size),
  ].filter((part) => part !== '—');
  if (row.usedInProjects.length > 0)
    parts.push(`in ${row.usedInProjects.map((id) => `P${id}`).join(', ')}`);
  // a figure and its unit stay on one line; the line breaks between figures
  return parts.map((part) => part.replace(/ /g, '\u00a0')).join(' · ');
}

/** A tab of the slot table: one of the device's banks. */
export type SlotCategory = SlotBank;

/** The banks of a device whose model is not known. */
export const SLOT_CATEGORIES = STANDARD_SLOT_BANKS;

/** The model's own banks, read from the model table. */
export function slotCategoriesForModel(
  product: string | null | undefined,
): readonly SlotCategory[] {
  return resolveModelSpec(product)?.slotBanks ?? STANDARD_SLOT_BANKS;
}

/**
 * The sound slots of the model whose slots are shown, read from its row (the slots any model
 * has when its model is not known). Every slot bound of the page reads it.
 */
export function slotRangeForModel(product: string | null | undefined): NumberRange {
  return resolveModelSpec(product)?.sampleSlots ?? sampleSlotsOf(null);
}

export function categoryOfSlot(
  table: readonly SlotCategory[],
  slot: number,
): SlotCategory | undefined {
  return table.find((c) => slot >= c.start && slot <= c.end);
}

/** A row standing in for a file still waiting in the upload queue: nothing on the device yet. */
export const isQueuedRow = (row: { nodeId: number }): boolean => row.nodeId < 0;

export const padSlot = (slot: number): string => String(slot).padStart(3, '0');

/** Where the page saw a slot's sound, as a changed slot's refusal says it. */
export const LIST_READ_SINCE = 'since the list was read';

/** The row of a slot holding the sound a write left there (its name from the device's record). */
export function rowOfSound(
  slot: number,
  nodeId: number,
  size: number,
  metadata: SampleMetadata | null,
  before: CachedFileEntry | undefined,
  now: number,
): CachedFileEntry {
  const name = typeof metadata?.name === 'string' ? metadata.name : '';
  return {
    nodeId,
    flags: 0,
    size,
    name: `${padSlot(slot)}.pcm`,
    isDirectory: false,
    slot,
    metadata,
    sampleName: name || before?.sampleName || `${padSlot(slot)}.pcm`,
    cachedAt: now,
  };
}

/** The record of the sound a row shows, as the device gave it: the write states it. */
export function seenRecord(row: CachedFileEntry | undefined): SlotRecord | null {
  return row && row.nodeId >= 0 ? slotRecordOf(row.metadata, row.size) : null;
}

/** "slot 5", or "slots 5, 7 and 9"; past eight slots the rest are counted, not named. */
export function slotsText(slots: readonly number[], named = 8): string {
  if (slots.length === 0) return 'no slot';
  if (slots.length === 1) return `slot ${slots[0]}`;
  const shown = slots.slice(0, named);
  const rest = slots.length - shown.length;
  const tail =
    rest > 0
      ? `${shown.join(', ')} and ${rest} more`
      : shown.slice(0, -1).join(', ') + ` and ${shown.at(-1)}`;
  return `slots ${tail}`;
}
