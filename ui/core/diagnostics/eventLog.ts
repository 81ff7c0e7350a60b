// The local event log: what the user made or did with the library and the device,
// kept only on this computer for five years.
import { errorText } from './errors';
import { openDB, type IDBPDatabase } from 'idb';
import { sessionLog } from './sessionLog';

export type InsightsEventType =
  | 'project_added'
  | 'project_modified'
  | 'project_deleted'
  | 'sample_pack_created'
  | 'sample_pack_deleted'
  | 'sample_pack_pushed'
  | 'sample_pack_exported'
  | 'project_set_created'
  | 'project_set_deleted'
  | 'project_set_pushed'
  | 'multisample_created'
  | 'sample_uploaded'
  | 'stem_exported'
  | 'als_exported'
  | 'share_card_exported'
  | 'wrapped_opened'
  | 'wrapped_card_viewed';

export interface InsightsEvent {
  id: string;
  timestamp: number;
  type: InsightsEventType;
  payload: Record<string, unknown>;
}

export interface EventFilter {
  since?: number;
  until?: number;
  types?: InsightsEventType[];
}

const DB_NAME = 'tamblewick-insights';
const DB_VERSION = 1;
const EVENTS_STORE = 'library_events';
export const CACHE_STORE = 'insights_cache';
export const DEFAULT_RETENTION_YEARS = 5;
const YEAR_MS = 365.25 * 86_400_000;

let dbPromise: Promise<IDBPDatabase> | null = null;
let prunedThisRun = false;

export function getInsightsDB(): Promise<IDBPDatabase> {
  if (!dbPromise) {
    const attempt = (async () => {
      if (typeof indexedDB === 'undefined')
        throw new Error('IndexedDB is not available in this environment');
      return openDB(DB_NAME, DB_VERSION, {
        upgrade(db, oldVersion, newVersion) {
          sessionLog(
            'info',
            `[Insights] Schema upgrade: v${oldVersion} -> v${newVersion ?? DB_VERSION}`,
          );
          if (!db.objectStoreNames.contains(EVENTS_STORE)) {
            const store = db.createObjectStore(EVENTS_STORE, { keyPath: 'id' });
            store.createIndex('timestamp', 'timestamp', { unique: false });
            store.createIndex('type', 'type', { unique: false });
          }
          if (!db.objectStoreNames.contains(CACHE_STORE))
            db.createObjectStore(CACHE_STORE, { keyPath: 'key' });
        },
      });
    })();
    dbPromise = attempt;
    attempt.catch((error) => {
      sessionLog('error', `[Insights] Database open failed: ${errorText(error, 'unknown')}`);
      if (dbPromise === attempt) dbPromise = null;
    });
  }
  return dbPromise;
}

async function logEvent(
  type: InsightsEventType,
  payload: Record<string, unknown> = {},
): Promise<void> {
  try {
    const db = await getInsightsDB();
    const tx = db.transaction(EVENTS_STORE, 'readwrite');
    const event: InsightsEvent = { id: crypto.randomUUID(), timestamp: Date.now(), type, payload };
    try {
      await tx.store.add(event);
      await tx.done;
    } catch (error) {
      const aborted = error instanceof DOMException && error.name === 'AbortError';
      sessionLog(
        'error',
        `[Insights] logEvent ${aborted ? 'aborted' : 'failed'}: ${errorText(error, 'unknown')}`,
      );
      throw error;
    }
  } catch (error) {
    sessionLog('error', `[Insights] logEvent error: ${errorText(error, 'unknown')}`);
    throw error;
  }
  if (!prunedThisRun) {
    prunedThisRun = true;
    pruneEventsOlderThan(DEFAULT_RETENTION_YEARS).catch(() => undefined);
  }
}

async function getEvents(filter: EventFilter = {}): Promise<InsightsEvent[]> {
  let db: IDBPDatabase;
  try {
    db = await getInsightsDB();
  } catch (error) {
    sessionLog('error', `[Insights] getEvents error: ${errorText(error, 'unknown')}`);
    return [];
  }
  let all: InsightsEvent[];
  try {
    all = (await db.getAll(EVENTS_STORE)) as InsightsEvent[];
  } catch (error) {
    sessionLog('error', `[Insights] getEvents failed: ${errorText(error, 'unknown')}`);
    throw error;
  }
  const { since, until, types } = filter;
  return all
    .filter(
      (e) =>
        (since === undefined || e.timestamp >= since) &&
        (until === undefined || e.timestamp <= until),
    )
    .filter((e) => !types || types.length === 0 || types.includes(e.type))
    .sort((a, b) => a.timestamp - b.timestamp);
}

async function clearAllEvents(): Promise<void> {
  let db: IDBPDatabase;
  try {
    db = await getInsightsDB();
  } catch (error) {
    sessionLog('error', `[Insights] clearAllEvents error: ${errorText(error, 'unknown')}`);
    throw error;
  }
  try {
    const tx = db.transaction(EVENTS_STORE, 'readwrite');
    await tx.store.clear();
    await tx.done;
    sessionLog('info', '[Insights] Event log cleared');
  } catch (error) {
    sessionLog('error', `[Insights] clearAllEvents failed: ${errorText(error, 'unknown')}`);
    throw error;
  }
}

async function pruneEventsOlderThan(years: number): Promise<number> {
  if (!Number.isFinite(years) || years <= 0) return 0;
  let db: IDBPDatabase;
  try {
    db = await getInsightsDB();
  } catch (error) {
    sessionLog('error', `[Insights] pruneEventsOlderThan error: ${errorText(error, 'unknown')}`);
    return 0;
  }
  const cutoff = Date.now() - years * YEAR_MS;
  const tx = db.transaction(EVENTS_STORE, 'readwrite');
  let deleted = 0;
  try {
    let cursor = await tx.store.index('timestamp').openCursor(IDBKeyRange.upperBound(cutoff, true));
    while (cursor) {
      await cursor.delete();
      deleted++;
      cursor = await cursor.continue();
    }
  } catch (error) {
    sessionLog('error', `[Insights] pruneEventsOlderThan failed: ${errorText(error, 'unknown')}`);
  }
  await tx.done;
  if (deleted > 0) sessionLog('info', `[Insights] Pruned ${deleted} events older than ${years}y`);
  return deleted;
}

// For tests: forget the opened database and the prune-once flag, as a new page load would.
export async function resetEventLogForTests(): Promise<void> {
  const db = dbPromise ? await dbPromise.catch(() => null) : null;
  db?.close();
  dbPromise = null;
  prunedThisRun = false;
}

export const eventLog = {
  logEvent,
  getEvents,
  clearAllEvents,
  pruneEventsOlderThan,
  getInsightsDB,
  CACHE_STORE,
  DEFAULT_RETENTION_YEARS,
} as const;

export { logEvent, getEvents, clearAllEvents, pruneEventsOlderThan };
