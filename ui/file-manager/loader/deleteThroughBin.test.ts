// Deleting a slot against the emulated device: the sound leaves the device only once its
// copy is in the recycle bin; any failure to keep the copy leaves the sound where it was.
import { afterEach, describe, expect, it } from 'vitest';
import { connectedSession, type EmulatorSession } from '../../device/testing/emulatorSession';
import type { EmulatedModel, InitialSound } from '../../testing/device-emulator';
import { restoredText } from '../recycle-bin/bulkRestore';
import { closeRecycleBin, getRecycleBinItems } from '../../device';
import { opsOf } from '../testing/emulatorOps';
import { bulkDeleteText } from './deleteTexts';
import { FileManagerController } from './FileManagerController';

let serialCounter = 0;
const TOM = {
  name: 'Tom 5',
  'sound.playmode': 'key',
  'sound.rootnote': 64,
  'sound.pan': 16,
  'sound.amplitude': 90,
  'envelope.release': 200,
  description: 'floor tom',
};

/** Waits until every listed sound has its metadata read. */
async function namesRead(controller: FileManagerController) {
  for (let i = 0; i < 200; i++) {
    const files = controller.getState().files.filter((f) => f.slot != null);
    if (files.length > 0 && files.every((f) => f.metadata)) return;
    await new Promise((r) => setTimeout(r, 10));
  }
  throw new Error('metadata was not read');
}

/** The page's controller over an emulated device with these sounds, its records read. */
async function controllerOver(
  serial: string,
  sounds: InitialSound[],
  model: EmulatedModel = 'EP-133',
) {
  const session = await connectedSession({ model, serial, sounds });
  const controller = new FileManagerController({
    ops: () => opsOf(session),
    isConnected: () => true,
    preview: { play: async () => 0, stop: () => undefined },
    retentionDays: async () => 30,
    projectUsage: false,
  });
  await controller.connected(serial, model);
  await namesRead(controller);
  return { serial, session, controller };
}

const setUp = (metadata: Record<string, unknown> = TOM) =>
  controllerOver(`DEL-${++serialCounter}-${Date.now()}`, [{ slot: 5, metadata }]);

afterEach(async () => {
  await closeRecycleBin();
});

describe('deleting through the recycle bin', () => {
  it('deletes only after the copy holds the sound bytes', async () => {
    const { serial, session, controller } = await setUp();
    const original = Array.from(session.emulator.fs.sound(5)!.data!);
    expect(await controller.deleteSlot(5)).toEqual({ deleted: true });
    expect(session.emulator.fs.sound(5)).toBeUndefined();
    const [item] = await getRecycleBinItems(serial);
    expect(item).toMatchObject({ slot: 5, name: 'Tom 5', size: original.length });
    expect(Array.from(item.data)).toEqual(original);
    expect(controller.getState().recycleBinCount).toBe(1);
  });

  it.each([
    [
      'the device refuses the download',
      (s: EmulatorSession) =>
        s.emulator.addFault({
          when: { command: 5, sub: 3 },
          action: { kind: 'refuse', status: 1, text: 'busy' },
          times: Infinity,
        }),
    ],
    [
      'the recycle bin cannot be opened',
      async () => {
        await closeRecycleBin();
        indexedDB.open = () => {
          throw new Error('quota exceeded');
        };
      },
    ],
  ])('refuses the delete when %s', async (_name, sabotage) => {
    const { serial, session, controller } = await setUp();
    const open = indexedDB.open.bind(indexedDB);
    try {
      await sabotage(session);
      const result = await controller.deleteSlot(5);
      expect(result.deleted).toBe(false);
      expect(result.refused).toMatch(/^"Tom 5" was not deleted: its copy could not be kept/);
      expect(controller.getState().error).toBe(result.refused);
    } finally {
      indexedDB.open = open;
    }
    expect(session.emulator.fs.sound(5)?.metadata.name).toBe('Tom 5');
    expect(controller.getState().files.some((f) => f.slot === 5)).toBe(true);
    expect(await getRecycleBinItems(serial)).toEqual([]);
  });

  it('bulk delete leaves slots without a copy on the device', async () => {
    const serial = `BULK-${Date.now()}`;
    const session = await connectedSession({
      serial,
      sounds: [
        { slot: 1, metadata: { name: 'a' } },
        { slot: 2, metadata: { name: 'b' } },
      ],
    });
    const controller = new FileManagerController({
      ops: () => opsOf(session),
      isConnected: () => true,
      preview: { play: async () => 0, stop: () => undefined },
      retentionDays: async () => 30,
      projectUsage: false,
    });
    await controller.connected(serial, 'EP-133');
    await namesRead(controller);
    // the second download (slot 2's copy) is refused
    session.emulator.addFault({
      when: { command: 5, sub: 3, phase: 0 },
      action: { kind: 'refuse', status: 1, text: 'busy' },
      after: 1,
    });
    const result = await controller.deleteSlots([1, 2]);
    expect(result).toEqual({
      deleted: [1],
      failed: [],
      refused: [2],
      changed: [],
      unknown: [],
      failedReason: null,
    });
    expect(session.emulator.fs.sound(1)).toBeUndefined();
    expect(session.emulator.fs.sound(2)).toBeDefined();
  });
});

