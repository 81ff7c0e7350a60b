// The shared backup state driving the emulated device: one operation at a time, saving,
// loading with preview, restoring, and cancelling between device requests.
import 'fake-indexeddb/auto';
import type { ShareResult } from '../../core';
import { afterEach, describe, expect, it } from 'vitest';
import { deleteSampleCacheDatabase } from '../../device';
import { emulatedBackupDevice } from '../testing/emulatedBackupDevice';
import { storedBackupNotice, type StoredBackup } from './backupCopy';
import { BackupController, type BackupControllerDeps } from './BackupController';

async function setUp(
  sounds = [{ slot: 1 }, { slot: 2 }, { slot: 3 }],
  extra: Partial<BackupControllerDeps> = {},
) {
  const emulated = await emulatedBackupDevice({ model: 'EP-133', sounds });
  const saved: Array<{ blob: Blob; filename: string }> = [];
  const sync: string[] = [];
  const controller = new BackupController({
    ...extra,
    connection: () => emulated.connection,
    describe: extra.describe ?? (async () => emulated.device),
    pauseCacheSync: () => sync.push('pause'),
    resumeCacheSync: () => sync.push('resume'),
    saveFile:
      extra.saveFile ?? (async (blob, filename) => (saved.push({ blob, filename }), 'saved')),
    sleep: async () => undefined,
  });
  return { ...emulated, controller, saved, sync };
}

// every test's device has the same serial: no test reads sounds another one left in the store
afterEach(deleteSampleCacheDatabase);

describe('backup controller', () => {
  it('backs up, refuses a second operation meanwhile, and restores what it saved', async () => {
    const { controller, saved, emulator, sync } = await setUp();
    const running = controller.backupDevice();
    await expect(controller.backupDevice()).rejects.toThrow('Operation already in progress');
    expect(await running).toBe(true);
    expect(saved[0].filename).toMatch(/_backup\.pak$/);
    expect(controller.getState()).toMatchObject({ operation: 'idle', progress: null, error: null });

    emulator.fs.remove(2);
    await controller.loadBackupFile(saved[0].blob);
    const preview = controller.getState().restorePreview!;
    expect(preview.newSlots).toEqual([2]);
    expect(preview.analysis?.exactMatches).toEqual([1, 3]);
    expect(await controller.executeRestore()).toBe(true);
    expect(controller.getState().progress?.message).toBe(
      'Restore complete! Uploaded 1 samples, 9 projects, skipped 2',
    );
    expect(controller.getState().pendingRestore).toBeNull();
    // what was to do is done: the preview of "1 new sample" goes with the backup
    expect(controller.getState().restorePreview).toBeNull();
    expect(emulator.fs.sound(2)).toBeDefined();
    expect(sync).toEqual(['pause', 'resume']);
    controller.cancelRestore();
  });

  it('shows a failure as the error and returns to idle', async () => {
    const { controller } = await setUp([]);
    expect(await controller.backupDevice()).toBe(false);
    expect(controller.getState()).toMatchObject({
      operation: 'idle',
      error: 'No samples found on device',
    });
    await controller.loadBackupFile(new Blob([new Uint8Array([1, 2, 3])]));
    expect(controller.getState().error).toBeTruthy();
    await expect(controller.executeRestore()).rejects.toThrow('No backup loaded for restore');
  });

  it('stops talking to the device once cancelled', async () => {
    const { controller, requests } = await setUp();
    let before = -1;
    controller.subscribe(() => {
      if (
        before < 0 &&
        controller.getState().progress?.message.startsWith('Step 1/3: Downloading')
      ) {
        controller.cancelOperation();
        before = requests.length;
      }
    });
    const running = controller.backupDevice();
    await running;
    expect(requests.length - before).toBeLessThanOrEqual(1);
    expect(requests.filter((r) => r === 'download').length).toBeLessThanOrEqual(1);
    expect(controller.getState()).toMatchObject({ operation: 'idle', progress: null });
  });
});

