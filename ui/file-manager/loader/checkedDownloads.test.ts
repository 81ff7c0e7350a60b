// Every way the file manager reads a sound off the emulated device checks it against the
// device's checksum: a download damaged once is read again and gives the device's bytes, one
// that never arrives whole is named and leaves nothing behind (no file, no bin copy, no preview).
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { deleteSampleCacheDatabase, getSampleData } from '../../device';
import { connectedSession, type EmulatorSession } from '../../device/testing/emulatorSession';
import { downloadsOf, flipDownloads } from '../../testing/device-emulator';
import { closeRecycleBin, getRecycleBinItems } from '../../device';
import { opsOf } from '../testing/emulatorOps';
import { FileManagerController } from './FileManagerController';

let serialCounter = 0;
const SLOT = 4;
const NEVER_WHOLE = `Could not read the sound in slot ${SLOT} ("Snare 4") whole: 3 reads did not match the checksum the device reports for it.`;

async function setUp() {
  const serial = `CHK-${++serialCounter}`;
  const session = await connectedSession({
    serial,
    sounds: [3, SLOT].map((slot) => ({ slot, metadata: { name: `Snare ${slot}` } })),
  });
  const played: Uint8Array[] = [];
  const controller = new FileManagerController({
    ops: () => opsOf(session),
    isConnected: () => true,
    preview: {
      play: async (wav) => {
        played.push(wav);
        return 1;
      },
      stop: () => undefined,
    },
    retentionDays: async () => 30,
    projectUsage: false,
  });
  await controller.connected(serial, 'EP-133');
  for (let i = 0; i < 200; i++) {
    const rows = controller.getState().files.filter((f) => f.slot != null);
    if (rows.length === 2 && rows.every((f) => f.metadata)) break;
    await new Promise((r) => setTimeout(r, 10));
  }
  expect(controller.rowOf(SLOT)?.metadata?.crc).toBeTypeOf('number');
  return { serial, session, controller, played };
}

type Fixture = Awaited<ReturnType<typeof setUp>>;

/** What the user ends up with from one read path: the sound's bytes, or its failure text. */
type ReadPath = (f: Fixture, written: Uint8Array[]) => Promise<void>;

const PATHS: Array<[string, ReadPath]> = [
  [
    'a single download',
    (f, written) =>
      f.controller.downloadSlots([SLOT], {
        fromStore: false,
        outcome: 'Nothing was saved.',
        write: async (_i, _n, wav) => void written.push(wav),
      }),
  ],
  [
    'a ZIP export',
    (f, written) =>
      f.controller.downloadSlots([SLOT], {
        fromStore: true,
        outcome: 'No ZIP was saved.',
        write: async (_i, _n, wav) => void written.push(wav),
      }),
  ],
  [
    'opening in the editor',
    async (f, written) => void written.push((await f.controller.slotSound(SLOT)).data),
  ],
  [
    'a preview on the computer',
    async (f, written) => {
      await f.controller.play(SLOT, 'computer');
      const error = f.controller.getState().error;
      if (error) throw new Error(error);
      written.push(...f.played);
    },
  ],
  [
    'the recycle-bin copy a delete keeps',
    async (f, written) => {
      const result = await f.controller.deleteSlot(SLOT);
      if (!result.deleted) throw new Error(result.refused);
      written.push(...(await getRecycleBinItems(f.serial)).map((item) => item.data));
    },
  ],
];

const flip = (session: EmulatorSession, times: number) =>
  session.emulator.addFault(flipDownloads(SLOT, times));
const downloads = (session: EmulatorSession) => downloadsOf(session.emulator.requests, SLOT);

afterEach(async () => {
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

describe.each(PATHS)('%s', (_name, read) => {
  it('reads a download damaged once again and gives the device bytes', async () => {
    const f = await setUp();
    const pcm = Array.from(f.session.emulator.fs.sound(SLOT)!.data!);
    flip(f.session, 1);
    const written: Uint8Array[] = [];
    await read(f, written);
    expect(written).toHaveLength(1);
    expect(Array.from(written[0].subarray(written[0].length - pcm.length))).toEqual(pcm);
    expect(downloads(f.session)).toBe(2);
    // the store keeps what the device holds: the sound, or nothing once it was deleted
    const stored = await getSampleData(f.serial, SLOT);
    if (f.session.emulator.fs.sound(SLOT)) expect(Array.from(stored!.data)).toEqual(pcm);
    else expect(stored).toBeNull();
  });

  it('names a sound that never arrives whole and keeps nothing of it', async () => {
    const f = await setUp();
    const before = Array.from(f.session.emulator.fs.sound(SLOT)!.data!);
    flip(f.session, Infinity);
    const written: Uint8Array[] = [];
    await expect(read(f, written)).rejects.toThrow(NEVER_WHOLE);
    expect(written).toEqual([]);
    expect(downloads(f.session)).toBe(3);
    expect(await getSampleData(f.serial, SLOT)).toBeNull();
    expect(await getRecycleBinItems(f.serial)).toEqual([]);
    expect(Array.from(f.session.emulator.fs.sound(SLOT)?.data ?? [])).toEqual(before);
  });
});
