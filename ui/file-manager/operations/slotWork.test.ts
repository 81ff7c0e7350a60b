// The page's writing work against the emulated device: placing a handed-over sample (the PCM
// and name that land, the bin copy of what it replaces, ROM refusal), renames and their undo.
import { afterEach, describe, expect, it } from 'vitest';
import { buildDeviceSampleWav, buildPcmWav } from '../../audio';
import { deleteSampleCacheDatabase } from '../../device';
import { connectedSession } from '../../device/testing/emulatorSession';
import { gatedLink } from '../../device/testing/gatedLink';
import { flipDownloads, generateTone, type InitialSound } from '../../testing/device-emulator';
import { pageWorkOver, until } from '../testing/pageWork';
import { FileManagerController } from '../loader/FileManagerController';
import { closeRecycleBin, getRecycleBinItems } from '../../device';
import { opsOf } from '../testing/emulatorOps';
import { optimisePcm } from './optimise';
import { SlotWork, type Notice } from './SlotWork';
import { undoWhat } from '../model/undoHistory';

let serialCounter = 0;

type Session = Awaited<ReturnType<typeof connectedSession>>;

const controllerFor = (session: Session) =>
  new FileManagerController({
    ops: () => opsOf(session),
    isConnected: () => true,
    preview: { play: async () => 0, stop: () => undefined },
    retentionDays: async () => 30,
    projectUsage: false,
  });

/** Resolves once `done()` holds, looking again at every change of the given stores. */
function whenState(
  done: () => boolean,
  ...stores: Array<{ subscribe(listener: () => void): () => void }>
): Promise<void> {
  return new Promise((resolve) => {
    if (done()) return resolve();
    const stops = stores.map((store) =>
      store.subscribe(() => {
        if (!done()) return;
        for (const stop of stops) stop();
        resolve();
      }),
    );
  });
}

async function setUp(model: 'EP-133' | 'EP-1320', extra: InitialSound[] = []) {
  const serial = `PEND-${++serialCounter}-${Date.now()}`;
  const session = await connectedSession({
    model,
    serial,
    sounds: [
      { slot: 300, metadata: { name: 'Old Snare' } },
      { slot: 305, metadata: { name: 'Old Hat' } },
      ...extra,
    ],
  });
  const fm = controllerFor(session);
  await fm.connected(serial, model);
  // every sound's row with its record read, the ones a test adds too
  const slots = [300, 305, ...extra.map((sound) => sound.slot)];
  await whenState(() => slots.every((slot) => fm.rowOf(slot)?.metadata), fm);
  const notices: Notice[] = [];
  const work = new SlotWork(fm, {
    notify: (n) => void notices.push(n),
    sleep: async () => undefined,
    reloadDelayMs: 0,
  });
  return { serial, session, fm, work, notices };
}

const pcm = new Uint8Array(Array.from({ length: 400 }, (_, i) => (i * 7) % 256));
const sample = (sampleName: string) => ({
  wavData: buildPcmWav(pcm, 46875, 1, 16, false),
  sampleName,
  channels: 1,
  sampleRate: 46875,
  format: 's16',
  bitDepth: 16,
});

afterEach(async () => {
  await closeRecycleBin();
  await deleteSampleCacheDatabase();
});

describe('placing a handed-over sample', () => {
  it('writes the PCM under the stripped, shortened name and keeps the replaced sound in the bin', async () => {
    const { session, fm, work, serial } = await setUp('EP-133');
    const old = Array.from(session.emulator.fs.sound(300)!.data!);
    expect(await work.placePending(sample('003 Kick Long Name Here'), 300)).toBe(true);
    const written = session.emulator.fs.sound(300)!;
    expect(Array.from(written.data!)).toEqual(Array.from(pcm));
    expect(written.metadata).toMatchObject({
      name: 'Kick Long Name H',
      samplerate: 46875,
      channels: 1,
    });
    const bin = await getRecycleBinItems(serial);
    expect(bin.map((i) => [i.slot, i.name, Array.from(i.data)])).toEqual([[300, 'Old Snare', old]]);
    expect(fm.getState().error).toBeNull();
  });

  it('is held back, not refused as disconnected, while the first listing is still running', async () => {
    const serial = `PEND-${++serialCounter}-${Date.now()}`;
    const session = await connectedSession({ model: 'EP-133', serial, sounds: [] });
    const fm = controllerFor(session);
    const work = new SlotWork(fm, { notify: () => undefined, sleep: async () => undefined });
    const connecting = fm.connected(serial, 'EP-133');
    // The page shows the slots as soon as the device is known: they must read as loading.
    expect(fm.getState()).toMatchObject({ isLoading: true, soundsFolderId: null });
    expect(work.placementBlocker()).toMatch(/still loading/);
    await connecting;
    expect(fm.getState().isLoading).toBe(false);
    expect(work.placementBlocker()).toBeNull();
    expect(await work.placePending(sample('Kit'), 300)).toBe(true);
    expect(session.emulator.fs.sound(300)?.metadata.name).toBe('Kit');
  });

  it('refuses a factory ROM slot and writes nothing', async () => {
    const { session, fm, work } = await setUp('EP-1320');
    expect(await work.placePending(sample('Pad'), 10)).toBe(false);
    expect(fm.getState().error).toBe(
      'Slot 10 holds factory ROM content on this device and cannot be overwritten. Pick a slot in the user banks (221+).',
    );
    expect(session.emulator.fs.sound(10)?.metadata.name).not.toBe('Pad');
  });

  it('places a batch into the given slots and reports names it shortened', async () => {
    const { session, work, notices } = await setUp('EP-133');
    await work.placeBatch([sample('A'), sample('A very long sample name')], [400, 402]);
    expect(session.emulator.fs.sound(400)?.metadata.name).toBe('A');
    expect(session.emulator.fs.sound(402)?.metadata.name).toBe('A very long samp');
    expect(notices.at(-1)).toMatchObject({
      title: 'Batch Upload Complete',
      message:
        "2 of 2 samples uploaded successfully. 1 name was shortened to the device's 16-character limit.",
    });
  });
});

