// Project sets: member rules, loading onto the emulated device without gaps, the set backup,
// capture of the device and the protections that run before a load.
import { act, renderHook } from '@testing-library/react';
import { unzipSync } from 'fflate';
import { notifications } from '@mantine/notifications';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { getEvents, resetEventLogForTests, projectSetList } from '../../core';
import { addProject, deleteProject, listProjects } from '../../library';
import { gatedLink } from '../../device/testing/gatedLink';
import { projectConnectionOf } from '../../project-codec';
import {
  emulatedProjectDevice,
  type EmulatedProjectDevice,
} from '../../project-codec/testing/deviceHarness';
import { freshLibraryDatabase, useBrowserLibrary } from '../../library/testing/libraryHarness';
import { damagedLibraryCopy, projectArchive, sampleFor } from '../../library/testing/pushFixtures';
import { writesOf, writeTar } from '../../testing/device-emulator';
import {
  createProjectSet,
  getProjectSet,
  listProjectSets,
  updateProjectSet,
} from './projectSetStore';
import { backupProjectSet, checkSetSounds, loadProjectSetToDevice } from './setOperations';
import { setCreatedText } from './setTexts';
import { registerProjects } from '../register';
import { useProjectSets, type ProjectSetsDeps } from './view/useProjectSets';

beforeEach(async () => {
  await freshLibraryDatabase();
  await resetEventLogForTests();
  useBrowserLibrary();
});

const noSleep = async () => undefined;

async function libraryProject(name: string, soundId = 0) {
  return addProject({
    name,
    bpm: 120,
    groups: [],
    tags: ['EP-133'],
    sourceDeviceModel: 'EP-133',
    tarData: projectArchive(soundId ? [['a', 1, soundId]] : []),
    ...(soundId ? { samples: [sampleFor(soundId)] } : {}),
  });
}

describe('set store', () => {
  it('keeps nine of ten members, trimmed and without repeats, and logs the creation', async () => {
    const ids = [' a ', 'a', '', 'b', ...Array.from({ length: 8 }, (_, i) => `m${i}`)];
    const set = await createProjectSet({ name: 'Gig', projectIds: ids });
    expect(set.projectIds).toEqual(['a', 'b', 'm0', 'm1', 'm2', 'm3', 'm4', 'm5', 'm6']);
    await updateProjectSet(set.id, { projectIds: ['x ', ' x', 'y'] });
    expect((await getProjectSet(set.id))!.projectIds).toEqual(['x', 'y']);
    expect((await getEvents()).map((e) => [e.type, e.payload])).toEqual([
      ['project_set_created', { setId: set.id, projectCount: 9 }],
    ]);
    await expect(updateProjectSet('nope', { name: 'x' })).rejects.toThrow(
      'Project set with id nope not found',
    );
  });
});

describe('sets offered by Device Info', () => {
  it('lists every stored set with its count once the project library is registered', async () => {
    registerProjects();
    await createProjectSet({ name: 'Empty' });
    const gig = await libraryProject('Gig song');
    await createProjectSet({ name: 'Gig', projectIds: [gig.id] });
    const offered = (await projectSetList.offered()?.()) ?? [];
    expect(offered.map((s) => [s.name, s.projectCount]).sort()).toEqual([
      ['Empty', 0],
      ['Gig', 1],
    ]);
  });
});

