// An upload queue that had to wait for another tool's device job reads the slots again before
// it sends anything: a file whose slot that job filled meanwhile goes to an empty slot of the
// same category (else any empty user slot), never over a sound the user did not see.
import type { CachedFileEntry, SlotRecord } from '../../device';
import { findFreeSlotInCategory, findFreeUserSlot } from '../model/freeSlots';
import { buildSlotMap } from '../model/slotModel';
import type { FileMends } from './soundValues';

export interface QueuedUpload {
  file: File;
  targetSlot: number;
  /** The sound the slot held when the file was dropped on it; null when it was empty. */
  held: { nodeId: number; size: number; record: SlotRecord } | null;
  /** Checked against what the connected model takes, with what is sent instead (mends). */
  checked?: { mends: FileMends | undefined };
}

export interface Reaimed {
  file: File;
  from: number;
  to: number;
}

/**
 * Points each queued file whose slot now holds something else at a free slot; answers the files
 * it moved. A file with no free slot left is answered with `to` null and stays where it was
 * dropped, for the caller to refuse.
 */
export function reaimQueue(
  queue: QueuedUpload[],
  rows: readonly CachedFileEntry[],
  product: string | null,
  isRom: (slot: number) => boolean,
): { moved: Reaimed[]; stuck: QueuedUpload[] } {
  const slotMap = buildSlotMap(rows);
  const reserved = new Set<number>(queue.map((item) => item.targetSlot));
  const moved: Reaimed[] = [];
  const stuck: QueuedUpload[] = [];
  for (const item of queue) {
    const now = slotMap.get(item.targetSlot);
    if (!now || (now.nodeId === item.held?.nodeId && now.size === item.held.size)) continue;
    const free = (slot: number | null) => (slot !== null && !isRom(slot) ? slot : null);
    const to =
      free(findFreeSlotInCategory(product, slotMap, item.targetSlot, reserved)) ??
      findFreeUserSlot(product, slotMap, reserved);
    if (to === null) {
      stuck.push(item);
      continue;
    }
    reserved.add(to);
    moved.push({ file: item.file, from: item.targetSlot, to });
    item.targetSlot = to;
    item.held = null;
  }
  return { moved, stuck };
}

/**
 * A free slot for a file whose slot turned out to hold another sound: of the same category when
 * one is free, else any empty user slot; none when the device is full.
 */
export function freeSlotFor(
  slot: number,
  rows: readonly CachedFileEntry[],
  product: string | null,
  isRom: (slot: number) => boolean,
  reserved: ReadonlySet<number>,
): number | null {
  const slotMap = buildSlotMap(rows);
  const taken = new Set([...reserved, slot]);
  const inCategory = findFreeSlotInCategory(product, slotMap, slot, taken);
  return inCategory !== null && !isRom(inCategory)
    ? inCategory
    : findFreeUserSlot(product, slotMap, taken);
}

/** What the page says about files the wait moved: which went where, and why. */
export function reaimedText(moved: Reaimed[], holder: string): string {
  const lines = moved.map((m) => `"${m.file.name}" goes to slot ${m.to} instead of ${m.from}`);
  return `${holder.charAt(0).toUpperCase()}${holder.slice(1)} wrote to ${moved.length === 1 ? 'a slot' : 'slots'} your upload was waiting for: ${lines.join('; ')}. Nothing on the device was overwritten.`;
}