describe('the rows a move or a swap leaves', () => {
  const shown = (fm: FileManagerController, slot: number) => {
    const row = fm.rowOf(slot);
    return row ? [row.sampleName, row.metadata?.name] : null;
  };

  it.each([
    ['as the list stood before it', false],
    ['when the list was read again while it ran', true],
  ])('name each slot by the sound now in it, %s', async (_, relisted) => {
    const { fm, session } = await setUp('EP-133');
    // the swap pauses after each of its reads and its first write; a listing read in the
    // last pause sees the first slot's sound in both slots
    let pauses = 0;
    const work = new SlotWork(fm, {
      notify: () => undefined,
      sleep: async () => {
        if (relisted && ++pauses === 3) await fm.loadFiles();
      },
      reloadDelayMs: 0,
    });
    await work.moveOrSwap(300, 305, []);
    expect(session.emulator.fs.sound(300)?.metadata).toMatchObject({ name: 'Old Hat' });
    expect(shown(fm, 300)).toEqual(['Old Hat', 'Old Hat']);
    expect(shown(fm, 305)).toEqual(['Old Snare', 'Old Snare']);
    pauses = 0;
    await work.moveOrSwap(305, 310, []);
    expect(shown(fm, 310)).toEqual(['Old Snare', 'Old Snare']);
    expect(shown(fm, 305)).toBeNull();
  });
});

describe('rename and undo', () => {
  it('renames through the metadata, and undo writes the old name back', async () => {
    const { session, fm, work, notices } = await setUp('EP-133');
    await fm.loadFiles();
    expect(await work.rename(300, '  Fresh Snare Name Too Long ')).toBe(true);
    expect(session.emulator.fs.sound(300)?.metadata.name).toBe('Fresh Snare Name');
    expect(fm.rowOf(300)?.sampleName).toBe('Fresh Snare Name');
    expect(work.getState().undo[0]).toMatchObject({
      type: 'rename',
      slot: 300,
      oldName: 'Old Snare',
    });
    await work.undo();
    expect(session.emulator.fs.sound(300)?.metadata.name).toBe('Old Snare');
    expect(notices.at(-1)).toMatchObject({
      title: 'Undo Successful',
      message: 'Restored name to "Old Snare".',
    });
    expect(work.getState().undo).toEqual([]);
  });

  it('undoes what its button named, and nothing when a later operation came meanwhile', async () => {
    const { session, fm, work, notices } = await setUp('EP-133');
    await fm.loadFiles();
    await work.rename(300, 'Kick Renamed');
    const named = work.getState().undo[0];
    expect(undoWhat(named)).toBe('Rename of slot 300');
    // a rename of another slot comes after the button was drawn
    await work.rename(305, 'Hat Renamed');
    const done = notices.length;
    await work.undo(named);
    expect(notices).toHaveLength(done);
    expect(session.emulator.fs.sound(300)?.metadata.name).toBe('Kick Renamed');
    expect(session.emulator.fs.sound(305)?.metadata.name).toBe('Hat Renamed');
    // the button drawn now names the newest, and undoes it
    const newest = work.getState().undo[0];
    expect(undoWhat(newest)).toBe('Rename of slot 305');
    await work.undo(newest);
    expect(session.emulator.fs.sound(305)?.metadata.name).toBe('Old Hat');
    expect(session.emulator.fs.sound(300)?.metadata.name).toBe('Kick Renamed');
    expect(undoWhat(work.getState().undo[0])).toBe('Rename of slot 300');
  });

  it('undo of a duplicate removes the copy; undo of a rename on an emptied slot fails and is dropped', async () => {
    const { session, fm, work, notices } = await setUp('EP-133');
    await fm.loadFiles();
    await work.rename(300, 'Renamed');
    await work.duplicate(300, 301);
    expect(session.emulator.fs.sound(301)).toBeDefined();
    await work.undo();
    expect(session.emulator.fs.sound(301)).toBeUndefined();
    await session.connection.deleteFile(fm.rowOf(300)!.nodeId);
    await fm.loadFiles();
    await work.undo();
    expect(notices.at(-1)).toMatchObject({
      title: 'Undo Failed',
      message: 'File no longer exists in slot.',
    });
    expect(work.getState().undo).toEqual([]);
  });
});

