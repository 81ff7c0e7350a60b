// The sample cache: raw audio bytes and metadata of each device's sounds (so previews,
// backups and exports need no transfer), and decoded waveforms by sound id. Every sample
// write and delete touches the data store and its audio-free meta store in one
// transaction, so statistics and listings never load audio bytes. A sound filed under a
// checksum is stored only when its bytes match it.
import { openDB, type IDBPDatabase, type IDBPTransaction } from 'idb';
import { matchesDeviceChecksum } from '../../core/archives/crc32';
import type { SampleMetadata } from '../metadata/sampleMetadata';

export const SAMPLE_CACHE_DB = 'tamblewick-sample-cache';
export const SAMPLE_CACHE_DB_VERSION = 3;
const DATA = 'sampleData';
const META = 'sampleMeta';
const DECODED = 'decodedAudioCache';
const DEFAULT_DECODED_MAX_AGE_MS = 30 * 24 * 60 * 60 * 1000;

export interface SampleMetaRow {
  key: string;
  serial: string;
  slot: number;
  nodeId: number;
  size: number;
  metadata: SampleMetadata | null;
  cachedAt: number;
  checksum: number | null;
}

export interface SampleDataRow extends SampleMetaRow {
  data: Uint8Array;
}

export interface DecodedAudioRow {
  soundId: number;
  crc32: number;
  numberOfChannels: number;
  sampleRate: number;
  length: number;
  channelData: Float32Array[];
  rootNote: number | null;
  tngeMetadata: unknown;
  cachedAt: number;
  _generation?: number;
}

export interface CacheStats {
  cachedCount: number;
  cachedSize: number;
  cachedSlots: number[];
}

export interface SampleExpectations {
  expectedSize?: number;
  expectedCrc?: number | null;
}

export function sampleCacheKey(serial: string, slot: number): string {
  return `${serial}_${String(slot).padStart(3, '0')}`;
}

type UpgradeTx = IDBPTransaction<unknown, string[], 'versionchange'>;

// Creates whatever store is missing. A new meta store is filled from the data rows that
// an older version already holds, without their bytes.
async function upgradeSampleCache(db: IDBPDatabase, tx: UpgradeTx): Promise<void> {
  if (!db.objectStoreNames.contains(DATA)) {
    const data = db.createObjectStore(DATA, { keyPath: 'key' });
    data.createIndex('serial', 'serial', { unique: false });
    data.createIndex('serial_slot', ['serial', 'slot'], { unique: true });
    data.createIndex('cachedAt', 'cachedAt', { unique: false });
  }
  if (!db.objectStoreNames.contains(DECODED)) {
    db.createObjectStore(DECODED, { keyPath: 'soundId' }).createIndex('cachedAt', 'cachedAt', {
      unique: false,
    });
  }
  if (!db.objectStoreNames.contains(META)) {
    db.createObjectStore(META, { keyPath: 'key' }).createIndex('serial', 'serial', {
      unique: false,
    });
    const meta = tx.objectStore(META);
    let cursor = await tx.objectStore(DATA).openCursor();
    while (cursor) {
      await meta.put(toMetaRow(cursor.value as SampleDataRow));
      cursor = await cursor.continue();
    }
  }
}

let opening: Promise<IDBPDatabase> | null = null;

export function openSampleCacheDb(): Promise<IDBPDatabase> {
  opening ??= openDB(SAMPLE_CACHE_DB, SAMPLE_CACHE_DB_VERSION, {
    upgrade(db, _old, _new, tx) {
      void upgradeSampleCache(db, tx as unknown as UpgradeTx);
    },
  }).catch((error) => {
    opening = null;
    throw error;
  });
  return opening;
}

/** Forgets the shared open handle (tests that delete the database). */
export function closeSampleCacheDb(): void {
  const pending = opening;
  opening = null;
  void pending?.then((db) => db.close()).catch(() => undefined);
}

/** Closes and deletes the whole database (tests start from an empty cache). */
export async function deleteSampleCacheDatabase(): Promise<void> {
  closeSampleCacheDb();
  await new Promise((r) => setTimeout(r, 0));
  await new Promise<void>((resolve) => {
    const request = indexedDB.deleteDatabase(SAMPLE_CACHE_DB);
    request.onsuccess = request.onerror = request.onblocked = () => resolve();
  });
}

function toMetaRow(row: SampleDataRow): SampleMetaRow {
  const { key, serial, slot, nodeId, size, metadata, cachedAt, checksum } = row;
  return {
    key,
    serial,
    slot,
    nodeId,
    size,
    metadata: metadata ?? null,
    cachedAt,
    checksum: checksum ?? null,
  };
}

function passes(row: SampleDataRow, expect?: SampleExpectations): boolean {
  if (!expect) return true;
  if (expect.expectedSize !== undefined && row.size !== expect.expectedSize) return false;
  if (
    expect.expectedCrc !== undefined &&
    expect.expectedCrc !== null &&
    row.checksum !== null &&
    row.checksum !== undefined &&
    row.checksum !== expect.expectedCrc
  )
    return false;
  return true;
}

