import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openDB } from 'idb';
import { getEvents, resetEventLogForTests } from '../../core';
import type { FakeDesktop } from '../../core/testing/fakeDesktop';
import {
  filesIn,
  freshLibraryDatabase,
  LIBRARY_ROOT,
  recordFolders,
  useBrowserLibrary,
  useDesktopLibrary,
} from '../testing/libraryHarness';
import { LIBRARY_DB_NAME, openLibraryDatabase, PROJECTS_STORE } from './libraryDatabase';
import type { LibraryProjectArchive, NewLibraryProject } from './libraryTypes';
import {
  addProject,
  deleteProject,
  duplicateProject,
  forEachProjectArchive,
  getAllTags,
  getProject,
  getProjectMetadata,
  getProjectSize,
  listProjects,
  searchProjects,
  updateProject,
} from './projectStore';
import { sortProjects } from './sortProjects';

const bytes = (n: number, fill = 1) => new Uint8Array(n).fill(fill);
const listArchives = async () => {
  const archives: LibraryProjectArchive[] = [];
  await forEachProjectArchive((archive) => void archives.push(archive));
  return archives;
};

function newRecord(overrides: Partial<NewLibraryProject> = {}): NewLibraryProject {
  return {
    name: 'Beat',
    bpm: 120,
    groups: [],
    tags: ['EP-133'],
    tarData: bytes(1024, 3),
    samples: [
      { soundId: 12, wavData: bytes(300, 5), name: 'kick' },
      { soundId: 900, wavData: bytes(200, 6) },
    ],
    ...overrides,
  };
}

beforeEach(async () => {
  await freshLibraryDatabase();
  await resetEventLogForTests();
});

describe('library in a plain browser', () => {
  beforeEach(() => useBrowserLibrary());

  it('lists archives with samples named but without their audio', async () => {
    const added = await addProject(newRecord());
    const [listed] = await listArchives();
    expect(listed.id).toBe(added.id);
    expect(listed.tarData).toEqual(bytes(1024, 3));
    expect(listed.samples).toEqual([{ soundId: 12, name: 'kick' }, { soundId: 900 }]);
  });

  it('stores bytes inline and gives records back unchanged', async () => {
    const added = await addProject(newRecord({ dataDir: 'ignored__x' }));
    expect(added.dataDir).toBeUndefined();
    const back = await getProject(added.id);
    expect(back).toEqual(added);
    const meta = await getProjectMetadata(added.id);
    expect(meta).not.toHaveProperty('tarData');
    expect(meta).not.toHaveProperty('samples');
    const [listed] = await listProjects();
    expect(listed).not.toHaveProperty('tarData');
    const [full] = await listProjects(undefined, false);
    expect((full as { tarData: Uint8Array }).tarData).toEqual(bytes(1024, 3));
  });

  it('updates, duplicates and deletes with the right times and events', async () => {
    const now = vi.spyOn(Date, 'now');
    now.mockReturnValue(1000);
    const added = await addProject(newRecord({ sourceSlot: 'P03' }));
    now.mockReturnValue(2000);
    await updateProject(added.id, { tags: ['x'], id: 'other', createdAt: 5 });
    const updated = await getProject(added.id);
    expect(updated).toMatchObject({ id: added.id, tags: ['x'], createdAt: 1000, modifiedAt: 2000 });
    const copy = await duplicateProject(added.id, 'Copy');
    expect(copy).toMatchObject({ name: 'Copy', createdAt: 2000, tags: ['x'] });
    expect(copy.id).not.toBe(added.id);
    expect(copy.sourceSlot).toBeUndefined();
    await deleteProject(added.id);
    await deleteProject('never-there');
    expect(await getProject(added.id)).toBeNull();
    now.mockRestore();
    const events = (await getEvents()).map((e) => [e.type, e.payload.projectId]);
    expect(events).toEqual(
      expect.arrayContaining([
        ['project_added', added.id],
        ['project_modified', added.id],
        ['project_added', copy.id],
        ['project_deleted', added.id],
        ['project_deleted', 'never-there'],
      ]),
    );
    await expect(updateProject('missing', { name: 'x' })).rejects.toThrow(
      'Project with id missing not found',
    );
    await expect(duplicateProject('missing', 'x')).rejects.toThrow(
      'Project with id missing not found',
    );
  });

  it('searches names, tags and source slots, lists tags and sorts', async () => {
    await addProject(newRecord({ name: 'Alpha', sourceSlot: 'P03', bpm: 0, tags: ['dub'] }));
    await addProject(newRecord({ name: 'beta', tags: ['Dub', 'live'], bpm: 140 }));
    await addProject(newRecord({ name: 'Gamma', tags: [], bpm: 90 }));
    expect((await searchProjects('p03')).map((r) => r.name)).toEqual(['Alpha']);
    expect((await searchProjects('DUB')).map((r) => r.name).sort()).toEqual(['Alpha', 'beta']);
    expect(await getAllTags()).toEqual(['Dub', 'dub', 'live']);
    const all = await listProjects();
    const byBpm = sortProjects(all, { field: 'bpm', direction: 'asc' }).map((r) => r.name);
    expect(byBpm).toEqual(['Gamma', 'Alpha', 'beta']); // a tempo of 0 sorts as 134
    const byName = await listProjects({ field: 'name', direction: 'desc' });
    expect(byName.map((r) => r.name)).toEqual(['Gamma', 'beta', 'Alpha']);
  });

  it('fails the listing visibly when the database cannot be read, while single reads degrade', async () => {
    const saved = globalThis.indexedDB;
    await freshLibraryDatabase();
    vi.stubGlobal('indexedDB', undefined);
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    try {
      await expect(listProjects()).rejects.toThrow(
        'IndexedDB is not available in this environment',
      );
      expect(await getProject('x')).toBeNull();
      expect(await getProjectMetadata('x')).toBeNull();
      expect(await getAllTags()).toEqual([]);
    } finally {
      vi.stubGlobal('indexedDB', saved);
      quiet.mockRestore();
    }
    expect(await listProjects()).toEqual([]); // the failed open was forgotten
  });
});