describe('a rename of a slot that holds another sound than the list showed', () => {
  /** The user records a new take into slot 300 on the device itself, with a setting of its own. */
  const recordOver = (session: Session) =>
    session.emulator.fs.putSound(300, new Uint8Array(320).fill(9), {
      name: 'Take two',
      channels: 1,
      'sound.pitch': 3,
    });
  const changed =
    /Slot 300 holds another sound since the list was read \("Take two"\), so it was not renamed\. .*try again/;

  it.each<[string, (t: Awaited<ReturnType<typeof setUp>>) => Promise<string | null | undefined>]>([
    [
      'a rename',
      async ({ session, work, fm }) => {
        recordOver(session);
        expect(await work.rename(300, 'Renamed')).toBe(false);
        expect(work.getState().undo).toEqual([]);
        return fm.getState().error;
      },
    ],
    [
      'the undo of a rename',
      async ({ session, work, notices }) => {
        expect(await work.rename(300, 'Renamed')).toBe(true);
        recordOver(session);
        await work.undo();
        expect(notices.at(-1)).toMatchObject({ title: 'Undo Failed' });
        return notices.at(-1)?.message;
      },
    ],
    [
      'a batch rename',
      async ({ session, work, fm }) => {
        recordOver(session);
        await work.batchRename([
          { slot: 305, newName: 'Kit 01' },
          { slot: 300, newName: 'Kit 02' },
        ]);
        expect(session.emulator.fs.sound(305)?.metadata.name).toBe('Kit 01');
        expect(fm.getState().error).toMatch(/^Batch rename stopped at slot 300 \("Old Snare"\): /);
        expect(fm.getState().error).toMatch(/1 of 2 renamed; slot 300 kept its name\./);
        return fm.getState().error;
      },
    ],
  ])('%s writes nothing over the take and says the slot changed', async (_what, act) => {
    const t = await setUp('EP-133');
    await t.fm.loadFiles();
    const text = await act(t);
    expect(text).toMatch(changed);
    expect(t.session.emulator.fs.sound(300)?.metadata).toMatchObject({
      name: 'Take two',
      'sound.pitch': 3,
    });
  });
});

it('a duplicate and a batch move of a looped sound say it lost its loop points', async () => {
  const looped = { name: 'Loop', 'sound.loopstart': 10, 'sound.loopend': 200 };
  const { session, fm, work, notices } = await setUp('EP-133', [{ slot: 310, metadata: looped }]);
  await fm.loadFiles();
  const lost = '1 sound lost its loop points: the device does not take them back.';
  await work.duplicate(310, 311);
  expect(notices.at(-1)).toMatchObject({
    title: 'Sample Duplicated',
    message: `Duplicated to slot 311. ${lost}`,
  });
  await work.batchMove([
    { from: 310, to: 320 },
    { from: 300, to: 321 },
  ]);
  expect(notices.at(-1)).toMatchObject({
    title: 'Batch Move Complete',
    message: `Moved 2 of 2 samples. ${lost}`,
  });
  for (const slot of [311, 320])
    expect(session.emulator.fs.sound(slot)?.metadata['sound.loopstart']).toBeUndefined();
  expect(session.emulator.fs.sound(321)?.metadata.name).toBe('Old Snare');
});

it('a batch rename is one undo entry that restores every name', async () => {
  const { session, work } = await setUp('EP-133');
  await work.batchRename([
    { slot: 300, newName: 'Kit 01' },
    { slot: 305, newName: 'Kit 02' },
  ]);
  expect([300, 305].map((s) => session.emulator.fs.sound(s)?.metadata.name)).toEqual([
    'Kit 01',
    'Kit 02',
  ]);
  expect(work.getState().undo).toHaveLength(1);
  await work.undo();
  expect([300, 305].map((s) => session.emulator.fs.sound(s)?.metadata.name)).toEqual([
    'Old Snare',
    'Old Hat',
  ]);
});

it('a batch rename the device stops part-way names the slot, the reason and what kept its name', async () => {
  const { session, fm, work } = await setUp('EP-133');
  session.emulator.addFault({
    when: { command: 5, sub: 7, phase: 1, fileId: fm.rowOf(305)!.nodeId },
    action: { kind: 'refuse', status: 1, text: 'storage busy' },
    times: Infinity,
  });
  await work.batchRename([
    { slot: 300, newName: 'Kit 01' },
    { slot: 305, newName: 'Kit 02' },
  ]);
  expect([300, 305].map((s) => session.emulator.fs.sound(s)?.metadata.name)).toEqual([
    'Kit 01',
    'Old Hat',
  ]);
  expect(fm.getState().error).toMatch(
    /^Batch rename stopped at slot 305 \("Old Hat"\): .*storage busy.*\. 1 of 2 renamed; slot 305 kept its name\. Undo puts the renamed ones back/,
  );
  expect(work.getState().undo).toHaveLength(1);
});

