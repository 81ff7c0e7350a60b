// Reading what a page has stored in its IndexedDB databases, from a test, and what a returning
// user has in local storage.
import type { Page } from 'puppeteer-core';

/**
 * Every record of `store` in the page's database `database`, without their binary parts
 * (audio and other bytes read as null); none while the page has not made the database or
 * the store yet (a database the page has not made is left unmade).
 */
export const storedRecords = <T>(page: Page, database: string, store: string): Promise<T[]> =>
  page.evaluate(
    (name, storeName) =>
      new Promise<T[]>((resolve) => {
        const open = indexedDB.open(name);
        open.onupgradeneeded = () => open.transaction?.abort();
        open.onerror = () => resolve([]);
        open.onsuccess = () => {
          const db = open.result;
          const done = (records: unknown[]) => {
            db.close();
            const plain = (_key: string, value: unknown) =>
              ArrayBuffer.isView(value) || value instanceof ArrayBuffer || value instanceof Blob
                ? null
                : value;
            resolve(JSON.parse(JSON.stringify(records, plain)) as T[]);
          };
          try {
            const read = db.transaction(storeName).objectStore(storeName).getAll();
            read.onsuccess = () => done(read.result);
            read.onerror = () => done([]);
          } catch {
            done([]);
          }
        };
      }),
    database,
    store,
  );

/**
 * Puts `record` into `store` of the page's database `database` past the page, as a damaged
 * database or an older version could hold it. The fields named in `bytes` (dotted paths, such
 * as "samples.0.audioData") hold lists of numbers that go in as bytes.
 */
export const putStoredRecord = (
  page: Page,
  database: string,
  store: string,
  record: Record<string, unknown>,
  bytes: readonly string[] = [],
): Promise<void> =>
  page.evaluate(
    (name, storeName, value, paths) =>
      new Promise<void>((resolve, reject) => {
        for (const path of paths) {
          const keys = path.split('.');
          const last = keys.pop()!;
          const holder = keys.reduce<Record<string, unknown>>(
            (at, key) => at[key] as Record<string, unknown>,
            value,
          );
          holder[last] = new Uint8Array(holder[last] as number[]);
        }
        const open = indexedDB.open(name);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const tx = open.result.transaction(storeName, 'readwrite');
          tx.objectStore(storeName).put(value);
          tx.oncomplete = () => (open.result.close(), resolve());
          tx.onerror = () => reject(tx.error);
        };
      }),
    database,
    store,
    record,
    [...bytes],
  );

/** What a returning user has stored: terms accepted, first tours and the news seen. */
export const RETURNING_USER_STORAGE: Readonly<Record<string, string>> = {
  tamblewick_terms_accepted: JSON.stringify({
    accepted: true,
    acceptedAt: '2026-12-01T00:00:00.000Z',
  }),
  'tour_seen:welcome': 'true',
  'tour_seen:batch-processor': 'true',
  'tour_seen:sample-editor': 'true',
  tamblewick_whats_new_seen: '9.9.9',
};
