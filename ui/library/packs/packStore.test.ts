import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getEvents, resetEventLogForTests } from '../../core';
import type { FakeDesktop } from '../../core/testing/fakeDesktop';
import { openLibraryDatabase } from '../projects/libraryDatabase';
import {
  addSamplePack,
  appendSampleToPack,
  appendSamplesToPack,
  deleteSamplePack,
  duplicateSamplePack,
  getPackEntry,
  getSamplePack,
  listSamplePacks,
  updateSamplePack,
} from './packStore';
import { PACK_SUMMARY_STORE, PACKS_STORE, type SamplePack } from './packTypes';
import {
  filesUnder,
  freshLibraryDatabase,
  packFolders,
  packSample,
  PACKS_ROOT,
  useBrowserPacks,
  useDesktopPacks,
} from '../testing/packHarness';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

beforeEach(async () => {
  await freshLibraryDatabase();
  await resetEventLogForTests();
});

async function eventsOf(type: string) {
  return (await getEvents()).filter((e) => e.type === type).map((e) => e.payload);
}

describe('packs in a plain browser', () => {
  beforeEach(() => useBrowserPacks());

  it('keeps audio inside the record and lists summaries newest first', async () => {
    const older = await addSamplePack({
      name: 'Old',
      modifiedAt: 1000,
      samples: [packSample('a')],
    });
    const newer = await addSamplePack({
      name: 'New',
      tags: ['drums'],
      samples: [packSample('kick'), packSample('snare', { rootNote: 60 })],
    });
    expect(newer.dataDir).toBeUndefined();
    expect(newer.id).toMatch(UUID);
    expect(await getSamplePack(newer.id)).toEqual(newer);

    const summaries = await listSamplePacks();
    expect(summaries.map((s) => s.name)).toEqual(['New', 'Old']);
    expect(summaries[0]).toMatchObject({
      sampleCount: 2,
      totalBytes: newer.samples[0].audioData.length + newer.samples[1].audioData.length,
      tags: ['drums'],
    });
    expect(summaries[0].sampleSummaries[1]).toMatchObject({ name: 'snare', rootNote: 60 });
    expect(summaries[0].sampleSummaries[0]).not.toHaveProperty('audioData');

    const full = await listSamplePacks({ metadataOnly: false });
    expect(full.map((p) => p.id)).toEqual([newer.id, older.id]);
    expect(full[0].samples[0].audioData).toEqual(newer.samples[0].audioData);
  });

  it('backfills the summary of a pack stored without one', async () => {
    const db = await openLibraryDatabase();
    const legacy: SamplePack = {
      id: 'legacy',
      name: 'Legacy',
      createdAt: 5,
      modifiedAt: 5,
      samples: [{ ...packSample('x'), id: 's1' }],
    };
    await db.put(PACKS_STORE, legacy);
    const [summary] = await listSamplePacks();
    expect(summary).toMatchObject({ id: 'legacy', sampleCount: 1 });
    expect(await db.get(PACK_SUMMARY_STORE, 'legacy')).toMatchObject({ id: 'legacy' });
  });
});