function aborted(name: string, error: unknown): Error {
  return error instanceof Error ? error : new Error(`${name} transaction aborted`);
}

export async function getSampleData(
  serial: string,
  slot: number,
  expect?: SampleExpectations,
): Promise<SampleDataRow | null> {
  try {
    const row = (await (await openSampleCacheDb()).get(DATA, sampleCacheKey(serial, slot))) as
      SampleDataRow | undefined;
    return row && passes(row, expect) ? row : null;
  } catch (error) {
    console.error('[SampleDataCache] Error getting sample:', error);
    return null;
  }
}

/**
 * The row a sound is stored as, its key and size taken from the slot and the bytes. It is filed
 * under the device's "crc" unless another checksum is given; a checksum that is not a number
 * files it under none.
 */
export function sampleDataRow(
  serial: string,
  slot: number,
  nodeId: number,
  data: Uint8Array,
  metadata: SampleMetadata | null,
  checksum: unknown = metadata?.crc ?? null,
): SampleDataRow {
  return {
    key: sampleCacheKey(serial, slot),
    serial,
    slot,
    nodeId,
    data,
    size: data.length,
    metadata: metadata ?? null,
    cachedAt: Date.now(),
    checksum: typeof checksum === 'number' ? checksum : null,
  };
}

/** A sound refused by the store: its bytes are not the ones its checksum describes. */
export class SampleChecksumMismatch extends Error {
  constructor(readonly slots: number[]) {
    super(
      `The bytes of the sound in ${slots.length === 1 ? 'slot' : 'slots'} ${slots.join(', ')} do not match the checksum they were filed under, so they were not stored.`,
    );
    this.name = 'SampleChecksumMismatch';
  }
}

/**
 * Stores the rows (each with its meta row) in one transaction: all of them, or, when the
 * transaction fails or a row's bytes do not match its checksum, none.
 */
export async function putSampleRows(rows: readonly SampleDataRow[]): Promise<void> {
  const mismatched = rows
    .filter((row) => row.checksum !== null && !matchesDeviceChecksum(row.data, row.checksum))
    .map((row) => row.slot);
  if (mismatched.length > 0) throw new SampleChecksumMismatch(mismatched);
  try {
    const tx = (await openSampleCacheDb()).transaction([DATA, META], 'readwrite');
    const data = tx.objectStore(DATA);
    const meta = tx.objectStore(META);
    const puts = rows.flatMap((row) => [data.put(row), meta.put(toMetaRow(row))]);
    // commit as soon as the requests are placed, not once the page next goes idle (a web view
    // without commit() commits on its own as before)
    (tx as { commit?: () => void }).commit?.();
    await Promise.all([...puts, tx.done]);
  } catch (error) {
    console.error('[SampleDataCache] Error storing sample:', error);
    throw aborted('setSampleData', error);
  }
}

/** Stores one sound, its row made as `sampleDataRow` makes it. */
export function setSampleData(...row: Parameters<typeof sampleDataRow>): Promise<void> {
  return putSampleRows([sampleDataRow(...row)]);
}

export async function deleteSampleData(serial: string, slot: number): Promise<void> {
  const key = sampleCacheKey(serial, slot);
  try {
    const tx = (await openSampleCacheDb()).transaction([DATA, META], 'readwrite');
    await Promise.all([
      tx.objectStore(DATA).delete(key),
      tx.objectStore(META).delete(key),
      tx.done,
    ]);
  } catch (error) {
    console.error('[SampleDataCache] Error deleting sample:', aborted('deleteSampleData', error));
  }
}

async function metaRowsOf(serial: string): Promise<SampleMetaRow[]> {
  return (await (
    await openSampleCacheDb()
  ).getAllFromIndex(META, 'serial', serial)) as SampleMetaRow[];
}

function statsOf(rows: SampleMetaRow[]): CacheStats {
  return {
    cachedCount: rows.length,
    cachedSize: rows.reduce((sum, r) => sum + r.size, 0),
    cachedSlots: rows.map((r) => r.slot).sort((a, b) => a - b),
  };
}

const EMPTY_STATS: CacheStats = { cachedCount: 0, cachedSize: 0, cachedSlots: [] };

export async function getSampleCacheStats(serial: string): Promise<CacheStats> {
  try {
    return statsOf(await metaRowsOf(serial));
  } catch (error) {
    console.error('[SampleDataCache] Error getting cache stats:', error);
    return { ...EMPTY_STATS, cachedSlots: [] };
  }
}

export async function getSampleCacheEntries(serial: string): Promise<SampleMetaRow[]> {
  try {
    return await metaRowsOf(serial);
  } catch (error) {
    console.error('[SampleDataCache] Error getting cache entries:', error);
    return [];
  }
}

