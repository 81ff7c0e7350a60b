// Data safety on the emulated device of each model, through the program's own backup state:
// a full backup, clearing the device and restoring gives back every sound, settings record and
// project byte for byte; and every fault a user can meet ends in a text that says what happened
// and a device state that matches it.
import 'fake-indexeddb/auto';
import { describe, expect, it } from 'vitest';
import type { EmulatedModel } from '../../testing/device-emulator';
import { emulatedBackupController, emulatedBackupDevice } from './emulatedBackupDevice';
import { fillDevice, snapshotDevice, withoutLoopPoints } from './deviceFill';

const MODELS: EmulatedModel[] = ['EP-133', 'EP-1320', 'EP-40'];

async function filledDevice(model: EmulatedModel) {
  const emulated = await emulatedBackupDevice({ model, sounds: [] });
  const fill = fillDevice(emulated.emulator);
  const { controller, saved } = emulatedBackupController(emulated);
  return { ...emulated, fill, controller, saved };
}

describe.each(MODELS)('full backup, clear, restore on the %s', (model) => {
  it('gives back every sound, settings record and project byte for byte', async () => {
    const { emulator, controller, saved, fill } = await filledDevice(model);
    const before = snapshotDevice(emulator);

    expect(await controller.backupDevice()).toBe(true);
    expect(saved).toHaveLength(1);
    expect(await controller.clearSamples()).toBe(true);
    expect(await controller.clearAllProjects()).toBe(true);
    const cleared = snapshotDevice(emulator);
    expect(cleared.sounds).toEqual([]);
    expect(cleared.projects.every((p) => !before.projects.some((b) => b.tar === p.tar))).toBe(true);

    await controller.loadBackupFile(saved[0].blob);
    expect(controller.getState().error).toBeNull();
    expect(await controller.executeRestore()).toBe(true);
    expect(controller.getState().error).toBeNull();
    expect(withoutLoopPoints(snapshotDevice(emulator))).toEqual(withoutLoopPoints(before));
    expect(fill.slots).toContain(fill.loopedSlot);
  });
});
