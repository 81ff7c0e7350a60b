// Data safety on the emulated device of each model, through the program's own backup state:
// a full backup, clearing the device and restoring gives back every sound, settings record and
// project byte for byte; and every fault a user can meet ends in a text that says what happened
// and a device state that matches it (a damaged member among them: refused before any write; a
// download that does not match the device's checksum: read again, else named as missing).
import 'fake-indexeddb/auto';
import { unzipSync, zipSync } from 'fflate';
import { beforeEach, describe, expect, it } from 'vitest';
import { deleteSampleCacheDatabase, getSampleData, SOUND_READ_ATTEMPTS } from '../../device';
import { parseBackupArchive } from '../../project-codec';
import { backupProjectWithSamples } from '../operations/projectBackups';
import type { EmulatedModel } from '../../testing/device-emulator';
import { emulatedBackupController, emulatedBackupDevice } from './emulatedBackupDevice';
import { snapshotDevice, withoutLoopPoints } from './deviceFill';
import {
  backedUpThenCleared,
  editedArchive,
  filledDevice,
  projectNode,
  soundsOn,
  unplugAtProject,
  type Filled,
} from './dataSafetyRig';

const MODELS: EmulatedModel[] = ['EP-133', 'EP-1320', 'EP-40'];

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

const hex = (bytes: Uint8Array | undefined) => (bytes ? Buffer.from(bytes).toString('hex') : null);
const manifestOf = async (blob: Blob) => (await parseBackupArchive(blob)).manifest;

describe('faults during backup', () => {
  it('names the projects an unplug cut off, holds the backup back and keeps it only as partial', async () => {
    const f = await filledDevice('EP-133');
    const before = snapshotDevice(f.emulator);
    unplugAtProject(f, 3);
    expect(await f.controller.backupDevice()).toBe(false);
    const state = f.controller.getState();
    expect(state.error).toMatch(
      /^Backup incomplete: projects P03, P04, P05, P06, P07, P08, P09 could not be read\. Nothing was saved yet/,
    );
    expect(state.partialBackup?.gaps.missingProjects).toEqual([
      '03',
      '04',
      '05',
      '06',
      '07',
      '08',
      '09',
    ]);
    expect(f.saved).toEqual([]);
    expect(await f.controller.keepPartialBackup()).toBe(true);
    expect(f.saved[0].filename).toMatch(/_partial_backup\.pak$/);
    const manifest = await manifestOf(f.saved[0].blob);
    expect(manifest.partial?.missingProjects).toEqual(['03', '04', '05', '06', '07', '08', '09']);
    expect(manifest.projects).toEqual(['01', '02']);
    expect(f.controller.getState()).toMatchObject({ partialBackup: null, error: null });
    expect(snapshotDevice(f.emulator)).toEqual(before);
  });

  it('names a refused project read and a sound whose settings could not be read; discarding saves nothing', async () => {
    const f = await filledDevice('EP-40');
    const stereo = f.fill.slots[1];
    f.emulator.addFault({
      when: { command: 5, sub: 3, phase: 0, fileId: projectNode(f, 4) },
      action: { kind: 'refuse', status: 1, text: 'read failed' },
    });
    f.emulator.addFault({
      when: { command: 5, sub: 7, phase: 2, fileId: stereo },
      action: { kind: 'refuse', status: 1, text: 'busy' },
    });
    const library: Array<{ filename: string; partial?: boolean }> = [];
    const { controller, saved } = emulatedBackupController(f, {
      saveToLibrary: async (b) => void library.push({ filename: b.filename, partial: b.partial }),
    });
    expect(await controller.backupDevice()).toBe(false);
    expect(controller.getState().error).toMatch(
      new RegExp(
        `^Backup incomplete: the settings of the sound in slot ${stereo} and project P04 could not be read\\.`,
      ),
    );
    controller.discardPartialBackup();
    expect(controller.getState()).toMatchObject({ partialBackup: null, error: null });
    expect(await controller.keepPartialBackup()).toBe(false);
    expect([library, saved]).toEqual([[], []]);
    // The next backup, with the device answering again, is complete and goes to the library.
    expect(await controller.backupDevice()).toBe(true);
    expect(library).toEqual([
      { filename: expect.stringMatching(/_backup\.pak$/), partial: undefined },
    ]);
  });
});