it('names the bin copy of a row whose record was never read by its sound, not its slot', async () => {
  const { serial, controller } = await setUp();
  // as listed before its record was read: a size, no name
  const row = controller.rowOf(5)!;
  controller.putRow({ ...row, metadata: null, sampleName: '' });
  expect((await controller.deleteSlot(5)).deleted).toBe(true);
  expect((await getRecycleBinItems(serial)).map((i) => i.name)).toEqual(['Tom 5']);
});

describe('deleting a sound that plays on the device', () => {
  it('stops the playback first, since the device refuses to delete a playing sound', async () => {
    const { session, controller } = await setUp();
    await controller.play(5, 'device');
    expect(session.emulator.files.playing).toBe(5);
    expect(await controller.deleteSlot(5)).toEqual({ deleted: true });
    expect(session.emulator.fs.sound(5)).toBeUndefined();
    expect(controller.getState().playingSlot).toBeNull();
  });
});

describe('restoring from the recycle bin', () => {
  it('writes the sound back with every setting it had', async () => {
    const { serial, session, controller } = await setUp();
    const { crc, ...before } = session.emulator.fs.sound(5)!.metadata;
    expect(await controller.deleteSlot(5)).toEqual({ deleted: true });
    const [item] = await getRecycleBinItems(serial);
    await controller.restore(item, 5);
    const { crc: restoredCrc, ...after } = session.emulator.fs.sound(5)!.metadata;
    expect(after).toEqual(before);
    expect(restoredCrc).toBe(crc);
    expect(await getRecycleBinItems(serial)).toEqual([]);
  });

  it('brings a looped sound back without its loop points, and says so', async () => {
    const { serial, session, controller } = await setUp({
      ...TOM,
      'sound.loopstart': 40,
      'sound.loopend': 900,
    });
    expect(await controller.deleteSlot(5)).toEqual({ deleted: true });
    const [item] = await getRecycleBinItems(serial);
    await controller.restore(item, 5);
    const after = session.emulator.fs.sound(5)!.metadata;
    expect(after).toMatchObject(TOM);
    expect(after['sound.loopstart']).toBeUndefined();
    expect(restoredText(item, 5)).toBe(
      '"Tom 5" restored to slot 5. 1 sound lost its loop points: the device does not take them back.',
    );
  });
});

describe.each(['EP-133', 'EP-1320', 'EP-40'] as const)(
  '%s: a delete the cable cut off just after the device deleted',
  (model) => {
    async function twoSounds() {
      const { serial, session, controller } = await controllerOver(
        `CUT-${model}-${++serialCounter}`,
        [
          { slot: 903, metadata: { name: 'Kick 903' } },
          { slot: 906, metadata: { name: 'Snare 906' } },
        ],
        model,
      );
      // the device deletes 903, then the cable comes out before its answer leaves
      session.emulator.addFault({
        when: { command: 5, sub: 6, fileId: 903 },
        action: { kind: 'disconnect', afterActing: true },
      });
      return { serial, session, controller };
    }

    it('says it is not known whether the slot still holds its sound, and where the copy is', async () => {
      const { serial, session, controller } = await twoSounds();
      const result = await controller.deleteSlot(903);
      expect(result.deleted).toBe(false);
      expect(session.emulator.fs.sound(903)).toBeUndefined();
      expect(controller.getState().error).toMatch(
        /^The device stopped answering just as slot 903 was being deleted \(.+\), so whether it still holds its sound is not known\. Its copy is in the recycle bin\. Once the device is back, check slot 903\.$/,
      );
      expect((await getRecycleBinItems(serial)).map((i) => i.slot)).toEqual([903]);
    });

    it('a bulk delete names the slot not known apart from the one not deleted', async () => {
      const { session, controller } = await twoSounds();
      const result = await controller.deleteSlots([903, 906]);
      expect(result).toMatchObject({ deleted: [], unknown: [903], failed: [906] });
      expect(session.emulator.fs.sound(906)).toBeDefined();
      expect(bulkDeleteText(result, 2, 'samples')).toBe(
        `Deleted 0 of 2 samples. Not known: slot 903. The device stopped answering as it was being deleted; its copy is in the recycle bin. Check it once the device is back. Not deleted: slot 906 (${result.failedReason!.replace(/\.$/, '')}).`,
      );
    });
  },
);
