// Test support: a fresh library database per test, and a record folder store that is either
// absent (a plain browser) or backed by the fake desktop's in-memory file system.
import { deleteDB } from 'idb';
import { createAppDataFolderStore, LIBRARY_ROOTS } from '../../core';
import { installFakeDesktop, type FakeDesktop } from '../../core/testing/fakeDesktop';
import { closeLibraryDatabaseForTests, LIBRARY_DB_NAME } from '../projects/libraryDatabase';
import { setProjectFolderStore } from '../projects/projectFolders';

export const LIBRARY_ROOT = '/data/app/project-library';

export async function freshLibraryDatabase(): Promise<void> {
  await closeLibraryDatabaseForTests();
  await deleteDB(LIBRARY_DB_NAME);
}

export function useBrowserLibrary(): void {
  setProjectFolderStore({ get: async () => null });
}

export function useDesktopLibrary(): FakeDesktop {
  const desktop = installFakeDesktop();
  setProjectFolderStore(createAppDataFolderStore(LIBRARY_ROOTS.projects));
  return desktop;
}

/** Names of the record folders currently under the library root. */
export function recordFolders(desktop: FakeDesktop): string[] {
  const prefix = `${LIBRARY_ROOT}/`;
  return [...desktop.dirs]
    .filter((d) => d.startsWith(prefix) && !d.slice(prefix.length).includes('/'))
    .map((d) => d.slice(prefix.length))
    .sort();
}

export function filesIn(desktop: FakeDesktop, folder: string): string[] {
  const prefix = `${LIBRARY_ROOT}/${folder}/`;
  return [...desktop.files.keys()]
    .filter((f) => f.startsWith(prefix))
    .map((f) => f.slice(prefix.length))
    .sort();
}