describe('write-back', () => {
  const messages = (notices: Notice[]) => notices.map((n) => `${n.title}: ${n.message}`);

  it('over its origin keeps the slot settings with the edits; a re-uploaded origin is skipped', async () => {
    const { session, fm, work, notices, serial } = await setUp('EP-133');
    const old = Array.from(session.emulator.fs.sound(300)!.data!);
    const origin = (slot: number) => ({
      originSlot: slot,
      originNodeId: fm.rowOf(slot)!.nodeId,
      originDeviceSerial: serial,
    });
    // slot 305 held another sound (node) when the samples went to the batch processor
    const changedLater = { ...origin(305), originNodeId: 9999 };
    const hat = Array.from(session.emulator.fs.sound(305)!.data!);
    const written = await work.writeBack({
      presetName: 'Batch',
      writeBack: { placement: 'overwrite' },
      samples: [
        {
          ...sample('300 Snare Processed'),
          ...origin(300),
          slotSettings: { 'sound.rootnote': 50, 'sound.playmode': 'key', 'envelope.attack': 3 },
          slotSettingEdits: { 'envelope.attack': 20, 'sound.playmode': 'legato' },
        },
        { ...sample('Hat Processed'), ...changedLater },
      ],
    });
    expect(written).toBe(1);
    const snare = session.emulator.fs.sound(300)!;
    expect(Array.from(snare.data!)).toEqual(Array.from(pcm));
    expect(snare.metadata).toMatchObject({
      name: 'Snare Processed',
      'sound.rootnote': 50,
      'sound.playmode': 'key',
      'envelope.attack': 20,
    });
    expect(Array.from(session.emulator.fs.sound(305)!.data!)).toEqual(hat);
    expect(messages(notices)).toEqual([
      'Some slots changed: 1 sample skipped — slot 305 changed since loading. Reload from the device to write it back.',
      'Write-Back Complete: 1 of 2 samples written to the device.',
      'Play Mode Not Supported: This device does not support the legato play mode, so the samples keep the play mode they had.',
    ]);
    const bin = await getRecycleBinItems(serial);
    expect(bin.find((i) => i.slot === 300 && i.name === 'Old Snare')?.data).toEqual(
      new Uint8Array(old),
    );
    expect(work.getState().upload).toBeNull();
  });

  it('into free slots stops at a failed upload, keeping what was written', async () => {
    const { session, fm, work, notices, serial } = await setUp('EP-133');
    session.emulator.addFault({
      when: { command: 5, sub: 2, phase: 0 },
      action: { kind: 'refuse', status: 1, text: 'storage full' },
      after: 1,
    });
    const samples = ['One', 'Two', 'Three'].map((name) => ({
      ...sample(name),
      originDeviceSerial: serial,
    }));
    await work.writeBack({ presetName: 'Batch', writeBack: { placement: 'free_slots' }, samples });
    expect(session.emulator.fs.sound(1)?.metadata.name).toBe('One');
    expect(session.emulator.fs.sound(2)).toBeUndefined();
    expect(notices.at(-1)?.title).toBe('Write-Back Failed');
    expect(notices.at(-1)?.message).toMatch(/^Wrote 1 of 3 before error: .*storage full/);
    expect(fm.getState().error).toMatch(/storage full/);
  });

  it('writes nothing when the samples came from another device', async () => {
    const { session, work, notices } = await setUp('EP-133');
    const before = Array.from(session.emulator.fs.sound(300)!.data!);
    await work.writeBack({
      presetName: 'Batch',
      writeBack: { placement: 'free_slots' },
      samples: [{ ...sample('Other'), originDeviceSerial: 'SOMEONE-ELSE' }],
    });
    expect(messages(notices)).toEqual([
      'Device changed: The connected device changed while the confirmation was open. Reload the samples from the original device and run the write-back again.',
    ]);
    expect(session.emulator.fs.sound(1)).toBeUndefined();
    expect(Array.from(session.emulator.fs.sound(300)!.data!)).toEqual(before);
  });
});

