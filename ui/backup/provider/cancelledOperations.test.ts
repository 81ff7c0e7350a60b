// Operations cancelled from the device job bar (the write gate's cancel) part-way through a
// restore, a sample clearing or a factory reset on the emulated device: the text names what
// was done, the job's end carries it for the bar, and a loaded backup's preview is read again.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { deleteSampleCacheDatabase, type DeviceJobEnd } from '../../device';
import { snapshotDevice } from '../testing/deviceFill';
import { gatedBackupDevice } from '../testing/gatedBackupDevice';
import type { BackupController } from './BackupController';

afterEach(async () => {
  await deleteSampleCacheDatabase();
});

type Call = 'sound' | 'project' | 'delete';

/** A filled EP-133 behind one write gate; `cancelOn` presses Cancel while that request runs. */
async function gatedDevice() {
  let cancelAt: { call: Call; nth: number } | null = null;
  const seen: Record<Call, number> = { sound: 0, project: 0, delete: 0 };
  const sent = <T>(call: Call, request: Promise<T>): Promise<T> => {
    seen[call] += 1;
    // the request is on its way: Cancel as the job bar's button does
    if (cancelAt?.call === call && seen[call] === cancelAt.nth) t.gated.gate.cancel();
    return request;
  };
  const t = await gatedBackupDevice('EP-133', (c) => ({
    ...c,
    writeSound: (upload) => sent('sound', c.writeSound(upload)),
    writeProject: (...args) => sent('project', c.writeProject(...args)),
    deleteSound: (target) => sent('delete', c.deleteSound(target)),
  }));
  const ends: DeviceJobEnd[] = [];
  t.gated.gate.onJobEnd((end) => ends.push(end));
  const soundsOn = () => t.emulator.fs.children(1000).map((n) => n.id);
  const cancelOn = (call: Call, nth: number) => {
    cancelAt = { call, nth };
    seen.sound = seen.project = seen.delete = 0;
  };
  return { ...t, controller: t.backup, ends, soundsOn, cancelOn };
}

const EMPTY_PROJECT_BYTES = 51200;

describe('an operation cancelled from the job bar', () => {
  it.each([
    {
      what: 'a restore at its third sound',
      cleared: true,
      cancel: ['sound', 3] as const,
      start: (c: BackupController) => c.executeRestore(),
      text: 'Restore cancelled: 3 of 17 items were written before it stopped. Restore again to finish the job: what is already on the device is skipped.',
      sounds: (slots: number[]) => slots.slice(0, 3),
      projectsCleared: [],
    },
    {
      what: 'a sample clearing at its third deletion',
      cleared: false,
      cancel: ['delete', 3] as const,
      start: (c: BackupController) => c.clearSamples(),
      text: 'Clearing cancelled: 3 of 8 samples were deleted; 5 are still on the device. Clear all samples again to delete the rest.',
      sounds: (slots: number[]) => slots.slice(3),
      projectsCleared: [],
    },
    {
      what: 'a factory reset while it deletes samples',
      cleared: false,
      cancel: ['delete', 3] as const,
      start: (c: BackupController) => c.performFactoryReset(),
      text: 'Factory reset cancelled: 3 of 8 samples were deleted; 5 are still on the device. The projects were not cleared. Run the factory reset again to finish it.',
      sounds: (slots: number[]) => slots.slice(3),
      projectsCleared: [],
    },
    {
      what: 'a factory reset while it clears projects',
      cleared: false,
      cancel: ['project', 2] as const,
      start: (c: BackupController) => c.performFactoryReset(),
      text: 'Factory reset cancelled: all 8 samples were deleted, and 2 of 9 projects were cleared (P01, P02); the other 7 were not. Run the factory reset again to finish it.',
      sounds: () => [],
      projectsCleared: ['01', '02'],
    },
  ])(
    'says what $what did, where the bar is, and reads the preview again',
    async ({ cleared, cancel, start, text, sounds, projectsCleared }) => {
      const t = await gatedDevice();
      expect(await t.controller.backupDevice()).toBe(true);
      if (cleared) expect(await t.controller.performFactoryReset()).toBe(true);
      const before = snapshotDevice(t.emulator);
      await t.controller.loadBackupFile(t.saved[0]);
      const missingBefore = t.controller.getState().restorePreview!.newSlots;

      t.cancelOn(cancel[0], cancel[1]);
      expect(await start(t.controller)).toBe(false);

      const state = t.controller.getState();
      expect(state).toMatchObject({ operation: 'idle', progress: null, stopped: text });
      expect(t.ends.at(-1)).toMatchObject({ cancelled: true, outcome: text });
      // the device holds what the text says
      expect(t.soundsOn()).toEqual(sounds(t.fill.slots));
      const changed = snapshotDevice(t.emulator)
        .projects.filter((p, i) => p.tar !== before.projects[i].tar)
        .map((p) => p.name);
      expect(changed).toEqual(projectsCleared);
      for (const id of changed)
        expect(t.emulator.fs.projectFolder(Number(id))!.data!.length).toBe(EMPTY_PROJECT_BYTES);
      // the preview says what the device lacks now, not what it lacked before
      const missing = t.fill.slots.filter((s) => !t.soundsOn().includes(s));
      expect(state.restorePreview?.newSlots).toEqual(missing);
      expect(state.restorePreview?.analysis?.uploadSlots).toEqual(missing);
      expect(missing).not.toEqual(missingBefore);
      expect(state.pendingRestore).not.toBeNull();

      // the next operation starts clean
      t.cancelOn('delete', 0);
      expect(await t.controller.clearSamples()).toBe(true);
      expect(t.controller.getState().stopped).toBeNull();
      expect(t.ends.at(-1)).toMatchObject({ cancelled: false, outcome: null });
    },
  );

  it('ends each operation saying whether it did all it was asked and which stopped ones it overtakes', async () => {
    const t = await gatedDevice();
    t.cancelOn('delete', 3);
    expect(await t.controller.clearSamples()).toBe(false);
    expect(t.ends.at(-1)).toMatchObject({ cancelled: true, completed: false, writes: 3 });
    // a sample clearing the device refuses fails: it reports it on its screen, so it fell short
    t.emulator.addFault({
      when: { command: 5, sub: 6 },
      action: { kind: 'refuse', status: 1, text: 'busy' },
    });
    t.cancelOn('delete', 0);
    expect(await t.controller.clearSamples()).toBe(false);
    expect(t.ends.at(-1)).toMatchObject({ cancelled: false, completed: false });
    expect(await t.controller.performFactoryReset()).toBe(true);
    expect(t.ends.at(-1)).toMatchObject({
      name: 'the factory reset',
      cancelled: false,
      completed: true,
      supersedes: [
        'the factory reset',
        'the sample clearing',
        'the project clearing',
        'the restore',
      ],
    });
  });

  it('says so when the work finished before it could stop, and when it stopped before any change', async () => {
    const t = await gatedDevice();
    t.cancelOn('delete', 8);
    expect(await t.controller.clearSamples()).toBe(true);
    expect(t.controller.getState().stopped).toBe(
      'The sample clearing finished before it could stop. Deleted 8 samples',
    );
    expect(t.soundsOn()).toEqual([]);

    // cancelled while the project folder is read: nothing was written
    const project = snapshotDevice(t.emulator).projects[2];
    const running = t.controller.clearSingleProject('03');
    t.controller.cancelOperation();
    expect(await running).toBe(false);
    expect(t.controller.getState().stopped).toBe(
      'The project clearing was cancelled before it changed anything on the device.',
    );
    expect(snapshotDevice(t.emulator).projects[2]).toEqual(project);
  });
});
