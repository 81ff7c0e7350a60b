// Finds sounds stored more than once on the device, from the bytes already cached on this
// computer (the device is not read): same size, then the same SHA-256 of the sound's bytes.
import { sha256Hex } from '../../core/files/sha256';
import type { SampleMetadata } from '../../device';
import { slotDisplayName, type SlotMap } from './slotModel';

export interface DuplicateGroup {
  hash: string;
  slots: number[];
  sampleName: string;
  slotNames: string[];
  size: number;
}

export type StoredSampleReader = (
  serial: string,
  slot: number,
  expect: { expectedSize: number },
) => Promise<{ data: Uint8Array; metadata?: SampleMetadata | null } | null>;

const EDGE = 8192;

/** The whole sound up to 16 KiB; beyond that its first and last 8 KiB stand for it. */
export function duplicateHashInput(data: Uint8Array): Uint8Array {
  if (data.length <= 2 * EDGE) return data;
  const out = new Uint8Array(2 * EDGE);
  out.set(data.subarray(0, EDGE), 0);
  out.set(data.subarray(data.length - EDGE), EDGE);
  return out;
}

export async function findDuplicateSamples(
  slotMap: SlotMap,
  getSampleData: StoredSampleReader,
  serial: string,
): Promise<DuplicateGroup[]> {
  const bySize = new Map<number, number[]>();
  for (const [slot, row] of slotMap) {
    if (row.size <= 0) continue;
    bySize.set(row.size, [...(bySize.get(row.size) ?? []), slot]);
  }
  const groups: DuplicateGroup[] = [];
  for (const [size, slots] of bySize) {
    if (slots.length < 2) continue;
    const byHash = new Map<string, number[]>();
    for (const slot of slots) {
      const stored = await getSampleData(serial, slot, { expectedSize: size });
      if (!stored || stored.data.length !== size) continue;
      const hash = await sha256Hex(duplicateHashInput(stored.data));
      byHash.set(hash, [...(byHash.get(hash) ?? []), slot]);
    }
    for (const [hash, same] of byHash) {
      if (same.length < 2) continue;
      const slotNames = same.map((s) => slotDisplayName(slotMap.get(s), `Slot ${s}`));
      groups.push({ hash, slots: same, sampleName: slotNames[0], slotNames, size });
    }
  }
  return groups;
}

/**
 * The copies to delete: in a group mixing slots used in projects with unused ones, every
 * unused slot; otherwise every slot but the first. One slot of each group always stays.
 */
export function autoSelectDuplicates(
  groups: readonly DuplicateGroup[],
  isUsed: (slot: number) => boolean,
): number[] {
  const picked: number[] = [];
  for (const group of groups) {
    const used = group.slots.filter(isUsed);
    const unused = group.slots.filter((s) => !isUsed(s));
    if (used.length > 0 && unused.length > 0) picked.push(...unused);
    else picked.push(...group.slots.slice(1));
  }
  return picked;
}

/** Ticking a slot by hand is refused when it would select its whole group. */
export function canSelectDuplicate(
  groups: readonly DuplicateGroup[],
  selected: ReadonlySet<number>,
  slot: number,
): boolean {
  const group = groups.find((g) => g.slots.includes(slot));
  if (!group) return false;
  return group.slots.some((s) => s !== slot && !selected.has(s));
}