describe('the upload queue', () => {
  it('names every file it did not send, and why, when the device runs out of space', async () => {
    const { session, fm, work } = await setUp('EP-133');
    const settings = session.emulator.files.settings;
    settings.capacityBytes = session.emulator.fs.soundsBytesUsed() + 1000;
    const wav = (name: string, bytes: number) =>
      new File([buildPcmWav(new Uint8Array(bytes), 46875, 1, 16, false) as BlobPart], name);
    work.enqueue([
      { file: wav('kick.wav', 400), targetSlot: 310 },
      { file: wav('pad.wav', 4000), targetSlot: 311 },
      { file: wav('snare.wav', 400), targetSlot: 312 },
      { file: wav('hat.wav', 400), targetSlot: 313 },
    ]);
    await whenState(() => !!fm.getState().error, fm);
    expect(fm.getState().error).toBe(
      '"pad.wav" (slot 311) was not uploaded: Device rejected upload (status 1): not enough space.' +
        '  These 2 files were not sent either: "snare.wav" (slot 312), "hat.wav" (slot 313).' +
        '  1 file was uploaded before it.' +
        '  Free space on the device (delete or optimise sounds), then drop the files that were not sent again.',
    );
    expect(session.emulator.fs.sound(310)?.data).toHaveLength(400);
    for (const slot of [311, 312, 313]) expect(session.emulator.fs.sound(slot)).toBeUndefined();
  });

  it("reads each uploaded sound's record once, its read-back, and the reload keeps it", async () => {
    const { session, fm, work } = await setUp('EP-133');
    const slots = [320, 321, 322, 323, 324];
    const wav = (name: string) =>
      new File([buildPcmWav(new Uint8Array(800).fill(5), 46875, 1, 16, false) as BlobPart], name);
    const before = session.emulator.requests.length;
    let rowsWithoutRecord = 0;
    fm.subscribe(() => {
      if (slots.some((s) => fm.rowOf(s) && !fm.rowOf(s)?.metadata)) rowsWithoutRecord++;
    });
    work.enqueue(slots.map((slot, i) => ({ file: wav(`hit ${i}.wav`), targetSlot: slot })));
    const idle = () => {
      const s = fm.getState();
      return !work.getState().upload && !s.isSyncing && !s.isLoading && !s.isLoadingMetadata;
    };
    await whenState(() => idle() && slots.every((s) => fm.rowOf(s)?.metadata), fm, work);
    // the background reading the upload's end resumes, done too
    await whenState(idle, fm, work);
    const reads = session.emulator.requests
      .slice(before)
      .filter((r) => r.sub === 7 && r.phase === 2 && slots.includes(r.fileId ?? -1));
    // three reads of each record: the conditional write's look before it writes, its look
    // before the upload's closing chunk, and its read-back
    expect(reads.map((r) => r.fileId)).toEqual(slots.flatMap((slot) => [slot, slot, slot]));
    for (const [i, slot] of slots.entries())
      expect(fm.rowOf(slot)?.metadata?.name).toBe(`hit ${i}`);
    // no uploaded row ever went back to "not read yet" on the way
    expect(rowsWithoutRecord).toBe(0);
  });

  it("shows each uploaded row with the device's size from the start, so the reload keeps it", async () => {
    const { session, fm, work } = await setUp('EP-133');
    // 8-bit and 24-bit files reach the device as 16-bit PCM: neither WAV's size is the sound's
    const files = [
      { slot: 330, wav: buildPcmWav(new Uint8Array(600).fill(9), 46875, 1, 8, false) },
      { slot: 331, wav: buildPcmWav(new Uint8Array(900).fill(9), 46875, 1, 24, false) },
      { slot: 332, wav: buildPcmWav(new Uint8Array(800).fill(9), 46875, 1, 16, false) },
    ];
    const sizesSeen = new Map<number, Set<number>>();
    fm.subscribe(() => {
      for (const { slot } of files) {
        const row = fm.rowOf(slot);
        if (row && row.nodeId > 0)
          sizesSeen.set(slot, (sizesSeen.get(slot) ?? new Set()).add(row.size));
      }
    });
    work.enqueue(
      files.map(({ slot, wav }) => ({
        file: new File([wav as BlobPart], `${slot}.wav`),
        targetSlot: slot,
      })),
    );
    const idle = () =>
      !work.getState().upload && !fm.getState().isSyncing && !fm.getState().isLoading;
    await whenState(() => idle() && files.every(({ slot }) => fm.rowOf(slot)?.metadata), fm, work);
    const onDevice = files.map(({ slot }) => session.emulator.fs.sound(slot)?.data?.length);
    expect(onDevice).toEqual([1200, 600, 800]);
    expect(files.map(({ slot }) => [...(sizesSeen.get(slot) ?? [])])).toEqual(
      onDevice.map((size) => [size]),
    );
  });

  it("reads each file's bytes once, the next one while the one before it uploads", async () => {
    const { session, work } = await setUp('EP-133');
    const slots = [340, 341, 342, 343];
    const readBacksBefore = session.emulator.requests.filter(
      (r) => r.sub === 7 && r.phase === 2,
    ).length;
    const readBacks = () =>
      session.emulator.requests.filter((r) => r.sub === 7 && r.phase === 2).length -
      readBacksBefore;
    // for each read of a file: how many uploads had been read back when it began
    const readsAt = new Map<number, number[]>();
    const file = (slot: number) => {
      const wav = buildPcmWav(new Uint8Array(4000).fill(slot % 7), 46875, 1, 16, false);
      const made = new File([wav as BlobPart], `${slot}.wav`);
      made.arrayBuffer = () => {
        readsAt.set(slot, [...(readsAt.get(slot) ?? []), readBacks()]);
        return new Blob([wav as BlobPart]).arrayBuffer();
      };
      return made;
    };
    work.enqueue(slots.map((slot) => ({ file: file(slot), targetSlot: slot })));
    await whenState(() => !work.getState().upload && !!session.emulator.fs.sound(343), work);
    // three record reads per upload (the conditional write's look before it, its look before
    // the closing chunk, and its read-back): the third file is read while the second uploads,
    // once the first was read back
    expect(slots.map((slot) => readsAt.get(slot))).toEqual([[0], [0], [3], [6]]);
    for (const slot of slots) expect(session.emulator.fs.sound(slot)?.data).toHaveLength(4000);
  });

  it.each([
    ['first', 0],
    ['third, over a sound', 2],
    ['last', 3],
  ])(
    'sends the other files of a drop and names one whose bytes cannot be read (%s)',
    async (_where, bad) => {
      const { session, fm, work, serial } = await setUp('EP-133');
      const before = Array.from(session.emulator.fs.sound(305)!.data!);
      const wav = buildPcmWav(new Uint8Array(400).fill(1), 46875, 1, 16, false);
      // four files dropped on slot 303: 303 to 306, slot 305 holding "Old Hat"
      const files = ['a.wav', 'b.wav', 'c.wav', 'd.wav'].map((name, i) => {
        const file = new File([wav as BlobPart], name);
        if (i === bad)
          file.arrayBuffer = () => Promise.reject(new Error('The file could not be read'));
        return { file, targetSlot: 303 + i };
      });
      fm.putPlaceholders(files.map((f) => f.targetSlot));
      work.showLeftOut(303, []);
      work.enqueue(files);
      await until(() => !work.getState().upload && !fm.getState().isSyncing, 'the queue');
      const badSlot = 303 + bad;
      expect(fm.getState().error).toBeNull();
      expect(work.getState().leftOut).toEqual({
        slot: 303,
        files: [
          {
            filename: files[bad].file.name,
            reason: `Not sent to slot ${badSlot}: The file could not be read`,
          },
        ],
      });
      for (const { targetSlot } of files) {
        const sound = session.emulator.fs.sound(targetSlot);
        if (targetSlot !== badSlot) expect(sound?.data).toHaveLength(400);
        else if (targetSlot === 305) expect(Array.from(sound!.data!)).toEqual(before);
        else expect(sound).toBeUndefined();
      }
      // no row is left standing for a file; the slot not written shows what it holds
      expect(fm.getState().files.filter((f) => f.nodeId < 0)).toEqual([]);
      expect(fm.rowOf(305)?.sampleName).toBe(bad === 2 ? 'Old Hat' : 'c');
      // only a sound really replaced went to the bin
      const binned = (await getRecycleBinItems(serial)).map((i) => i.slot);
      expect(binned).toEqual(bad === 2 ? [] : [305]);
    },
  );

  it('keeps the sounds dropped files replace in the bin, though queued rows stand over them', async () => {
    const { session, fm, work, serial } = await setUp('EP-133');
    const old = Array.from(session.emulator.fs.sound(300)!.data!);
    const wav = (name: string) =>
      new File([buildPcmWav(new Uint8Array(500).fill(4), 46875, 1, 16, false) as BlobPart], name);
    // a drop of several files puts queued rows over the slots first, as the page does
    fm.putPlaceholders([300, 301]);
    work.enqueue([
      { file: wav('a.wav'), targetSlot: 300 },
      { file: wav('b.wav'), targetSlot: 301 },
    ]);
    await until(() => !work.getState().upload && !!session.emulator.fs.sound(301), 'the queue');
    expect(session.emulator.fs.sound(300)?.data).toHaveLength(500);
    const bin = await getRecycleBinItems(serial);
    expect(bin.map((i) => [i.slot, i.name, Array.from(i.data)])).toEqual([[300, 'Old Snare', old]]);
  });

  /** Uploads one WAV of `frames` mono frames; answers the state changes and percent figures seen. */
  async function uploadCounting(frames: number) {
    const { session, fm, work } = await setUp('EP-133');
    // a clock that never moves: only the first percent of a file and its end may be published
    const counted = new SlotWork(fm, {
      notify: () => undefined,
      sleep: async () => undefined,
      now: () => 0,
    });
    let changes = 0;
    const percents: number[] = [];
    counted.subscribe(() => changes++);
    counted.uploadPercent.subscribe(() => percents.push(counted.uploadPercent.get()));
    const requestsBefore = session.emulator.requests.length;
    const wav = buildPcmWav(new Uint8Array(frames * 2).fill(3), 46875, 1, 16, false);
    counted.enqueue([{ file: new File([wav as BlobPart], 'tone.wav'), targetSlot: 410 }]);
    await whenState(() => !counted.getState().upload && !!session.emulator.fs.sound(410), counted);
    expect(session.emulator.fs.sound(410)?.data?.length).toBe(frames * 2);
    void work;
    return {
      changes,
      percents,
      finalPercent: counted.uploadPercent.get(),
      requests: session.emulator.requests.length - requestsBefore,
    };
  }

  it('changes the page state as often for a long file as for a short one, and caps its percents', async () => {
    const short = await uploadCounting(200);
    const long = await uploadCounting(60_000);
    // the long file takes many more requests, but not one more state change
    expect(long.requests).toBeGreaterThan(short.requests + 50);
    expect(long.changes).toBe(short.changes);
    expect(long.percents.length).toBeLessThanOrEqual(2);
    expect(long.finalPercent).toBe(0);
  });
});

