import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  createAppDataFolderStore,
  LIBRARY_ROOTS,
  resetStorageMigrationForTests,
  runStorageMigration,
} from '../../core';
import { registerSamplePacks } from './register';
import type { FakeDesktop } from '../../core/testing/fakeDesktop';
import {
  openLibraryDatabase,
  getSamplePack,
  listSamplePacks,
  PACK_SUMMARY_STORE,
  PACKS_STORE,
  buildPackSummary,
  packFolders as packRecordFolders,
  type SamplePack,
} from '../../library';
import {
  migratePacksToFiles,
  readWavFormat,
  rescanPackFolders,
  sweepUnfinishedImports,
} from './packMaintenance';
import {
  filesUnder,
  freshLibraryDatabase,
  makeWav,
  packFolders,
  packSample,
  PACKS_ROOT,
  useBrowserPacks,
  useDesktopPacks,
} from '../../library/testing/packHarness';

function inlinePack(id: string, modifiedAt = 100): SamplePack {
  return {
    id,
    name: `Pack ${id}`,
    createdAt: 1,
    modifiedAt,
    samples: [
      { ...packSample('a'), id: `${id}-s1` },
      { ...packSample('bb'), id: `${id}-s2` },
    ],
  };
}

async function seed(...packs: SamplePack[]) {
  const db = await openLibraryDatabase();
  for (const pack of packs) {
    await db.put(PACKS_STORE, pack);
    await db.put(PACK_SUMMARY_STORE, buildPackSummary(pack));
  }
}

beforeEach(() => freshLibraryDatabase());

it('does nothing outside the desktop program', async () => {
  useBrowserPacks();
  await seed(inlinePack('p1'));
  expect(await migratePacksToFiles()).toEqual({ migrated: 0 });
  expect(await rescanPackFolders()).toBe(0);
});

describe('start-up migration', () => {
  let desktop: FakeDesktop;
  beforeEach(() => {
    desktop = useDesktopPacks();
  });
  afterEach(() => desktop.uninstall());

  it('moves inline audio into folders and skips packs already moved', async () => {
    const inline = inlinePack('p1');
    await seed(inline);
    expect(await migratePacksToFiles()).toEqual({ migrated: 1 });
    expect(await migratePacksToFiles()).toEqual({ migrated: 0 });
    const [folder] = packFolders(desktop);
    expect(folder).toMatch(/^p1__/);
    const db = await openLibraryDatabase();
    const stored = (await db.get(PACKS_STORE, 'p1')) as SamplePack;
    expect(stored.dataDir).toBe(folder);
    expect(stored.modifiedAt).toBe(100);
    expect(stored.samples.map((s) => [s.audioData.length, s.audioByteLength])).toEqual(
      inline.samples.map((s) => [0, s.audioData.length]),
    );
    const back = (await getSamplePack('p1'))!;
    expect(back.samples.map((s) => s.audioData)).toEqual(inline.samples.map((s) => s.audioData));
  });

  it('leaves a pack that does not fit its schema as it is, and neither moves nor sweeps it', async () => {
    const damaged = { ...inlinePack('p2'), importing: true, samples: [{ id: 'x', name: 3 }] };
    await seed(inlinePack('p1'));
    const db = await openLibraryDatabase();
    await db.put(PACKS_STORE, damaged);
    expect(await migratePacksToFiles()).toEqual({ migrated: 1 });
    expect(await sweepUnfinishedImports()).toBeNull();
    expect(await db.get(PACKS_STORE, 'p2')).toEqual(damaged);
    expect(packFolders(desktop).map((f) => f.split('__')[0])).toEqual(['p1']);
  });

  it('runs as the packs step of the start-up storage migration', async () => {
    await seed(inlinePack('p1'));
    registerSamplePacks();
    resetStorageMigrationForTests();
    await runStorageMigration();
    const db = await openLibraryDatabase();
    expect(((await db.get(PACKS_STORE, 'p1')) as SamplePack).dataDir).toMatch(/^p1__/);
  });

  it('leaves a pack changed while its files were written as it is, and drops the copy', async () => {
    await seed(inlinePack('p1'), inlinePack('p2'));
    const real = createAppDataFolderStore(LIBRARY_ROOTS.samplePacks);
    let edited = false;
    // The first file write stands for a user's edit landing while the migration copies.
    packRecordFolders.setStore({
      async get() {
        const folder = await real.get();
        if (!folder) return null;
        return {
          root: folder.root,
          io: {
            ...folder.io,
            async writeFile(path, bytes) {
              if (!edited && path.includes('/p1__')) {
                edited = true;
                const db = await openLibraryDatabase();
                await db.put(PACKS_STORE, { ...inlinePack('p1', 200), name: 'Edited' });
              }
              return folder.io.writeFile(path, bytes);
            },
          },
        };
      },
    });
    expect(await migratePacksToFiles()).toEqual({ migrated: 1 });
    const db = await openLibraryDatabase();
    const p1 = (await db.get(PACKS_STORE, 'p1')) as SamplePack;
    expect(p1).toMatchObject({ name: 'Edited', modifiedAt: 200 });
    expect(p1.dataDir).toBeUndefined();
    expect(packFolders(desktop).map((f) => f.split('__')[0])).toEqual(['p2']);
  });
});