describe('loading and backing up a set with a missing member', () => {
  it('loads A and B into P01 and P02 and backs them up as P01 and P03', async () => {
    const device = await emulatedProjectDevice();
    const a = await libraryProject('Friday / A', 950);
    const gone = await libraryProject('Gone');
    const b = await libraryProject('B');
    const set = await createProjectSet({
      name: 'Friday / Night',
      projectIds: [a.id, gone.id, b.id],
    });
    await deleteProject(gone.id);

    const progress: number[] = [];
    const result = await loadProjectSetToDevice(set.id, device.connection, {
      onProgress: (p) => progress.push(p),
      targetDeviceModel: 'EP-133',
      sleep: noSleep,
    });
    expect(result).toEqual({ pushed: 2, skippedMissing: 1, lastSlot: 'P02', warnings: [] });
    expect(device.emulator.fs.projectFolder(2)!.data).toEqual(b.tarData);
    expect(device.emulator.fs.projectFolder(1)!.data).not.toEqual(b.tarData);
    expect(device.emulator.fs.projectFolder(3)?.data ?? null).not.toEqual(b.tarData);
    expect(progress.at(-1)).toBe(100);
    expect(progress.every((p) => p >= 0 && p <= 100)).toBe(true);
    expect(progress).toContain(50);

    const backup = await backupProjectSet(set.id);
    expect(backup.filename).toBe('Friday _ Night (Set).zip');
    expect([backup.projectCount, backup.skippedMissing]).toEqual([2, 1]);
    const members = unzipSync(new Uint8Array(await backup.blob.arrayBuffer()));
    expect(Object.keys(members)).toEqual(['P01 Friday _ A.ppak', 'P03 B.ppak']);
    expect(Object.keys(unzipSync(members['P01 Friday _ A.ppak']))).toEqual([
      '/meta.json',
      '/manifest.json',
      '/projects/P01.tar',
      '/sounds/950 s950.wav',
    ]);
  });

  it.each(['archive', 'sound'] as const)(
    'writes nothing of a set one of whose library copies no longer matches its checksum (%s)',
    async (damaged) => {
      const device = await emulatedProjectDevice();
      const before = [1, 2].map((p) => device.emulator.fs.projectFolder(p)!.data);
      const good = await libraryProject('Good', 10);
      const bad = await damagedLibraryCopy('Bad', [['a', 1, 12]], [12], damaged);
      const set = await createProjectSet({ name: 'Gig', projectIds: [good.id, bad.id] });
      await expect(
        loadProjectSetToDevice(set.id, device.connection, { sleep: noSleep }),
      ).rejects.toThrow(
        /^The library's copy of (the sound for slot 12 of )?Bad does not match the checksum it was checked against when it came in\. Nothing was written to the device\./,
      );
      expect([1, 2].map((p) => device.emulator.fs.projectFolder(p)!.data)).toEqual(before);
      expect(device.emulator.fs.sound(10)).toBeUndefined();
      expect(device.emulator.fs.sound(12)).toBeUndefined();
    },
  );

  it('refuses, before its first write, a set whose second member holds a value the device does not take', async () => {
    const device = await emulatedProjectDevice();
    const a = await libraryProject('A', 950);
    const b = await addProject({
      name: 'B',
      bpm: 120,
      groups: [],
      tags: [],
      tarData: projectArchive([['a', 1, 951]]),
      samples: [sampleFor(951, 951, { metadata: { 'sound.playmode': 'legato' } })],
    });
    const set = await createProjectSet({ name: 'Gig', projectIds: [a.id, b.id] });
    const sent = device.emulator.requests.length;
    await expect(
      loadProjectSetToDevice(set.id, device.connection, {
        targetDeviceModel: 'EP-133',
        sleep: noSleep,
      }),
    ).rejects.toThrow(
      'Nothing was written to the device: sound 951 of “B”: play mode "legato" is not one an EP-133 takes (it takes "oneshot" or "key").',
    );
    expect(writesOf(device.emulator.requests.slice(sent))).toEqual([]);
    // the EP-40 plays legato: the same set loads there
    const riddim = await emulatedProjectDevice({ model: 'EP-40' });
    await expect(
      loadProjectSetToDevice(set.id, riddim.connection, {
        targetDeviceModel: 'EP-40',
        sleep: noSleep,
      }),
    ).resolves.toMatchObject({ pushed: 2 });
  });

  it('refuses a set whose members are all gone', async () => {
    const device = await emulatedProjectDevice();
    const set = await createProjectSet({ name: 'Empty', projectIds: ['x'] });
    await expect(loadProjectSetToDevice(set.id, device.connection)).rejects.toThrow(
      'This set has no loadable projects (all members are missing from the library).',
    );
    await expect(backupProjectSet(set.id)).rejects.toThrow(
      'This set has no backable projects (all members are missing from the library).',
    );
  });
});