describe('library with record folders', () => {
  let desktop: FakeDesktop;
  beforeEach(() => {
    desktop = useDesktopLibrary();
  });
  afterEach(() => desktop.uninstall());

  it('lists archives with samples named but without their audio', async () => {
    const added = await addProject(newRecord());
    const [listed] = await listArchives();
    expect(listed.id).toBe(added.id);
    expect(listed.tarData).toEqual(bytes(1024, 3));
    expect(listed.samples).toEqual([{ soundId: 12, name: 'kick' }, { soundId: 900 }]);
  });

  it('spills bytes into a folder of their own and loads them back', async () => {
    const added = await addProject(newRecord());
    expect(added.dataDir).toMatch(new RegExp(`^${added.id}__[0-9a-f-]{36}$`));
    expect(filesIn(desktop, added.dataDir!)).toEqual([
      'project.tar',
      'sample-0-12.wav',
      'sample-1-900.wav',
    ]);
    const db = await openLibraryDatabase();
    const stored = await db.get(PROJECTS_STORE, added.id);
    expect(stored.tarData).toHaveLength(0);
    expect(stored.samples.map((s: { wavData: Uint8Array }) => s.wavData.length)).toEqual([0, 0]);
    const back = await getProject(added.id);
    expect(back!.tarData).toEqual(bytes(1024, 3));
    expect(back!.samples![1].wavData).toEqual(bytes(200, 6));
  });

  it('keeps the folder for a metadata update and replaces it when the bytes change', async () => {
    const added = await addProject(newRecord());
    await updateProject(added.id, { tags: ['new'] });
    expect(recordFolders(desktop)).toEqual([added.dataDir]);
    await updateProject(added.id, { tarData: bytes(10, 9) });
    const folders = recordFolders(desktop);
    expect(folders).toHaveLength(1);
    expect(folders[0]).not.toBe(added.dataDir);
    const back = await getProject(added.id);
    expect(back!.tarData).toEqual(bytes(10, 9));
    expect(back!.samples![0].wavData).toEqual(bytes(300, 5));
    expect(back!.tags).toEqual(['new']);
    await deleteProject(added.id);
    expect(recordFolders(desktop)).toEqual([]);
  });

  it('removes the folder it wrote when the record cannot be added', async () => {
    const first = await addProject(newRecord({ id: 'same' }));
    await expect(addProject(newRecord({ id: 'same' }))).rejects.toThrow();
    expect(recordFolders(desktop)).toEqual([first.dataDir]);
  });

  it('stops sizing at the limit without reading the samples', async () => {
    const added = await addProject(newRecord({ tarData: bytes(5000) }));
    expect(await getProjectSize(added.id)).toBe(5500);
    desktop.files.delete(`${LIBRARY_ROOT}/${added.dataDir}/sample-0-12.wav`);
    expect(await getProjectSize(added.id, 4000)).toBe(5000);
    await expect(getProject(added.id)).rejects.toThrow(); // a vanished file fails the load
    expect(await getProjectSize('none')).toBeNull();
  });
});

