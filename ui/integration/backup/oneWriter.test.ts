// Data safety with two writers on the emulated device of each model: a file dropped in the file
// manager while a restore runs waits for it, says so, and lands without writing over anything
// the restore put back; the device holds every restored sound and the new take. A sound written
// past the gate during a restore is read again by the restore and never written over.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { buildPcmWav } from '../../audio';
import { deleteSampleCacheDatabase, waitingText } from '../../device';
import { closeRecycleBin, getRecycleBinItems } from '../../device';
import { pageWorkOver, until } from '../../file-manager/testing/pageWork';
import type { EmulatedModel } from '../../testing/device-emulator';
import { collectTarSoundIds } from '../../backup/restore/tarPadReferences';
import { gatedBackupDevice } from '../../backup/testing/gatedBackupDevice';
import { snapshotDevice, tone, withoutLoopPoints } from '../../backup/testing/deviceFill';

const MODELS: EmulatedModel[] = ['EP-133', 'EP-1320', 'EP-40'];

afterEach(async () => {
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

/** A filled device behind one write gate, with the backup state and the file manager on it. */
async function twoTools(model: EmulatedModel) {
  const { gated, ...rest } = await gatedBackupDevice(model);
  const page = pageWorkOver(gated.ops, gated.gate, gated.runDeviceJob);
  return { ...rest, gated, ...page };
}

const takePcm = tone(77, 1600);
const take = () => new File([buildPcmWav(takePcm, 46875, 1, 16, false) as BlobPart], 'take.wav');
const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString('hex');

describe.each(MODELS)('a file dropped during a restore on the %s', (model) => {
  it.each([
    ['a slot the restore is about to fill', 'restored' as const],
    ['an empty slot the restore leaves alone', 'free' as const],
  ])('on %s waits, says why, and lands beside every restored sound', async (_, aim) => {
    const t = await twoTools(model);
    const before = withoutLoopPoints(snapshotDevice(t.emulator));
    expect(await t.backup.backupDevice()).toBe(true);
    expect(await t.backup.clearSamples()).toBe(true);
    await t.fm.connected(t.emulator.serial, model);
    await t.backup.loadBackupFile(t.saved[0]);
    const [first] = t.fill.slots;
    const target = aim === 'restored' ? t.fill.slots[t.fill.slots.length - 1] : first + 10;

    // the user drops the take while the restore writes its first sound
    let dropped = false;
    let seenWhileWaiting: { status: string; onDevice: boolean } | null = null;
    t.gated.gate.subscribe(() => {
      const job = t.gated.gate.getState().job;
      if (dropped || !job?.progress?.message.includes(`slot ${first}`)) return;
      dropped = true;
      t.work.enqueue([{ file: take(), targetSlot: target }]);
      const upload = t.work.getState().upload;
      seenWhileWaiting = {
        status: upload?.waitingFor ? waitingText(upload.waitingFor) : 'not waiting',
        onDevice: t.emulator.fs.children(1000).some((n) => n.data && hex(n.data) === hex(takePcm)),
      };
    });
    expect(await t.backup.executeRestore()).toBe(true);
    expect(dropped).toBe(true);
    expect(seenWhileWaiting).toEqual({
      status: 'Waiting for the restore to finish...',
      onDevice: false,
    });
    expect(t.backup.getState().progress?.message).toMatch(/^Restore complete!/);
    await until(
      () => !t.work.getState().upload && t.gated.gate.getState().job === null,
      'the upload queue to finish',
    );

    const after = withoutLoopPoints(snapshotDevice(t.emulator));
    const landed = after.sounds.filter((s) => s.pcm === hex(takePcm)).map((s) => s.slot);
    expect(landed).toHaveLength(1);
    const [takeSlot] = landed;
    // every sound the restore put back is there as it was backed up, the take beside them
    expect({ ...after, sounds: after.sounds.filter((s) => s.slot !== takeSlot) }).toEqual(before);
    if (aim === 'free') {
      expect(takeSlot).toBe(target);
      expect(t.notices.filter((n) => n.title === 'Upload moved')).toEqual([]);
    } else {
      expect(t.fill.slots).not.toContain(takeSlot);
      expect(t.notices.find((n) => n.title === 'Upload moved')?.message).toBe(
        `The restore wrote to a slot your upload was waiting for: "take.wav" goes to slot ${takeSlot} instead of ${target}. Nothing on the device was overwritten.`,
      );
    }
    // the file manager shows what the restore wrote, not the rows from before it (their
    // records are read in the background after the reload)
    await until(
      () => !!t.fm.rowOf(first)?.metadata && !!t.fm.rowOf(takeSlot)?.metadata,
      'the restored rows read back',
    );
    expect(t.fm.rowOf(first)?.sampleName).toBe(
      before.sounds.find((s) => s.slot === first)?.metadata.name,
    );
    expect(t.fm.rowOf(takeSlot)?.sampleName).toBe('take');
    expect(await getRecycleBinItems(t.emulator.serial)).toEqual([]);
    expect(t.fm.getState().error).toBeNull();
  });
});

describe.each(MODELS)('a sound written past the gate during a restore on the %s', (model) => {
  it('stays where it was written; the restored sound and the pads that play it take a free slot', async () => {
    const t = await twoTools(model);
    const before = withoutLoopPoints(snapshotDevice(t.emulator));
    expect(await t.backup.backupDevice()).toBe(true);
    expect(await t.backup.clearSamples()).toBe(true);
    await t.backup.loadBackupFile(t.saved[0]);
    const [first] = t.fill.slots;
    const target = t.fill.slots[t.fill.slots.length - 1];
    // another writer, not this program's gate (a second client on the same device), writes the
    // slot the restore has planned for its last sound, while the restore writes its first
    let written: Promise<number> | null = null;
    t.gated.gate.subscribe(() => {
      if (written || !t.gated.gate.getState().job?.progress?.message.includes(`slot ${first}`))
        return;
      written = t.client.uploadRawFile(takePcm, 'outsider', 1000, target, undefined, false, {
        name: 'outsider',
        channels: 1,
        samplerate: 46875,
        format: 's16',
      });
    });
    const ok = await t.backup.executeRestore();
    expect(t.backup.getState().error).toBeNull();
    expect(ok).toBe(true);
    expect(await written).toBe(target);
    expect(t.backup.getState().progress?.message).toMatch(
      /^Restore complete! Uploaded 8 samples, 9 projects, skipped 0, 1 placed in free slots/,
    );

    const after = withoutLoopPoints(snapshotDevice(t.emulator));
    const at = (slot: number) => after.sounds.find((s) => s.slot === slot);
    expect(at(target)?.pcm).toBe(hex(takePcm));
    const planned = before.sounds.find((s) => s.slot === target)!;
    const moved = after.sounds.filter((s) => s.pcm === planned.pcm && s.slot !== target);
    expect(moved.map((s) => s.metadata)).toEqual([{ ...planned.metadata }]);
    const [{ slot: free }] = moved;
    expect(t.fill.slots).not.toContain(free);
    // every other sound as it was backed up
    const others = (sounds: typeof after.sounds) =>
      sounds.filter((s) => s.slot !== target && s.slot !== free);
    expect(others(after.sounds)).toEqual(others(before.sounds));
    // the project whose pad played the planned sound now plays it in its new slot
    const project9 = t.emulator.fs.projectFolder(9)!.data!;
    expect(collectTarSoundIds(project9)).toContain(free);
    expect(collectTarSoundIds(project9)).not.toContain(target);
  });
});

describe('a loaded backup beside the file manager', () => {
  it('works its preview out again once the file manager wrote to the device', async () => {
    const t = await twoTools('EP-133');
    t.gated.gate.onJobEnd((end) => void t.backup.jobEnded(end));
    expect(await t.backup.backupDevice()).toBe(true);
    await t.fm.connected(t.emulator.serial, 'EP-133');
    await t.backup.loadBackupFile(t.saved[0]);
    expect(t.backup.getState().restorePreview?.newSlots).toEqual([]);
    const [first] = t.fill.slots;
    await until(() => !!t.fm.rowOf(first)?.metadata, 'the rows');
    expect((await t.fm.deleteSlot(first)).deleted).toBe(true);
    await until(
      () => !!t.backup.getState().restorePreview?.newSlots.length,
      'the preview to follow the delete',
    );
    expect(t.backup.getState().restorePreview?.newSlots).toEqual([first]);
  });
});

describe('a backup operation while another tool holds the device', () => {
  it('is refused naming the running job, leaves the state as it was, and writes nothing', async () => {
    const t = await twoTools('EP-40');
    expect(await t.backup.backupDevice()).toBe(true);
    await t.backup.loadBackupFile(t.saved[0]);
    const state = t.backup.getState();
    const before = snapshotDevice(t.emulator);
    let release!: () => void;
    const queue = t.gated.runDeviceJob(
      'the upload queue',
      () => new Promise<void>((resolve) => (release = resolve)),
      { onCancel: () => undefined },
    );
    const refusal =
      'The upload queue is using the device. Wait for it to finish, or cancel it in the bar at the top of the window, then try again.';
    await expect(t.backup.executeRestore()).rejects.toThrow(refusal);
    await expect(t.backup.clearSamples()).rejects.toThrow(refusal);
    expect(t.backup.getState()).toEqual(state);
    expect(snapshotDevice(t.emulator)).toEqual(before);
    release();
    await queue;
    expect(await t.backup.clearSamples()).toBe(true);
  });
});
