// Where write-back samples land, which are left out, and what the user is told about it.
import { describe, expect, it } from 'vitest';
import { markPartialMetadata, slotRecordOf, type SampleMetadata } from '../../device';
import type { WriteBackSample } from '../pending/PendingUploadProvider';
import {
  noSkips,
  planFreeSlotTargets,
  planOverwriteTargets,
  writeBackDoneNotices,
  writeBackSkipNotices,
  type SlotLookup,
} from './writeBackPlan';

const sample = (extra: Partial<WriteBackSample> = {}): WriteBackSample => ({
  wavData: new Uint8Array(),
  sampleName: 'x',
  channels: 1,
  sampleRate: 46875,
  format: 's16',
  bitDepth: 16,
  ...extra,
});

const lookup = (rows: Record<number, number>, romMax = 0): SlotLookup => ({
  nodeIdAt: (slot) => rows[slot],
  isRom: (slot) => slot <= romMax,
  range: { first: 1, last: 999 },
});

describe('free slot targets', () => {
  it('counts from slot 1 past occupied and ROM slots, and stops at the last slot', () => {
    const three = [sample(), sample(), sample()];
    expect(
      planFreeSlotTargets(three, lookup({ 1: 1, 2: 2, 3: 3, 5: 5 })).targets.map((t) => t.slot),
    ).toEqual([4, 6, 7]);
    expect(planFreeSlotTargets(three, lookup({}, 220)).targets.map((t) => t.slot)).toEqual([
      221, 222, 223,
    ]);
    const full = Object.fromEntries(Array.from({ length: 998 }, (_, i) => [i + 1, i + 1]));
    const plan = planFreeSlotTargets(three, lookup(full));
    expect(plan.targets.map((t) => t.slot)).toEqual([999]);
    expect(plan.skips.noRoom).toBe(2);
  });
});

describe('overwrite targets', () => {
  // what each origin slot holds now: its record (the sound's checksum and size), or empty
  const REC = (crc: number) => ({ crc, size: 400 });
  const device: Record<number, SampleMetadata | null | Error> = {
    501: { 'sound.playmode': 'key', crc: 1 },
    502: { 'sound.loopstart': 0, 'sound.loopend': 100, crc: 2 },
    504: markPartialMetadata({ 'sound.playmode': 'key', crc: 4 }),
    505: new Error('Request timed out'),
    506: null,
    30: { crc: 30 },
    31: { crc: 31 },
    40: { 'sound.playmode': 'key', crc: 999 },
    20: { crc: 20 },
  };
  const read = async (nodeId: number) => {
    const answer = device[nodeId];
    if (answer instanceof Error) throw answer;
    return answer ? { metadata: answer, record: slotRecordOf(answer) } : null;
  };
  const rows = lookup(
    { 5: 5, 11: 501, 12: 502, 14: 504, 15: 505, 16: 506, 20: 777, 30: 30, 31: 31, 40: 40 },
    9,
  );

  it('sorts each sample into a target or the reason it is left out, the device read first', async () => {
    const plan = await planOverwriteTargets(
      [
        sample({ originNodeId: 1 }), // no slot
        sample({ originSlot: 5, originNodeId: 5 }), // ROM
        sample({ originSlot: 20, originNodeId: 20 }), // an older batch: the row shows another node
        sample({ originSlot: 16, originNodeId: 506, originRecord: REC(6) }), // emptied since
        sample({ originSlot: 40, originNodeId: 40, originRecord: REC(40) }), // recorded again in place
        sample({
          originSlot: 30,
          originNodeId: 30,
          originRecord: REC(30),
          slotSettings: { 'sound.rootnote': 50 },
        }),
        sample({
          originSlot: 31,
          originNodeId: 31,
          originRecord: REC(31),
          slotSettings: {},
          slotLooped: true,
        }),
        sample({ originSlot: 11, originNodeId: 501, originRecord: REC(1) }),
        sample({ originSlot: 12, originNodeId: 502, originRecord: REC(2) }),
        sample({ originSlot: 14, originNodeId: 504, originRecord: REC(4) }),
        sample({ originSlot: 15, originNodeId: 505, originRecord: REC(5) }),
      ],
      rows,
      read,
    );
    expect(plan.targets.map((t) => [t.slot, t.slotSettings, t.seen?.crc])).toEqual([
      [30, { 'sound.rootnote': 50 }, 30],
      [11, { 'sound.playmode': 'key', crc: 1 }, 1],
    ]);
    expect(plan.skips).toEqual({
      ...noSkips(),
      noOrigin: 1,
      rom: 1,
      changed: 3,
      changedSlots: [20, 16, 40],
      looped: 2,
      unreadable: [14, 15],
    });
  });
});

