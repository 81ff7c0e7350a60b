import { UNRECOGNISED_REASON } from '../../audio';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { libraryWriteQueue } from '../../core';
import { base64ToBytes } from '../../host';
import type { FakeDesktop } from '../../core/testing/fakeDesktop';
import { importIntoNewPack, importsRunning, planFolderImport, type ImportItem } from './packImport';
import { sweepUnfinishedImports } from './packMaintenance';
import { readPackZip } from './packImportFiles';
import { addSamplePack, getSamplePack, listSamplePacks, type CancelToken } from '../../library';
import { exportPackZipBytes } from '../../library/testing/exportedZip';
import {
  freshLibraryDatabase,
  makeWav,
  packFolders,
  packSample,
  useDesktopPacks,
} from '../../library/testing/packHarness';

describe('planFolderImport', () => {
  const files = (n: number, size = 10) =>
    Array.from({ length: n }, (_, i) => ({ name: `${i}.wav`, size }));

  it.each([
    [
      '600 ordinary files',
      files(600),
      undefined,
      500,
      'This folder has 600 files; only the first 500 will be imported.  Hard limit is 500 files per pack.',
    ],
    ['a folder under both caps', files(3), undefined, 3, null],
    [
      'a file too large for what is left',
      [
        { name: 'a', size: 60 },
        { name: 'big', size: 50 },
        { name: 'c', size: 40 },
      ],
      100,
      2,
      'This folder has 3 files; only the first 2 will be imported.  1 dropped to keep the pack under 2.0 GB.',
    ],
  ])('%s', (_label, list, cap, chosen, notice) => {
    const plan = planFolderImport(list, cap);
    expect(plan.chosen).toHaveLength(chosen);
    expect(plan.notice).toBe(notice);
  });
});

