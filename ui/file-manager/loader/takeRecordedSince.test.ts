// A sound recorded again on the device itself after this computer kept a copy of it (and before
// the rows are read again): an export and opening it in the editor get the take the device holds
// now; a delete and a drop over the slot leave that take on the device (a copy in the recycle
// bin), the delete saying the slot changed and the dropped file going to a free slot instead.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { buildPcmWav } from '../../audio';
import { deleteSampleCacheDatabase, getSampleData, setSampleData } from '../../device';
import { connectedSession, type EmulatorSession } from '../../device/testing/emulatorSession';
import { crc32, downloadsOf, type EmulatedModel } from '../../testing/device-emulator';
import { closeRecycleBin, getRecycleBinItems } from '../../device';
import { opsOf } from '../testing/emulatorOps';
import { pageWorkOver, until } from '../testing/pageWork';

// a user slot on every model (the EP-1320 keeps 1-220 for its factory sounds)
const SLOT = 230;
let serialCounter = 0;

async function setUp(model: EmulatedModel) {
  const serial = `TAKE-${++serialCounter}-${model}`;
  const session = await connectedSession({
    model,
    serial,
    sounds: [{ slot: SLOT, metadata: { name: 'Take one', 'sound.playmode': 'key' } }],
  });
  const { fm, work, played } = pageWorkOver(opsOf(session));
  await fm.connected(serial, model);
  await until(() => !!fm.rowOf(SLOT)?.metadata && !fm.getState().isLoadingMetadata, 'the rows');
  return { serial, session, fm, work, played };
}

type Fixture = Awaited<ReturnType<typeof setUp>>;

/** The background cache keeps the sound as it is now, under the record the row shows. */
async function cacheTheTake(f: Fixture): Promise<void> {
  const node = f.session.emulator.fs.sound(SLOT)!;
  await setSampleData(f.serial, SLOT, node.id, node.data!, node.metadata);
  expect((await getSampleData(f.serial, SLOT))?.data).toEqual(node.data);
}

/** The user records a new take into the slot on the device; answers its bytes and record. */
function recordOnDevice(session: EmulatorSession, extraBytes: number) {
  const old = session.emulator.fs.sound(SLOT)!;
  const pcm = new Uint8Array(old.data!.length + extraBytes).map((_, i) => (i * 13 + 7) % 256);
  // the device works out the new take's checksum itself
  session.emulator.fs.putSound(SLOT, pcm, { ...old.metadata, name: 'Take two' });
  return { pcm, crc: crc32(pcm) };
}

/** The bytes of a WAV's "data" chunk. */
function wavData(wav: Uint8Array): Uint8Array {
  const view = new DataView(wav.buffer, wav.byteOffset, wav.byteLength);
  for (let at = 12; at + 8 <= wav.length;) {
    const id = String.fromCharCode(...wav.subarray(at, at + 4));
    const size = view.getUint32(at + 4, true);
    if (id === 'data') return wav.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size % 2);
  }
  throw new Error('no data chunk');
}

/** Each use of a kept copy: what it hands over of the slot's sound (bytes and record). */
type Use = (f: Fixture) => Promise<{ data: Uint8Array; crc: unknown; name?: string }>;

const binItem = async (f: Fixture) => {
  const items = await getRecycleBinItems(f.serial);
  expect(items).toHaveLength(1);
  const [item] = items;
  expect(item.size).toBe(item.data.length);
  return { data: item.data, crc: item.metadata?.crc, name: item.name };
};

const USES: Array<[string, Use]> = [
  [
    'an export from the kept copies saves',
    async (f) => {
      const saved: { name: string; wav: Uint8Array }[] = [];
      await f.fm.downloadSlots([SLOT], {
        fromStore: true,
        write: async (_i, name, wav) => void saved.push({ name, wav }),
      });
      expect(saved).toHaveLength(1);
      const data = wavData(saved[0].wav);
      return { data, crc: crc32(data), name: saved[0].name };
    },
  ],
  [
    'a preview on the computer plays',
    async (f) => {
      await f.fm.play(SLOT, 'computer');
      expect(f.fm.getState().error).toBeNull();
      const data = wavData(f.played.at(-1)!);
      return { data, crc: crc32(data) };
    },
  ],
  [
    'opening in the editor gets',
    async (f) => {
      const sound = await f.fm.slotSound(SLOT);
      return { data: sound.data, crc: sound.metadata?.crc, name: sound.metadata?.name };
    },
  ],
];