describe('skip notices', () => {
  const titles = (notices: { title: string; message: string }[]) =>
    notices.map((n) => `${n.title}: ${n.message}`);

  it.each<
    [
      string,
      'overwrite' | 'free_slots',
      Partial<ReturnType<typeof noSkips>>,
      number,
      number,
      string[],
    ]
  >([
    [
      'all ROM',
      'overwrite',
      { rom: 2 },
      2,
      0,
      [
        'Nothing written: Every selected sample lives in a read-only ROM slot and cannot be overwritten.',
      ],
    ],
    [
      'all looped',
      'overwrite',
      { looped: 1 },
      1,
      0,
      [
        'Nothing written: Every selected sample is looped or multi-region — overwriting would lose its loop settings. Use New free slots instead.',
      ],
    ],
    [
      'changed and ROM, nothing left',
      'overwrite',
      { changed: 1, changedSlots: [12], rom: 1 },
      2,
      0,
      [
        'Nothing written: Every target slot changed since the samples were loaded (slot 12). Reload them from the device and try again.',
      ],
    ],
    [
      'no origin',
      'overwrite',
      { noOrigin: 2 },
      2,
      0,
      ['Nothing written: The selected samples had no origin slot to overwrite.'],
    ],
    [
      'device full',
      'free_slots',
      { noRoom: 3 },
      3,
      0,
      ['Nothing written: No free slots are available on the device.'],
    ],
    [
      'every slot unreadable says only that',
      'overwrite',
      { unreadable: [7] },
      1,
      0,
      [
        "Couldn't Read Slot Settings: I couldn't read the settings of slot 7, so it was not overwritten. Try the write-back again.",
      ],
    ],
    [
      'partial skips, one each',
      'overwrite',
      { changed: 1, changedSlots: [9], looped: 1, rom: 1, unreadable: [4, 6] },
      6,
      1,
      [
        "Couldn't Read Slot Settings: I couldn't read the settings of slots 4, 6, so they were not overwritten. Try the write-back again.",
        'Some slots changed: 1 sample skipped — slot 9 changed since loading. Reload from the device to write it back.',
        'Looped samples skipped: 1 looped or multi-region sample was not overwritten — that would lose loop settings the write-back cannot carry. Use New free slots for it.',
        'ROM slots skipped: 1 sample lives in read-only ROM slots and cannot be overwritten.',
      ],
    ],
    [
      'two changed',
      'overwrite',
      { changed: 2, changedSlots: [15, 12] },
      3,
      1,
      [
        'Some slots changed: 2 samples skipped — slots 12, 15 changed since loading. Reload from the device to write them back.',
      ],
    ],
    ['nothing skipped', 'overwrite', {}, 2, 2, []],
  ])('%s', (_name, placement, skips, total, targets, expected) => {
    expect(
      titles(writeBackSkipNotices(placement, { ...noSkips(), ...skips }, total, targets)),
    ).toEqual(expected);
  });

  it('closing notices name the dropped play modes once', () => {
    expect(titles(writeBackDoneNotices('overwrite', 2, 3, ['loop', 'legato', 'loop']))).toEqual([
      'Write-Back Complete: 2 of 3 samples written to the device.',
      'Play Mode Not Supported: This device does not support the loop or legato play mode, so the samples keep the play mode they had.',
    ]);
    expect(titles(writeBackDoneNotices('free_slots', 1, 1, ['loop']))[1]).toMatch(
      /so the new samples use the device default\.$/,
    );
    expect(writeBackDoneNotices('free_slots', 1, 1, [])).toHaveLength(1);
  });
});
