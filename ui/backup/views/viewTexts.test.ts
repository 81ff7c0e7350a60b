// The figures and texts the backup screen derives: progress, status line, unplaceable advice.
import { describe, expect, it } from 'vitest';
import { previewLines, replaceSwitchLabel, unplaceableText } from './restoreTexts';
import {
  cacheSyncGapText,
  clearedNotice,
  deviceContentsText,
  progressPercent,
  savedAllText,
  statusMessage,
} from './viewTexts';
import { unreadText } from '../../project-codec';

describe('backup screen texts', () => {
  it.each([
    [null, 0],
    [{ phase: 'complete', message: '' }, 100],
    [
      {
        phase: 'downloading',
        message: '',
        bytesProcessed: 50,
        totalBytes: 200,
        currentItem: 9,
        totalItems: 10,
      },
      25,
    ],
    [
      {
        phase: 'downloading',
        message: '',
        bytesProcessed: 5,
        totalBytes: 0,
        currentItem: 1,
        totalItems: 3,
      },
      33,
    ],
    [{ phase: 'archiving', message: '', currentItem: 4, totalItems: 0 }, 0],
  ] as const)('progress %j is %i%', (progress, percent) => {
    expect(progressPercent(progress)).toBe(percent);
  });

  it('says what runs, or that the device is missing', () => {
    const half = { phase: 'downloading' as const, message: '', currentItem: 1, totalItems: 2 };
    expect(statusMessage(false, 'backup', half)).toBe('Device not connected');
    expect(statusMessage(false, 'backup', null, true)).toBe('Demo device: nothing to back up');
    expect(statusMessage(true, 'backup', half)).toBe('Backup in progress: 50% complete');
    expect(statusMessage(true, 'restore', null)).toBe('Restore in progress: 0% complete');
    expect(statusMessage(true, 'clearSamples', half)).toBe('Ready');
  });

  it('lists settings written back and lost loop points, and leaves out lines with nothing to say', () => {
    const none = {
      exactMatches: [],
      remapSlots: new Map<number, number>(),
      uploadSlots: [],
      relocateSlots: new Map<number, number>(),
      overwriteSlots: [],
      settingsSlots: [],
      loopPointsLost: 0,
    };
    expect(previewLines(none)).toEqual([]);
    expect(
      previewLines({ ...none, exactMatches: [1], settingsSlots: [2, 3], loopPointsLost: 1 }),
    ).toEqual([
      '1 sample already on the device, no upload needed',
      '2 samples already on the device with other settings (play mode, envelope and so on). Their settings from the backup are written back.',
      '1 sound loses its loop points: the device sets loop points itself and does not take them back from a restore.',
    ]);
    expect(previewLines({ ...none, uploadSlots: [4, 5], overwriteSlots: [6] })).toEqual([
      '2 new samples to upload',
      '1 sound on your device will be replaced',
    ]);
  });

  it('advises replacing only when collisions exist and replacing is off', () => {
    expect(unplaceableText([7], true)).toBe(
      '1 sample has nowhere to go on the device (backup slot 7). Delete some sounds you no longer need and load the backup again, or replace the sounds in the slots listed above. Nothing has been changed.',
    );
    expect(unplaceableText([7, 9])).toMatch(/\(backup slots 7, 9\)\. .* again\. Nothing/);
    expect(replaceSwitchLabel(1)).toBe('Replace the sound already in this slot');
    expect(replaceSwitchLabel(3)).toBe('Replace the sounds already in these slots');
  });
});

it.each([
  [3, 0, '3 projects saved to library.', false],
  [1, 2, '1 project saved to library.  2 slots could not be saved.', true],
  [0, 0, 'No projects were saved. No non-empty projects found on device.', true],
  [0, 1, 'No projects were saved.  1 slot could not be saved.', true],
])('saving %i projects with %i failures says so', (saved, failed, text, warn) => {
  expect(savedAllText(saved, failed)).toEqual({ text, warn });
});

describe('what a finished cache sync could not store', () => {
  it.each([
    [[], null],
    [
      [5],
      '3 of 4 samples cached. Slot 5 could not be read from the device, so a backup reads it from the device again. If a backup cannot read it either, check the cable.',
    ],
    [
      [5, 9],
      '2 of 4 samples cached. Slots 5, 9 could not be read from the device, so a backup reads them from the device again. If a backup cannot read them either, check the cable.',
    ],
  ])('failed slots %j', (failedSlots, text) => {
    expect(
      cacheSyncGapText({ cachedCount: 4 - failedSlots.length, totalCount: 4, failedSlots }),
    ).toBe(text);
  });
});

it('a sync says which slots it has not checked since a write was cut off', () => {
  expect(
    cacheSyncGapText({ cachedCount: 3, totalCount: 4, failedSlots: [], uncheckedSlots: [12] }),
  ).toBe(
    '3 of 4 samples cached. The cache has not checked slot 12 since a write to it was cut off; it reads it again when the device is idle, and a backup reads it from the device.',
  );
});

describe('what a backup could not read, and why', () => {
  const gaps = { missingSounds: [3, 5, 9], soundsWithoutSettings: [7], missingProjects: ['04'] };
  it.each([
    [
      [],
      'the sounds in slots 3, 5, 9, the settings of the sound in slot 7 and project P04 could not be read',
    ],
    [
      [5],
      'the sounds in slots 3, 9, the settings of the sound in slot 7 and project P04 could not be read; the sound in slot 5 did not match the checksum the device gave for it on any read',
    ],
  ] as const)('with %j read whole but mismatched', (mismatched, text) => {
    expect(unreadText(gaps, mismatched)).toBe(text);
  });
  it('names only the cause when every gap is a mismatch', () => {
    expect(
      unreadText({ missingSounds: [2, 4], soundsWithoutSettings: [], missingProjects: [] }, [2, 4]),
    ).toBe(
      'the sounds in slots 2, 4 did not match the checksum the device gave for them on any read',
    );
  });
});

describe('what the device holds and what a clearing did', () => {
  it.each([
    [0, 460_800, 'No samples · 450.0 KB used'],
    [1, 4_800, '1 sample · 4.7 KB used'],
    [12, 61_235, '12 samples · 59.8 KB used'],
  ])('reads %i sounds in %i bytes as "%s"', (count, used, text) => {
    expect(deviceContentsText(count, used)).toBe(text);
  });

  it.each([
    [
      'samples',
      { message: 'Deleted 12 samples', currentItem: 12, totalItems: 12 },
      { color: 'green', title: 'Samples Cleared', message: 'Deleted 12 samples.' },
    ],
    [
      'samples',
      { message: 'Deleted 11 of 12 samples', currentItem: 11, totalItems: 12 },
      { color: 'yellow', title: 'Samples Partly Cleared', message: 'Deleted 11 of 12 samples.' },
    ],
    [
      'samples',
      { message: 'No samples to delete', currentItem: 0, totalItems: 0 },
      { color: 'blue', title: 'Nothing to Clear', message: 'No samples to delete.' },
    ],
    [
      'project',
      { message: 'Cleared project 03' },
      { color: 'green', title: 'Project 03 Cleared', message: 'Cleared project 03.' },
    ],
    [
      'reset',
      { message: 'Factory reset complete: 4 samples and 12 pads deleted' },
      {
        color: 'green',
        title: 'Factory Reset Complete',
        message: 'Factory reset complete: 4 samples and 12 pads deleted.',
      },
    ],
  ] as const)('a %s clearing saying %o', (kind, said, notice) => {
    expect(clearedNotice(kind, '03', said)).toEqual(notice);
  });
});
