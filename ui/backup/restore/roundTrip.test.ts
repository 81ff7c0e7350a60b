// The product's promise, on the emulated device of each model: a full backup, a factory reset,
// then a smart restore gives back byte-identical sounds, metadata and projects.
import 'fake-indexeddb/auto';
import { describe, expect, it } from 'vitest';
import { writeTar, type DeviceEmulator, type EmulatedModel } from '../../testing/device-emulator';
import { parseBackupArchive } from '../../project-codec';
import { backupFullDevice, clearAllSamples, factoryResetDevice } from '../operations/deviceBackups';
import { emulatedBackupDevice } from '../testing/emulatedBackupDevice';
import { executeSmartRestore } from './smartRestore';
import { scanTarPadReferences } from './tarPadReferences';

const noWait = { sleep: async () => undefined };

function tone(seed: number, frames: number): Uint8Array {
  const out = new Uint8Array(frames * 2);
  const view = new DataView(out.buffer);
  for (let i = 0; i < frames; i++) view.setInt16(i * 2, ((i * 53 + seed * 97) % 4000) - 2000, true);
  return out;
}

function pad(soundId: number): Uint8Array {
  const bytes = new Uint8Array(27);
  bytes[1] = soundId & 0xff;
  bytes[2] = soundId >> 8;
  bytes[16] = 54;
  return bytes;
}

function project(refs: Array<[string, number, number]>): Uint8Array {
  return writeTar([
    { name: 'pads' },
    ...refs.map(([group, n, id]) => ({
      name: `pads/${group}/p${String(n).padStart(2, '0')}`,
      data: pad(id),
    })),
  ]);
}

const hex = (bytes: Uint8Array | null) => (bytes ? Buffer.from(bytes).toString('hex') : null);

/** Every sound (PCM and metadata) and every project archive the device holds. */
function deviceState(emulator: DeviceEmulator) {
  const sounds = emulator.fs
    .children(1000)
    .map((n) => ({ slot: n.id, pcm: hex(n.data), metadata: n.metadata }));
  const projects = emulator.fs.children(2000).map((n) => ({ name: n.name, tar: hex(n.data) }));
  return { sounds, projects };
}

const USER_SOUNDS: Record<EmulatedModel, number[]> = {
  'EP-133': [1, 2, 3, 950, 999],
  'EP-40': [1, 2, 3, 900, 950],
  'EP-1320': [221, 222, 500, 999],
};

describe.each(['EP-133', 'EP-1320', 'EP-40'] as const)('backup, reset, restore on %s', (model) => {
  it('gives back byte-identical sounds, metadata and projects', async () => {
    const slots = USER_SOUNDS[model];
    const sounds = slots.map((slot, i) => ({
      slot,
      pcm: tone(slot, 300 + i * 7),
      metadata: {
        name: `snd ${slot}`,
        channels: i % 2 === 0 ? 1 : 2,
        samplerate: i % 2 === 0 ? 46875 : 44100,
        'sound.pan': i - 2,
        'sound.rootnote': 50 + i,
      },
    }));
    const { emulator, connection, device } = await emulatedBackupDevice({ model, sounds });
    if (model === 'EP-1320')
      emulator.fs.putSound(7, tone(7, 200), { name: 'factory', channels: 1, samplerate: 46875 });
    emulator.fs.createProject(
      1,
      project([
        ['a', 1, slots[0]],
        ['b', 3, slots[1]],
        ['d', 12, slots[3]],
      ]),
    );
    emulator.fs.createProject(
      3,
      project([
        ['c', 2, slots[2]],
        ['a', 5, model === 'EP-1320' ? 7 : (slots[4] ?? slots[0])],
      ]),
    );
    const before = deviceState(emulator);

    const { blob, filename } = await backupFullDevice(device, connection);
    expect(filename).toMatch(new RegExp(`^${model}_EMU-${model}-0001_.*_backup\\.pak$`));

    const reset = await factoryResetDevice(device, connection);
    expect(reset.samplesDeleted).toBe(slots.length);
    const cleared = deviceState(emulator);
    expect(cleared.sounds.map((s) => s.slot)).toEqual(model === 'EP-1320' ? [7] : []);
    expect(
      cleared.projects.every((p) => scanTarPadReferences(Buffer.from(p.tar!, 'hex')).length === 0),
    ).toBe(true);

    const backup = await parseBackupArchive(blob);
    const result = await executeSmartRestore(device, connection, backup, {}, undefined, noWait);
    expect(result).toMatchObject({
      samplesUploaded: slots.length,
      samplesSkipped: model === 'EP-1320' ? 1 : 0,
      samplesRelocated: 0,
      projectsRestored: 9,
      projectsFailed: 0,
      referencesRewritten: 0,
    });
    expect(deviceState(emulator)).toEqual(before);
  });
});

describe('clearing samples', () => {
  it('leaves read-only factory slots alone and deletes the rest', async () => {
    const { emulator, connection, device } = await emulatedBackupDevice({
      model: 'EP-1320',
      sounds: [{ slot: 221 }, { slot: 400 }],
    });
    emulator.fs.putSound(3, tone(3, 100), { name: 'rom' });
    expect(await clearAllSamples(device, connection)).toBe(2);
    expect(emulator.fs.children(1000).map((n) => n.id)).toEqual([3]);
  });

  it('stops at the first deletion the device refuses', async () => {
    const { emulator, connection, device } = await emulatedBackupDevice({
      model: 'EP-133',
      sounds: [{ slot: 1 }, { slot: 2 }, { slot: 3 }],
    });
    emulator.addFault({
      when: { command: 5, sub: 6 },
      action: { kind: 'refuse', status: 1, text: 'failed to delete' },
    });
    await expect(clearAllSamples(device, connection)).rejects.toThrow();
    expect(emulator.fs.children(1000).length).toBeGreaterThanOrEqual(2);
  });
});