describe('packs as files in the desktop program', () => {
  let desktop: FakeDesktop;
  beforeEach(() => {
    desktop = useDesktopPacks();
  });
  afterEach(() => desktop.uninstall());

  it('writes one WAV per sample into "<id>__<uuid>" and reads it back', async () => {
    const added = await addSamplePack({
      name: 'Kit',
      samples: [packSample('a'), packSample('bb')],
    });
    const [folder] = packFolders(desktop);
    expect(folder).toMatch(new RegExp(`^${added.id}__[0-9a-f-]{36}$`));
    expect(filesUnder(desktop, `${PACKS_ROOT}/${folder}/`)).toEqual(
      added.samples.map((s) => `${PACKS_ROOT}/${folder}/${s.id}.wav`).sort(),
    );
    const db = await openLibraryDatabase();
    const stored = (await db.get(PACKS_STORE, added.id)) as SamplePack;
    expect(stored.dataDir).toBe(folder);
    expect(stored.samples.map((s) => [s.audioData.length, s.audioByteLength])).toEqual(
      added.samples.map((s) => [0, s.audioData.length]),
    );
    const withSizes = added.samples.map((s) => ({ ...s, audioByteLength: s.audioData.length }));
    expect(await getSamplePack(added.id)).toEqual({
      ...added,
      dataDir: folder,
      samples: withSizes,
    });
    expect((await getPackEntry(added.id, added.samples[1].id))?.audioData).toEqual(
      added.samples[1].audioData,
    );
    expect(await getPackEntry(added.id, 'nope')).toBeNull();
    await vi.waitFor(async () =>
      expect(await eventsOf('sample_pack_created')).toContainEqual({
        packId: added.id,
        name: 'Kit',
        sampleCount: 2,
      }),
    );
  });

  it('refuses an add with an existing id, removing its new folder and keeping the pack', async () => {
    const first = await addSamplePack({ id: 'p1', name: 'First', samples: [packSample('a')] });
    const before = packFolders(desktop);
    await expect(
      addSamplePack({ id: 'p1', name: 'Second', samples: [packSample('b')] }),
    ).rejects.toThrow();
    expect(packFolders(desktop)).toEqual(before);
    expect((await getSamplePack('p1'))?.name).toBe(first.name);
  });

  it('appends into the existing folder; an unknown pack leaves no file behind', async () => {
    const pack = await addSamplePack({ name: 'Kit', samples: [packSample('a')] });
    const folder = packFolders(desktop)[0];
    const appended = await appendSampleToPack(pack.id, packSample('b', { id: '' }));
    expect(appended.id).toMatch(UUID);
    expect(appended.audioData.length).toBeGreaterThan(0);
    expect(packFolders(desktop)).toEqual([folder]);
    expect((await getSamplePack(pack.id))?.samples.map((s) => s.name)).toEqual(['a', 'b']);

    const filesBefore = filesUnder(desktop);
    await expect(appendSampleToPack('missing', packSample('c'))).rejects.toThrow(
      'Sample pack with id missing not found',
    );
    expect(filesUnder(desktop)).toEqual(filesBefore);
  });

  it('appends several samples in one write, or none of them when one file fails', async () => {
    const pack = await addSamplePack({ name: 'Kit', samples: [packSample('a')] });
    const [folder] = packFolders(desktop);
    const added = await appendSamplesToPack(pack.id, [
      packSample('b'),
      packSample('c', { id: '../escape' }),
      packSample('d'),
    ]);
    expect(added.map((s) => s.name)).toEqual(['b', 'c', 'd']);
    expect(added[1].id).toMatch(UUID);
    const stored = (await getSamplePack(pack.id))!;
    expect(stored.samples.map((s) => s.name)).toEqual(['a', 'b', 'c', 'd']);
    expect(stored.samples.slice(1).map((s) => s.audioData)).toEqual(added.map((s) => s.audioData));
    const [summary] = await listSamplePacks();
    expect(summary.sampleCount).toBe(4);
    expect(filesUnder(desktop, `${PACKS_ROOT}/${folder}/`)).toHaveLength(4);

    // The third file of the next batch cannot be written: the two already written go too.
    const before = filesUnder(desktop);
    let writes = 0;
    const write = (a: Record<string, unknown>) => {
      if (++writes === 3) throw 'disk full';
      desktop.files.set(String(a.path), new Uint8Array(1));
    };
    desktop.host.handle('plugin:fs|write_file', write);
    await expect(
      appendSamplesToPack(
        pack.id,
        ['e', 'f', 'g', 'h'].map((n) => packSample(n)),
      ),
    ).rejects.toThrow('disk full');
    expect(filesUnder(desktop)).toEqual(before);
    expect((await getSamplePack(pack.id))!.samples).toHaveLength(4);
  });

  it('updates fields in place, and a new sample list in a new folder after the commit', async () => {
    const pack = await addSamplePack({
      name: 'Kit',
      createdAt: 10,
      modifiedAt: 10,
      samples: [packSample('a')],
    });
    const [folder] = packFolders(desktop);
    await updateSamplePack(pack.id, { name: 'Renamed', tags: ['x'] });
    const renamed = (await getSamplePack(pack.id))!;
    expect(renamed).toMatchObject({ name: 'Renamed', tags: ['x'], createdAt: 10, dataDir: folder });
    expect(renamed.modifiedAt).toBeGreaterThan(10);
    expect(renamed.samples.map((s) => [s.id, s.audioData])).toEqual(
      pack.samples.map((s) => [s.id, s.audioData]),
    );
    expect((await listSamplePacks())[0].name).toBe('Renamed');

    await updateSamplePack(pack.id, { samples: [packSample('z'), packSample('y')] });
    const [newFolder] = packFolders(desktop);
    expect(newFolder).not.toBe(folder);
    const rewritten = (await getSamplePack(pack.id))!;
    expect(rewritten.dataDir).toBe(newFolder);
    expect(rewritten.samples.map((s) => s.name)).toEqual(['z', 'y']);
    expect(rewritten.name).toBe('Renamed');

    await expect(updateSamplePack('missing', { name: 'x' })).rejects.toThrow(
      'Sample pack with id missing not found',
    );
    await expect(updateSamplePack('missing', { samples: [] })).rejects.toThrow(
      'Sample pack with id missing not found',
    );
  });

  it('keeps the old folder when the new sample list cannot be written', async () => {
    const pack = await addSamplePack({ name: 'Kit', samples: [packSample('a')] });
    const [folder] = packFolders(desktop);
    desktop.host.handle('plugin:fs|write_file', () => {
      throw 'disk full';
    });
    await expect(updateSamplePack(pack.id, { samples: [packSample('b')] })).rejects.toThrow();
    expect(packFolders(desktop)).toEqual([folder]);
    expect((await getSamplePack(pack.id))?.samples.map((s) => s.name)).toEqual(['a']);
  });

  it('deletes the record, the summary and the folder; an unknown id is no error', async () => {
    const pack = await addSamplePack({ name: 'Kit', samples: [packSample('a'), packSample('b')] });
    await deleteSamplePack(pack.id);
    await deleteSamplePack('never-there');
    expect(packFolders(desktop)).toEqual([]);
    expect(await listSamplePacks()).toEqual([]);
    await vi.waitFor(async () =>
      expect(await eventsOf('sample_pack_deleted')).toEqual(
        expect.arrayContaining([
          { packId: pack.id, sampleCount: 2 },
          { packId: 'never-there', sampleCount: 0 },
        ]),
      ),
    );
  });

  it('duplicates with new ids, new times, its own folder and a copy of the audio', async () => {
    const pack = await addSamplePack({
      name: 'Kit',
      description: 'd',
      tags: ['t'],
      createdAt: 1,
      modifiedAt: 1,
      samples: [packSample('a', { rootNote: 36, sourceLabel: 'slot 3' })],
    });
    const copy = await duplicateSamplePack(pack.id, 'Kit copy');
    expect(copy.id).not.toBe(pack.id);
    expect(copy.samples[0].id).not.toBe(pack.samples[0].id);
    expect(copy).toMatchObject({ name: 'Kit copy', description: 'd', tags: ['t'] });
    expect(copy.createdAt).toBeGreaterThan(1);
    expect(packFolders(desktop)).toHaveLength(2);
    const back = (await getSamplePack(copy.id))!;
    expect(back.samples[0]).toMatchObject({ rootNote: 36, sourceLabel: 'slot 3' });
    expect(back.samples[0].audioData).toEqual(pack.samples[0].audioData);
    await expect(duplicateSamplePack('missing', 'x')).rejects.toThrow(
      'Sample pack with id missing not found',
    );
  });

  // Ids become folder and file names: anything but a plain id is replaced before a path
  // is built, so nothing is written outside its pack folder.
  it.each([
    ['a parent step', '../../escape'],
    ['a slash', 'a/b'],
    ['a backslash', 'a\\b'],
    ['a dot name', '..'],
    ['65 characters', 'x'.repeat(65)],
    ['a space', 'my pack'],
  ])('replaces pack and sample ids with %s', async (_label, hostile) => {
    const added = await addSamplePack({
      id: hostile,
      name: 'Hostile',
      samples: [packSample('a', { id: hostile })],
    });
    expect(added.id).toMatch(UUID);
    expect(added.samples[0].id).toMatch(UUID);
    const appended = await appendSampleToPack(added.id, packSample('b', { id: hostile }));
    expect(appended.id).toMatch(UUID);
    await updateSamplePack(added.id, { samples: [packSample('c', { id: hostile })] });
    const all = filesUnder(desktop);
    expect(all.every((f) => f.startsWith(`${PACKS_ROOT}/${added.id}__`))).toBe(true);
    expect(all.every((f) => /\/[0-9a-f-]{36}\.wav$/.test(f))).toBe(true);
    expect((await getSamplePack(added.id))?.samples[0].id).toMatch(UUID);
  });

  it('keeps plain ids as they are', async () => {
    const added = await addSamplePack({
      id: 'Pack_1-a',
      name: 'Plain',
      samples: [packSample('a', { id: 'x'.repeat(64) })],
    });
    expect([added.id, added.samples[0].id]).toEqual(['Pack_1-a', 'x'.repeat(64)]);
  });
});

