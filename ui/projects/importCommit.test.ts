// Projects of one import go into the library together: all of them or none, also when the
// program is killed part way, and the next start removes what the cut-short import wrote.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeDesktop } from '../core/testing/fakeDesktop';
import { base64ToBytes, byteAnswerOf } from '../host';
import { writeTar as emulatorTar } from '../testing/device-emulator';
import { deviceProjectMembers } from '../project-codec/testing/projectFixtures';
import {
  freshLibraryDatabase,
  LIBRARY_ROOT,
  recordFolders,
  useBrowserLibrary,
  useDesktopLibrary,
} from '../library/testing/libraryHarness';
import type { NewLibraryProject } from '../library';

const archive = emulatorTar(deviceProjectMembers('EP-133').map((m) => ({ ...m })));
const projects = (n: number): NewLibraryProject[] =>
  Array.from({ length: n }, (_, i) => ({
    name: `P${String(i + 1).padStart(2, '0')}`,
    bpm: 120,
    groups: [],
    tags: ['imported'],
    tarData: archive,
    samples: [{ soundId: i + 1, wavData: new Uint8Array([i, 1, 2]) }],
  }));

/** A fresh run of the library modules over the same disk and database, as after a restart. */
async function startRun() {
  vi.resetModules();
  const commit = await import('../library');
  const store = await import('../library');
  const { registerProjects } = await import('./register');
  const sweeps = await import('../core/startup/startupSweeps');
  return { commit, store, registerProjects, sweeps };
}

let desktop: FakeDesktop;
beforeEach(async () => {
  await freshLibraryDatabase();
  desktop = useDesktopLibrary();
});
afterEach(() => desktop.uninstall());

