import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { writeTar as emulatorTar } from '../../testing/device-emulator';
import type { FakeDesktop } from '../../core/testing/fakeDesktop';
import { base64ToBytes } from '../../host/base64';
import { deviceProjectMembers } from '../../project-codec/testing/projectFixtures';
import {
  filesIn,
  freshLibraryDatabase,
  LIBRARY_ROOT,
  recordFolders,
  useBrowserLibrary,
  useDesktopLibrary,
} from '../testing/libraryHarness';
import { openLibraryDatabase, PROJECTS_STORE } from './libraryDatabase';
import {
  migrateProjectsToFilesystem,
  rescanProjectFolders,
  rescanProjectLibrary,
} from './libraryMaintenance';
import { addProject, getProject, listProjects } from './projectStore';

const UUID = '0a1b2c3d-1111-2222-3333-444455556666';
const archive = emulatorTar(deviceProjectMembers('EP-1320').map((m) => ({ ...m })));

let desktop: FakeDesktop;
beforeEach(async () => {
  await freshLibraryDatabase();
  desktop = useDesktopLibrary();
});
afterEach(() => desktop.uninstall());

function plantFolder(name: string, files: Record<string, Uint8Array>): void {
  desktop.dirs.add(LIBRARY_ROOT);
  desktop.dirs.add(`${LIBRARY_ROOT}/${name}`);
  for (const [file, data] of Object.entries(files)) {
    desktop.files.set(`${LIBRARY_ROOT}/${name}/${file}`, data);
  }
}

describe('moving inline bytes into record folders', () => {
  it('spills records that still hold their bytes and leaves spilled ones alone', async () => {
    useBrowserLibrary();
    const inline = await addProject({
      name: 'Old',
      bpm: 100,
      groups: [],
      tags: [],
      tarData: archive,
      samples: [{ soundId: 3, wavData: new Uint8Array([1, 2, 3]) }],
    });
    desktop = useDesktopLibrary();
    const spilled = await addProject({
      name: 'New',
      bpm: 1,
      groups: [],
      tags: [],
      tarData: archive,
    });
    expect(await migrateProjectsToFilesystem()).toEqual({ migrated: 1 });
    const db = await openLibraryDatabase();
    const stored = await db.get(PROJECTS_STORE, inline.id);
    expect(stored.dataDir).toMatch(new RegExp(`^${inline.id}__`));
    expect(stored.tarData).toHaveLength(0);
    expect(recordFolders(desktop).sort()).toEqual([spilled.dataDir, stored.dataDir].sort());
    const back = await getProject(inline.id);
    expect(back!.tarData).toEqual(archive);
    expect(back!.samples![0].wavData).toEqual(new Uint8Array([1, 2, 3]));
    expect(await migrateProjectsToFilesystem()).toEqual({ migrated: 0 });
  });

  it('keeps an edit made while the bytes were being written and drops the new folder', async () => {
    useBrowserLibrary();
    const inline = await addProject({
      name: 'Old',
      bpm: 100,
      groups: [],
      tags: [],
      tarData: archive,
    });
    desktop = useDesktopLibrary();
    desktop.host.handle('plugin:fs|write_file', async (a) => {
      desktop.files.set(String(a.path), base64ToBytes(String(a.data)));
      if (String(a.path).endsWith('/project.tar')) {
        const db = await openLibraryDatabase();
        const record = await db.get(PROJECTS_STORE, inline.id);
        await db.put(PROJECTS_STORE, {
          ...record,
          name: 'Edited',
          modifiedAt: record.modifiedAt + 1,
        });
      }
    });
    expect(await migrateProjectsToFilesystem()).toEqual({ migrated: 0 });
    const db = await openLibraryDatabase();
    const stored = await db.get(PROJECTS_STORE, inline.id);
    expect(stored).toMatchObject({ name: 'Edited' });
    expect(stored.dataDir).toBeUndefined();
    expect(stored.tarData).toEqual(archive);
    expect(recordFolders(desktop)).toEqual([]);
  });

  it('migrates nothing without record folders', async () => {
    useBrowserLibrary();
    await addProject({ name: 'x', bpm: 1, groups: [], tags: [], tarData: archive });
    expect(await migrateProjectsToFilesystem()).toEqual({ migrated: 0 });
  });
});

describe('rescanning the library folder', () => {
  it('adopts an orphaned folder as a recovered project with its samples', async () => {
    const id = 'feedbeef-0000-4000-8000-000000000001';
    plantFolder(`${id}__${UUID}`, {
      'project.tar': archive,
      'sample-0-12.wav': new Uint8Array([7, 7]),
    });
    expect(await rescanProjectLibrary()).toBe(1);
    const record = await getProject(id);
    expect(record).toMatchObject({
      name: 'Recovered project feedbeef',
      tags: ['recovered'],
      bpm: 128.5,
      dataDir: `${id}__${UUID}`,
    });
    expect(record!.groups.map((g) => g.assignedPads)).toEqual([4, 4, 4, 0]);
    expect(record!.samples).toEqual([{ soundId: 12, wavData: new Uint8Array([7, 7]) }]);
    expect(record!.tarData).toEqual(archive);
    expect(await rescanProjectLibrary()).toBe(0); // known now
  });

  it('skips empty archives, names without a UUID and folders of known records', async () => {
    const known = await addProject({ name: 'k', bpm: 1, groups: [], tags: [], tarData: archive });
    plantFolder(`emptyone__${UUID}`, { 'project.tar': new Uint8Array(0) });
    plantFolder('no-uuid-here', { 'project.tar': archive });
    plantFolder(`${known.id}__${UUID}`, { 'project.tar': archive });
    plantFolder(`broken__${UUID}`, {});
    expect(await rescanProjectLibrary()).toBe(0);
    expect((await listProjects()).map((r) => r.name)).toEqual(['k']);
  });

  it('adopts an unreadable archive with the fallback tempo and renumbers sample gaps', async () => {
    plantFolder(`gappy__${UUID}`, {
      'project.tar': emulatorTar([{ name: 'pads/a/p01', data: new Uint8Array(3) }]),
      'sample-2-5.wav': new Uint8Array([5]),
      'sample-7-9.wav': new Uint8Array([9]),
      'notes.txt': new Uint8Array([0]),
    });
    expect(await rescanProjectLibrary()).toBe(1);
    const record = await getProject('gappy');
    expect(record).toMatchObject({ bpm: 120, groups: [] });
    expect(record!.samples!.map((s) => [s.soundId, [...s.wavData]])).toEqual([
      [5, [5]],
      [9, [9]],
    ]);
    expect(filesIn(desktop, `gappy__${UUID}`)).toEqual([
      'notes.txt',
      'project.tar',
      'sample-0-5.wav',
      'sample-1-9.wav',
    ]);
  });

  it('removes the folder of a save that stopped before its archive, never an import under way', async () => {
    const stopped = `stopped__${UUID}`;
    const samplesOnly = `samples-only__${UUID}`;
    const staged = `staged__${UUID}`;
    plantFolder(stopped, {});
    plantFolder(samplesOnly, { 'sample-0-3.wav': new Uint8Array([3]) });
    plantFolder(staged, { 'sample-0-3.wav': new Uint8Array([3]) });
    desktop.files.set(
      `${LIBRARY_ROOT}/.import-${UUID}.json`,
      new TextEncoder().encode(JSON.stringify({ version: 1, archive: 'a.pak', folders: [staged] })),
    );
    expect(await rescanProjectFolders()).toEqual({ adopted: 0, unfinished: 2 });
    expect(recordFolders(desktop)).toEqual([staged]);
    expect(await listProjects()).toEqual([]);
  });
});