describe('opening the shared database', () => {
  it('upgrades a first-version database, adding the model index and the other stores', async () => {
    const v1 = await openDB(LIBRARY_DB_NAME, 1, {
      upgrade(db) {
        const store = db.createObjectStore('projects', { keyPath: 'id' });
        store.createIndex('name', 'name');
        store.createIndex('tags', 'tags', { multiEntry: true });
        void store.add({ id: 'old', name: 'Kept', tags: [], tarData: new Uint8Array(1) });
      },
    });
    v1.close();
    useBrowserLibrary();
    const db = await openLibraryDatabase();
    expect(db.version).toBe(6);
    expect([...db.objectStoreNames].sort()).toEqual([
      'device_backups',
      'project_sets',
      'projects',
      'sample_pack_metadata',
      'sample_packs',
    ]);
    const tx = db.transaction(['projects', 'sample_packs', 'device_backups']);
    expect([...tx.objectStore('projects').indexNames]).toContain('sourceDeviceModel');
    expect([...tx.objectStore('sample_packs').indexNames].sort()).toEqual([
      'createdAt',
      'modifiedAt',
      'name',
      'tags',
    ]);
    expect([...tx.objectStore('device_backups').indexNames].sort()).toEqual([
      'createdAt',
      'serial',
    ]);
    expect((await getProject('old'))?.name).toBe('Kept');
  });

  it('creates every store with its indexes on a new database and shares one connection', async () => {
    const [a, b] = await Promise.all([openLibraryDatabase(), openLibraryDatabase()]);
    expect(a).toBe(b);
    const indexes = [...a.transaction('projects').store.indexNames].sort();
    expect(indexes).toEqual([
      'bpm',
      'createdAt',
      'modifiedAt',
      'name',
      'sourceDevice',
      'sourceDeviceModel',
      'tags',
    ]);
  });

  it('steps aside when another window opens a newer version, so that window can upgrade', async () => {
    const first = openLibraryDatabase();
    await first;
    const changed = vi.fn();
    window.addEventListener('db-version-changed', changed);
    const newer = await openDB(LIBRARY_DB_NAME, 7); // resolves only once this page has closed
    window.removeEventListener('db-version-changed', changed);
    expect(changed).toHaveBeenCalledTimes(1);
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const again = openLibraryDatabase();
    expect(again).not.toBe(first); // the next call opens afresh instead of reusing the closed one
    await again.catch(() => undefined);
    quiet.mockRestore();
    newer.close();
  });
});

describe('stored records read through their schema', () => {
  beforeEach(async () => {
    await freshLibraryDatabase();
    useBrowserLibrary();
  });

  /** Writes a record past the store, as a damaged database or another writer could. */
  async function storeRaw(record: Record<string, unknown>) {
    const db = await openLibraryDatabase();
    await db.put(PROJECTS_STORE, record);
  }

  it('names a record that does not fit, lists the others, and still deletes it', async () => {
    const good = await addProject(newRecord({ name: 'Good' }));
    await storeRaw({ ...good, id: 'bad', name: 'Bad', bpm: '120', samples: [{ soundId: 'x' }] });
    const damage =
      'The library project “Bad” is damaged: field "bpm" holds the text "120" where a number belongs; entry samples[0], field "soundId" holds the text "x" where a slot number from 1 to 999 belongs; entry samples[0], field "wavData" holds nothing where a byte array belongs.';
    await expect(getProject('bad')).rejects.toThrow(damage);
    await expect(getProjectMetadata('bad')).rejects.toThrow(damage);
    // one damaged record keeps no other from any list: without a place for the damage it is
    // left out and logged, and a lister that passes one names it
    expect((await listProjects()).map((p) => p.name)).toEqual(['Good']);
    const left: string[] = [];
    const listed = await listProjects(undefined, true, {
      onDamaged: (error) => left.push(error.message),
    });
    expect(listed.map((p) => p.name)).toEqual(['Good']);
    expect(left).toEqual([damage]);
    await deleteProject('bad');
    expect((await listProjects()).map((p) => p.name)).toEqual(['Good']);
  });

  it.each([
    [
      [5000],
      'entry samples[0], field "soundId" holds the number 5000 where a slot number from 1 to 999 belongs',
    ],
    [
      [-2],
      'entry samples[0], field "soundId" holds the number -2 where a slot number from 1 to 999 belongs',
    ],
    [
      [2, 3, 2],
      'entry samples[2], field "soundId" holds the number 2 where a slot whose sound is kept once belongs',
    ],
  ])(
    'names a record whose sounds are for slots %j, which no device has or one slot twice',
    async (ids, fault) => {
      const good = await addProject(newRecord({ name: 'Good' }));
      const samples = ids.map((soundId) => ({ soundId, wavData: bytes(8) }));
      await storeRaw({ ...good, id: 'odd', name: 'P01', samples });
      const left: string[] = [];
      const listed = await listProjects(undefined, true, {
        onDamaged: (e) => left.push(e.message),
      });
      expect(listed.map((p) => p.name)).toEqual(['Good']);
      expect(left).toEqual([`The library project “P01” is damaged: ${fault}.`]);
    },
  );

  it('reads a record stored before checksums travelled as not checked, and keeps them once given', async () => {
    const old = await addProject(newRecord({ name: 'Old' }));
    expect((await getProject(old.id))!.checkedChecksum).toBeUndefined();
    const checked = await addProject(
      newRecord({
        name: 'Checked',
        checkedChecksum: 7,
        samples: [{ soundId: 2, wavData: bytes(8), checkedChecksum: 9 }],
      }),
    );
    const again = (await getProject(checked.id))!;
    expect(again.checkedChecksum).toBe(7);
    expect(again.samples![0].checkedChecksum).toBe(9);
    // a checksum that is none is damage, never a record read as checked
    await storeRaw({ ...again, checkedChecksum: -1 });
    await expect(getProject(checked.id)).rejects.toThrow(
      'field "checkedChecksum" holds the number -1 where a CRC-32 (a whole number from 0 to 4294967295) belongs',
    );
  });
});