describe('backup controller operations', () => {
  it('keeps full backups in the library, exporting a copy only when asked', async () => {
    const kept: string[] = [];
    const { controller, saved } = await setUp(undefined, {
      saveToLibrary: async ({ filename }) => void kept.push(filename),
    });
    expect(await controller.backupDevice()).toBe(true);
    expect(kept).toHaveLength(1);
    expect(saved).toHaveLength(0);
    expect(await controller.backupDevice({ alsoExport: true })).toBe(true);
    expect(kept).toHaveLength(2);
    expect(saved.map((s) => s.filename)).toEqual([kept[1]]);
  });

  it('keeps with each library backup what it held, which its size follows', async () => {
    const kept: { sounds: number; projects: number; bytes: number }[] = [];
    const { controller, emulator } = await setUp(undefined, {
      saveToLibrary: async ({ contents, blob }) =>
        void kept.push({ ...contents, bytes: blob.size }),
    });
    expect(await controller.backupDevice()).toBe(true);
    emulator.fs.remove(emulator.fs.sound(3)!.id);
    expect(await controller.backupDevice()).toBe(true);
    expect(kept.map(({ sounds, projects }) => [sounds, projects])).toEqual([
      [3, 9],
      [2, 9],
    ]);
    // one sound fewer: a smaller backup, and the row says why
    expect(kept[1].bytes).toBeLessThan(kept[0].bytes);
  });

  // Only a copy that reached the disk is called exported; the backup in the library stands
  // whatever became of its copy.
  it.each([
    [
      'saved',
      async (): Promise<ShareResult> => 'saved',
      'green',
      'Saved to your backup library and exported a copy to disk.',
    ],
    [
      'cancelled',
      async (): Promise<ShareResult> => 'cancelled',
      'yellow',
      'Saved to your backup library. No copy was exported to disk: the save was cancelled. To export one, use “Export a copy to disk” on this backup under Your Backups.',
    ],
    [
      'failed',
      async (): Promise<ShareResult> => {
        throw new Error(
          'copy.pak was not saved: Is a directory. Nothing was changed at /x/copy.pak.',
        );
      },
      'yellow',
      'Saved to your backup library. No copy was exported to disk. copy.pak was not saved: Is a directory. Nothing was changed at /x/copy.pak. To export one, use “Export a copy to disk” on this backup under Your Backups.',
    ],
  ] as const)('tells a copy that was %s as it was', async (_, saveFile, color, message) => {
    const kept: string[] = [];
    const { controller } = await setUp(undefined, {
      saveToLibrary: async ({ filename }) => void kept.push(filename),
      saveFile,
    });
    const told: StoredBackup[] = [];
    expect(await controller.backupDevice({ alsoExport: true, onStored: (s) => told.push(s) })).toBe(
      true,
    );
    expect(kept).toHaveLength(1);
    expect(told.map(storedBackupNotice)).toEqual([{ color, message }]);
  });

  it('says nothing of a backup whose only copy was cancelled', async () => {
    const { controller, saved } = await setUp(undefined, { saveFile: async () => 'cancelled' });
    const told: StoredBackup[] = [];
    expect(await controller.backupDevice({ onStored: (s) => told.push(s) })).toBe(true);
    expect(saved).toEqual([]);
    expect(told.map(storedBackupNotice)).toEqual([null]);
  });

  it('backs up a project with samples and fails one without', async () => {
    const { controller, saved, emulator } = await setUp();
    emulator.fs.padNode(4, 'b', 3)!.metadata = { sym: emulator.fs.sound(2)!.id };
    expect(await controller.backupProjectSamples('04')).toBe(true);
    expect(saved.at(-1)?.filename).toMatch(/_P04_backup\.ppak$/);
    expect(await controller.backupProjectSamples('05')).toBe(false);
    expect(controller.getState()).toMatchObject({
      operation: 'idle',
      error: 'Project P05 has no samples assigned',
    });
    expect(await controller.backupProjects()).toBe(true);
    expect(saved.at(-1)?.filename).toMatch(/_projects\.zip$/);
    expect(await controller.exportSamples()).toBe(true);
    expect(saved.at(-1)?.filename).toMatch(/_full_sample_export\.zip$/);
  });

  it('clears the device with the cache sync paused, and clears one project to the empty archive', async () => {
    const { controller, emulator, sync } = await setUp();
    expect(await controller.clearSingleProject('03')).toBe(true);
    expect(emulator.fs.projectFolder(3)!.data!.length).toBe(51200);
    expect(await controller.clearSingleProject('12')).toBe(false);
    expect(controller.getState().error).toBe('Project 12 not found');
    expect(await controller.performFactoryReset()).toBe(true);
    expect(emulator.fs.children(1000)).toEqual([]);
    expect(emulator.fs.projectFolder(9)!.data!.length).toBe(51200);
    expect(sync).toEqual(['pause', 'resume', 'pause', 'resume', 'pause', 'resume']);
    expect(controller.getState()).toMatchObject({ operation: 'idle', progress: null });
  });

  it('keeps what a clearing that ran to its end said it did, for the screen to tell once', async () => {
    const { controller, emulator } = await setUp();
    expect(await controller.clearSamples()).toBe(true);
    expect(emulator.fs.children(1000)).toEqual([]);
    expect(controller.takeFinished()).toEqual({ phase: 'complete', message: 'Deleted 3 samples' });
    expect(controller.takeFinished()).toBeNull();
    // an emptied device: nothing to delete, and it says so
    expect(await controller.clearSamples()).toBe(true);
    expect(controller.takeFinished()).toMatchObject({
      message: 'No samples to delete',
      totalItems: 0,
    });
    // a refused start leaves nothing to tell
    expect(await controller.clearSingleProject('12')).toBe(false);
    expect(controller.takeFinished()).toBeNull();
  });

  it('refuses to start in mock mode and leaves the state as it was', async () => {
    const { controller } = await setUp([], {
      describe: async () => {
        throw new Error('Backup and restore are unavailable in mock device mode');
      },
    });
    await controller.loadBackupFile(new Blob([new Uint8Array([1])]));
    const before = controller.getState();
    for (const start of [
      controller.backupDevice,
      controller.clearSamples,
      controller.exportSamples,
    ]) {
      await expect(start()).rejects.toThrow(
        'Backup and restore are unavailable in mock device mode',
      );
    }
    expect(controller.getState()).toEqual(before);
  });
});