function setsHook(device: EmulatedProjectDevice, extra: Partial<ProjectSetsDeps> = {}) {
  return renderHook(() =>
    useProjectSets({
      device: { connection: device.connection, serial: device.emulator.serial, model: 'EP-133' },
      reloadLibrary: async () => undefined,
      isDesktop: true,
      ...extra,
    }),
  );
}

describe('capture and protected loads', () => {
  it('captures nothing from an empty device and no set from a device with a failing slot', async () => {
    const device = await emulatedProjectDevice();
    const { result } = setsHook(device);
    await act(async () => void (await result.current.capture('')));
    expect(await listProjectSets()).toEqual([]);

    device.emulator.fs.createProject(2, projectArchive([['a', 1, 3]]));
    device.emulator.fs.createProject(
      4,
      writeTar([{ name: 'pads/a/p01', data: new Uint8Array(3) }]),
    );
    let closed = true;
    await act(async () => void (closed = await result.current.capture('Mine')));
    expect(closed).toBe(false);
    expect(await listProjectSets()).toEqual([]);
    // the slot that was read stays in the library
    expect((await listProjects()).map((p) => p.sourceSlot)).toEqual(['P02']);

    device.emulator.fs.createProject(4, projectArchive([['b', 2, 3]]));
    await act(async () => void (closed = await result.current.capture('  Mine ')));
    const [set] = await listProjectSets();
    expect(closed).toBe(true);
    expect(set.name).toBe('Mine');
    const bySlot = new Map((await listProjects()).map((p) => [p.id, p.sourceSlot]));
    expect(set.projectIds.map((id) => bySlot.get(id))).toEqual(['P02', 'P04']);
  });

  it('writes nothing to the device when the full backup does not report success', async () => {
    const device = await emulatedProjectDevice();
    const before = device.emulator.fs.projectFolder(1)?.data;
    const a = await libraryProject('A', 950);
    const set = await createProjectSet({ name: 'S', projectIds: [a.id] });
    let backups = 0;
    const { result } = setsHook(device, {
      fullDeviceBackup: async () => {
        backups += 1;
        return false;
      },
    });
    // the device's slot 950 holds another sound: the load asks first, and goes on
    const loadAnswering = async (hook: typeof result) => {
      let loading!: Promise<boolean>;
      act(() => void (loading = hook.current.load(set.id, 'backup', '')));
      await vi.waitFor(() => expect(hook.current.soundQuestion).not.toBeNull());
      let closed: boolean | undefined;
      await act(async () => {
        hook.current.soundQuestion!.answer(true);
        closed = await loading;
      });
      return closed;
    };
    expect([await loadAnswering(result), backups]).toEqual([false, 1]);
    expect(device.soundUploads).toEqual([]);
    expect(device.emulator.fs.projectFolder(1)?.data).toBe(before);

    const browser = setsHook(device, { isDesktop: false }).result;
    expect(await loadAnswering(browser)).toBe(false);
    expect(device.soundUploads).toEqual([]);
  });

  it('snapshots the device into a new set, then loads', async () => {
    const device = await emulatedProjectDevice();
    device.emulator.fs.createProject(1, projectArchive([['a', 1, 3]]));
    const a = await libraryProject('A');
    const set = await createProjectSet({ name: 'S', projectIds: [a.id] });
    const { result } = setsHook(device);
    let closed = false;
    await act(
      async () => void (closed = await result.current.load(set.id, 'snapshot', 'Before gig')),
    );
    expect(closed).toBe(true);
    const sets = await listProjectSets();
    expect(sets.map((s) => [s.name, s.projectIds.length])).toContainEqual(['Before gig', 1]);
    expect(device.emulator.fs.projectFolder(1)!.data).toEqual(a.tarData);
  });

  it('a load refused at its second project says what was replaced and how to get it back', async () => {
    const device = await emulatedProjectDevice();
    device.emulator.fs.createProject(1, projectArchive([['a', 1, 3]]));
    const p2 = device.emulator.fs.projectFolder(2)!.data;
    const p3 = device.emulator.fs.projectFolder(3)!.data;
    const [a, b, c] = [
      await libraryProject('A'),
      await libraryProject('B'),
      await libraryProject('C'),
    ];
    const set = await createProjectSet({ name: 'S', projectIds: [a.id, b.id, c.id] });
    // the projects carry no samples: the second upload start is the second project's
    device.emulator.addFault({
      when: { command: 5, sub: 2, phase: 0 },
      action: { kind: 'refuse', status: 1, text: 'not enough space' },
      after: 1,
    });
    const update = vi.spyOn(notifications, 'update');
    const { result } = setsHook(device);
    let closed = true;
    await act(
      async () => void (closed = await result.current.load(set.id, 'snapshot', 'Before gig')),
    );
    expect(closed).toBe(false);
    expect(device.emulator.fs.projectFolder(1)!.data).toEqual(a.tarData);
    expect(device.emulator.fs.projectFolder(2)!.data).toBe(p2);
    expect(device.emulator.fs.projectFolder(3)!.data).toBe(p3);
    const failure = update.mock.calls.map(([n]) => n).find((n) => n.title === 'Load Failed');
    expect(failure?.message).toMatch(/^P02 could not be written: .*not enough space/);
    expect(failure?.message).toContain(
      "  P01 was already replaced with the set's project.  P02, P03 still hold their old projects." +
        '  The set "Before gig" in your library holds the projects your device had before this load: load it to put them back, or load this set again once the cause is fixed.',
    );
    update.mockRestore();
  });
});

