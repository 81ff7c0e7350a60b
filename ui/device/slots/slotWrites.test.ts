// The conditional slot write against the emulated device: a write that states the sound it saw
// goes ahead only while the slot still holds it, keeps what it replaces in the recycle bin, and
// leaves the sample store holding what the device holds, however the write ends.
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { crc32 } from '../../core';
import { flipDownloads, type EmulatedModel } from '../../testing/device-emulator';
import { deleteSampleCacheDatabase, getSampleData, setSampleData } from '../cache/sampleCache';
import { connectedSession, type EmulatorSession } from '../testing/emulatorSession';
import { gatedLink } from '../testing/gatedLink';
import { closeRecycleBin, getRecycleBinItems } from './recycleBin';
import { onSlotChange, type SlotChange } from './slotChanges';
import { slotRecordOf, type SlotRecord } from './slotRecord';
import { isSlotChangedError, isSlotWriteError, SlotKeepError } from './slotWrites';

// a user slot on every model (the EP-1320 keeps 1-220 for its factory sounds)
const SLOT = 230;
const EMPTY_SLOT = 240;
let serials = 0;

const pcmOf = (length: number, seed: number) =>
  new Uint8Array(length).map((_, i) => (i * seed + 7) & 0xff);

async function setUp(model: EmulatedModel = 'EP-133') {
  const serial = `SW-${++serials}`;
  const session = await connectedSession({
    model,
    serial,
    sounds: [{ slot: SLOT, pcm: pcmOf(400, 3), metadata: { name: 'Take one' } }],
  });
  const { ops } = gatedLink(session.connection);
  const changes: SlotChange[] = [];
  const stop = onSlotChange((c) => void changes.push(c));
  stops.push(stop);
  return { serial, session, ops, changes };
}

const stops: Array<() => void> = [];

