// The share of a restore shown as done climbs from its first report to its last: its samples
// and its project archives are one count of bytes, so the projects' part does not start again
// from nothing.
import 'fake-indexeddb/auto';
import { afterEach, expect, it } from 'vitest';
import { deleteSampleCacheDatabase } from '../../device';
import { emulatedBackupController, emulatedBackupDevice } from '../testing/emulatedBackupDevice';
import { progressPercent } from '../views/viewTexts';

afterEach(deleteSampleCacheDatabase);

it('never shows a restore running backwards while its projects are written', async () => {
  const emulated = await emulatedBackupDevice({
    model: 'EP-133',
    sounds: [{ slot: 1 }, { slot: 2 }, { slot: 3 }],
  });
  const { controller, saved } = emulatedBackupController(emulated);
  expect(await controller.backupDevice()).toBe(true);
  emulated.emulator.fs.remove(2);
  emulated.emulator.fs.remove(3);
  await controller.loadBackupFile(saved[0].blob);
  const shown: number[] = [];
  const stop = controller.subscribe(() => {
    const { operation, progress } = controller.getState();
    if (operation === 'restore' && progress) shown.push(progressPercent(progress));
  });
  expect(await controller.executeRestore()).toBe(true);
  stop();
  // the project part was reported (nine archives after two samples)
  expect(shown.length).toBeGreaterThan(9);
  expect(shown).toEqual([...shown].sort((a, b) => a - b));
  expect(shown.at(-1)).toBeGreaterThanOrEqual(99);
});