describe('the sounds a set would not find on the device', () => {
  const lacking150 =
    'This library project lacks the sound for slot 150. Pad A1 plays "someone else", which the device holds there.';

  /** A device whose slot 150 holds another sound, and a set of a clean project and one lacking 150. */
  async function setLackingASound() {
    const device = await emulatedProjectDevice({
      sounds: [{ slot: 150, metadata: { name: 'someone else' } }],
    });
    const clean = await libraryProject('Clean', 950);
    const lacking = await addProject({
      name: 'Lacks 150',
      bpm: 120,
      groups: [],
      tags: ['EP-133'],
      sourceDeviceModel: 'EP-133',
      tarData: projectArchive([['a', 1, 150]]),
      missingSounds: [150],
    });
    const set = await createProjectSet({ name: 'Gig', projectIds: [clean.id, lacking.id] });
    const before = device.emulator.fs.projectFolder(2)!.data;
    return { device, set, lacking, before };
  }

  it('finds it before the first write and names it in what the load says', async () => {
    const { device, set, before } = await setLackingASound();
    const checks = await checkSetSounds(set.id, device.connection, { targetDeviceModel: 'EP-133' });
    expect(checks.map((c) => [c.slot, c.projectName, c.check.lacking.map((l) => l.slot)])).toEqual([
      ['P02', 'Lacks 150', [150]],
    ]);
    expect(device.soundUploads).toEqual([]);
    expect(device.emulator.fs.projectFolder(2)!.data).toBe(before);

    const result = await loadProjectSetToDevice(set.id, device.connection, {
      targetDeviceModel: 'EP-133',
      sleep: noSleep,
    });
    expect(result.warnings).toEqual([
      {
        slot: 'P02',
        projectName: 'Lacks 150',
        message: `${lacking150} Check the sounds on the device and push again if needed.`,
      },
    ]);
  });

  it.each([
    { answer: false, title: 'Load Cancelled', written: false },
    { answer: true, title: 'Set Loaded With Warnings', written: true },
  ])(
    'asks once before protecting and writing; answered $answer',
    async ({ answer, title, written }) => {
      const { device, set, lacking, before } = await setLackingASound();
      let backups = 0;
      const shown = vi.spyOn(notifications, 'show');
      const update = vi.spyOn(notifications, 'update');
      const { result } = setsHook(device, {
        fullDeviceBackup: async () => (backups++, true),
      });
      let loading!: Promise<boolean>;
      act(() => void (loading = result.current.load(set.id, 'backup', '')));
      await vi.waitFor(() => expect(result.current.soundQuestion).not.toBeNull());
      expect(result.current.soundQuestion!.asked).toEqual({
        title: 'Check the Sounds Before Loading',
        lines: [
          'P02 "Lacks 150": This library project lacks the sound for slot 150. Pad A1 will play "someone else", which the device holds there.',
        ],
        confirm: 'Load Anyway',
        cancel: "Don't Load",
      });
      // nothing protected or written while the question waits
      expect([backups, device.soundUploads]).toEqual([0, []]);
      let closed: boolean | undefined;
      await act(async () => {
        result.current.soundQuestion!.answer(answer);
        closed = await loading;
      });
      expect(closed).toBe(answer);
      const notices = [...shown.mock.calls, ...update.mock.calls].map(([n]) => n);
      const said = notices.find((n) => n.title === title);
      expect(said?.message).toBe(
        answer
          ? `Loaded 2 projects to P01–P02. P02 "Lacks 150": ${lacking150} Check the sounds on the device and push again if needed.`
          : 'Set load cancelled: nothing was written to the device.',
      );
      expect(notices.some((n) => n.title === 'Set Loaded')).toBe(false);
      expect(backups).toBe(written ? 1 : 0);
      const p2 = device.emulator.fs.projectFolder(2)!.data;
      if (written) expect(p2).toEqual(lacking.tarData);
      else expect(p2).toBe(before);
      shown.mockRestore();
      update.mockRestore();
    },
  );
});

