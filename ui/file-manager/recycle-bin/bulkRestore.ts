// Restoring a selection from the recycle bin: each item into its own slot, or into a free user
// slot where its slot is factory ROM, one at a time; an item that could not be restored stays
// in the bin and is named in the report with why. Restored sounds that had loop points come back
// without them (the device computes them), and the texts say so.
import { countLoopPoints, loopPointsLostNote } from '../../device';
import { errorText } from '../../core';
import type { RecycleBinItem } from '../../device';

const REFUSED = 'the device refused it';

export interface BulkRestoreSteps {
  isRomSlot(slot: number): boolean;
  /** A free user slot not among `taken`, or null. */
  freeUserSlot(taken: ReadonlySet<number>): number | null;
  restore(item: RecycleBinItem, target: number): Promise<void>;
}

export interface BulkRestoreResult {
  restored: number;
  /** Restored into a user slot because their own slot is factory ROM. */
  moved: number;
  /** Restored sounds that had loop points, which the device does not take back. */
  loopPointsLost: number;
  failed: { item: RecycleBinItem; reason: string }[];
}

/** The notice of one item restored from the bin. */
export function restoredText(item: RecycleBinItem, target: number): string {
  return `"${item.name}" restored to slot ${target}.${loopPointsLostNote(countLoopPoints([item.metadata]))}`;
}

export async function restoreSelection(
  chosen: readonly RecycleBinItem[],
  steps: BulkRestoreSteps,
  log: (line: string) => void = () => undefined,
): Promise<BulkRestoreResult> {
  const taken = new Set<number>();
  const result: BulkRestoreResult = { restored: 0, moved: 0, loopPointsLost: 0, failed: [] };
  for (const item of chosen) {
    let target = item.slot;
    if (steps.isRomSlot(item.slot)) {
      const free = steps.freeUserSlot(taken);
      if (free === null) {
        result.failed.push({
          item,
          reason: `slot ${item.slot} is factory ROM on this device and no empty user slot is left`,
        });
        continue;
      }
      target = free;
    }
    taken.add(target);
    try {
      await steps.restore(item, target);
      result.restored++;
      if (target !== item.slot) result.moved++;
      result.loopPointsLost += countLoopPoints([item.metadata]);
    } catch (error) {
      log(`Bulk restore failed: slot=${item.slot}, error=${errorText(error, REFUSED)}`);
      result.failed.push({ item, reason: errorText(error, REFUSED) });
    }
  }
  return result;
}

export interface BulkRestoreReport {
  color: 'green' | 'orange' | 'red';
  title: string;
  message: string;
}

/** What the user reads after a bulk restore; null when nothing was chosen. */
export function bulkRestoreReport(result: BulkRestoreResult): BulkRestoreReport | null {
  const { restored, moved, loopPointsLost, failed } = result;
  if (restored === 0 && failed.length === 0) return null;
  const samples = (n: number) => `${n} ${n === 1 ? 'sample' : 'samples'}`;
  const done =
    restored > 0
      ? `${samples(restored)} restored to device.` +
        (moved > 0 ? ` ${moved} moved to the user area (original slot is factory ROM).` : '') +
        loopPointsLostNote(loopPointsLost)
      : '';
  if (failed.length === 0) return { color: 'green', title: 'Samples Restored', message: done };
  const shown = failed
    .slice(0, 5)
    .map((f) => `"${f.item.name}" (slot ${f.item.slot}): ${f.reason.replace(/[.\s]+$/, '')}`);
  const more = failed.length > shown.length ? `; and ${failed.length - shown.length} more` : '';
  const notDone =
    `Not restored: ${shown.join('; ')}${more}. ` +
    `${failed.length === 1 ? 'It stays' : 'They stay'} in the recycle bin: check the device is connected ` +
    'and has room, then restore again.';
  return restored > 0
    ? { color: 'orange', title: 'Some Samples Not Restored', message: `${done} ${notDone}` }
    : { color: 'red', title: 'Samples Not Restored', message: notDone };
}