const MODELS: EmulatedModel[] = ['EP-133', 'EP-1320', 'EP-40'];
const TAKES: Array<[string, number]> = [
  ['of the same size', 0],
  ['of another size', 600],
];

afterEach(async () => {
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

describe.each(MODELS)('%s, a take recorded on the device after the copy was kept', (model) => {
  describe.each(TAKES)('%s', (_size, extraBytes) => {
    it.each(USES)('is what %s', async (_use, use) => {
      const f = await setUp(model);
      await cacheTheTake(f);
      const take = recordOnDevice(f.session, extraBytes);
      // the row still shows the record of the take before
      expect(f.fm.rowOf(SLOT)?.metadata?.crc).not.toBe(take.crc);
      const got = await use(f);
      expect(got.crc).toBe(take.crc);
      expect(got.data).toEqual(take.pcm);
      if (got.name !== undefined) expect(got.name).toBe('Take two');
    });
  });
});

/** Each write over the slot the row showed: what the user is told, and where the file went. */
const WRITES: Array<[string, (f: Fixture) => Promise<string | null>]> = [
  [
    'a delete',
    async (f) => {
      const result = await f.fm.deleteSlot(SLOT);
      expect(result.deleted).toBe(false);
      return result.refused ?? null;
    },
  ],
  [
    'a file dropped over the slot',
    async (f) => {
      const dropped = new Uint8Array(600).fill(9);
      f.fm.putPlaceholders([SLOT]);
      f.work.enqueue([
        {
          file: new File([buildPcmWav(dropped, 46875, 1, 16, false) as BlobPart], 'new.wav'),
          targetSlot: SLOT,
        },
      ]);
      await until(() => !f.work.getState().upload, 'the upload');
      expect(f.fm.getState().error).toBeNull();
      // the file went to a free slot of its own
      const landed = f.fm.getState().files.find((r) => r.sampleName === 'new');
      expect(landed?.slot).not.toBe(SLOT);
      expect(f.session.emulator.fs.sound(landed!.slot!)?.data).toEqual(dropped);
      return null;
    },
  ],
];

describe.each(MODELS)('%s, a write over a take recorded on the device since the list', (model) => {
  describe.each(TAKES)('%s', (_size, extraBytes) => {
    it.each(WRITES)(
      '%s leaves the take on the device, with its copy in the bin',
      async (_w, write) => {
        const f = await setUp(model);
        await cacheTheTake(f);
        const take = recordOnDevice(f.session, extraBytes);
        const text = await write(f);
        if (text !== null)
          expect(text).toBe(
            `Slot ${SLOT} holds another sound since the list was read ("Take two"), so it was not deleted. A copy of that sound is in the recycle bin. The slot now shows what it holds; try again if you still mean to change it.`,
          );
        expect(f.session.emulator.fs.sound(SLOT)?.data).toEqual(take.pcm);
        const got = await binItem(f);
        expect(got.crc).toBe(take.crc);
        expect(got.data).toEqual(take.pcm);
        // the row shows the take the device holds now
        expect(f.fm.rowOf(SLOT)?.metadata?.crc).toBe(take.crc);
      },
    );
  });
});

describe('a take the device still holds as it was kept', () => {
  it.each(USES)('serves from the kept copy, with no download, as %s', async (_use, use) => {
    const f = await setUp('EP-133');
    await cacheTheTake(f);
    const node = f.session.emulator.fs.sound(SLOT)!;
    const kept = { pcm: node.data!, crc: node.metadata.crc };
    const got = await use(f);
    expect(got.crc).toBe(kept.crc);
    expect(got.data).toEqual(kept.pcm);
    if (got.name !== undefined) expect(got.name).toBe('Take one');
    expect(downloadsOf(f.session.emulator.requests, SLOT)).toBe(0);
  });
});