describe('stored records read through their schema', () => {
  let desktop: FakeDesktop;
  beforeEach(() => {
    desktop = useDesktopPacks();
  });
  afterEach(() => desktop.uninstall());

  /** Writes a record past the store, as a damaged database, an older version or a hand could. */
  async function storeRaw(store: string, record: Record<string, unknown>) {
    const db = await openLibraryDatabase();
    await db.put(store, record);
  }

  const listNaming = async () => {
    const left: Array<[string, string]> = [];
    const listed = await listSamplePacks({
      onDamaged: (damage, key) => left.push([key, damage.message]),
    });
    return { names: listed.map((p) => p.name), left };
  };

  it('names a pack that does not fit, lists the others, and still deletes it with its folder', async () => {
    const good = await addSamplePack({ name: 'Good', samples: [packSample('a')] });
    const folder = 'bad__0123abcd-0000-4000-8000-000000000004';
    desktop.dirs.add(`${PACKS_ROOT}/${folder}`);
    desktop.files.set(`${PACKS_ROOT}/${folder}/s1.wav`, new Uint8Array([1]));
    // no summary: the list reads the pack itself, as it does for a pack stored before summaries
    await storeRaw(PACKS_STORE, {
      id: 'bad',
      name: 'Bad',
      createdAt: 1,
      modifiedAt: 1,
      dataDir: folder,
      samples: [{ id: 's1', name: 'kick', audioData: new Uint8Array(0), sampleRate: '44.1k' }],
    });
    const damage =
      'The sample pack record bad is damaged: entry samples[0], field "sampleRate" holds the text "44.1k" where a number belongs; entry samples[0], field "bitDepth" holds nothing where a number belongs; entry samples[0], field "channels" holds nothing where a number belongs.';
    expect(await listNaming()).toEqual({ names: ['Good'], left: [['bad', damage]] });
    // without a place to name it the list leaves it out all the same, never half read
    expect((await listSamplePacks()).map((p) => p.name)).toEqual(['Good']);
    await expect(getSamplePack('bad')).rejects.toThrow(damage);
    await expect(getPackEntry('bad', 's1')).rejects.toThrow(damage);
    await expect(updateSamplePack('bad', { name: 'Mended' })).rejects.toThrow(damage);
    await expect(appendSampleToPack('bad', packSample('b'))).rejects.toThrow(damage);
    expect(filesUnder(desktop, `${PACKS_ROOT}/${folder}/`)).toEqual([
      `${PACKS_ROOT}/${folder}/s1.wav`,
    ]);
    await deleteSamplePack('bad');
    expect(filesUnder(desktop, `${PACKS_ROOT}/${folder}/`)).toEqual([]);
    expect(await listNaming()).toEqual({ names: ['Good'], left: [] });
    expect((await getSamplePack(good.id))?.name).toBe('Good');
  });

  it('names a pack whose record stopped fitting under a summary that fits, when it is read', async () => {
    const pack = await addSamplePack({ name: 'Kit', samples: [packSample('a')] });
    const db = await openLibraryDatabase();
    const stored = (await db.get(PACKS_STORE, pack.id)) as SamplePack;
    await storeRaw(PACKS_STORE, { ...stored, samples: [{ ...stored.samples[0], id: '../a' }] });
    await expect(getSamplePack(pack.id)).rejects.toThrow(
      `The sample pack record ${pack.id} is damaged: entry samples[0], field "id" holds the text "../a" where an id of at most 64 letters, digits, "_" or "-" (its file name) belongs.`,
    );
    await deleteSamplePack(pack.id);
    expect(packFolders(desktop)).toEqual([]);
  });

  it('builds a summary that does not fit again from its pack, and names one without a pack', async () => {
    const pack = await addSamplePack({ name: 'Kit', samples: [packSample('a')] });
    await storeRaw(PACK_SUMMARY_STORE, { id: pack.id, name: 'Kit', sampleCount: -1 });
    await storeRaw(PACK_SUMMARY_STORE, { id: 'orphan', name: 7 });
    const { names, left } = await listNaming();
    expect(names).toEqual(['Kit']);
    expect(left.map(([key]) => key)).toEqual(['orphan']);
    expect(left[0][1]).toMatch(
      /^The sample pack list entry orphan is damaged: field "name" holds the number 7 where a text belongs; /,
    );
    const db = await openLibraryDatabase();
    expect(await db.get(PACK_SUMMARY_STORE, pack.id)).toMatchObject({ sampleCount: 1 });
    await deleteSamplePack('orphan');
    expect((await listNaming()).left).toEqual([]);
  });
});