describe('optimise', () => {
  it('shows a notice naming each slot while it is optimised and closes it when the slot is done', async () => {
    const { fm, notices } = await setUp('EP-133');
    const dismissed: string[] = [];
    const work = new SlotWork(fm, {
      notify: (n) => void notices.push(n),
      dismiss: (id) => void dismissed.push(id),
      sleep: async () => undefined,
      reloadDelayMs: 0,
    });
    await work.optimise([300, 305], { targetSampleRate: 46875, convertToMono: true });
    const perSlot = notices.filter((n) => n.id);
    expect(perSlot).toEqual([
      expect.objectContaining({
        id: 'file-manager-optimise-300',
        title: 'Optimising slot 300',
        message: 'Old Snare',
        loading: true,
        closable: false,
        autoClose: false,
      }),
      expect.objectContaining({ title: 'Optimising slot 305', message: 'Old Hat' }),
    ]);
    expect(dismissed).toEqual(['file-manager-optimise-300', 'file-manager-optimise-305']);
  });
});

describe('optimise reads the sound it rewrites against the device checksum', () => {
  // a stereo sound that the mono option halves
  const WIDE: InitialSound = {
    slot: 310,
    pcm: generateTone(800, 5),
    metadata: { name: 'Wide Pad', channels: 2, samplerate: 46875, format: 's16' },
  };
  const options = { targetSampleRate: 46875, convertToMono: true };
  // a high bit: mixing to mono would hide a flip of the lowest one
  const flipWide = (session: Session, times: number) =>
    session.emulator.addFault(flipDownloads(WIDE.slot, times, { byte: 3, bit: 6 }));

  it('reads a download damaged once again and writes the optimised device sound', async () => {
    const { session, work } = await setUp('EP-133', [WIDE]);
    const expected = await optimisePcm(
      { data: WIDE.pcm!, channels: 2, sampleRate: 46875, format: 's16' },
      options,
    );
    flipWide(session, 1);
    const [result] = await work.optimise([WIDE.slot], options);
    expect(result).toMatchObject({ slot: WIDE.slot, status: 'changed' });
    expect(Array.from(session.emulator.fs.sound(WIDE.slot)!.data!)).toEqual(
      Array.from(expected.data),
    );
  });

  it('leaves a sound that never arrives whole as it was, and names it', async () => {
    const { session, work } = await setUp('EP-133', [WIDE]);
    flipWide(session, Infinity);
    const [result] = await work.optimise([WIDE.slot], options);
    expect(result).toEqual({
      slot: WIDE.slot,
      status: 'failed',
      bytesSaved: 0,
      reason:
        'Download failed: Could not read the sound in slot 310 ("Wide Pad") whole: 3 reads did not match the checksum the device reports for it. It was left as it was. Check the cable and try again.',
    });
    expect(Array.from(session.emulator.fs.sound(WIDE.slot)!.data!)).toEqual(Array.from(WIDE.pcm!));
    expect(session.emulator.requests.filter((r) => r.sub === 2)).toEqual([]);
  });
});