describe('importIntoNewPack', () => {
  let desktop: FakeDesktop;
  beforeEach(async () => {
    await freshLibraryDatabase();
    desktop = useDesktopPacks();
  });
  afterEach(() => desktop.uninstall());

  const wavItem = (name: string, bytes = makeWav(20, 44100, 24, 1)): ImportItem => ({
    fileName: `${name}.wav`,
    displayName: name,
    load: async () => bytes,
  });

  it('brings an exported pack ZIP back with names, order and root notes', async () => {
    const source = await addSamplePack({
      name: 'Drums',
      description: 'not carried over',
      samples: [
        packSample('Kick', { rootNote: 36 }),
        packSample('Snare'),
        packSample('Hat', { rootNote: 42 }),
      ],
    });
    const zip = readPackZip(await exportPackZipBytes(desktop, source.id));
    const result = await importIntoNewPack({
      kind: 'Zip',
      packName: zip.packName ?? 'Imported Pack',
      description: 'Imported from Drums.zip',
      items: zip.sources.map((s) => ({ ...s, fileName: s.originalName })),
      token: { cancelled: false },
    });
    expect(result.stored).toBe(3);
    const back = (await getSamplePack(result.packId!))!;
    expect(back).toMatchObject({ name: 'Drums', description: 'Imported from Drums.zip' });
    expect(back.samples.map((s) => [s.name, s.rootNote, s.bitDepth, s.sourceLabel])).toEqual([
      ['Kick', 36, 16, 'Kick.wav'],
      ['Snare', undefined, 16, 'Snare.wav'],
      ['Hat', 42, 16, 'Hat.wav'],
    ]);
  });

  it('skips unreadable files and converts 24-bit ones, labelled', async () => {
    const broken: ImportItem = {
      fileName: 'bad.wav',
      displayName: 'bad',
      load: async () => new Uint8Array(9),
    };
    const failing: ImportItem = {
      fileName: 'gone.wav',
      displayName: 'gone',
      load: async () => {
        throw new Error('file vanished');
      },
    };
    const result = await importIntoNewPack({
      kind: 'Folder',
      packName: 'Mixed',
      description: 'Imported from /x',
      items: [broken, wavItem('pad'), failing],
      token: { cancelled: false },
    });
    expect(result.stored).toBe(1);
    const back = (await getSamplePack(result.packId!))!;
    expect(back.samples.map((s) => [s.name, s.sourceLabel])).toEqual([
      ['pad', 'pad.wav (converted from 24-bit)'],
    ]);
    // Both left-out files are named with their reason: the undecodable one and the one whose
    // read failed (a damaged archive member fails the same way).
    expect(result.unreadable.map((f) => f.filename)).toEqual(['bad.wav', 'gone.wav']);
    expect(result.unreadable[1]).toEqual({ filename: 'gone.wav', reason: 'file vanished' });
  });

  it('stores a batch per library write, and a batch that cannot be stored file by file', async () => {
    const names = Array.from({ length: 30 }, (_, i) => `s${i}`);
    const items = names.map((n) => wavItem(n, makeWav(20, 44100, 16)));
    const tasks = vi.spyOn(libraryWriteQueue, 'run');
    const first = await importIntoNewPack({
      kind: 'Folder',
      packName: 'Thirty',
      description: '',
      items,
      token: { cancelled: false },
    });
    // One add, one write per batch of 25 (instead of a record rewrite per file), and the
    // mark that the import finished.
    expect(tasks).toHaveBeenCalledTimes(4);
    tasks.mockRestore();
    expect((await getSamplePack(first.packId!))!.samples.map((s) => s.name)).toEqual(names);

    // One file of the first batch cannot be written: the other 29 still land, in order.
    const odd = makeWav(77, 44100, 16);
    const write = (a: Record<string, unknown>) => {
      const bytes = base64ToBytes(String(a.data));
      if (bytes.length === odd.length) throw 'disk full';
      desktop.files.set(String(a.path), bytes);
    };
    desktop.host.handle('plugin:fs|write_file', write);
    const second = await importIntoNewPack({
      kind: 'Folder',
      packName: 'One bad',
      description: '',
      items: items.map((item, i) => (i === 6 ? wavItem('bad', odd) : item)),
      token: { cancelled: false },
    });
    expect(second.stored).toBe(29);
    const back = (await getSamplePack(second.packId!))!;
    expect(back.samples.map((s) => s.name)).toEqual(names.filter((_, i) => i !== 6));
    expect(desktop.files.size).toBe(30 + 29);
  });

  it('removes the pack when nothing readable was stored', async () => {
    const result = await importIntoNewPack({
      kind: 'Folder',
      packName: 'Empty',
      description: '',
      items: [{ fileName: 'x.wav', displayName: 'x', load: async () => new Uint8Array(3) }],
      token: { cancelled: false },
    });
    expect(result).toEqual({
      packId: null,
      stored: 0,
      leftOutForSize: 0,
      unreadable: [{ filename: 'x.wav', reason: UNRECOGNISED_REASON }],
    });
    expect(await listSamplePacks()).toEqual([]);
    expect(packFolders(desktop)).toEqual([]);
  });

  it('leaves files out once the pack would pass the size cap', async () => {
    const result = await importIntoNewPack({
      kind: 'Zip',
      packName: 'Capped',
      description: '',
      items: [wavItem('a'), wavItem('b'), wavItem('c')],
      token: { cancelled: false },
      cap: 200,
    });
    expect([result.stored, result.leftOutForSize]).toEqual([2, 1]);
  });

  it.each([
    ['before the pack exists', 0],
    ['after the first of three files', 1],
    ['during the last file read', 3],
  ])('cancelled %s leaves no pack and no folder', async (_label, cancelAfterLoads) => {
    const token: CancelToken = { cancelled: cancelAfterLoads === 0 };
    let loads = 0;
    const items = ['a', 'b', 'c'].map((n) => ({
      ...wavItem(n),
      load: async () => {
        loads++;
        if (loads === cancelAfterLoads) token.cancelled = true;
        return makeWav(10);
      },
    }));
    await expect(
      importIntoNewPack({ kind: 'Folder', packName: 'C', description: '', items, token }),
    ).rejects.toThrow('Operation cancelled by user');
    expect(await listSamplePacks()).toEqual([]);
    expect(packFolders(desktop)).toEqual([]);
  });

  const item = (name: string, load: () => Promise<Uint8Array> = async () => makeWav(20)) => ({
    fileName: `${name}.wav`,
    displayName: name,
    load: load as ImportItem['load'],
  });

  it('is removed at the next start with a line for the user; finished packs stay', async () => {
    const done = await importIntoNewPack({
      kind: 'Folder',
      packName: 'Finished',
      description: '',
      items: [item('a'), item('b')],
      token: { cancelled: false },
    });
    // the third file never arrives: the program stops while the first two are stored
    const never = new Promise<Uint8Array>(() => undefined);
    let reachedThird: () => void = () => undefined;
    const third = new Promise<void>((resolve) => (reachedThird = resolve));
    void importIntoNewPack({
      kind: 'Folder',
      packName: 'Big folder',
      description: '',
      items: [
        item('x1'),
        item('x2'),
        item('x3', () => {
          reachedThird();
          return never;
        }),
      ],
      token: { cancelled: false },
    });
    // The import asks for the third file only once its pack is made and the first two read.
    await third;
    const partial = (await listSamplePacks()).find((p) => p.name === 'Big folder') ?? null;
    expect(partial).not.toBeNull();
    // while the import runs in this session, the sweep leaves it alone
    expect(await sweepUnfinishedImports()).toBeNull();
    importsRunning.clear(); // the next start knows of no running import
    expect(await sweepUnfinishedImports()).toBe(
      'The import of “Big folder” was interrupted, so that pack was removed instead of being kept half-built. Import it again from Sample Packs.',
    );
    expect((await listSamplePacks()).map((p) => p.name)).toEqual(['Finished']);
    expect((await getSamplePack(done.packId!))?.importing).toBe(false);
  });
});