describe('an import stored as one', () => {
  it('adds every project with its folder and leaves no note behind', async () => {
    const run = await startRun();
    const added = await run.commit.addProjectsTogether(projects(3), 'backup.pak');
    expect(added.map((p) => p.name)).toEqual(['P01', 'P02', 'P03']);
    const listed = await run.store.listProjects({ field: 'name', direction: 'asc' });
    expect(listed.map((p) => p.name)).toEqual(['P01', 'P02', 'P03']);
    expect(recordFolders(desktop)).toEqual(added.map((p) => p.dataDir).sort());
    expect([...desktop.files.keys()].filter((f) => f.includes('.import-'))).toEqual([]);
    const back = await run.store.getProject(added[1].id);
    expect(back?.samples?.[0].wavData).toEqual(new Uint8Array([1, 1, 2]));
  });

  it('adds nothing when the last project cannot be stored, and removes what it wrote', async () => {
    const run = await startRun();
    let archives = 0;
    desktop.host.handle('plugin:fs|write_file', (a) => {
      if (String(a.path).endsWith('/project.tar') && ++archives === 3) throw 'No space left';
      desktop.files.set(String(a.path), base64ToBytes(String(a.data)));
    });
    await expect(run.commit.addProjectsTogether(projects(3), 'backup.pak')).rejects.toThrow(
      'No space left',
    );
    expect(await run.store.listProjects()).toEqual([]);
    expect(recordFolders(desktop)).toEqual([]);
    expect([...desktop.files.keys()].filter((f) => f.startsWith(LIBRARY_ROOT))).toEqual([]);
  });

  it('shows nothing while cut off part way, and the next start removes it and names it', async () => {
    const first = await startRun();
    let archives = 0;
    let reachedThird: () => void = () => undefined;
    const third = new Promise<void>((resolve) => (reachedThird = resolve));
    const write = (a: Record<string, unknown>) =>
      void desktop.files.set(String(a.path), base64ToBytes(String(a.data)));
    desktop.host.handle('plugin:fs|write_file', (a) => {
      if (String(a.path).endsWith('/project.tar') && ++archives === 3) {
        reachedThird();
        return new Promise(() => undefined); // the program is killed here
      }
      write(a);
    });
    void first.commit.addProjectsTogether(projects(5), 'Live set.pak');
    await third;
    // Two projects are written whole and a third part way; the library shows none of them.
    expect(recordFolders(desktop)).toHaveLength(3);
    expect(await first.store.listProjects()).toEqual([]);

    desktop.host.handle('plugin:fs|write_file', write);
    const next = await startRun();
    next.registerProjects();
    expect(await next.sweeps.runStartupSweeps()).toEqual([
      'The import of “Live set.pak” was interrupted before its 5 projects were added, so nothing of it was kept. Import it again from the Project Library.',
    ]);
    expect(recordFolders(desktop)).toEqual([]);
    expect([...desktop.files.keys()].filter((f) => f.startsWith(LIBRARY_ROOT))).toEqual([]);
    expect(await next.store.listProjects()).toEqual([]);
    // Swept once: a later start has nothing to say.
    const later = await startRun();
    later.registerProjects();
    expect(await later.sweeps.runStartupSweeps()).toEqual([]);
  });

  it('keeps an import whose records were stored before the kill took its note', async () => {
    const run = await startRun();
    desktop.host.handle('plugin:fs|remove', (a) => {
      if (String(a.path).includes('/.import-')) throw 'killed';
      desktop.files.delete(String(a.path));
    });
    await run.commit.addProjectsTogether(projects(2), 'two.pak');
    expect([...desktop.files.keys()].filter((f) => f.includes('/.import-'))).toHaveLength(1);
    desktop.host.handle('plugin:fs|remove', (a) => {
      const path = String(a.path);
      desktop.files.delete(path);
      desktop.dirs.delete(path);
      for (const k of [...desktop.files.keys()])
        if (k.startsWith(`${path}/`)) desktop.files.delete(k);
    });
    const next = await startRun();
    expect(await next.commit.sweepInterruptedImports()).toEqual([]);
    expect((await next.store.listProjects()).map((p) => p.name).sort()).toEqual(['P01', 'P02']);
    expect([...desktop.files.keys()].filter((f) => f.includes('/.import-'))).toEqual([]);
  });

  it('settles every cut-short import on its own when the host refuses one of its entries', async () => {
    const uuid = (n: number) => `0000000${n}-0000-4000-8000-00000000000${n}`;
    const plant = (archive: string, n: number, folders: string[]) => {
      desktop.dirs.add(LIBRARY_ROOT);
      for (const name of folders) {
        desktop.dirs.add(`${LIBRARY_ROOT}/${name}`);
        desktop.files.set(`${LIBRARY_ROOT}/${name}/project.tar`, new Uint8Array([n]));
      }
      desktop.files.set(
        `${LIBRARY_ROOT}/.import-${uuid(n)}.json`,
        new TextEncoder().encode(JSON.stringify({ version: 1, archive, folders })),
      );
    };
    const linked = `Linked__${uuid(1)}`;
    plant('first.pak', 1, [linked, `Plain__${uuid(1)}`]);
    desktop.dirs.add(`${LIBRARY_ROOT}/.import-${uuid(2)}.json`); // no file: the host will not read it
    plant('last.pak', 3, [`Last__${uuid(3)}`]);
    desktop.host.handle('plugin:fs|read_file', (a) => {
      const path = String(a.path);
      if (desktop.dirs.has(path)) throw { kind: 'io', message: `Is a directory: ${path}` };
      const bytes = desktop.files.get(path);
      if (!bytes) throw { kind: 'not-found', message: `No such file: ${path}` };
      return byteAnswerOf(bytes);
    });
    desktop.host.handle('plugin:fs|remove', (a) => {
      const path = String(a.path);
      if (path.endsWith(linked)) throw { kind: 'out-of-scope', message: `forbidden path: ${path}` };
      desktop.files.delete(path);
      desktop.dirs.delete(path);
      for (const k of [...desktop.files.keys()])
        if (k.startsWith(`${path}/`)) desktop.files.delete(k);
    });
    const run = await startRun();
    expect(await run.commit.sweepInterruptedImports()).toEqual([
      `The import of “first.pak” was interrupted before its 2 projects were added, so nothing of it was kept. One folder it had written could not be removed and stays in the Project Library folder: ${linked}. Delete it yourself if you do not need it, then import the archive again from the Project Library.`,
      'The import of “last.pak” was interrupted before its project was added, so nothing of it was kept. Import it again from the Project Library.',
    ]);
    const left = [...desktop.files.keys()].filter((f) => f.startsWith(LIBRARY_ROOT)).sort();
    expect(left).toEqual([`${LIBRARY_ROOT}/${linked}/project.tar`]);
    // The entry it could not read is no note of ours and stays; the notes it read are gone.
    expect(desktop.dirs.has(`${LIBRARY_ROOT}/.import-${uuid(2)}.json`)).toBe(true);
    expect(await (await startRun()).commit.sweepInterruptedImports()).toEqual([]);
  });

  it('names a note that lists no folder, and a long archive name, as the user can read them', async () => {
    const uuid = (n: number) => `0000000${n}-0000-4000-8000-00000000000${n}`;
    const note = (n: number, archive: string, folders: unknown[]) =>
      desktop.files.set(
        `${LIBRARY_ROOT}/.import-${uuid(n)}.json`,
        new TextEncoder().encode(JSON.stringify({ version: 1, archive, folders })),
      );
    desktop.dirs.add(LIBRARY_ROOT);
    note(1, 'empty.pak', []);
    note(2, 'damaged.pak', ['../outside', 7]);
    const long = `${'a'.repeat(5000)}.pak`;
    note(3, long, [`Long__${uuid(3)}`]);
    const run = await startRun();
    const lines = await run.commit.sweepInterruptedImports();
    expect(lines).toEqual([
      'The import of “empty.pak” was interrupted before any of its projects was added, so nothing of it was kept. Import it again from the Project Library.',
      'The import of “damaged.pak” was interrupted before any of its projects was added, so nothing of it was kept. Import it again from the Project Library.',
      `The import of “${'a'.repeat(53)}…${'a'.repeat(22)}.pak” was interrupted before its project was added, so nothing of it was kept. Import it again from the Project Library.`,
    ]);
  });

  it('stores every project in one transaction in a plain browser too', async () => {
    useBrowserLibrary();
    const { addProjectsTogether } = await import('../library');
    const { listProjects } = await import('../library');
    await addProjectsTogether(projects(2), 'two.pak');
    expect((await listProjects()).map((p) => p.name).sort()).toEqual(['P01', 'P02']);
  });
});
