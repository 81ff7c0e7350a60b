import { buildPcmWav, type LeftOutFile } from '../../../audio';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { zipSync } from 'fflate';
import type { FakeDesktop } from '../../../core/testing/fakeDesktop';
import { byteAnswerOf, serviceCommand } from '../../../host';
import {
  addSamplePack,
  getSamplePack,
  listSamplePacks,
  type PackNotice,
  packReadme,
} from '../../../library';
import type { ImportProgress } from '../packImport';
import { exportPackZipBytes } from '../../../library/testing/exportedZip';
import {
  freshLibraryDatabase,
  makeWav,
  packFolders,
  packSample,
  useDesktopPacks,
} from '../../../library/testing/packHarness';
import {
  desktopImportFiles,
  importPackFromFolder,
  importPackFromZip,
  type ImportView,
} from './importActions';
import { withEndCount } from '../../../testing/archives/zipLayout';
import { createPackMutationGuard } from './packMutationGuard';

// The actions run against the fake desktop's file system and a scripted open dialog.
let desktop: FakeDesktop;
let picks: ((args: Record<string, unknown>) => string | null)[];

beforeEach(async () => {
  await freshLibraryDatabase();
  desktop = useDesktopPacks();
  picks = [];
  desktop.host.handle(serviceCommand('dialog', 'open'), (args) => picks.shift()?.(args) ?? null);
});
afterEach(() => desktop.uninstall());

function put(path: string, bytes: Uint8Array) {
  desktop.files.set(path, bytes);
  let dir = path.slice(0, path.lastIndexOf('/'));
  while (dir) {
    desktop.dirs.add(dir);
    dir = dir.slice(0, dir.lastIndexOf('/'));
  }
}

function pageView() {
  const record = {
    errors: [] as string[],
    notices: [] as (string | null)[],
    progress: [] as (ImportProgress | null)[],
    landed: [] as string[],
    importing: [] as boolean[],
    toasts: [] as PackNotice[],
    notAdded: [] as LeftOutFile[][],
  };
  const view: ImportView = {
    token: { cancelled: false },
    setImporting: (on) => record.importing.push(on),
    setProgress: (p) => record.progress.push(p),
    setNotice: (n) => record.notices.push(n),
    showNotAdded: (files) => record.notAdded.push(files),
    showError: (t) => record.errors.push(t),
    notify: (n) => record.toasts.push(n),
    landed: async (id) => void record.landed.push(id),
  };
  return { view, record };
}

const wav16 = () => makeWav(40, 44100, 16, 1);

/** Puts the bytes at `path`, picks it in the dialog and runs the page's ZIP import. */
async function importZipAt(path: string, bytes: Uint8Array) {
  put(path, bytes);
  picks.push(() => path);
  const { view, record } = pageView();
  await importPackFromZip(
    desktopImportFiles,
    createPackMutationGuard(() => undefined),
    view,
  );
  return record;
}

