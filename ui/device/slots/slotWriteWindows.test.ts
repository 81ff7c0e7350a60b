// A take recorded on the device at any request inside a conditional write: before the request
// that deletes or replaces the slot's sound it stops the write (the take stays and a copy of it
// is in the bin); the one request the protocol cannot guard is the destructive one itself. The
// settings the device gave last are the ones the bin copy and a rename keep.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { crc32 } from '../../core';
import {
  beforeRequest,
  type DecodedRequest,
  type EmulatedModel,
} from '../../testing/device-emulator';
import { deleteSampleCacheDatabase, setSampleData } from '../cache/sampleCache';
import { connectedSession, type EmulatorSession } from '../testing/emulatorSession';
import { gatedLink } from '../testing/gatedLink';
import type { DeviceOperations } from '../provider/deviceOperations';
import { closeRecycleBin, getRecycleBinItems } from './recycleBin';
import { slotRecordOf, type SlotRecord } from './slotRecord';
import { isSlotChangedError } from './slotWrites';

const MODELS: EmulatedModel[] = ['EP-133', 'EP-1320', 'EP-40'];
const SLOT = 900;
let serials = 0;

const pcmOf = (length: number, seed: number) =>
  new Uint8Array(length).map((_, i) => (i * seed + 7 + (i >> 5)) & 0xff);

