// The local recycle bin: copies of device sounds that were deleted or written over, kept per
// device serial until restored, removed, emptied or older than the retention period. The device
// service fills it before every delete or overwrite; the file manager shows and restores it.
import { openDB, type IDBPDatabase } from 'idb';
import type { SampleMetadata } from '../metadata/sampleMetadata';

const padSlot = (slot: number): string => String(slot).padStart(3, '0');

export const RECYCLE_BIN_DB = 'tamblewick-recycle-bin';
const STORE = 'deletedSamples';
const DAY_MS = 86_400_000;

export interface RecycleBinItem {
  key: string;
  serial: string;
  slot: number;
  nodeId: number;
  name: string;
  data: Uint8Array;
  metadata: SampleMetadata | null;
  deletedAt: number;
  size: number;
}

let opening: Promise<IDBPDatabase> | null = null;

function openRecycleBin(): Promise<IDBPDatabase> {
  opening ??= openDB(RECYCLE_BIN_DB, 1, {
    upgrade(db) {
      if (!db.objectStoreNames.contains(STORE)) {
        const store = db.createObjectStore(STORE, { keyPath: 'key' });
        store.createIndex('serial', 'serial', { unique: false });
        store.createIndex('deletedAt', 'deletedAt', { unique: false });
      }
    },
  }).catch((error: unknown) => {
    console.error('[RecycleBin] Failed to open database:', error);
    opening = null; // a later call tries again
    throw error;
  });
  return opening;
}

/** Closes the shared connection (tests that delete the database need it closed). */
export async function closeRecycleBin(): Promise<void> {
  const pending = opening;
  opening = null;
  if (pending) (await pending.catch(() => null))?.close();
}

export function recycleBinKey(serial: string, slot: number, deletedAt: number): string {
  return `${serial}_${padSlot(slot)}_${deletedAt}`;
}

export async function addToRecycleBin(
  serial: string,
  slot: number,
  nodeId: number,
  name: string,
  data: Uint8Array,
  metadata: SampleMetadata | null,
  now = Date.now(),
): Promise<RecycleBinItem> {
  const item: RecycleBinItem = {
    key: recycleBinKey(serial, slot, now),
    serial,
    slot,
    nodeId,
    name,
    data,
    metadata,
    deletedAt: now,
    size: data.length,
  };
  try {
    const db = await openRecycleBin();
    // add, not put: two deletes of one slot in the same millisecond must not overwrite
    await db.add(STORE, item);
    return item;
  } catch (error) {
    console.error('[RecycleBin] Failed to add sample:', error);
    throw error;
  }
}

export async function getRecycleBinItems(serial: string): Promise<RecycleBinItem[]> {
  try {
    const items = (await (
      await openRecycleBin()
    ).getAllFromIndex(STORE, 'serial', serial)) as RecycleBinItem[];
    return items.sort((a, b) => b.deletedAt - a.deletedAt);
  } catch {
    return [];
  }
}

export async function getRecycleBinItem(key: string): Promise<RecycleBinItem | null> {
  try {
    return ((await (await openRecycleBin()).get(STORE, key)) as RecycleBinItem | undefined) ?? null;
  } catch {
    return null;
  }
}

export async function removeFromRecycleBin(key: string): Promise<void> {
  await (await openRecycleBin()).delete(STORE, key);
}

export async function emptyRecycleBin(serial: string): Promise<void> {
  const db = await openRecycleBin();
  const keys = await db.getAllKeysFromIndex(STORE, 'serial', serial);
  await Promise.allSettled(keys.map((key) => db.delete(STORE, key)));
}

/** Removes every item, of any device, deleted at or before `days` days ago. */
export async function cleanupRecycleBin(days = 30, now = Date.now()): Promise<number> {
  try {
    const db = await openRecycleBin();
    const tx = db.transaction(STORE, 'readwrite');
    const range = IDBKeyRange.upperBound(now - days * DAY_MS);
    let removed = 0;
    for (
      let cursor = await tx.store.index('deletedAt').openKeyCursor(range);
      cursor;
      cursor = await cursor.continue()
    ) {
      await tx.store.delete(cursor.primaryKey);
      removed++;
    }
    await tx.done;
    return removed;
  } catch {
    return 0;
  }
}

/**
 * The bin's copy of this sound of the slot (same bytes by the device's checksum, same size), or
 * null: a write that asked first and then went ahead keeps one copy, not two.
 */
export async function findRecycleBinCopy(
  serial: string,
  slot: number,
  crc: number,
  size: number,
): Promise<RecycleBinItem | null> {
  const items = await getRecycleBinItems(serial);
  return items.find((i) => i.slot === slot && i.size === size && i.metadata?.crc === crc) ?? null;
}

/** Replaces an item's record (the same bytes, settings read later). */
export async function updateRecycleBinMetadata(
  key: string,
  metadata: SampleMetadata | null,
): Promise<void> {
  const db = await openRecycleBin();
  const item = (await db.get(STORE, key)) as RecycleBinItem | undefined;
  if (item) await db.put(STORE, { ...item, metadata });
}

export async function getRecycleBinCount(serial: string): Promise<number> {
  try {
    return await (await openRecycleBin()).countFromIndex(STORE, 'serial', serial);
  } catch {
    return 0;
  }
}
