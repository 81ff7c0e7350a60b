import { beforeEach, describe, expect, it } from 'vitest';
import { extractWavPcm } from '../../audio';
import { writeTar } from '../../testing/device-emulator';
import { getSampleData, type DeviceModelId } from '../../device';
import {
  getProject,
  fetchProjectSoundsFromDevice,
  getDeviceProjectName,
  pullAllProjectsFromDevice,
  pullProjectFromDevice,
} from '../../library';
import { emulatedProjectDevice } from '../../project-codec/testing/deviceHarness';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import { projectArchive } from '../../library/testing/pushFixtures';
import { checkProjectCompatibility } from './projectCompatibility';
import { collectProjectSoundIds, normalizeProjectSlot, decodeProject } from '../../project-codec';

beforeEach(async () => {
  await freshLibraryDatabase();
  useBrowserLibrary();
});

describe('pulling projects from a device', () => {
  it('saves the downloaded archive unchanged with the samples its pads play', async () => {
    const device = await emulatedProjectDevice({ model: 'EP-40' });
    const archive = projectArchive(
      [
        ['a', 1, 1],
        ['b', 2, 950],
        ['c', 3, 1001],
      ],
      29,
    );
    device.emulator.fs.createProject(2, archive);
    const serial = device.emulator.serial;
    const saved = await pullProjectFromDevice(
      'p2',
      { name: 'Mine', tags: ['live'] },
      device.connection,
      serial,
      'EP-40',
    );
    const record = await getProject(saved.id);
    expect(record!.tarData).toEqual(archive);
    expect(record).toMatchObject({
      name: 'Mine',
      tags: ['live', 'EP-40'],
      sourceDevice: serial,
      sourceDeviceModel: 'EP-40',
      sourceSlot: 'P02',
      bpm: 120,
    });
    expect(record!.samples!.map((s) => [s.soundId, s.name])).toEqual([
      [1, 'kick'],
      [950, 'my loop'],
    ]);
    expect(extractWavPcm(record!.samples![0].wavData)).toEqual(device.emulator.fs.sound(1)!.data);
    expect(record!.samples![0].metadata?.crc).toBe(device.emulator.fs.sound(1)!.metadata.crc);
    // The download went into the sample cache, so the next pull needs no transfer.
    expect((await getSampleData(serial, 950))?.data).toEqual(device.emulator.fs.sound(950)!.data);
    await expect(
      pullProjectFromDevice('P10', { name: 'x' }, device.connection, serial, null),
    ).rejects.toThrow('Invalid slot: P10. Must be P01-P09, 01-09, or 1-9');
  });

  it('fails for a slot the device does not have', async () => {
    const device = await emulatedProjectDevice();
    device.emulator.fs.remove(device.emulator.fs.projectFolder(7)!.id);
    await expect(
      pullProjectFromDevice('7', { name: 'x' }, device.connection, null, null),
    ).rejects.toThrow('Project P07 not found on device');
  });

  it('snapshots every non-empty slot, skips empty ones and reports failing ones', async () => {
    const device = await emulatedProjectDevice();
    device.emulator.fs.createProject(1, projectArchive([['a', 1, 2]]));
    device.emulator.fs.createProject(3, projectArchive([['d', 4, 3]]));
    // A pad record too short to read fails that slot only.
    device.emulator.fs.createProject(
      5,
      writeTar([{ name: 'pads/a/p01', data: new Uint8Array(3) }]),
    );
    const progress: string[] = [];
    const serial = device.emulator.serial;
    const result = await pullAllProjectsFromDevice(
      device.connection,
      serial,
      (slot, percent) => progress.push(`${slot}:${percent}`),
      'EP-133',
    );
    expect(result.totalSlots).toBe(9);
    expect(result.failedSlots).toEqual(['05']);
    expect(result.saved.map((r) => [r.name, r.tags, r.sourceSlot])).toEqual([
      [`${serial} - P01 (Auto-Snapshot)`, ['auto-snapshot', 'EP-133'], 'P01'],
      [`${serial} - P03 (Auto-Snapshot)`, ['auto-snapshot', 'EP-133'], 'P03'],
    ]);
    expect(progress.slice(0, 6)).toEqual(['01:0', '01:50', '01:100', '02:0', '02:50', '02:100']);
  });

  it('names device slots and fetches sounds for a conversion', async () => {
    const device = await emulatedProjectDevice();
    expect(await getDeviceProjectName('3', device.connection)).toBe('Project 03');
    device.emulator.fs.remove(device.emulator.fs.projectFolder(3)!.id);
    expect(await getDeviceProjectName('3', device.connection)).toBeNull();
    const fetched = await fetchProjectSoundsFromDevice([2, 404], device.connection, null);
    expect(fetched.map((s) => [s.soundId, s.name])).toEqual([[2, 'snare']]);
    expect(await fetchProjectSoundsFromDevice([], device.connection, null)).toEqual([]);
  });
});

describe('slots, sound ids and compatibility', () => {
  it('reads every spelling of a project slot', () => {
    for (const text of ['p3', 'P03', '03', '3', ' p3 '])
      expect(normalizeProjectSlot(text)).toBe('03');
    for (const text of ['P10', '0', 'x', '']) {
      expect(() => normalizeProjectSlot(text)).toThrow(`Invalid slot: ${text}.`);
    }
  });

  it('collects sample sound ids in pad order without synth sounds or repeats', async () => {
    const project = await decodeProject(
      projectArchive(
        [
          ['a', 2, 9],
          ['a', 1, 4],
          ['b', 1, 1200],
          ['c', 1, 9],
          ['d', 1, 0],
        ],
        29,
      ),
      'x',
    );
    expect(collectProjectSoundIds(project.groups)).toEqual([4, 9]);
  });

  it('judges a project against the device it goes to', () => {
    const groups = (loop: number, synth: number) => [
      { group: 'a' as const, assignedPads: 3, soundIds: [], padTypes: { sample: 1, loop, synth } },
    ];
    const cases: Array<[object, DeviceModelId, object]> = [
      [{ tags: [], groups: groups(2, 0) }, 'EP-1320', { compatible: true, warning: false }],
      [
        { sourceDeviceModel: 'EP-133', tags: [], groups: groups(2, 0) },
        'EP-133',
        { compatible: true, warning: false },
      ],
      [
        { sourceDeviceModel: 'EP-133', tags: [], groups: groups(2, 0) },
        'EP-1320',
        {
          compatible: false,
          message: 'This project uses 2 loop pads which EP-1320 does not support.',
          incompatibleFeatures: ['2 loop pads'],
        },
      ],
      [
        { tags: ['ep40'], groups: groups(1, 1) },
        'EP-133',
        {
          compatible: false,
          message: 'This project uses 1 synth pad and 1 loop pad which EP-133 does not support.',
        },
      ],
      [
        { sourceDeviceModel: 'EP-1320', tags: [], groups: groups(3, 3) },
        'EP-40',
        {
          compatible: true,
          warning: true,
          message:
            'This project was created on EP-1320. It should work on EP-40 but some features may differ.',
        },
      ],
      [
        { sourceDeviceModel: 'EP-40', tags: [], groups: groups(0, 0) },
        'EP-133',
        {
          compatible: true,
          warning: true,
          message: 'This project was created on EP-40. Pushing to EP-133 as a sample-only project.',
        },
      ],
    ];
    for (const [record, target, expected] of cases) {
      expect(checkProjectCompatibility(record as never, target), target).toMatchObject(expected);
    }
  });
});