afterEach(async () => {
  for (const stop of stops.splice(0)) stop();
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

/** What the user saw of a slot: the record the device gave, with the listed size. */
function seenOf(session: EmulatorSession, slot: number): SlotRecord | null {
  const node = session.emulator.fs.sound(slot);
  return node ? slotRecordOf(node.metadata, node.data!.length) : null;
}

/** The user records a new take into a slot on the device itself. */
function recordOnDevice(session: EmulatorSession, slot: number, seed: number) {
  const pcm = pcmOf(300 + seed, seed);
  session.emulator.fs.putSound(slot, pcm, { name: `Take ${seed}`, channels: 1 });
  return pcm;
}

const binCrcs = async (serial: string) =>
  (await getRecycleBinItems(serial)).map((i) => [i.slot, crc32(i.data)]);

describe('a write that states the sound it saw', () => {
  it('overwrites it, keeping it in the bin and the new bytes in the store', async () => {
    const { serial, session, ops, changes } = await setUp();
    const old = session.emulator.fs.sound(SLOT)!.data!;
    const bytes = pcmOf(500, 11);
    const result = await ops.writeSound({
      slot: SLOT,
      seen: seenOf(session, SLOT),
      bytes,
      name: 'New',
      metadata: { name: 'New', channels: 1, samplerate: 46875, format: 's16' },
    });
    expect(result).toMatchObject({ status: 'written', slot: SLOT, size: 500, kept: true });
    expect(session.emulator.fs.sound(SLOT)?.data).toEqual(bytes);
    expect(await binCrcs(serial)).toEqual([[SLOT, crc32(old)]]);
    const stored = await getSampleData(serial, SLOT);
    expect(stored?.data).toEqual(bytes);
    expect(stored?.checksum).toBe(crc32(bytes));
    expect(changes.map((c) => [c.slot, c.before.kind, c.after.kind])).toEqual([
      [SLOT, 'sound', 'sound'],
    ]);
  });

  it('deletes it after keeping it in the bin, and the store forgets the slot', async () => {
    const { serial, session, ops, changes } = await setUp();
    const old = session.emulator.fs.sound(SLOT)!;
    await setSampleData(serial, SLOT, SLOT, old.data!, old.metadata);
    const result = await ops.deleteSound({ slot: SLOT, seen: seenOf(session, SLOT) });
    expect(result).toEqual({ status: 'deleted', slot: SLOT, kept: true });
    expect(session.emulator.fs.sound(SLOT)).toBeUndefined();
    expect(await binCrcs(serial)).toEqual([[SLOT, crc32(old.data!)]]);
    expect(await getSampleData(serial, SLOT)).toBeNull();
    expect(changes.at(-1)?.after).toEqual({ kind: 'empty' });
  });

  it.each<[string, number, () => Promise<void>]>([
    ['a sound recorded over the one seen', SLOT, async () => undefined],
    ['a sound recorded into a slot seen empty', EMPTY_SLOT, async () => undefined],
  ])('writes nothing over %s: it keeps that take and asks', async (_what, slot) => {
    const { serial, session, ops } = await setUp();
    const seen = seenOf(session, slot);
    const take = recordOnDevice(session, slot, 5);
    const upload = {
      slot,
      seen,
      bytes: pcmOf(200, 9),
      name: 'Edit',
      metadata: { name: 'Edit', channels: 1, samplerate: 46875, format: 's16' },
    };
    const asked = await ops.writeSound({ ...upload, ifChanged: 'ask' });
    expect(asked).toMatchObject({ status: 'changed', slot, kept: true });
    expect(asked.status === 'changed' && asked.current?.crc).toBe(crc32(take));
    expect(session.emulator.fs.sound(slot)?.data).toEqual(take);
    expect(await binCrcs(serial)).toContainEqual([slot, crc32(take)]);
    // refused with a text that says the slot changed
    const refused = await ops.writeSound(upload).catch((e: unknown) => e);
    expect(isSlotChangedError(refused)).toBe(true);
    expect((refused as Error).message).toMatch(
      new RegExp(
        `^Slot ${slot} holds another sound since it was read \\("Take 5"\\), so it was not overwritten\\.`,
      ),
    );
    // the user agrees: written over the take it now states, whose copy the bin keeps once
    const agreed = await ops.writeSound({
      ...upload,
      seen: asked.status === 'changed' ? asked.current : null,
    });
    expect(agreed.status).toBe('written');
    expect(session.emulator.fs.sound(slot)?.data).toEqual(upload.bytes);
    const copies = (await binCrcs(serial)).filter(([, crc]) => crc === crc32(take));
    expect(copies).toHaveLength(1);
  });

  it('refuses a delete of a sound recorded over the one seen', async () => {
    const { serial, session, ops } = await setUp();
    const seen = seenOf(session, SLOT);
    const take = recordOnDevice(session, SLOT, 6);
    const refused = await ops.deleteSound({ slot: SLOT, seen }).catch((e: unknown) => e);
    expect(isSlotChangedError(refused)).toBe(true);
    expect(session.emulator.fs.sound(SLOT)?.data).toEqual(take);
    expect(await binCrcs(serial)).toEqual([[SLOT, crc32(take)]]);
  });

  it('renames it keeping every setting the device reports, and the store follows', async () => {
    const { serial, session, ops, changes } = await setUp();
    const node = session.emulator.fs.sound(SLOT)!;
    Object.assign(node.metadata, { 'sound.pitch': 4, 'envelope.release': 90 });
    await setSampleData(serial, SLOT, SLOT, node.data!, node.metadata);
    const result = await ops.renameSound({
      slot: SLOT,
      seen: seenOf(session, SLOT),
      name: ' Kick  ',
    });
    expect(result).toMatchObject({ status: 'renamed', slot: SLOT, metadata: { name: 'Kick' } });
    expect(session.emulator.fs.sound(SLOT)?.metadata).toMatchObject({
      name: 'Kick',
      'sound.pitch': 4,
      'envelope.release': 90,
    });
    const stored = await getSampleData(serial, SLOT);
    expect(stored?.data).toEqual(node.data);
    expect(stored?.metadata?.name).toBe('Kick');
    expect(changes.at(-1)?.after).toMatchObject({ kind: 'sound', metadata: { name: 'Kick' } });
  });

  it('refuses a rename of a sound recorded over the one seen, writing nothing', async () => {
    const { session, ops } = await setUp();
    const seen = seenOf(session, SLOT);
    const take = recordOnDevice(session, SLOT, 7);
    const refused = await ops
      .renameSound({ slot: SLOT, seen, name: 'Kick' })
      .catch((e: unknown) => e);
    expect(isSlotChangedError(refused)).toBe(true);
    expect((refused as Error).message).toMatch(
      /^Slot 230 holds another sound since it was read \("Take 7"\), so it was not renamed\./,
    );
    expect(session.emulator.fs.sound(SLOT)?.data).toEqual(take);
    expect(session.emulator.fs.sound(SLOT)?.metadata.name).toBe('Take 7');
  });

  it('writes settings over every key the device reports, and the store follows', async () => {
    const { serial, session, ops, changes } = await setUp();
    const node = session.emulator.fs.sound(SLOT)!;
    Object.assign(node.metadata, { 'sound.pitch': 4, 'envelope.release': 90 });
    await setSampleData(serial, SLOT, SLOT, node.data!, node.metadata);
    const result = await ops.writeSoundSettings({
      slot: SLOT,
      seen: seenOf(session, SLOT),
      settings: { 'sound.pitch': -2 },
    });
    expect(result).toMatchObject({
      status: 'written',
      slot: SLOT,
      metadata: { 'sound.pitch': -2 },
    });
    expect(session.emulator.fs.sound(SLOT)?.metadata).toMatchObject({
      name: 'Take one',
      'sound.pitch': -2,
      'envelope.release': 90,
    });
    expect((await getSampleData(serial, SLOT))?.metadata?.['sound.pitch']).toBe(-2);
    expect(changes.at(-1)?.after).toMatchObject({ metadata: { 'sound.pitch': -2 } });
  });

  it('refuses settings for a sound recorded over the one seen, writing nothing and keeping the take', async () => {
    const { serial, session, ops } = await setUp();
    const seen = seenOf(session, SLOT);
    const take = recordOnDevice(session, SLOT, 7);
    const refused = await ops
      .writeSoundSettings({ slot: SLOT, seen, settings: { 'sound.pitch': -2 } })
      .catch((e: unknown) => e);
    expect(isSlotChangedError(refused)).toBe(true);
    expect(session.emulator.fs.sound(SLOT)?.metadata['sound.pitch']).toBeUndefined();
    expect(session.emulator.fs.sound(SLOT)?.data).toEqual(take);
    expect(await binCrcs(serial)).toEqual([[SLOT, crc32(take)]]);
  });

  it('writes nothing when the sound it replaces cannot be kept in the bin', async () => {
    const { serial, session, ops } = await setUp();
    const old = session.emulator.fs.sound(SLOT)!.data!;
    session.emulator.addFault(flipDownloads(SLOT, Infinity));
    const refused = await ops
      .deleteSound({ slot: SLOT, seen: seenOf(session, SLOT) })
      .catch((e: unknown) => e);
    expect(refused).toBeInstanceOf(SlotKeepError);
    expect((refused as Error).message).toMatch(
      /^Slot 230 was not deleted: its current sound could not be kept in the recycle bin/,
    );
    expect(session.emulator.fs.sound(SLOT)?.data).toEqual(old);
    expect(await getRecycleBinItems(serial)).toEqual([]);
  });
});

describe('a write that ends early says what the slot holds', () => {
  it('a delete whose answer the unplug cut off leaves the slot unknown and the store without it', async () => {
    const { serial, session, ops, changes } = await setUp();
    const old = session.emulator.fs.sound(SLOT)!;
    await setSampleData(serial, SLOT, SLOT, old.data!, old.metadata);
    session.emulator.addFault({
      when: { command: 5, sub: 6, fileId: SLOT },
      action: { kind: 'disconnect', afterActing: true },
    });
    const error = await ops
      .deleteSound({ slot: SLOT, seen: seenOf(session, SLOT) })
      .catch((e: unknown) => e);
    expect(isSlotWriteError(error) && error.outcome).toBe('unknown');
    expect(await getSampleData(serial, SLOT)).toBeNull();
    expect(changes.at(-1)?.after).toEqual({ kind: 'unknown' });
  });

  it.each<[string, (s: EmulatorSession) => void, string]>([
    [
      'a refused chunk leaves the old sound',
      (s) =>
        s.emulator.addFault({
          when: { command: 5, sub: 2, phase: 1, index: 0 },
          action: { kind: 'refuse', status: 1, text: 'sample load failed' },
        }),
      'unchanged',
    ],
    [
      'an upload the device drops leaves the old sound',
      (s) => void (s.emulator.files.levers.dropNext = true),
      'unchanged',
    ],
  ])('%s, and the store keeps it', async (_what, fault, outcome) => {
    const { serial, session, ops } = await setUp();
    const old = session.emulator.fs.sound(SLOT)!;
    await setSampleData(serial, SLOT, SLOT, old.data!, old.metadata);
    fault(session);
    const error = await ops
      .writeSound({
        slot: SLOT,
        seen: seenOf(session, SLOT),
        bytes: pcmOf(300, 4),
        name: 'New',
        metadata: { name: 'New', channels: 1, samplerate: 46875, format: 's16' },
      })
      .catch((e: unknown) => e);
    expect(isSlotWriteError(error) && error.outcome).toBe(outcome);
    expect(session.emulator.fs.sound(SLOT)?.data).toEqual(old.data);
    expect((await getSampleData(serial, SLOT))?.data).toEqual(old.data);
  });
});