describe('library rescan', () => {
  let desktop: FakeDesktop;
  beforeEach(() => {
    desktop = useDesktopPacks();
  });
  afterEach(() => desktop.uninstall());

  const UUID = '0123abcd-0000-4000-8000-00000000000a';
  const put = (path: string, bytes: Uint8Array) => {
    desktop.files.set(`${PACKS_ROOT}/${path}`, bytes);
    const dir = path.split('/')[0];
    desktop.dirs.add(PACKS_ROOT).add(`${PACKS_ROOT}/${dir}`);
  };

  it('answers 0 when there is no "sample-packs" folder yet', async () => {
    expect(await rescanPackFolders()).toBe(0);
  });

  it('adopts only "<id>__<uuid>" folders with WAVs whose pack id is unknown', async () => {
    await seed(inlinePack('known'));
    const riff = makeWav(10, 22050, 8, 2);
    const noFmt = new TextEncoder().encode('RIFF\0\0\0\0WAVEdata\0\0\0\0');
    put(`orphan__${UUID}/b.wav`, riff);
    put(`orphan__${UUID}/A.WAV`, noFmt);
    put(`orphan__${UUID}/notes.txt`, riff);
    put(`orphan__${UUID.replace('a', 'b')}/c.wav`, riff); // a second folder of the same pack
    put(`known__${UUID}/x.wav`, riff);
    put(`nowav__${UUID}/x.txt`, riff);
    put(`plain-folder/x.wav`, riff);
    put(`short__0123abcd/x.wav`, riff);

    expect(await rescanPackFolders()).toBe(1);
    const adopted = (await getSamplePack('orphan'))!;
    expect(adopted).toMatchObject({ name: 'Recovered pack orphan', dataDir: `orphan__${UUID}` });
    expect(
      adopted.samples.map((s) => [s.id, s.name, s.sampleRate, s.bitDepth, s.channels]),
    ).toEqual([
      ['A', 'Recovered sample 1', 0, 0, 0],
      ['b', 'Recovered sample 2', 22050, 8, 2],
    ]);
    expect(adopted.samples[1].audioData).toEqual(riff);
    expect((await listSamplePacks()).map((s) => s.id).sort()).toEqual(['known', 'orphan']);
    expect(filesUnder(desktop, `${PACKS_ROOT}/nowav__`)).toHaveLength(1);
    expect(await rescanPackFolders()).toBe(0);
  });
});

describe('readWavFormat', () => {
  it.each([
    [
      'a plain PCM header',
      makeWav(4, 48000, 24, 2),
      { channels: 2, sampleRate: 48000, bitDepth: 24 },
    ],
    [
      'no fmt chunk',
      new TextEncoder().encode('RIFF\0\0\0\0WAVEdata\0\0\0\0'),
      { channels: 0, sampleRate: 0, bitDepth: 0 },
    ],
    ['a cut fmt chunk', makeWav(4).subarray(0, 30), { channels: 0, sampleRate: 0, bitDepth: 0 }],
    ['nothing', new Uint8Array(0), { channels: 0, sampleRate: 0, bitDepth: 0 }],
  ])('reads %s', (_label, bytes, expected) => {
    expect(readWavFormat(bytes)).toEqual(expected);
  });

  it('skips an odd-sized chunk with its pad byte', () => {
    const wav = makeWav(4, 32000, 16, 1);
    const junk = new Uint8Array([...new TextEncoder().encode('junk'), 3, 0, 0, 0, 9, 9, 9, 0]);
    const withJunk = new Uint8Array([...wav.subarray(0, 12), ...junk, ...wav.subarray(12)]);
    expect(readWavFormat(withJunk)).toEqual({ channels: 1, sampleRate: 32000, bitDepth: 16 });
  });
});