describe('importPackFromFolder', () => {
  it('imports the folder’s own audio files in listing order as a pack named after it', async () => {
    put('/music/Drum Hits/KICK.WAV', wav16());
    put('/music/Drum Hits/snare.wav', makeWav(40, 48000, 24, 2));
    put('/music/Drum Hits/notes.txt', new Uint8Array([1, 2]));
    put('/music/Drum Hits/sub/deep.wav', wav16());
    let pickerArgs: Record<string, unknown> = {};
    picks.push((args) => {
      pickerArgs = args;
      return '/music/Drum Hits';
    });
    const guard = createPackMutationGuard(() => undefined);
    const { view, record } = pageView();
    await importPackFromFolder(desktopImportFiles, guard, view);

    expect(pickerArgs).toMatchObject({ title: 'Choose folder of audio files', directory: true });
    expect(record.errors).toEqual([]);
    const [summary] = await listSamplePacks();
    expect(summary).toMatchObject({
      name: 'Drum Hits',
      description: 'Imported from Drum Hits',
    });
    expect(record.landed).toEqual([summary.id]);
    const pack = await getSamplePack(summary.id);
    // The user's folder path stays on this machine: not in the pack, not in its README.
    expect(packReadme(pack!, 'https://example.test')).not.toContain('/music');
    const names = pack!.samples.map((s) => [s.name, s.bitDepth, s.sourceLabel]);
    // Listing order is the host's; the fake lists in insertion order.
    expect(names).toEqual([
      ['KICK', 16, 'KICK.WAV'],
      ['snare', 16, 'snare.wav (converted from 24-bit)'],
    ]);
    expect(record.progress.at(-1)).toBeNull();
    expect(record.importing).toEqual([true, false]);
    expect(guard.busy).toBe(false);
  });

  it.each([
    [
      'a folder without audio',
      ['a.txt'],
      'No audio files found in that folder (WAV, AIFF, FLAC, MP3, Ogg Vorbis, Opus or M4A (AAC))',
    ],
    [
      'a folder of unreadable audio',
      ['bad.wav', 'worse.mp3'],
      'Nothing in that folder could be added to a pack',
    ],
    // read whole, but longer than any model takes: not called unreadable
    [
      'a folder of one overlong take',
      ['long.wav'],
      'Nothing in that folder could be added to a pack',
    ],
  ])('%s leaves no pack and says why', async (_label, files, message) => {
    const overlong = buildPcmWav(new Uint8Array(8000 * 2 * 41), 8000, 1, 16, false);
    for (const name of files)
      put(`/in/${name}`, name === 'long.wav' ? overlong : new Uint8Array([0, 1, 2, 3]));
    picks.push(() => '/in');
    const { view, record } = pageView();
    await importPackFromFolder(
      desktopImportFiles,
      createPackMutationGuard(() => undefined),
      view,
    );
    expect(record.errors).toEqual([message]);
    expect(await listSamplePacks()).toEqual([]);
    expect(packFolders(desktop)).toEqual([]);
    // every file of the folder is named with why it was left out
    expect(record.notAdded.at(-1)?.map((f) => f.filename)).toEqual(files);
  });

  it('ends quietly when the picker is dismissed, or cancelled while it was open', async () => {
    put('/in/a.wav', wav16());
    const { view, record } = pageView();
    const guard = createPackMutationGuard(() => undefined);
    picks.push(() => null);
    await importPackFromFolder(desktopImportFiles, guard, view);
    picks.push(() => {
      view.token.cancelled = true;
      return '/in';
    });
    await importPackFromFolder(desktopImportFiles, guard, view);
    expect(record.errors).toEqual([]);
    expect(await listSamplePacks()).toEqual([]);
    expect(view.token.cancelled).toBe(false); // reset for the next import
    expect(guard.busy).toBe(false);
  });

  it('cancelling after the list reload still removes the new pack', async () => {
    put('/in/a.wav', wav16());
    picks.push(() => '/in');
    const { view, record } = pageView();
    const landed = view.landed;
    view.landed = async (id) => {
      await landed(id);
      if (id) view.token.cancelled = true;
    };
    await importPackFromFolder(
      desktopImportFiles,
      createPackMutationGuard(() => undefined),
      view,
    );
    expect(await listSamplePacks()).toEqual([]);
    expect(packFolders(desktop)).toEqual([]);
    expect(record.landed.at(-1)).toBe('');
    expect(record.errors).toEqual([]);
  });

  it('asks the sizes of a large folder a few at a time and keeps the listing order', async () => {
    const names = Array.from(
      { length: 60 },
      (_, i) => `hit ${String(60 - i).padStart(2, '0')}.wav`,
    );
    for (const name of names) put(`/big/${name}`, wav16());
    picks.push(() => '/big');
    let inFlight = 0;
    let most = 0;
    const files = {
      ...desktopImportFiles,
      fileSize: async (path: string) => {
        most = Math.max(most, ++inFlight);
        await new Promise((r) => setTimeout(r, 2));
        inFlight--;
        return desktopImportFiles.fileSize(path);
      },
    };
    const { view, record } = pageView();
    await importPackFromFolder(
      files,
      createPackMutationGuard(() => undefined),
      view,
    );
    expect(most).toBeGreaterThan(1);
    expect(most).toBeLessThanOrEqual(16);
    expect(record.errors).toEqual([]);
    const [summary] = await listSamplePacks();
    const pack = await getSamplePack(summary.id);
    expect(pack!.samples.map((s) => `${s.name}.wav`)).toEqual(names);
  });

  it('refuses a second import while one runs', async () => {
    put('/in/a.wav', wav16());
    let release: (path: string) => void = () => undefined;
    const files = {
      ...desktopImportFiles,
      pickFolder: () => new Promise<string | null>((r) => (release = r)),
    };
    const guard = createPackMutationGuard(() => undefined);
    const first = importPackFromFolder(files, guard, pageView().view);
    const second = pageView();
    await importPackFromZip(desktopImportFiles, guard, second.view);
    expect(second.record.importing).toEqual([]); // never started
    release('/in');
    await first;
    expect(await listSamplePacks()).toHaveLength(1);
  });
});

