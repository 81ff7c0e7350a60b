// The shared library database: one connection per page, its stores and upgrade path. Sample
// packs, project sets and device backups keep their records here too.
import { openDB, type IDBPDatabase } from 'idb';
import { sessionLog } from '../../core';

export const LIBRARY_DB_NAME = 'tamblewick-projects';
export const LIBRARY_DB_VERSION = 6;
export const PROJECTS_STORE = 'projects';

const PROJECT_INDEXES: Array<[string, boolean]> = [
  ['name', false],
  ['bpm', false],
  ['createdAt', false],
  ['modifiedAt', false],
  ['tags', true],
  ['sourceDevice', false],
  ['sourceDeviceModel', false],
];

const OTHER_STORES: Array<[string, string[], string[]]> = [
  ['sample_packs', ['name', 'createdAt', 'modifiedAt'], ['tags']],
  ['sample_pack_metadata', ['name', 'createdAt', 'modifiedAt'], []],
  ['project_sets', ['name', 'createdAt', 'modifiedAt'], []],
  ['device_backups', ['serial', 'createdAt'], []],
];

let cached: Promise<IDBPDatabase> | null = null;

export function errorMessage(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  if (error instanceof DOMException && error.message) return error.message;
  return typeof error === 'string' && error ? error : 'unknown error';
}

export function openLibraryDatabase(): Promise<IDBPDatabase> {
  if (cached) return cached;
  const attempt = (async () => {
    if (typeof indexedDB === 'undefined') {
      throw new Error('IndexedDB is not available in this environment');
    }
    const db = await openDB(LIBRARY_DB_NAME, LIBRARY_DB_VERSION, {
      upgrade(database, oldVersion, _newVersion, transaction) {
        sessionLog('info', `[SharedDB] Schema upgrade: v${oldVersion} -> v${LIBRARY_DB_VERSION}`);
        if (database.objectStoreNames.contains(PROJECTS_STORE)) {
          const store = transaction.objectStore(PROJECTS_STORE);
          if (oldVersion < 2 && !store.indexNames.contains('sourceDeviceModel')) {
            store.createIndex('sourceDeviceModel', 'sourceDeviceModel', { unique: false });
            sessionLog('info', '[SharedDB] Migration v1->v2: added sourceDeviceModel index');
          }
        } else {
          const store = database.createObjectStore(PROJECTS_STORE, { keyPath: 'id' });
          for (const [name, multiEntry] of PROJECT_INDEXES) {
            store.createIndex(name, name, { unique: false, multiEntry });
          }
          sessionLog('info', `[SharedDB] Created ${PROJECTS_STORE} store with indexes`);
        }
        for (const [name, plain, multi] of OTHER_STORES) {
          if (database.objectStoreNames.contains(name)) continue;
          const store = database.createObjectStore(name, { keyPath: 'id' });
          for (const index of plain) store.createIndex(index, index, { unique: false });
          for (const index of multi) {
            store.createIndex(index, index, { unique: false, multiEntry: true });
          }
          sessionLog('info', `[SharedDB] Created ${name} store with indexes`);
        }
      },
      blocked() {
        console.warn(
          '[SharedDB] Database upgrade blocked by another tab/connection.  Close other Tamblewick windows to continue.',
        );
      },
      blocking() {
        sessionLog('info', '[SharedDB] versionchange — closing connection for upgrade');
        void attempt.then((open) => open.close());
        if (cached === attempt) cached = null;
        window.dispatchEvent(new Event('db-version-changed'));
      },
    });
    return db;
  })();
  cached = attempt;
  attempt.catch((error) => {
    console.error('[SharedDB] Failed to open database:', error);
    sessionLog('error', `[SharedDB] Database open failed: ${errorMessage(error)}`);
    if (cached === attempt) cached = null;
  });
  return attempt;
}

/** Closes and forgets the shared connection (tests start each case on a fresh database). */
export async function closeLibraryDatabaseForTests(): Promise<void> {
  const open = cached;
  cached = null;
  if (open) (await open.catch(() => null))?.close();
}
