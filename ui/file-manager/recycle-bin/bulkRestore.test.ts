// Bulk restore from the recycle bin: every item is tried, ROM slots go to free user slots, and
// the report names each item not restored with why instead of a count under a green title.
import { describe, expect, it } from 'vitest';
import {
  bulkRestoreReport,
  restoredText,
  restoreSelection,
  type BulkRestoreSteps,
} from './bulkRestore';
import type { RecycleBinItem } from '../../device';

const LOOPED = { 'sound.loopstart': 0, 'sound.loopend': 900 };
const item = (slot: number, name: string, metadata: RecycleBinItem['metadata'] = null) => ({
  key: `k${slot}`,
  serial: 'S',
  slot,
  nodeId: slot,
  name,
  data: new Uint8Array(4),
  metadata,
  deletedAt: 0,
  size: 4,
});
const looped = (slot: number, name: string) => item(slot, name, { name, ...LOOPED });

/** Slots under 10 are ROM; user slots 500 and up; `refused` slots are refused by the device. */
function device(freeUser: number[], refused: number[] = []) {
  const written: [string, number][] = [];
  const steps: BulkRestoreSteps = {
    isRomSlot: (slot) => slot < 10,
    freeUserSlot: (taken) => freeUser.find((s) => !taken.has(s)) ?? null,
    restore: async (it, target) => {
      if (refused.includes(target)) throw new Error('Device not connected.');
      written.push([it.name, target]);
    },
  };
  return { steps, written };
}

describe('bulk restore', () => {
  it('restores every item, moving ROM ones to distinct free user slots', async () => {
    const { steps, written } = device([500, 501]);
    const result = await restoreSelection(
      [item(3, 'Kick'), item(4, 'Snare'), item(20, 'Hat')],
      steps,
    );
    expect(written).toEqual([
      ['Kick', 500],
      ['Snare', 501],
      ['Hat', 20],
    ]);
    expect(bulkRestoreReport(result)).toEqual({
      color: 'green',
      title: 'Samples Restored',
      message:
        '3 samples restored to device. 2 moved to the user area (original slot is factory ROM).',
    });
  });

  it('names each item not restored, with why, and keeps going after a failure', async () => {
    const { steps, written } = device([500], [21]);
    const log: string[] = [];
    const result = await restoreSelection(
      [item(3, 'Kick'), item(4, 'Snare'), item(21, 'Clap'), item(22, 'Hat')],
      steps,
      (line) => log.push(line),
    );
    expect(written).toEqual([
      ['Kick', 500],
      ['Hat', 22],
    ]);
    expect(log).toEqual(['Bulk restore failed: slot=21, error=Device not connected.']);
    expect(bulkRestoreReport(result)).toEqual({
      color: 'orange',
      title: 'Some Samples Not Restored',
      message:
        '2 samples restored to device. 1 moved to the user area (original slot is factory ROM). ' +
        'Not restored: "Snare" (slot 4): slot 4 is factory ROM on this device and no empty user slot is left; ' +
        '"Clap" (slot 21): Device not connected. They stay in the recycle bin: check the device is ' +
        'connected and has room, then restore again.',
    });
  });

  it('reports a restore where nothing went as a failure naming the items, and nothing chosen as nothing', async () => {
    const { steps } = device([], [30]);
    const report = bulkRestoreReport(await restoreSelection([item(30, 'Pad')], steps));
    expect(report).toEqual({
      color: 'red',
      title: 'Samples Not Restored',
      message:
        'Not restored: "Pad" (slot 30): Device not connected. It stays in the recycle bin: check ' +
        'the device is connected and has room, then restore again.',
    });
    expect(bulkRestoreReport(await restoreSelection([], steps))).toBeNull();
  });
});

describe('restoring sounds that had loop points', () => {
  const lostOne = '1 sound lost its loop points: the device does not take them back.';
  const lostTwo = '2 sounds lost their loop points: the device does not take them back.';

  it('says so for one item, and only when it had them', () => {
    expect(restoredText(looped(20, 'Pad'), 20)).toBe(`"Pad" restored to slot 20. ${lostOne}`);
    expect(restoredText(item(20, 'Pad', { 'sound.loopstart': 0, 'sound.loopend': 0 }), 21)).toBe(
      '"Pad" restored to slot 21.',
    );
  });

  it('counts only the restored ones in a bulk report', async () => {
    const { steps } = device([500], [22]);
    const result = await restoreSelection(
      [looped(3, 'Kick'), looped(21, 'Pad'), looped(22, 'Lead'), item(23, 'Hat')],
      steps,
    );
    expect(result.loopPointsLost).toBe(2);
    expect(bulkRestoreReport(result)?.message).toBe(
      `3 samples restored to device. 1 moved to the user area (original slot is factory ROM). ${lostTwo} ` +
        'Not restored: "Lead" (slot 22): Device not connected. It stays in the recycle bin: check the ' +
        'device is connected and has room, then restore again.',
    );
  });
});
