// The device listing cache: the last known listing of each device's "sounds" folder with
// every file's metadata, so the file manager can show slots at once and fetch only changes.
import { openDB, type IDBPDatabase } from 'idb';
import type { SampleMetadata } from '../metadata/sampleMetadata';
import type { DeviceFileEntry } from '../protocol/parsers';
import { slotFromPcmName } from './slotNames';

export const DEVICE_CACHE_DB = 'tamblewick-device-cache';
const STORE = 'deviceCache';

export interface CachedFileEntry {
  nodeId: number;
  name: string;
  size: number;
  isDirectory: boolean;
  flags: number;
  slot: number | null;
  /** Absent: not loaded yet; null: loading failed. */
  metadata?: SampleMetadata | null;
  sampleName?: string;
  cachedAt: number;
}

export interface DeviceCacheEntry {
  serial: string;
  soundsFolderId: number;
  files: CachedFileEntry[];
  lastUpdated: number;
}

let opening: Promise<IDBPDatabase> | null = null;

function openDeviceCacheDb(): Promise<IDBPDatabase> {
  opening ??= openDB(DEVICE_CACHE_DB, 1, {
    upgrade(db) {
      if (!db.objectStoreNames.contains(STORE)) {
        const store = db.createObjectStore(STORE, { keyPath: 'serial' });
        store.createIndex('lastUpdated', 'lastUpdated', { unique: false });
      }
    },
  }).catch((error) => {
    opening = null; // the next call tries again
    throw error;
  });
  return opening;
}

export async function getDeviceCache(serial: string): Promise<DeviceCacheEntry | null> {
  try {
    return ((await (await openDeviceCacheDb()).get(STORE, serial)) as DeviceCacheEntry) ?? null;
  } catch (error) {
    console.error('[DeviceCache] Error reading cache:', error);
    return null;
  }
}

export async function saveDeviceCache(entry: DeviceCacheEntry): Promise<void> {
  try {
    await (await openDeviceCacheDb()).put(STORE, { ...entry, lastUpdated: Date.now() });
  } catch (error) {
    console.error('[DeviceCache] Error saving cache:', error);
  }
}

export async function clearDeviceCache(serial: string): Promise<void> {
  let db: IDBPDatabase;
  try {
    db = await openDeviceCacheDb();
  } catch (error) {
    console.error('[DeviceCache] Error clearing cache:', error);
    return;
  }
  try {
    await db.delete(STORE, serial);
  } catch (error) {
    console.error('[DeviceCache] Failed to clear cache:', error);
    throw error;
  }
}

export async function clearAllDeviceCaches(): Promise<void> {
  try {
    await (await openDeviceCacheDb()).clear(STORE);
  } catch (error) {
    console.error('[DeviceCache] Failed to clear all caches:', error);
    throw error;
  }
}

export interface FileListDiff {
  added: CachedFileEntry[];
  removed: CachedFileEntry[];
  changed: CachedFileEntry[];
  unchanged: CachedFileEntry[];
}

export function diffFileLists(current: CachedFileEntry[], cached: CachedFileEntry[]): FileListDiff {
  const byNode = new Map(cached.map((e) => [e.nodeId, e]));
  const currentIds = new Set(current.map((e) => e.nodeId));
  const diff: FileListDiff = { added: [], removed: [], changed: [], unchanged: [] };
  for (const entry of current) {
    const old = byNode.get(entry.nodeId);
    if (!old) diff.added.push(entry);
    else if (old.size !== entry.size || old.metadata === null) diff.changed.push(entry);
    else
      diff.unchanged.push({
        ...entry,
        metadata: old.metadata,
        sampleName: old.sampleName,
        cachedAt: old.cachedAt,
      });
  }
  for (const old of cached) if (!currentIds.has(old.nodeId)) diff.removed.push(old);
  return diff;
}

export function toCachedFileEntry(
  entry: DeviceFileEntry & { slot?: number | null },
): CachedFileEntry {
  return {
    nodeId: entry.nodeId,
    name: entry.name,
    size: entry.size,
    isDirectory: entry.isDirectory,
    flags: entry.flags,
    slot: entry.slot ?? slotFromPcmName(entry.name),
    cachedAt: Date.now(),
  };
}
