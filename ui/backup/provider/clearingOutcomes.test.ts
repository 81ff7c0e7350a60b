// What a clearing or a factory reset says when the device changed under it: a take recorded over
// a slot it had not reached yet is kept and named, and the job is not called complete; a slot
// emptied on the device is free, and no copy is claimed for it.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { crc32 } from '../../core';
import { closeRecycleBin, deleteSampleCacheDatabase, getRecycleBinItems } from '../../device';
import { beforeRequest, type DeviceEmulator } from '../../testing/device-emulator';
import { emulatedBackupController, emulatedBackupDevice } from '../testing/emulatedBackupDevice';
import type { BackupController } from './BackupController';

const SOUNDS = [{ slot: 1 }, { slot: 2 }, { slot: 900 }];

/** Every test's device has the same serial: the bin is emptied between them. */
async function forgetDevice() {
  await closeRecycleBin();
  await new Promise((done) => {
    const request = indexedDB.deleteDatabase('tamblewick-recycle-bin');
    request.onsuccess = request.onerror = done;
  });
  await deleteSampleCacheDatabase();
}

afterEach(forgetDevice);

type Job = [name: string, run: (c: BackupController) => Promise<boolean>];
const JOBS: Job[] = [
  ['the sample clearing', (c) => c.clearSamples()],
  ['the factory reset', (c) => c.performFactoryReset()],
];

/** The index, among a job's requests, of its first delete: the clearing's reading is done. */
async function firstDelete(run: Job[1]): Promise<number> {
  const emulated = await emulatedBackupDevice({ model: 'EP-40', sounds: SOUNDS });
  const { controller } = emulatedBackupController(emulated);
  const from = emulated.emulator.requests.length;
  await run(controller);
  await forgetDevice();
  return emulated.emulator.requests.slice(from).findIndex((r) => r.sub === 6);
}

async function running(at: number, change: (emulator: DeviceEmulator) => void) {
  const emulated = await emulatedBackupDevice({ model: 'EP-40', sounds: SOUNDS });
  const { controller } = emulatedBackupController(emulated);
  beforeRequest(emulated.emulator, at, () => change(emulated.emulator));
  return { ...emulated, controller };
}

describe.each(JOBS)('%s', (job, run) => {
  it('keeps a take recorded over a slot it had not reached, names it and is not complete', async () => {
    const at = await firstDelete(run);
    let take = 0;
    const { controller, emulator } = await running(at, (e) => {
      const pcm = new Uint8Array(600).map((_, i) => (i * 7) & 0xff);
      e.fs.putSound(900, pcm, { name: 'Live take', channels: 1 });
      take = crc32(pcm);
    });
    expect(await run(controller)).toBe(false);
    const { error } = controller.getState();
    const again =
      job === 'the factory reset'
        ? /^Factory reset incomplete: 2 samples and \d+ pads deleted\. Slot 900 holds a sound recorded on the device since the factory reset began, so it was kept \(a copy is in the recycle bin\)\. Run the factory reset again to delete it\.$/
        : /^Clearing incomplete: 2 of 3 samples were deleted\. Slot 900 holds a sound recorded on the device since the clearing began, so it was kept \(a copy is in the recycle bin\)\. Clear all samples again to delete it\.$/;
    expect(error).toMatch(again);
    // the take stays on the device, and its copy is in the bin
    expect(crc32(emulator.fs.sound(900)!.data!)).toBe(take);
    expect((await getRecycleBinItems(emulator.serial)).map((i) => crc32(i.data))).toEqual([take]);
    expect(emulator.fs.sound(1)).toBeUndefined();
  });

  it('takes a slot emptied on the device for a free one and claims no copy of it', async () => {
    const at = await firstDelete(run);
    const { controller, emulator } = await running(at, (e) => e.fs.remove(900));
    const progress: string[] = [];
    controller.subscribe(() => {
      const message = controller.getState().progress?.message;
      if (message) progress.push(message);
    });
    expect(await run(controller)).toBe(true);
    expect(controller.getState().error).toBeNull();
    if (job === 'the sample clearing')
      expect(progress.at(-1)).toBe(
        'Deleted 2 samples (slot 900 had been emptied on the device meanwhile)',
      );
    expect(progress.join('\n')).not.toMatch(/recycle bin|kept/);
    expect((await getRecycleBinItems(emulator.serial)).map((i) => [i.slot, i.name])).toEqual([]);
  });
});
