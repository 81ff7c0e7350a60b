// Restores against an emulated device in awkward states: occupied slots, read-only slots,
// uploads the device misplaces or drops, reviews that went stale, and no room left.
import 'fake-indexeddb/auto';
import { describe, expect, it } from 'vitest';
import { writeTar } from '../../testing/device-emulator';
import type { ParsedBackup } from '../../project-codec';
import { emulatedBackupDevice } from '../testing/emulatedBackupDevice';
import { analyzeRestore, executeSmartRestore } from './smartRestore';
import { scanTarPadReferences } from './tarPadReferences';

const noWait = { sleep: async () => undefined };

function tone(seed: number, frames = 200): Uint8Array {
  const out = new Uint8Array(frames * 2);
  const view = new DataView(out.buffer);
  for (let i = 0; i < frames; i++)
    view.setInt16(i * 2, ((i * 29 + seed * 131) % 3000) - 1500, true);
  return out;
}

function projectTar(ids: number[]): Uint8Array {
  return writeTar(
    ids.map((id, i) => {
      const pad = new Uint8Array(27);
      pad[1] = id & 0xff;
      pad[2] = id >> 8;
      return { name: `pads/a/p${String(i + 1).padStart(2, '0')}`, data: pad };
    }),
  );
}

function backupOf(
  slots: Array<[number, Uint8Array, string]>,
  projects: Record<string, number[]> = {},
  deviceModel = 'EP-133',
): ParsedBackup {
  return {
    manifest: {
      version: '1.0.0',
      deviceModel,
      deviceSerial: 'Unknown',
      timestamp: '',
      type: 'full',
      sounds: slots.map(([slot, pcm, name]) => ({
        slot,
        filename: `${slot}.wav`,
        name,
        size: pcm.length,
        metadata: null,
      })),
      appVersion: '',
      totalSampleSize: 0,
    },
    samples: new Map(
      slots.map(([slot, pcm, name]) => [
        slot,
        {
          data: pcm,
          metadata: { name, channels: 1, samplerate: 46875 },
          filename: `/sounds/${slot} ${name}.wav`,
        },
      ]),
    ),
    projects: new Map(Object.entries(projects).map(([id, ids]) => [id, projectTar(ids)])),
    unchecked: { sounds: [], projects: [] },
  };
}

const padIds = (tar: Uint8Array | null) => scanTarPadReferences(tar!).map((r) => r.soundId);