describe('samples written with loop points, which the device does not take', () => {
  const LOOP = { 'sound.loopstart': 10, 'sound.loopend': 300 };
  const wavOf = (loop: boolean) => buildDeviceSampleWav(pcm, { tngeMetadata: loop ? LOOP : {} });
  const LOST_ONE = '1 sound lost its loop points: the device does not take them back';
  const loopKeys = (session: Session, slot: number) =>
    Object.keys(session.emulator.fs.sound(slot)!.metadata).filter((k) => k.includes('loop'));

  it('the upload queue names each dropped file that lost them, in the words used elsewhere', async () => {
    const { session, fm, work, notices } = await setUp('EP-133');
    work.enqueue([
      { file: new File([wavOf(true) as BlobPart], 'pad loop.wav'), targetSlot: 350 },
      { file: new File([wavOf(false) as BlobPart], 'hit.wav'), targetSlot: 351 },
    ]);
    await whenState(() => !work.getState().upload && !!fm.rowOf(351)?.metadata, fm, work);
    expect(notices.filter((n) => n.title === 'Uploaded without loop points')).toEqual([
      expect.objectContaining({
        color: 'yellow',
        message: `${LOST_ONE} ("pad loop.wav" in slot 350).`,
      }),
    ]);
    expect(loopKeys(session, 350)).toEqual([]);
    expect(Array.from(session.emulator.fs.sound(350)!.data!)).toEqual(Array.from(pcm));
  });

  it.each([
    [true, [`"Pad Loop" uploaded to slot 300. ${LOST_ONE}.`]],
    [false, []],
  ])('a handed-over sample (looped: %s) says whether it lost them', async (loop, said) => {
    const { session, work, notices } = await setUp('EP-133');
    expect(await work.placePending({ ...sample('Pad Loop'), wavData: wavOf(loop) }, 300)).toBe(
      true,
    );
    expect(
      notices.filter((n) => n.title === 'Uploaded without loop points').map((n) => n.message),
    ).toEqual(said);
    expect(loopKeys(session, 300)).toEqual([]);
  });

  it('a handed-over batch counts them in its summary', async () => {
    const { work, notices } = await setUp('EP-133');
    await work.placeBatch(
      [
        { ...sample('Loop A'), wavData: wavOf(true) },
        { ...sample('Hit B'), wavData: wavOf(false) },
      ],
      [350, 351],
    );
    expect(notices.find((n) => n.title === 'Batch Upload Complete')?.message).toBe(
      `2 of 2 samples uploaded successfully. ${LOST_ONE}.`,
    );
  });
});