/** The progress texts the user saw while `work` ran. */
async function shownWhile(f: Filled, work: () => Promise<unknown>): Promise<string[]> {
  const shown: string[] = [];
  const stop = f.controller.subscribe(() => {
    const message = f.controller.getState().progress?.message;
    if (message && shown[shown.length - 1] !== message) shown.push(message);
  });
  try {
    await work();
  } finally {
    stop();
  }
  return shown;
}

const downloadsOf = (f: Filled, slot: number) =>
  f.emulator.requests.filter((r) => r.sub === 3 && r.phase === 0 && r.fileId === slot).length;

describe.each(MODELS)('a bit flipped on the way from the %s', (model) => {
  beforeEach(deleteSampleCacheDatabase);

  it('is read again: the backup is complete, reads back whole and restores byte for byte', async () => {
    const f = await filledDevice(model);
    const stereo = f.fill.slots[1];
    const before = snapshotDevice(f.emulator);
    f.emulator.addFault({
      when: { command: 5, sub: 3, phase: 0, fileId: stereo },
      action: { kind: 'flipBit' },
    });
    let ok = false;
    const shown = await shownWhile(f, async () => (ok = await f.controller.backupDevice()));
    expect(ok).toBe(true);
    expect(f.controller.getState()).toMatchObject({ error: null, partialBackup: null });
    expect(shown).toContain('Step 1/3: Downloading wide stereo pad again...');
    expect(shown[shown.length - 1]).toMatch(/^Backup complete: 8 samples \(/);
    expect(downloadsOf(f, stereo)).toBe(2);

    const backup = await parseBackupArchive(f.saved[0].blob);
    expect(backup.manifest.partial).toBeUndefined();
    for (const sound of before.sounds)
      expect(hex(backup.samples.get(sound.slot)?.data), `slot ${sound.slot}`).toBe(sound.pcm);
    expect(hex((await getSampleData(f.device.serial, stereo))?.data)).toBe(
      before.sounds.find((s) => s.slot === stereo)!.pcm,
    );

    expect(await f.controller.performFactoryReset()).toBe(true);
    await f.controller.loadBackupFile(f.saved[0].blob);
    expect(f.controller.getState().error).toBeNull();
    expect(await f.controller.executeRestore()).toBe(true);
    expect(withoutLoopPoints(snapshotDevice(f.emulator))).toEqual(withoutLoopPoints(before));
  });

  it('every time: the backup is partial, names the sound, and what it kept reads back', async () => {
    const f = await filledDevice(model);
    const stereo = f.fill.slots[1];
    const before = snapshotDevice(f.emulator);
    f.emulator.addFault({
      when: { command: 5, sub: 3, phase: 0, fileId: stereo },
      action: { kind: 'flipBit', byte: 3, bit: 6 },
      times: Infinity,
    });
    expect(await f.controller.backupDevice()).toBe(false);
    expect(f.controller.getState().error).toBe(
      `Backup incomplete: the sound in slot ${stereo} did not match the checksum the device gave for it on any read. Nothing was saved yet: keep this backup marked as partial, or discard it. Then check the device connection and back up again.`,
    );
    expect(downloadsOf(f, stereo)).toBe(SOUND_READ_ATTEMPTS);
    expect(f.saved).toEqual([]);
    // the bad bytes were not kept for the next backup either
    expect(await getSampleData(f.device.serial, stereo)).toBeNull();

    expect(await f.controller.keepPartialBackup()).toBe(true);
    expect(f.saved[0].filename).toMatch(/_partial_backup\.pak$/);
    const backup = await parseBackupArchive(f.saved[0].blob);
    expect(backup.manifest.partial?.missingSounds).toEqual([stereo]);
    expect([...backup.samples.keys()]).toEqual(f.fill.slots.filter((s) => s !== stereo));
    for (const sound of before.sounds.filter((s) => s.slot !== stereo))
      expect(hex(backup.samples.get(sound.slot)?.data), `slot ${sound.slot}`).toBe(sound.pcm);
    await f.controller.loadBackupFile(f.saved[0].blob);
    expect(f.controller.getState().error).toBeNull();
    expect(f.controller.getState().restorePreview?.checks?.partial?.missingSounds).toEqual([
      stereo,
    ]);
    expect(snapshotDevice(f.emulator)).toEqual(before);
  });
});

describe('a project backup whose project cannot be read', () => {
  it('fails naming the project instead of saving its samples without it', async () => {
    const f = await filledDevice('EP-1320');
    f.emulator.addFault({
      when: { command: 5, sub: 3, phase: 0, fileId: projectNode(f, 4) },
      action: { kind: 'refuse', status: 1, text: 'read failed' },
    });
    const slots = f.fill.slots.slice(2, 4);
    await expect(
      backupProjectWithSamples(f.device, f.connection, '04', slots, undefined, undefined),
    ).rejects.toThrow(
      /^Could not read project P04 from the device \(.+\)\. Nothing was saved: check the device and back up again\.$/,
    );
  });
});

describe('faults during clearing', () => {
  it('names the project it could not clear and clears the others', async () => {
    const f = await filledDevice('EP-133');
    const before = snapshotDevice(f.emulator);
    f.emulator.addFault({
      when: { command: 5, sub: 2, phase: 0, fileId: projectNode(f, 4) },
      action: { kind: 'refuse', status: 1, text: 'busy' },
    });
    expect(await f.controller.clearAllProjects()).toBe(false);
    expect(f.controller.getState().error).toMatch(
      /^Could not clear project P04 \(.*busy.*\)\. 8 of 9 projects were cleared \(384 pads\)\. Check the device and clear again\.$/,
    );
    const after = snapshotDevice(f.emulator);
    expect(
      after.projects.filter((p, i) => p.tar === before.projects[i].tar).map((p) => p.name),
    ).toEqual(['04']);
  });

  it('names the sample it could not delete and how many are left', async () => {
    const f = await filledDevice('EP-133');
    f.emulator.addFault({
      when: { command: 5, sub: 6, fileId: f.fill.slots[2] },
      action: { kind: 'refuse', status: 1, text: 'failed to delete' },
    });
    expect(await f.controller.clearSamples()).toBe(false);
    expect(f.controller.getState().error).toMatch(
      /^Could not delete 003\.pcm \(Delete failed: .*"failed to delete".*\)\. 2 of 8 samples were deleted; 6 are still on the device\. Check the device and clear again\.$/,
    );
    expect(soundsOn(f)).toEqual(f.fill.slots.slice(2));
  });
});

describe('a clearing whose delete answer was lost', () => {
  it('counts the sound the device no longer lists as deleted, and says the answer was lost', async () => {
    const f = await filledDevice('EP-40');
    const third = f.fill.slots[2];
    const remove = f.client.deleteFile.bind(f.client);
    f.client.deleteFile = async (id: number) => {
      await remove(id);
      if (id === third) throw new Error('Request timed out after 60000ms');
    };
    const { controller } = emulatedBackupController(f);
    expect(await controller.clearSamples()).toBe(false);
    expect(controller.getState().error).toBe(
      'Deleting 003.pcm was not confirmed (Request timed out after 60000ms), though the device no longer lists it. 3 of 8 samples were deleted; 5 are still on the device. Check the device and clear again.',
    );
    expect(soundsOn(f)).toEqual(f.fill.slots.slice(3));
  });
});

describe('a factory reset stopped by an unplug', () => {
  it.each([
    {
      when: 'after the device deleted the sound, the cable back before the count',
      afterActing: true,
      back: true,
      text: 'The device was disconnected while deleting 003.pcm. 3 of 8 samples were deleted; 5 are still on the device. Check the device and clear again. The projects were not cleared.',
      left: 5,
    },
    {
      when: 'before the device deleted the sound, the cable back before the count',
      afterActing: false,
      back: true,
      text: 'The device was disconnected while deleting 003.pcm. 2 of 8 samples were deleted; 6 are still on the device. Check the device and clear again. The projects were not cleared.',
      left: 6,
    },
    {
      when: 'after the device deleted the sound, the cable still out',
      afterActing: true,
      back: false,
      text: 'The device was disconnected while deleting 003.pcm. 2 of 8 samples were deleted before it; the device could not be read back to tell whether 003.pcm was deleted too, so 5 or 6 are still on the device. Reconnect the device and clear again. The projects were not cleared.',
      left: 5,
    },
  ])('$when: counts what the device still lists', async ({ afterActing, back, text, left }) => {
    const f = await filledDevice('EP-133');
    const before = snapshotDevice(f.emulator);
    f.emulator.addFault({
      when: { command: 5, sub: 6, fileId: f.fill.slots[2] },
      action: { kind: 'disconnect', afterActing },
    });
    // the program reconnects a device whose ports come back; here the cable is back at once
    const remove = f.client.deleteFile.bind(f.client);
    f.client.deleteFile = (id: number) =>
      remove(id).catch(async (error: unknown) => {
        if (back) await f.reconnect();
        throw error;
      });
    const { controller } = emulatedBackupController(f);
    expect(await controller.performFactoryReset()).toBe(false);
    expect(controller.getState().error).toBe(text);
    if (!back) await f.reconnect();
    expect(soundsOn(f)).toEqual(f.fill.slots.slice(f.fill.slots.length - left));
    expect(snapshotDevice(f.emulator).projects).toEqual(before.projects);
  });
});

describe('faults during restore', () => {
  it('lists members the archive lacks and restores only once the user agreed to go on without them', async () => {
    const f = await backedUpThenCleared('EP-1320');
    const [, second] = f.fill.slots;
    const archive = await editedArchive(f.archive, (members) => {
      const sound = Object.keys(members).find((n) => n.startsWith(`/sounds/${second} `))!;
      members[sound.replace(`/sounds/${second} `, '/sounds/renamed ')] = members[sound];
      delete members[sound];
      delete members['/projects/P04.tar'];
    });
    await f.controller.loadBackupFile(archive);
    const checks = f.controller.getState().restorePreview?.checks;
    expect(checks).toMatchObject({ missingSounds: [second], missingProjects: ['04'] });

    expect(await f.controller.executeRestore()).toBe(false);
    expect(f.controller.getState().error).toBe(
      `The backup lacks the sound for slot ${second} and project P04, which its list of contents names (renamed or removed from the archive). Nothing was changed. Confirm restoring without them to go on.`,
    );
    expect(snapshotDevice(f.emulator)).toEqual(f.cleared);

    expect(await f.controller.executeRestore({ restoreWithoutMissing: true })).toBe(true);
    expect(soundsOn(f)).toEqual(f.fill.slots.filter((s) => s !== second));
    const after = snapshotDevice(f.emulator);
    expect(after.projects.find((p) => p.name === '04')).toEqual(
      f.cleared.projects.find((p) => p.name === '04'),
    );
  });

  it('refuses an archive with two members for one slot, naming both', async () => {
    const f = await backedUpThenCleared('EP-133');
    // a second copy of slot 1 under another name: each member alone is whole and matches its
    // checksum, so only the second claim on the slot can refuse it
    const archive = await editedArchive(f.archive, (members) => {
      members['/sounds/001 impostor.wav'] = members['/sounds/001 plain mono.wav'];
    });
    await f.controller.loadBackupFile(archive);
    expect(f.controller.getState()).toMatchObject({ pendingRestore: null, restorePreview: null });
    expect(f.controller.getState().error).toBe(
      'This backup holds more than one file for slot 1 ("/sounds/001 plain mono.wav", "/sounds/001 impostor.wav"), so it is not clear which one to restore. Nothing was loaded. Keep one file per slot (for example by taking a fresh backup) and load it again.',
    );
    expect(snapshotDevice(f.emulator)).toEqual(f.cleared);
  });

  it('refuses a backup with one flipped bit in a sound, naming the member, and writes nothing', async () => {
    const f = await backedUpThenCleared('EP-133');
    const members = unzipSync(new Uint8Array(await f.archive.arrayBuffer()));
    const sound = Object.keys(members).find((n) =>
      n.startsWith(`/sounds/${String(f.fill.slots[1]).padStart(3, '0')} `),
    )!;
    // stored, not deflated, so the flipped bit reaches the member's bytes and only its CRC-32 tells
    const zip = zipSync(members, { level: 0 });
    const tail = members[sound].subarray(members[sound].length - 64);
    const at = Buffer.from(zip).indexOf(Buffer.from(tail));
    expect(at).toBeGreaterThan(0);
    zip[at + 10] ^= 0x04;
    const sent = f.requests.length;
    await f.controller.loadBackupFile(new Blob([zip as BlobPart]));
    expect(f.controller.getState()).toMatchObject({ pendingRestore: null, restorePreview: null });
    expect(f.controller.getState().error).toBe(
      `The backup is damaged: ${sound} does not match its checksum. Nothing was written to the device.`,
    );
    await expect(f.controller.executeRestore()).rejects.toThrow('No backup loaded for restore');
    expect(f.requests.slice(sent).filter((r) => r === 'upload' || r === 'setMetadata')).toEqual([]);
    expect(snapshotDevice(f.emulator)).toEqual(f.cleared);
  });

  it('writes the settings again on a retry after the device refused them, though the bytes are there', async () => {
    const f = await backedUpThenCleared('EP-40');
    const stereo = f.fill.slots[1];
    f.emulator.addFault({
      when: (r) => r.sub === 7 && (r.phase === 1 || r.phase === 4) && r.fileId === stereo,
      action: { kind: 'refuse', status: 1, text: 'value out of range' },
    });
    await f.controller.loadBackupFile(f.archive);
    expect(await f.controller.executeRestore()).toBe(false);
    expect(f.controller.getState().error).toMatch(
      new RegExp(
        `^The restore stopped while writing wide stereo pad to slot ${stereo}: the device answered ".*value out of range.*"\\. 1 of 17 items were written before it stopped\\. Restore again to finish the job: what is already on the device is skipped\\.$`,
      ),
    );
    // The bytes arrived, the settings did not.
    expect(f.emulator.fs.sound(stereo)?.metadata['sound.playmode']).toBeUndefined();

    expect(await f.controller.executeRestore()).toBe(true);
    expect(f.controller.getState().progress?.message).toMatch(/settings restored for 1/);
    expect(withoutLoopPoints(snapshotDevice(f.emulator))).toEqual(withoutLoopPoints(f.before));
  });

  /** A first run that leaves a sound's bytes without its settings: the next run only writes them. */
  async function bytesWithoutSettings(
    f: Awaited<ReturnType<typeof backedUpThenCleared>>,
    slot: number,
  ) {
    f.emulator.addFault({
      when: (r) => r.sub === 7 && (r.phase === 1 || r.phase === 4) && r.fileId === slot,
      action: { kind: 'refuse', status: 1, text: 'value out of range' },
    });
    await f.controller.loadBackupFile(f.archive);
    expect(await f.controller.executeRestore()).toBe(false);
  }

  it("writes no settings over a sound recorded on the device after the restore read the slot, names it and brings the backup's sound back on the next run", async () => {
    const f = await backedUpThenCleared('EP-40');
    const stereo = f.fill.slots[1];
    await bytesWithoutSettings(f, stereo);
    // The user records over the slot once the restore has read it, before anything else
    // names it.
    const take = new Uint8Array(f.emulator.fs.sound(stereo)!.data!.length).fill(9);
    let named = 0;
    f.emulator.addFault({
      when: (r) => {
        if (r.fileId === stereo && ++named === 2)
          f.emulator.fs.putSound(stereo, take, { name: 'New take', channels: 1 });
        return false;
      },
      action: { kind: 'drop' },
    });
    expect(await f.controller.executeRestore()).toBe(true);
    expect(f.controller.getState().progress?.message).toMatch(
      new RegExp(
        `^Partial restore! .* Not brought back: the sound for slot ${stereo}, recorded over on the device during the restore \\(what was recorded stays; restore again to put the backup's sound in a free slot\\)$`,
      ),
    );
    const there = f.emulator.fs.sound(stereo)!;
    expect(there.data).toEqual(take);
    expect(there.metadata).toEqual({ name: 'New take', channels: 1, crc: expect.any(Number) });
    expect((await getSampleData(f.device.serial, stereo))?.metadata?.name).toBe('New take');

    expect(f.controller.getState().pendingRestore).not.toBeNull();
    expect(await f.controller.executeRestore()).toBe(true);
    expect(f.controller.getState().progress?.message).toMatch(
      /^Restore complete! .*wide stereo pad from slot \d+ to slot \d+/,
    );
    expect(f.emulator.fs.sound(stereo)!.data).toEqual(take);
  });

  it('says so when a take is recorded over the slot at the very request that writes its settings', async () => {
    const f = await backedUpThenCleared('EP-40');
    const stereo = f.fill.slots[1];
    await bytesWithoutSettings(f, stereo);
    // the take comes between the write's last look at the record and the write itself
    const take = new Uint8Array(f.emulator.fs.sound(stereo)!.data!.length).fill(7);
    let recorded = false;
    f.emulator.addFault({
      when: (r) => {
        if (!recorded && r.sub === 7 && (r.phase === 1 || r.phase === 4) && r.fileId === stereo) {
          recorded = true;
          f.emulator.fs.putSound(stereo, take, { name: 'New take', channels: 1 });
        }
        return false;
      },
      action: { kind: 'drop' },
    });
    expect(await f.controller.executeRestore()).toBe(true);
    const message = f.controller.getState().progress?.message ?? '';
    expect(message).not.toMatch(/^Restore complete!/);
    expect(message).toMatch(
      new RegExp(
        `^Partial restore! .* Not brought back: the sound for slot ${stereo}, recorded over on the device just as its settings were written \\(the take now carries the backup's settings; restore again to put the backup's sound in a free slot\\)$`,
      ),
    );
    expect(f.emulator.fs.sound(stereo)!.data).toEqual(take);
    expect(f.controller.getState().pendingRestore).not.toBeNull();
  });

  it('says the device was disconnected, how far the restore got, and finishes on a second run', async () => {
    const f = await backedUpThenCleared('EP-133');
    f.emulator.addFault({
      when: { command: 5, sub: 2, phase: 0 },
      after: 3,
      action: { kind: 'disconnect' },
    });
    await f.controller.loadBackupFile(f.archive);
    expect(await f.controller.executeRestore()).toBe(false);
    const error = f.controller.getState().error!;
    expect(error).toMatch(
      /^The device was disconnected during the restore \(while writing .* to slot 4\)\. 3 of 17 items were written before it stopped\. Reconnect the device and restore again to finish the job: what is already on the device is skipped\.$/,
    );
    expect(error).not.toMatch(/midiAccess/);
    expect(soundsOn(f)).toEqual(f.fill.slots.slice(0, 3));

    await f.reconnect();
    expect(await f.controller.executeRestore()).toBe(true);
    expect(f.controller.getState().progress?.message).toMatch(
      /^Restore complete! Uploaded 5 samples, 9 projects, skipped 3/,
    );
    expect(withoutLoopPoints(snapshotDevice(f.emulator))).toEqual(withoutLoopPoints(f.before));
  });

  it('names the project it could not write and does not call the restore complete', async () => {
    const f = await backedUpThenCleared('EP-133');
    f.emulator.addFault({
      when: { command: 5, sub: 2, phase: 0, fileId: projectNode(f, 4) },
      action: { kind: 'refuse', status: 1, text: 'busy' },
    });
    await f.controller.loadBackupFile(f.archive);
    expect(await f.controller.executeRestore()).toBe(true);
    expect(f.controller.getState().progress?.message).toMatch(/^Restore incomplete! /);
    expect(f.controller.getState().error).toBe(
      '1 project failed to restore (P04). Samples were restored successfully. Restore again to write the missing project.',
    );
    const after = snapshotDevice(f.emulator);
    expect(
      after.projects.filter((p, i) => p.tar !== f.before.projects[i].tar).map((p) => p.name),
    ).toEqual(['04']);
  });

  it('says how many sounds lose their loop points, in the preview and after the restore', async () => {
    const f = await backedUpThenCleared('EP-1320');
    await f.controller.loadBackupFile(f.archive);
    expect(f.controller.getState().restorePreview?.analysis?.loopPointsLost).toBe(1);
    expect(await f.controller.executeRestore()).toBe(true);
    expect(f.controller.getState().progress?.message).toMatch(
      /\. 1 sound lost its loop points: the device does not take them back$/,
    );
    expect(f.emulator.fs.sound(f.fill.loopedSlot)?.metadata['sound.loopstart']).toBeUndefined();
  });

  it.each([
    [
      'EP-1320',
      'EP-40',
      /its projects were made on an EP-1320, whose project files do not fit the EP-40/,
    ],
    [
      'EP-40',
      'EP-133',
      /^slot 3: play mode "loop" is not one an EP-133 takes \(it takes "oneshot" or "key"\); slot 4: sample mode "multi" is not one an EP-133 takes \(it takes "single"\); slot 4: multisample zones, which an EP-133 does not play; slot 5: play mode "loop" .*; and 1 more value like these; its projects were made on an EP-40/,
    ],
  ] as const)(
    'refuses a backup from the %s on an %s before writing anything',
    async (from, to, why) => {
      const source = await filledDevice(from);
      expect(await source.controller.backupDevice()).toBe(true);
      const target = await emulatedBackupDevice({ model: to });
      const before = snapshotDevice(target.emulator);
      const { controller } = emulatedBackupController(target);
      await controller.loadBackupFile(source.saved[0].blob);
      expect(controller.getState().restorePreview?.checks?.incompatible.join('; ')).toMatch(why);
      expect(await controller.executeRestore()).toBe(false);
      expect(controller.getState().error).toMatch(
        new RegExp(`^This backup cannot be restored to this ${to}: `),
      );
      expect(controller.getState().error).toMatch(/Nothing was changed\./);
      expect(target.requests.filter((r) => r === 'upload' || r === 'setMetadata')).toEqual([]);
      expect(snapshotDevice(target.emulator)).toEqual(before);
    },
  );
});