describe('smart restore on the emulated device', () => {
  it('skips identical sounds, reuses content found elsewhere, relocates around different sounds', async () => {
    const { emulator, connection, device, requests } = await emulatedBackupDevice({
      model: 'EP-133',
      sounds: [
        { slot: 5, pcm: tone(5), metadata: { name: 'same' } },
        { slot: 12, pcm: tone(99), metadata: { name: 'theirs' } },
        { slot: 905, pcm: tone(12), metadata: { name: 'copy' } },
        { slot: 20, pcm: tone(77), metadata: { name: 'mine' } },
      ],
    });
    const backup = backupOf(
      [
        [5, tone(5), 'same'],
        [12, tone(12), 'kick'],
        [20, tone(20), 'snare'],
        [30, tone(30), 'hat'],
      ],
      { '02': [5, 12, 20, 30] },
    );
    const result = await executeSmartRestore(device, connection, backup, {}, undefined, noWait);
    expect(result).toMatchObject({
      samplesSkipped: 1,
      samplesRemapped: 1,
      samplesRelocated: 1,
      samplesUploaded: 2,
      projectsRestored: 1,
      referencesRewritten: 2,
    });
    // the one relocation is named with the slot it went to
    expect(result.relocations).toEqual([{ name: 'snare', from: 20, to: 900 }]);
    expect(emulator.fs.sound(12)?.metadata.name).toBe('theirs');
    expect(emulator.fs.sound(20)?.metadata.name).toBe('mine');
    expect(emulator.fs.sound(900)?.data).toEqual(tone(20));
    expect(emulator.fs.sound(30)?.data).toEqual(tone(30));
    expect(padIds(emulator.fs.projectFolder(2)!.data)).toEqual([5, 905, 900, 30]);
    expect(requests.filter((r) => r === 'upload')).toHaveLength(3);
  });

  it('never writes a read-only factory slot, even when replacing is approved', async () => {
    const { emulator, connection, device } = await emulatedBackupDevice({
      model: 'EP-1320',
      sounds: [],
    });
    emulator.fs.putSound(15, tone(1), { name: 'factory' });
    const backup = backupOf([[15, tone(15), 'mine']], { '01': [15] }, 'EP-1320');
    const analysis = await analyzeRestore(backup, device, connection);
    expect(analysis.collisions).toEqual([
      { slot: 15, reason: 'rom', deviceName: 'factory', projectsUsing: null },
    ]);
    expect(analysis.withOverwrite.overwriteSlots).toEqual([]);
    await executeSmartRestore(
      device,
      connection,
      backup,
      { overwriteCollisions: true, approvedOverwrite: [], approvedDeviceSerial: device.serial },
      undefined,
      noWait,
    );
    expect(emulator.fs.sound(15)?.metadata.name).toBe('factory');
    expect(emulator.fs.sound(221)?.data).toEqual(tone(15));
    expect(padIds(emulator.fs.projectFolder(1)!.data)).toEqual([221]);
  });

  it('overwrites only reviewed slots, and refuses when a reviewed sound changed', async () => {
    const { emulator, connection, device } = await emulatedBackupDevice({
      model: 'EP-133',
      sounds: [{ slot: 12, pcm: tone(99), metadata: { name: 'theirs' } }],
    });
    const backup = backupOf([[12, tone(12), 'kick']]);
    const analysis = await analyzeRestore(backup, device, connection);
    const reviewed = analysis.withOverwrite.reviewed;
    expect(reviewed.map((r) => r.slot)).toEqual([12]);
    emulator.fs.putSound(12, tone(98), { name: 'theirs' });
    const stale = executeSmartRestore(
      device,
      connection,
      backup,
      {
        overwriteCollisions: true,
        approvedOverwrite: reviewed,
        approvedDeviceSerial: device.serial,
      },
      undefined,
      noWait,
    );
    await expect(stale).rejects.toMatchObject({
      name: 'RestoreReviewRequiredError',
      message: expect.stringContaining('The sound in slot 12 changed'),
    });
    expect(emulator.fs.sound(12)?.data).toEqual(tone(98));
    const fresh = (await analyzeRestore(backup, device, connection)).withOverwrite.reviewed;
    const result = await executeSmartRestore(
      device,
      connection,
      backup,
      { overwriteCollisions: true, approvedOverwrite: fresh, approvedDeviceSerial: device.serial },
      undefined,
      noWait,
    );
    expect(result.samplesOverwritten).toBe(1);
    expect(emulator.fs.sound(12)?.data).toEqual(tone(12));
  });

  it('stops before any project when the device misplaces an upload', async () => {
    const { emulator, connection, device } = await emulatedBackupDevice({
      model: 'EP-133',
      sounds: [],
    });
    emulator.files.levers.misplaceInto = 77;
    const backup = backupOf(
      [
        [3, tone(3), 'kick'],
        [4, tone(4, 210), 'snare'],
      ],
      { '01': [3, 4] },
    );
    await expect(
      executeSmartRestore(device, connection, backup, {}, undefined, noWait),
    ).rejects.toThrow(/METADATA_SET failed/);
    expect(emulator.fs.sound(77)?.data).toEqual(tone(3));
    expect(padIds(emulator.fs.projectFolder(1)!.data)).toEqual([]);
  });

  it('proves each upload as it ends: one that is not where the device said stops the restore', async () => {
    const { emulator, client, connection, device } = await emulatedBackupDevice({
      model: 'EP-133',
      sounds: [],
    });
    // A device that answers the slot asked for but keeps the sound somewhere else.
    const upload = client.uploadRawFile.bind(client);
    client.uploadRawFile = (...args: Parameters<typeof client.uploadRawFile>) => {
      if (!args[5] && args[3] === 3)
        return upload(args[0], args[1], args[2], 77, args[4], false, args[6]).then(() => 3);
      return upload(...args);
    };
    const lying = connection;
    const backup = backupOf(
      [
        [3, tone(3), 'kick'],
        [4, tone(4, 210), 'snare'],
      ],
      { '01': [3, 4] },
    );
    const error = await executeSmartRestore(device, lying, backup, {}, undefined, noWait).catch(
      (e: unknown) => e as Error,
    );
    // the device service reads each upload back as it ends: the restore stops at that one
    expect(error).toMatchObject({
      name: 'RestoreInterruptedError',
      message:
        'The restore stopped while writing kick to slot 3: the device answered "Slot 3 does not hold the upload the device took: it still holds what it held before. Try the upload again.". 0 of 3 items were written before it stopped. Restore again to finish the job: what is already on the device is skipped.',
    });
    expect(padIds(emulator.fs.projectFolder(1)!.data)).toEqual([]);
  });

  it('follows a device that answers with another slot than asked', async () => {
    const { emulator, client, connection, device } = await emulatedBackupDevice({
      model: 'EP-133',
      sounds: [],
    });
    const upload = client.uploadRawFile.bind(client);
    client.uploadRawFile = (...args: Parameters<typeof client.uploadRawFile>) =>
      !args[5] && args[3] === 3
        ? upload(args[0], args[1], args[2], 4, args[4], false, args[6])
        : upload(...args);
    const moving = connection;
    const backup = backupOf(
      [
        [3, tone(3), 'kick'],
        [4, tone(4, 210), 'snare'],
      ],
      { '01': [3, 4] },
    );
    const result = await executeSmartRestore(device, moving, backup, {}, undefined, noWait);
    expect(result.projectsRestored).toBe(1);
    // Slot 4 was filled by the device on its own, so the sample planned there took a free slot.
    expect(emulator.fs.sound(4)?.data).toEqual(tone(3));
    expect(emulator.fs.sound(900)?.data).toEqual(tone(4, 210));
    expect(padIds(emulator.fs.projectFolder(1)!.data)).toEqual([4, 900]);
  });

  it('stops before any project when an upload was dropped', async () => {
    const { emulator, connection, device } = await emulatedBackupDevice({
      model: 'EP-40',
      sounds: [],
    });
    emulator.files.levers.dropNext = true;
    const backup = backupOf([[901, tone(1), 'kick']], { '01': [901] });
    await expect(
      executeSmartRestore(device, connection, backup, {}, undefined, noWait),
    ).rejects.toThrow();
    expect(padIds(emulator.fs.projectFolder(1)!.data)).toEqual([]);
  });

  it('writes nothing when a sample has no free slot', async () => {
    const sounds = Array.from({ length: 999 }, (_, i) => ({
      slot: i + 1,
      pcm: new Uint8Array(4),
      metadata: { name: `s${i + 1}` },
    }));
    const { emulator, connection, device, requests } = await emulatedBackupDevice({
      model: 'EP-133',
      sounds,
    });
    const backup = backupOf([[7, tone(7), 'new']]);
    await expect(
      executeSmartRestore(device, connection, backup, {}, undefined, noWait),
    ).rejects.toThrow(
      '1 sample has no free slot on the device (backup slot 7). Nothing was changed. Free up some sample slots and try again.',
    );
    expect(requests).not.toContain('upload');
    expect(emulator.fs.sound(7)?.data).toEqual(new Uint8Array(4));
  });

  it('restores a backup of projects without samples', async () => {
    const { emulator, connection, device } = await emulatedBackupDevice({
      model: 'EP-133',
      sounds: [{ slot: 1 }],
    });
    const result = await executeSmartRestore(
      device,
      connection,
      backupOf([], { '04': [1] }),
      {},
      undefined,
      noWait,
    );
    expect(result.projectsRestored).toBe(1);
    expect(padIds(emulator.fs.projectFolder(4)!.data)).toEqual([1]);
  });

  it('sends no further device request once cancelled', async () => {
    const { connection, device, requests } = await emulatedBackupDevice({
      model: 'EP-133',
      sounds: [],
    });
    const controller = new AbortController();
    const backup = backupOf([
      [1, tone(1), 'a'],
      [2, tone(2), 'b'],
      [3, tone(3), 'c'],
    ]);
    const run = executeSmartRestore(
      device,
      connection,
      backup,
      {},
      (p) => {
        if (p.message.startsWith('Uploading b')) controller.abort();
      },
      { ...noWait, signal: controller.signal },
    );
    await expect(run).rejects.toThrow(
      'Restore cancelled: 1 of 3 items were written before it stopped.',
    );
    expect(requests.filter((r) => r === 'upload')).toHaveLength(1);
  });
});