describe('set loads beside each other on one device', () => {
  /** Two screens' set state over one emulated device behind one write gate. */
  async function twoScreens(extra: Partial<ProjectSetsDeps> = {}) {
    const device = await emulatedProjectDevice();
    const gated = gatedLink(device.client);
    const screen = () =>
      renderHook(() =>
        useProjectSets({
          device: {
            connection: projectConnectionOf(gated.ops),
            serial: device.emulator.serial,
            model: 'EP-133',
            runDeviceJob: gated.runDeviceJob,
          },
          reloadLibrary: async () => undefined,
          isDesktop: true,
          ...extra,
        }),
      ).result;
    return { device, gated, first: screen(), second: screen() };
  }

  it('started together, one loads and the other is refused naming it: never two successes', async () => {
    const { device, first, second } = await twoScreens();
    const [a, b] = [await libraryProject('A'), await libraryProject('B')];
    const setA = await createProjectSet({ name: 'A', projectIds: [a.id] });
    const setB = await createProjectSet({ name: 'B', projectIds: [b.id] });
    const update = vi.spyOn(notifications, 'update');
    let results: boolean[] = [];
    await act(async () => {
      results = await Promise.all([
        first.current.load(setA.id, 'skip', ''),
        second.current.load(setB.id, 'skip', ''),
      ]);
    });
    expect(results).toEqual([true, false]);
    const outcomes = update.mock.calls.map(([n]) => [n.title, n.message]);
    expect(outcomes.filter(([title]) => title === 'Set Loaded')).toHaveLength(1);
    expect(outcomes).toContainEqual([
      'Load Failed',
      'The set load is using the device. Wait for it to finish, then try again.',
    ]);
    expect(device.emulator.fs.projectFolder(1)!.data).toEqual(a.tarData);
    update.mockRestore();
  });

  it('runs its full backup as a part of itself, which the held device lets through', async () => {
    const parts: string[] = [];
    const { device, gated, first } = await twoScreens({
      fullDeviceBackup: (within) =>
        gated.runDeviceJob(
          'the backup',
          async () => {
            parts.push(gated.gate.getState().job?.part ?? 'no part');
            return true;
          },
          { within },
        ),
    });
    const a = await libraryProject('A');
    const set = await createProjectSet({ name: 'A', projectIds: [a.id] });
    let closed = false;
    await act(async () => void (closed = await first.current.load(set.id, 'backup', '')));
    expect([closed, parts]).toEqual([true, ['the backup']]);
    expect(device.emulator.fs.projectFolder(1)!.data).toEqual(a.tarData);
  });
});

describe('the set-created notice', () => {
  it.each([
    [0, '"Friday gig" was created. Add projects to it from the Project Library.'],
    [1, '"Friday gig" was created with 1 project.'],
    [3, '"Friday gig" was created with 3 projects.'],
  ])('a set of %i project(s) reads %s', (count, text) => {
    expect(setCreatedText('Friday gig', count)).toBe(text);
  });
});