afterEach(async () => {
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

/** A device whose slot holds a sound of several download pages the store does not hold. */
async function setUp(model: EmulatedModel) {
  const serial = `WIN-${++serials}`;
  const session = await connectedSession({
    model,
    serial,
    sounds: [
      { slot: SLOT, pcm: pcmOf(3000, 3), metadata: { name: 'Old one', 'envelope.release': 10 } },
    ],
  });
  return { serial, session, ops: gatedLink(session.connection).ops };
}

function seenOf(session: EmulatorSession): SlotRecord {
  const node = session.emulator.fs.sound(SLOT)!;
  return slotRecordOf(node.metadata, node.data!.length);
}

let takes = 0;
/** The musician records a new take into the slot on the device itself. */
function recordTake(session: EmulatorSession): Uint8Array {
  const pcm = pcmOf(1200 + ++takes, 11 + takes);
  session.emulator.fs.putSound(SLOT, pcm, { name: `Take ${takes}`, channels: 1 });
  return pcm;
}

type Write = (ops: DeviceOperations, seen: SlotRecord) => Promise<unknown>;

const WRITES: Array<[string, Write, (r: DecodedRequest) => boolean]> = [
  [
    'a delete',
    (ops, seen) => ops.deleteSound({ slot: SLOT, seen, label: 'Old one' }),
    (r) => r.sub === 6,
  ],
  [
    'an overwrite',
    (ops, seen) =>
      ops.writeSound({
        slot: SLOT,
        seen,
        bytes: pcmOf(700, 5),
        name: 'New',
        metadata: { name: 'New', channels: 1, samplerate: 46875, format: 's16' },
        ifChanged: 'ask',
        label: 'Old one',
      }),
    (r) => r.sub === 2 && r.phase === 1,
  ],
];

/** The requests of one clean run of the write, and the index of its destructive request. */
async function cleanRun(
  model: EmulatedModel,
  write: Write,
  destructive: (r: DecodedRequest) => boolean,
) {
  const { session, ops } = await setUp(model);
  const from = session.emulator.requests.length;
  await write(ops, seenOf(session));
  const requests = session.emulator.requests.slice(from);
  // an upload's bytes are kept on its closing chunk, the last data chunk
  const at = requests.length - 1 - [...requests].reverse().findIndex(destructive);
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
  return { count: requests.length, destructive: at };
}

describe.each(MODELS)('%s: a take recorded inside a write', (model) => {
  it.each(WRITES)(
    '%s stops for a take recorded before any request but its destructive one',
    async (_what, write, destructive) => {
      const clean = await cleanRun(model, write, destructive);
      // the bin copy is downloaded: there are requests between the first read and the write
      expect(clean.destructive).toBeGreaterThan(3);
      for (let k = 0; k < clean.count; k++) {
        const { serial, session, ops } = await setUp(model);
        const seen = seenOf(session);
        let take: Uint8Array | null = null;
        const hook = beforeRequest(session.emulator, k, () => (take = recordTake(session)));
        const outcome = await write(ops, seen).catch((error: unknown) => error);
        expect(hook.ranBefore, `request ${k}`).not.toBeNull();
        const holds = session.emulator.fs.sound(SLOT)?.data;
        const bin = (await getRecycleBinItems(serial)).map((i) => crc32(i.data));
        if (k < clean.destructive) {
          // the take stays in its slot, a copy of it is in the bin, and nothing claims success
          expect(holds, `request ${k}`).toEqual(take);
          expect(bin, `request ${k}`).toContain(crc32(take!));
          const changed =
            isSlotChangedError(outcome) ||
            (outcome as { status?: string } | undefined)?.status === 'changed';
          expect(changed, `request ${k}: ${String(outcome)}`).toBe(true);
        } else if (k > clean.destructive) {
          // recorded after the write: the musician's take is what the slot holds
          expect(holds, `request ${k}`).toEqual(take);
        }
        await closeRecycleBin();
        await deleteSampleCacheDatabase();
      }
    },
    120_000,
  );

  it('files a take found while the copy was read under its own name', async () => {
    const { serial, session, ops } = await setUp(model);
    const seen = seenOf(session);
    // the third request is the copy's second page
    let take: Uint8Array | null = null;
    beforeRequest(session.emulator, 2, () => (take = recordTake(session)));
    const outcome = await ops
      .deleteSound({ slot: SLOT, seen, label: 'Old one' })
      .catch((error: unknown) => error);
    expect(isSlotChangedError(outcome)).toBe(true);
    expect((outcome as Error).message).toMatch(/^Slot 900 holds another sound .*\("Take \d+"\)/);
    const items = await getRecycleBinItems(serial);
    const ofTake = items.filter((i) => crc32(i.data) === crc32(take!));
    expect(ofTake.map((i) => i.name)).toEqual([expect.stringMatching(/^Take \d+$/)]);
  });

  it('keeps in the bin the settings the device gave last', async () => {
    const { serial, session, ops } = await setUp(model);
    const seen = seenOf(session);
    // the settings change on the device while the copy's pages are read
    beforeRequest(session.emulator, 2, () =>
      Object.assign(session.emulator.fs.sound(SLOT)!.metadata, { 'envelope.release': 33 }),
    );
    await ops.deleteSound({ slot: SLOT, seen });
    const [item] = await getRecycleBinItems(serial);
    expect(item.metadata?.['envelope.release']).toBe(33);
  });

  it.each(WRITES)(
    '%s reads the record right before its destructive request, while another reader lists',
    async (_what, write, destructive) => {
      const { serial, session, ops } = await setUp(model);
      const node = session.emulator.fs.sound(SLOT)!;
      await setSampleData(serial, SLOT, SLOT, node.data!, node.metadata);
      const from = session.emulator.requests.length;
      // the file manager reads the list again meanwhile: reads never wait for a write
      let listing = true;
      const lists = (async () => {
        // one listing per turn of the event loop, so the write's own store work goes on too
        for (let n = 0; listing && n < 1000; n++) {
          await ops.listFiles(1000);
          await new Promise((next) => setImmediate(next));
        }
      })();
      await write(ops, seenOf(session));
      listing = false;
      await lists;
      const requests = session.emulator.requests.slice(from);
      const at = requests.length - 1 - [...requests].reverse().findIndex(destructive);
      expect(requests.filter((r) => r.sub === 4).length).toBeGreaterThan(0);
      expect(requests[at - 1]).toMatchObject({ sub: 7, phase: 2, fileId: SLOT });
    },
  );
});

type RecordWrite = (ops: DeviceOperations, seen: SlotRecord) => Promise<{ recordedOver: boolean }>;

const RECORD_WRITES: Array<[string, RecordWrite]> = [
  ['rename', (ops, seen) => ops.renameSound({ slot: SLOT, seen, name: 'Renamed' })],
  [
    'settings write',
    (ops, seen) => ops.writeSoundSettings({ slot: SLOT, seen, settings: { 'sound.pitch': 3 } }),
  ],
];

describe.each(MODELS)('%s: a record write', (model) => {
  /** The index of a record write's own request in a clean run of it. */
  async function writeRequest(write: RecordWrite, seen: SlotRecord | null = null) {
    const { session, ops } = await setUp(model);
    const from = session.emulator.requests.length;
    await write(ops, seen ?? seenOf(session));
    const requests = session.emulator.requests.slice(from);
    return requests.findIndex((r) => r.sub === 7 && (r.phase === 1 || r.phase === 4));
  }

  it('keeps the settings the device gave last, whichever request they changed before', async () => {
    // a caller that saw no checksum: its size is compared, from the listing
    const seen = { crc: null, size: 3000 };
    const rename = RECORD_WRITES[0][1];
    const write = await writeRequest(rename, seen);
    expect(write).toBeGreaterThan(1);
    for (let k = 0; k < write; k++) {
      const { session, ops } = await setUp(model);
      beforeRequest(session.emulator, k, () =>
        Object.assign(session.emulator.fs.sound(SLOT)!.metadata, { 'envelope.release': 44 + k }),
      );
      await rename(ops, seen);
      expect(session.emulator.fs.sound(SLOT)?.metadata, `request ${k}`).toMatchObject({
        name: 'Renamed',
        'envelope.release': 44 + k,
      });
    }
  });

  it.each(RECORD_WRITES)(
    'a %s refuses a take recorded before its write request',
    async (_what, write) => {
      const at = await writeRequest(write);
      for (let k = 0; k < at; k++) {
        const { session, ops } = await setUp(model);
        let take: Uint8Array | null = null;
        beforeRequest(session.emulator, k, () => (take = recordTake(session)));
        const outcome = await write(ops, seenOf(session)).catch((error: unknown) => error);
        expect(isSlotChangedError(outcome), `request ${k}`).toBe(true);
        expect(session.emulator.fs.sound(SLOT)?.metadata.name, `request ${k}`).toMatch(/^Take/);
        expect(session.emulator.fs.sound(SLOT)?.data).toEqual(take);
      }
    },
  );

  it.each(RECORD_WRITES)(
    'a %s that meets a take recorded at its own request says so',
    async (_what, write) => {
      const at = await writeRequest(write);
      const { session, ops } = await setUp(model);
      let take: Uint8Array | null = null;
      beforeRequest(session.emulator, at, () => (take = recordTake(session)));
      const result = await write(ops, seenOf(session));
      expect(result.recordedOver).toBe(true);
      // the take is kept, and carries what was written
      expect(session.emulator.fs.sound(SLOT)?.data).toEqual(take);
    },
  );

  it('a rename with nothing recorded over says nothing of it', async () => {
    const { session, ops } = await setUp(model);
    const result = await ops.renameSound({ slot: SLOT, seen: seenOf(session), name: 'Renamed' });
    expect(result.recordedOver).toBe(false);
  });
});