describe('importPackFromZip', () => {
  it('brings an exported pack back under its own name', async () => {
    const source = await addSamplePack({
      name: 'Festival Kit',
      samples: [packSample('Kick', { rootNote: 36 }), packSample('Snare')],
    });
    const zip = await exportPackZipBytes(desktop, source.id);
    put('/dl/festival.zip', zip);
    let pickerArgs: Record<string, unknown> = {};
    picks.push((args) => {
      pickerArgs = args;
      return '/dl/festival.zip';
    });
    const { view, record } = pageView();
    await importPackFromZip(
      desktopImportFiles,
      createPackMutationGuard(() => undefined),
      view,
    );
    expect(pickerArgs).toMatchObject({
      title: 'Choose a pack .zip',
      filters: [{ name: 'Zip Archive', extensions: ['zip'] }],
    });
    expect(record.errors).toEqual([]);
    const imported = (await listSamplePacks()).find((p) => p.name === 'Festival Kit')!;
    expect(imported.description).toBe('Imported from festival.zip');
    const pack = await getSamplePack(imported.id);
    expect(pack!.samples.map((s) => [s.name, s.rootNote])).toEqual([
      ['Kick', 36],
      ['Snare', undefined],
    ]);
  });

  it.each([
    [
      'loose files named after the ZIP',
      'My Loops.ZIP',
      { 'b.wav': wav16(), 'a.wav': wav16() },
      null,
      'My Loops',
    ],
    [
      'no audio at all',
      'docs.zip',
      { 'read.txt': new Uint8Array([65]) },
      'That zip has no importable audio (WAV, AIFF, FLAC, MP3, Ogg Vorbis, Opus or M4A (AAC))',
      null,
    ],
    [
      'only unreadable audio',
      'bad.zip',
      { 'x.wav': new Uint8Array([1, 2, 3]) },
      'Nothing in that zip could be added to a pack',
      null,
    ],
  ])('%s', async (_label, fileName, entries, error, packName) => {
    put(`/dl/${fileName}`, zipSync(entries));
    picks.push(() => `/dl/${fileName}`);
    const { view, record } = pageView();
    await importPackFromZip(
      desktopImportFiles,
      createPackMutationGuard(() => undefined),
      view,
    );
    expect(record.errors).toEqual(error ? [error] : []);
    const packs = await listSamplePacks();
    expect(packs.map((p) => p.name)).toEqual(packName ? [packName] : []);
    if (packName) {
      const pack = await getSamplePack(packs[0].id);
      expect(pack!.samples.map((s) => s.name)).toEqual(['a', 'b']);
    }
  });

  // Archives inside the pack ZIP are never opened; each is named with why it was left out.
  const nested = zipSync({ 'inner.wav': wav16() });
  const manifest = new TextEncoder().encode('{"name":"Kit","samples":[{"file":"a.wav"}]}');
  it.each([
    ['beside loose audio', { 'a.wav': wav16(), 'more/kit.zip': nested, 'b.tar': nested }, 1],
    ['beside a manifest', { 'manifest.json': manifest, 'a.wav': wav16(), 'b.tar': nested }, 1],
    ['with no audio beside them', { 'b.tar': nested, 'more/kit.zip': nested }, 0],
    ['under "__MACOSX/" (not named)', { 'a.wav': wav16(), '__MACOSX/._x.zip': nested }, 1],
  ])('names nested archives %s among the files left out', async (_label, entries, stored) => {
    const record = await importZipAt('/dl/pack.zip', zipSync(entries));
    const archives = Object.keys(entries)
      .filter((name) => /\.(zip|tar)$/.test(name) && !name.startsWith('__MACOSX/'))
      .sort();
    expect(record.notAdded.at(-1)).toEqual(
      archives.map((filename) => ({
        filename,
        reason:
          'An archive inside the zip is not opened. Unpack it and import its audio on its own.',
      })),
    );
    const packs = await listSamplePacks();
    expect(
      (await Promise.all(packs.map((p) => getSamplePack(p.id)))).flatMap((p) => p!.samples),
    ).toHaveLength(stored);
    if (stored === 0) expect(record.errors[0]).toMatch(/^That zip has no importable audio/);
  });

  it('calls a ZIP damaged when its end record counts none of the members it holds', async () => {
    const zip = withEndCount(zipSync({ 'a.wav': wav16(), 'b.wav': wav16() }), 0);
    const record = await importZipAt('/dl/zero.zip', zip);
    expect(record.errors).toEqual([
      'That zip is incomplete or damaged (the central directory does not match its end record, which lists 0 members). Download or copy it again. Nothing was imported.',
    ]);
    expect(await listSamplePacks()).toEqual([]);
  });

  it('refuses a ZIP over the size cap before reading it', async () => {
    put('/dl/huge.zip', new Uint8Array(10));
    desktop.host.handle('plugin:fs|stat', () => ({ size: 3 * 1024 ** 3 }));
    let read = false;
    desktop.host.handle('plugin:fs|read_file', () => {
      read = true;
      return byteAnswerOf(new Uint8Array(0));
    });
    picks.push(() => '/dl/huge.zip');
    const { view, record } = pageView();
    await importPackFromZip(
      desktopImportFiles,
      createPackMutationGuard(() => undefined),
      view,
    );
    expect(record.errors).toEqual([
      'That zip is too large to import (3.0 GB).  The limit is 2.0 GB.',
    ]);
    expect(read).toBe(false);
  });
});
