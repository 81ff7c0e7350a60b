// The store of recoverable sessions: snapshots of unfinished work of the sample editor,
// the batch processor and the auto-sampler. Large audio sits in records of its own, keyed by
// content, so a session that only changed names or settings rewrites only its small record.
import { openDB, type IDBPDatabase } from 'idb';
import { AUDIO_STORE, DB_NAME, DB_VERSION, STORE, abortQuietly, partsOf } from './audioRecords';
import { writeSessionAudio } from './audioWriter';
import type { RecoverableSession, SessionMetadata, SessionType } from './sessionRecord';

export type { RecoverableSession, SessionType } from './sessionRecord';

/**
 * One piece of audio a session refers to, stored as parts (each its own record, so no single
 * write clones much); `parts` is read only when the key is not stored yet, and what it yields
 * is taken over (typed arrays may be handed to a worker), so it yields copies.
 */
export interface SessionAudioItem {
  key: string;
  parts?: () => Iterable<unknown>;
}

export const SESSION_RETENTION_MS = 7 * 86_400_000;
export const SESSION_RECOVERY_WINDOW_MS = 6 * 3_600_000;

let dbPromise: Promise<IDBPDatabase> | null = null;

export function openSessionDb(): Promise<IDBPDatabase> {
  if (!dbPromise) {
    const attempt = (async () => {
      if (typeof indexedDB === 'undefined')
        throw new Error('IndexedDB is not available in this environment');
      return openDB(DB_NAME, DB_VERSION, {
        upgrade(db, _old, _new, tx) {
          const store = db.objectStoreNames.contains(STORE)
            ? tx.objectStore(STORE)
            : (() => {
                const s = db.createObjectStore(STORE, { keyPath: 'metadata.id' });
                s.createIndex('type', 'metadata.type', { unique: false });
                s.createIndex('updatedAt', 'metadata.updatedAt', { unique: false });
                return s;
              })();
          if (!store.indexNames.contains('type_updatedAt')) {
            store.createIndex('type_updatedAt', ['metadata.type', 'metadata.updatedAt'], {
              unique: false,
            });
          }
          if (!store.indexNames.contains('audioKeys')) {
            store.createIndex('audioKeys', 'metadata.audioKeys', { multiEntry: true });
          }
          if (!db.objectStoreNames.contains(AUDIO_STORE)) db.createObjectStore(AUDIO_STORE);
        },
      });
    })();
    dbPromise = attempt;
    attempt.catch((error) => {
      console.error('[SessionStorage] Failed to open database:', error);
      if (dbPromise === attempt) dbPromise = null;
    });
  }
  return dbPromise;
}

export function createSessionMetadata(
  type: SessionType,
  itemCount: number,
  lastAction: string,
  name?: string,
): SessionMetadata {
  const now = Date.now();
  const meta: SessionMetadata = {
    id: `${type}-${now}`,
    type,
    createdAt: now,
    updatedAt: now,
    lastAction,
    itemCount,
  };
  if (name !== undefined) meta.name = name;
  return meta;
}

export async function saveSession(session: RecoverableSession<unknown>): Promise<void> {
  try {
    const db = await openSessionDb();
    session.metadata.updatedAt = Date.now();
    try {
      await db.put(STORE, session);
    } catch (error) {
      console.error('[SessionStorage] Failed to save session:', error);
      throw error;
    }
  } catch (error) {
    console.error('[SessionStorage] Error saving session:', error);
    throw error;
  }
}

/** Audio keys a save is writing: a prune meanwhile leaves them, as no session names them yet. */
const keysBeingWritten = new Map<string, number>();

function holdKeys(keys: readonly string[]): () => void {
  for (const key of keys) keysBeingWritten.set(key, (keysBeingWritten.get(key) ?? 0) + 1);
  return () => {
    for (const key of keys) {
      const left = (keysBeingWritten.get(key) ?? 1) - 1;
      if (left > 0) keysBeingWritten.set(key, left);
      else keysBeingWritten.delete(key);
    }
  };
}

/**
 * Writes the audio the session refers to that is not stored yet, each piece whole in a
 * transaction of its own (off the page where a worker can be started), then the session in a
 * transaction that first checks every piece it wrote or found is there: the record never
 * lands without its audio. Answers how many audio records were written.
 */
export async function saveSessionWithAudio(
  session: RecoverableSession<unknown>,
  audio: readonly SessionAudioItem[],
): Promise<number> {
  const db = await openSessionDb();
  const keys = [...new Set(audio.map((a) => a.key))];
  const release = holdKeys(keys);
  try {
    let written = 0;
    const owned: string[] = [];
    for (const item of audio) {
      if (!item.parts) continue;
      owned.push(item.key);
      if ((await db.count(AUDIO_STORE, partsOf(item.key))) > 0) continue;
      if (await writeSessionAudio(db, item.key, item.parts)) written++;
    }
    const tx = db.transaction([STORE, AUDIO_STORE], 'readwrite');
    try {
      const stored = tx.objectStore(AUDIO_STORE);
      for (const key of owned)
        if ((await stored.count(partsOf(key))) === 0)
          throw new Error(`the audio ${key} is not in the store`);
      session.metadata.audioKeys = keys;
      session.metadata.updatedAt = Date.now();
      await tx.objectStore(STORE).put(session);
      await tx.done;
    } catch (error) {
      abortQuietly(tx);
      throw error;
    }
    return written;
  } catch (error) {
    console.error('[SessionStorage] Failed to save session with audio:', error);
    throw error;
  } finally {
    release();
  }
}

