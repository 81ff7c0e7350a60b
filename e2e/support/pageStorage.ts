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