describe('behind the write gate', () => {
  async function gatedPage() {
    const serial = `GATE-${++serialCounter}`;
    const session = await connectedSession({
      model: 'EP-133',
      serial,
      sounds: [{ slot: 300, metadata: { name: 'Old Snare' } }],
    });
    const gated = gatedLink(session.connection);
    const page = pageWorkOver(gated.ops, gated.gate, gated.runDeviceJob);
    await page.fm.connected(serial, 'EP-133');
    await until(() => !!page.fm.rowOf(300)?.metadata, 'the first listing');
    return { session, gated, ...page };
  }

  it('writes through the gate it holds: a move and its undo, a rename, a delete', async () => {
    const t = await gatedPage();
    const jobs: string[] = [];
    t.gated.gate.onJobEnd((end) => jobs.push(`${end.name}: ${end.writes}`));
    const { fs } = t.session.emulator;
    const bytes = Array.from(fs.sound(300)!.data!);
    await t.work.moveOrSwap(300, 310, []);
    expect([fs.sound(300), Array.from(fs.sound(310)?.data ?? [])]).toEqual([undefined, bytes]);
    await t.work.undo();
    expect(Array.from(fs.sound(300)?.data ?? [])).toEqual(bytes);
    await until(() => !!t.fm.rowOf(300)?.metadata, 'the row read back');
    expect(await t.work.rename(300, 'Renamed')).toBe(true);
    expect(fs.sound(300)?.metadata).toMatchObject({ name: 'Renamed' });
    expect((await t.fm.deleteSlot(300)).deleted).toBe(true);
    expect(fs.sound(300)).toBeUndefined();
    expect(t.fm.getState().error).toBeNull();
    expect(t.notices.filter((n) => n.color === 'red')).toEqual([]);
    expect(jobs.map((j) => j.split(':')[0])).toEqual([
      'the move',
      'the undo',
      'the rename',
      'the delete',
    ]);
    expect(jobs.every((j) => !j.endsWith(': 0'))).toBe(true);
  });

  async function besideAJob() {
    const { session, gated, ...page } = await gatedPage();
    // another tool's job holds the device until released
    let release!: () => void;
    const held = gated.runDeviceJob(
      'the restore',
      () => new Promise<void>((resolve) => (release = resolve)),
      { onCancel: () => undefined },
    );
    const requests = () => session.emulator.requests.filter((r) => r.sub === 2).length;
    return { session, gated, ...page, release: () => (release(), held), requests };
  }

  const refusal =
    'The restore is using the device. Wait for it to finish, or cancel it in the bar at the top of the window, then try again.';

  it.each([
    ['a rename', (w: SlotWork) => w.rename(300, 'New Name')],
    ['a move', (w: SlotWork) => w.moveOrSwap(300, 310, [])],
    [
      'an optimise pass',
      (w: SlotWork) => w.optimise([300], { targetSampleRate: 22050, convertToMono: true }),
    ],
  ])('refuses %s, naming the running job, and writes nothing', async (_, start) => {
    const t = await besideAJob();
    const before = JSON.stringify(t.session.emulator.fs.sound(300));
    const writes = t.requests();
    await start(t.work);
    expect(t.fm.getState().error).toBe(refusal);
    expect(t.requests()).toBe(writes);
    expect(JSON.stringify(t.session.emulator.fs.sound(300))).toBe(before);
    expect(t.session.emulator.fs.sound(310)).toBeUndefined();
    await t.release();
  });

  it('keeps a handed-over sample waiting while another job holds the device', async () => {
    const t = await besideAJob();
    expect(t.work.placementBlocker()).toBe(refusal);
    await t.release();
    expect(t.work.placementBlocker()).toBeNull();
  });

  it('waits in line showing what for, and drops its files when cancelled meanwhile', async () => {
    const t = await besideAJob();
    const wav = new File(
      [buildPcmWav(new Uint8Array(300), 46875, 1, 16, false) as BlobPart],
      'x.wav',
    );
    t.fm.putPlaceholders([320, 321]);
    t.work.enqueue([
      { file: wav, targetSlot: 320 },
      { file: wav, targetSlot: 321 },
    ]);
    expect(t.work.getState().upload).toMatchObject({ waitingFor: 'the restore', total: 2 });
    expect(t.gated.gate.getState().waiting).toEqual(['the upload queue']);
    t.work.cancelUploads();
    await until(() => !t.work.getState().upload, 'the queue to give up');
    expect(t.gated.gate.getState().waiting).toEqual([]);
    expect([t.fm.rowOf(320), t.fm.rowOf(321)]).toEqual([undefined, undefined]);
    await t.release();
    for (const slot of [320, 321]) expect(t.session.emulator.fs.sound(slot)).toBeUndefined();
  });
});

/** A dropped WAV whose bytes arrive only when the test hands them over: its upload runs until then. */
function heldBackFile(name: string) {
  const wav = buildPcmWav(new Uint8Array(300), 46875, 1, 16, false);
  let give: ((bytes: ArrayBuffer) => void) | undefined;
  const file = {
    name,
    size: wav.length,
    arrayBuffer: () => new Promise<ArrayBuffer>((resolve) => (give = resolve)),
  } as unknown as File;
  return { file, asked: () => give !== undefined, hand: () => give?.(wav.slice().buffer) };
}

describe('one slot operation at a time', () => {
  const whileUploading =
    'The upload queue is using the device. Wait for it to finish, or cancel it in the bar at the top of the window, then try again.';

  it.each([
    ['a rename', (w: SlotWork) => w.rename(300, 'New Name')],
    ['a batch rename', (w: SlotWork) => w.batchRename([{ slot: 300, newName: 'New Name' }])],
    ['a handed-over sample', (w: SlotWork) => w.placePending(sample('One'), 300)],
    ['a handed-over batch', (w: SlotWork) => w.placeBatch([sample('Batch')], [300])],
  ])('refuses %s while an upload runs, naming the queue, and writes nothing', async (_, start) => {
    const { session, fm, work, serial } = await setUp('EP-133');
    const slow = heldBackFile('slow.wav');
    work.enqueue([{ file: slow.file, targetSlot: 320 }]);
    await until(() => slow.asked(), 'the queue to read its file');
    expect(work.busy).toBe(true);
    const before = JSON.stringify(session.emulator.fs.sound(300));
    await start(work);
    expect(fm.getState().error).toBe(whileUploading);
    expect(JSON.stringify(session.emulator.fs.sound(300))).toBe(before);
    expect(await getRecycleBinItems(serial)).toEqual([]);
    expect(work.getState().undo).toEqual([]);
    slow.hand();
    await until(() => !work.getState().upload, 'the upload to end');
    expect(session.emulator.fs.sound(320)).toBeDefined();
    // the refusal lasts as long as the queue, no longer
    expect(work.busy).toBe(false);
    expect(await work.rename(300, 'After')).toBe(true);
    expect(session.emulator.fs.sound(300)?.metadata).toMatchObject({ name: 'After' });
  });

  it('is free again once a move and an upload queued during it have both ended', async () => {
    const { session, work } = await setUp('EP-133');
    const late = heldBackFile('late.wav');
    const move = work.moveOrSwap(305, 310, []);
    work.enqueue([{ file: late.file, targetSlot: 320 }]);
    await move;
    expect(session.emulator.fs.sound(310)?.metadata.name).toBe('Old Hat');
    await until(() => late.asked(), 'the queue to read its file');
    late.hand();
    await until(() => !work.getState().upload, 'the upload to end');
    expect(work.busy).toBe(false);
    expect(await work.rename(300, 'Free Again')).toBe(true);
  });
});