/** Whether any part of the audio under `key` is stored (cheap: nothing is read). */
export async function hasSessionAudio(key: string): Promise<boolean> {
  const db = await openSessionDb();
  return (await db.count(AUDIO_STORE, partsOf(key))) > 0;
}

/** The stored parts of one piece of audio in order, or null when there are none. */
export async function getSessionAudio(key: string): Promise<unknown[] | null> {
  const db = await openSessionDb();
  const parts = await db.getAll(AUDIO_STORE, partsOf(key));
  return parts.length > 0 ? parts : null;
}

/**
 * Deletes the audio no stored session refers to (except what a save is writing); answers how
 * many pieces of audio.
 */
export async function pruneSessionAudio(): Promise<number> {
  const db = await openSessionDb();
  const tx = db.transaction([STORE, AUDIO_STORE], 'readwrite');
  const references = tx.objectStore(STORE).index('audioKeys');
  let deleted = 0;
  const store = tx.objectStore(AUDIO_STORE);
  // One look per piece of audio: its parts are skipped or deleted together.
  let cursor = await store.openKeyCursor();
  while (cursor) {
    const key = (Array.isArray(cursor.key) ? cursor.key[0] : cursor.key) as string;
    if (!keysBeingWritten.has(key) && (await references.count(key)) === 0) {
      await store.delete(Array.isArray(cursor.key) ? partsOf(key) : key);
      deleted++;
    }
    cursor = Array.isArray(cursor.key)
      ? await cursor.continue([key, Infinity])
      : await cursor.continue();
  }
  await tx.done;
  return deleted;
}

/**
 * The newest stored record of `type`, as it was stored: nothing has checked it yet, so it is read
 * through its schema (`readSavedSession`) before anything uses it. Null when there is none.
 */
export async function getMostRecentSession(
  type: SessionType,
  options: { updatedAfter?: number } = {},
): Promise<unknown> {
  let db: IDBPDatabase;
  try {
    db = await openSessionDb();
  } catch (error) {
    console.error('[SessionStorage] Error getting recent session:', error);
    return null;
  }
  const range =
    options.updatedAfter === undefined
      ? IDBKeyRange.bound([type, -Infinity], [type, Infinity])
      : IDBKeyRange.bound([type, options.updatedAfter], [type, Infinity], true, false);
  try {
    const cursor = await db
      .transaction(STORE)
      .store.index('type_updatedAt')
      .openCursor(range, 'prev');
    return (cursor?.value as unknown) ?? null;
  } catch (error) {
    console.error('[SessionStorage] Failed to get recent session:', error);
    throw error;
  }
}

export async function deleteSession(id: string): Promise<void> {
  let db: IDBPDatabase;
  try {
    db = await openSessionDb();
  } catch (error) {
    console.error('[SessionStorage] Error deleting session:', error);
    return;
  }
  try {
    await db.delete(STORE, id);
  } catch (error) {
    console.error('[SessionStorage] Failed to delete session:', error);
    throw error;
  }
}

let cleanupRun: Promise<number> | null = null;

async function cleanupOnce(): Promise<number> {
  try {
    const db = await openSessionDb();
    const tx = db.transaction(STORE, 'readwrite');
    let deleted = 0;
    try {
      let cursor = await tx.store
        .index('updatedAt')
        .openCursor(IDBKeyRange.upperBound(Date.now() - SESSION_RETENTION_MS, true));
      while (cursor) {
        await cursor.delete();
        deleted++;
        cursor = await cursor.continue();
      }
    } catch (error) {
      console.error('[SessionStorage] Failed to open cursor for cleanup:', error);
      throw error;
    }
    await tx.done.catch((error) => {
      throw error ?? new Error('Cleanup transaction aborted');
    });
    await pruneSessionAudio();
    return deleted;
  } catch (error) {
    console.error('[SessionStorage] Error cleaning up old sessions:', error);
    return 0;
  }
}

// At most one clean-up at a time; callers meanwhile share the running one.
export function cleanupOldSessions(): Promise<number> {
  if (!cleanupRun) {
    cleanupRun = cleanupOnce().finally(() => {
      cleanupRun = null;
    });
  }
  return cleanupRun;
}

export function formatTimeAgo(timestamp: number, now = Date.now()): string {
  const elapsed = Math.max(0, now - timestamp);
  const units: [number, string][] = [
    [86_400_000, 'day'],
    [3_600_000, 'hour'],
    [60_000, 'minute'],
  ];
  for (const [ms, unit] of units) {
    const n = Math.floor(elapsed / ms);
    if (n >= 1) return `${n} ${unit}${n > 1 ? 's' : ''} ago`;
  }
  return 'Just now';
}

export function describeSession(session: RecoverableSession<unknown>, now = Date.now()): string {
  const { type, itemCount, updatedAt } = session.metadata;
  const what = type === 'autosampler' ? 'samples recorded' : 'files loaded';
  return `${itemCount} ${what} • ${formatTimeAgo(updatedAt, now)}`;
}

export async function resetSessionStoreForTests(): Promise<void> {
  const db = dbPromise ? await dbPromise.catch(() => null) : null;
  db?.close();
  dbPromise = null;
  cleanupRun = null;
}