export async function getSampleDataBatch(
  serial: string,
  slots: number[],
  expectations?: Map<number, SampleExpectations>,
): Promise<Map<number, SampleDataRow>> {
  const found = new Map<number, SampleDataRow>();
  try {
    const store = (await openSampleCacheDb()).transaction(DATA).objectStore(DATA);
    for (const slot of slots) {
      const row = (await store.get(sampleCacheKey(serial, slot))) as SampleDataRow | undefined;
      if (row && passes(row, expectations?.get(slot))) found.set(slot, row);
    }
  } catch (error) {
    console.error('[SampleDataCache] Error getting batch:', error);
  }
  return found;
}

export async function clearDeviceSampleCache(serial: string): Promise<void> {
  try {
    const tx = (await openSampleCacheDb()).transaction([DATA, META], 'readwrite');
    for (const name of [DATA, META]) {
      const index = tx.objectStore(name).index('serial');
      let cursor = await index.openCursor(serial);
      while (cursor) {
        await cursor.delete();
        cursor = await cursor.continue();
      }
    }
    await tx.done;
  } catch (error) {
    console.error(
      '[SampleDataCache] Error clearing device cache:',
      aborted('clearDeviceSampleCache', error),
    );
  }
}

export async function getAllSampleCacheStats(): Promise<CacheStats> {
  let db: IDBPDatabase;
  try {
    db = await openSampleCacheDb();
  } catch (error) {
    console.error('[SampleDataCache] Error getting all cache stats:', error);
    return { ...EMPTY_STATS, cachedSlots: [] };
  }
  try {
    return statsOf((await db.getAll(META)) as SampleMetaRow[]);
  } catch (error) {
    console.error('[SampleDataCache] Failed to get all cache stats:', error);
    throw error;
  }
}

export async function clearAllSampleCaches(): Promise<void> {
  let db: IDBPDatabase;
  try {
    db = await openSampleCacheDb();
  } catch (error) {
    console.error('[SampleDataCache] Error clearing all caches:', error);
    return;
  }
  try {
    const tx = db.transaction([DATA, META], 'readwrite');
    await Promise.all([tx.objectStore(DATA).clear(), tx.objectStore(META).clear(), tx.done]);
  } catch (error) {
    throw aborted('clearAllSampleCaches', error);
  }
}

// ---- decoded audio ----

export async function getDecodedAudioBySoundId(soundId: number): Promise<DecodedAudioRow | null> {
  try {
    return ((await (await openSampleCacheDb()).get(DECODED, soundId)) as DecodedAudioRow) ?? null;
  } catch (error) {
    console.error('[SampleDataCache] Error reading decoded audio:', error);
    return null;
  }
}

export async function getDecodedAudio(
  soundId: number,
  crc32: number,
): Promise<DecodedAudioRow | null> {
  const row = await getDecodedAudioBySoundId(soundId);
  return row && row.crc32 === crc32 ? row : null;
}

export interface DecodedAudioGuard {
  (): { proceed: boolean; generation: number } | Promise<{ proceed: boolean; generation: number }>;
}

export async function putDecodedAudio(
  row: DecodedAudioRow,
  guard?: DecodedAudioGuard,
): Promise<void> {
  let generation = row._generation;
  if (guard) {
    const answer = await guard();
    if (!answer.proceed) return;
    generation = answer.generation;
  }
  await (await openSampleCacheDb()).put(DECODED, { ...row, _generation: generation });
}

export async function deleteDecodedAudio(soundId: number): Promise<void> {
  try {
    await (await openSampleCacheDb()).delete(DECODED, soundId);
  } catch (error) {
    console.error('[SampleDataCache] Error deleting decoded audio:', error);
  }
}

export async function deleteDecodedAudioIfGeneration(
  soundId: number,
  generation: number,
): Promise<boolean> {
  try {
    const tx = (await openSampleCacheDb()).transaction(DECODED, 'readwrite');
    const row = (await tx.store.get(soundId)) as DecodedAudioRow | undefined;
    if (!row || row._generation !== generation) {
      await tx.done;
      return false;
    }
    await tx.store.delete(soundId);
    await tx.done;
    return true;
  } catch (error) {
    console.error('[SampleDataCache] Error deleting decoded audio:', error);
    return false;
  }
}

export async function purgeOldDecodedAudio(maxAgeMs = DEFAULT_DECODED_MAX_AGE_MS): Promise<number> {
  try {
    const tx = (await openSampleCacheDb()).transaction(DECODED, 'readwrite');
    let cursor = await tx.store
      .index('cachedAt')
      .openCursor(IDBKeyRange.upperBound(Date.now() - maxAgeMs));
    let count = 0;
    while (cursor) {
      await cursor.delete();
      count++;
      cursor = await cursor.continue();
    }
    await tx.done;
    return count;
  } catch (error) {
    console.error('[SampleDataCache] Error purging decoded audio:', error);
    return 0;
  }
}
