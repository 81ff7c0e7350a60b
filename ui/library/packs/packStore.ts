// The pack store's operations. Reads go straight to the database; every write runs as one
// task of the library write queue, so library writes never interleave. Audio files are
// written before the transaction that points at them, and an old folder is removed only
// after its replacement is committed.
import { unwrap, type IDBPDatabase } from 'idb';
import {
  type AppDataFolder,
  errorText,
  type InsightsEventType,
  libraryWriteQueue,
  logEvent,
  RecordDamageError,
} from '../../core';
import { openLibraryDatabase } from '../projects/libraryDatabase';
import { inParallel } from './inParallel';
import { packLog, packNotFound } from './packErrors';
import {
  checkStoredPack,
  checkStoredSummary,
  readPackPlace,
  readStoredPack,
  type OnDamagedRecord,
} from './packRecords';
import {
  loadSampleAudio,
  loadSpilledPack,
  sampleAudioFile,
  packFolders,
  removePackFolder,
  sampleFilePath,
  spillPackToFiles,
} from './packFolders';
import {
  buildPackSummary,
  PACK_SUMMARY_STORE,
  PACKS_STORE,
  safeIdOrNew,
  type NewPackSample,
  type NewSamplePack,
  type PackSample,
  type SamplePack,
  type SamplePackPatch,
  type SamplePackSummary,
} from './packTypes';

const BOTH_STORES = [PACKS_STORE, PACK_SUMMARY_STORE];

export function recordPackEvent(type: InsightsEventType, payload: Record<string, unknown>): void {
  void logEvent(type, payload).catch(() => undefined);
}

function withIds(samples: NewPackSample[]): PackSample[] {
  return samples.map((s) => ({ ...s, id: safeIdOrNew(s.id) }));
}

function byNewestFirst<T extends { modifiedAt: number }>(items: T[]): T[] {
  // Array sort is stable, so equal times keep the store's order.
  return [...items].sort((a, b) => b.modifiedAt - a.modifiedAt);
}

async function putPackAndSummary(db: IDBPDatabase, pack: SamplePack, add: boolean) {
  const tx = db.transaction(BOTH_STORES, 'readwrite');
  const packs = tx.objectStore(PACKS_STORE);
  const summaries = tx.objectStore(PACK_SUMMARY_STORE);
  const writes = add
    ? [packs.add(pack), summaries.put(buildPackSummary(pack))]
    : [packs.put(pack), summaries.put(buildPackSummary(pack))];
  await Promise.all([...writes, tx.done]);
}

// ---- reading ----

export async function getSamplePack(id: string): Promise<SamplePack | null> {
  let db: IDBPDatabase;
  try {
    db = await openLibraryDatabase();
  } catch (error) {
    packLog('error', `Get pack error: ${errorText(error)}`);
    return null;
  }
  let stored: unknown;
  try {
    stored = await db.get(PACKS_STORE, id);
  } catch (error) {
    packLog('error', `Get pack failed: ${errorText(error)}`);
    console.error('[SamplePacks] Failed to get pack:', error);
    throw error;
  }
  // A record that does not fit is named, never taken for an absent one.
  return stored === undefined ? null : loadSpilledPack(readStoredPack(stored, id));
}

/**
 * What `read` makes of one entry of a pack read through its schema; null when the pack or the
 * entry is not there. A damaged pack is named to the caller: its entries are not absent.
 */
async function readPackEntry<T>(
  packId: string,
  sampleId: string,
  what: string,
  read: (pack: SamplePack, sample: PackSample) => Promise<T | null>,
): Promise<T | null> {
  try {
    const db = await openLibraryDatabase();
    const stored: unknown = await db.get(PACKS_STORE, packId);
    if (stored === undefined) return null;
    const pack = readStoredPack(stored, packId);
    const sample = pack.samples.find((s) => s.id === sampleId);
    return sample ? await read(pack, sample) : null;
  } catch (error) {
    packLog('error', `${what} error: ${errorText(error)}`);
    if (error instanceof RecordDamageError) throw error;
    return null;
  }
}

/** The entry with its audio; null when the pack or the entry is not there. */
export const getPackEntry = (packId: string, sampleId: string): Promise<PackSample | null> =>
  readPackEntry(packId, sampleId, 'Get pack entry', loadSampleAudio);

/**
 * The file holding a pack entry's audio, for a reader that takes it in pieces; null when the
 * entry is not found or its audio lives in the record (read it with `getPackEntry`).
 */
export const getPackEntryFile = (packId: string, sampleId: string): Promise<string | null> =>
  readPackEntry(packId, sampleId, 'Get pack entry file', sampleAudioFile);

/**
 * Every summary that fits, in one transaction over both stores. A pack without a summary (one
 * stored before summaries existed) or whose summary does not fit gets one built from the pack,
 * once the pack itself is read through its schema: a summary is only ever a copy of its pack.
 * A pack that does not fit, and a summary that does not fit and has no pack, are `damaged`.
 */
async function backfillPackSummaries(
  db: IDBPDatabase,
  damaged: Array<{ damage: RecordDamageError; key: string }>,
): Promise<SamplePackSummary[]> {
  const tx = db.transaction(BOTH_STORES, 'readwrite');
  const summaries = tx.objectStore(PACK_SUMMARY_STORE);
  const packs = tx.objectStore(PACKS_STORE);
  const known: SamplePackSummary[] = [];
  const misfits = new Map<string, RecordDamageError>();
  for (let at = await summaries.openCursor(); at; at = await at.continue()) {
    const key = String(at.key);
    const reading = checkStoredSummary(at.value, key);
    if (reading.ok) known.push(reading.value);
    else misfits.set(key, reading.damage);
  }
  const knownIds = new Set(known.map((s) => s.id));
  const added: SamplePackSummary[] = [];
  let rebuilt = 0;
  for (let at = await packs.openKeyCursor(); at; at = await at.continue()) {
    const key = String(at.key);
    if (knownIds.has(key)) continue;
    const stored: unknown = await packs.get(key);
    if (stored === undefined) continue;
    const reading = checkStoredPack(stored, key);
    if (!reading.ok) {
      damaged.push({ damage: reading.damage, key });
      misfits.delete(key);
      continue;
    }
    const summary = buildPackSummary(reading.value);
    if (misfits.delete(key)) {
      void summaries.put(summary);
      rebuilt++;
    } else {
      // A queued add may have written this summary meanwhile: that is not a failure.
      const request = unwrap(summaries).add(summary);
      request.onerror = (event) => event.preventDefault();
    }
    added.push(summary);
  }
  await tx.done;
  for (const [key, damage] of misfits) damaged.push({ damage, key });
  if (added.length > rebuilt)
    packLog('info', `Backfilled metadata for ${added.length - rebuilt} legacy pack(s)`);
  if (rebuilt > 0) packLog('warn', `Rebuilt ${rebuilt} pack summary(ies) that did not fit`);
  return [...known, ...added];
}

export interface PackListOptions {
  metadataOnly?: boolean;
  /**
   * Hands over each record that does not fit its schema, named, with its key (it can still be
   * deleted by it), and lists the rest. Without it such a record is logged and left out; the
   * Sample Packs page passes one and names them.
   */
  onDamaged?: OnDamagedRecord;
}

export async function listSamplePacks(
  options: PackListOptions & { metadataOnly: false },
): Promise<SamplePack[]>;
export async function listSamplePacks(
  options?: PackListOptions & { metadataOnly?: true },
): Promise<SamplePackSummary[]>;
export async function listSamplePacks(
  options: PackListOptions = {},
): Promise<SamplePackSummary[] | SamplePack[]> {
  const damaged: Array<{ damage: RecordDamageError; key: string }> = [];
  const tell = () => {
    for (const { damage, key } of damaged) {
      packLog('error', damage.message);
      options.onDamaged?.(damage, key);
    }
  };
  try {
    const db = await openLibraryDatabase();
    if (options.metadataOnly !== false) {
      const summaries = byNewestFirst(await backfillPackSummaries(db, damaged));
      tell();
      return summaries;
    }
    const packs: SamplePack[] = [];
    try {
      const tx = db.transaction(PACKS_STORE);
      const [keys, values] = await Promise.all([tx.store.getAllKeys(), tx.store.getAll()]);
      values.forEach((value: unknown, index) => {
        const key = String(keys[index]);
        const reading = checkStoredPack(value, key);
        if (reading.ok) packs.push(reading.value);
        else damaged.push({ damage: reading.damage, key });
      });
    } catch (error) {
      packLog('error', `List packs failed: ${errorText(error)}`);
      console.error('[SamplePacks] Failed to list packs:', error);
      throw error;
    }
    tell();
    return await Promise.all(byNewestFirst(packs).map(loadSpilledPack));
  } catch (error) {
    packLog('error', `List packs error: ${errorText(error)}`);
    console.error('[SamplePacks] Error listing packs:', error);
    return [];
  }
}

// ---- writing ----

async function addPackNow(input: NewSamplePack): Promise<SamplePack> {
  try {
    const db = await openLibraryDatabase();
    const now = Date.now();
    const record: SamplePack = {
      ...input,
      id: safeIdOrNew(input.id),
      createdAt: input.createdAt || now,
      modifiedAt: input.modifiedAt || now,
      samples: withIds(input.samples),
    };
    delete record.dataDir; // a new pack's audio always starts inside the record
    const spilled = await spillPackToFiles(record);
    try {
      await putPackAndSummary(db, spilled, true);
    } catch (error) {
      packLog('error', `Add transaction failed: ${errorText(error)}`);
      console.error('[SamplePacks] Add transaction failed:', error);
      await removePackFolder(spilled.dataDir);
      throw error;
    }
    packLog('info', `Pack added successfully (${record.samples.length} samples)`);
    recordPackEvent('sample_pack_created', {
      packId: record.id,
      name: record.name,
      sampleCount: record.samples.length,
    });
    // The spill may have replaced ids unfit for file names; the caller gets those.
    return {
      ...record,
      samples: record.samples.map((s, i) => ({ ...s, id: spilled.samples[i].id })),
    };
  } catch (error) {
    packLog('error', `Add pack error: ${errorText(error)}`);
    console.error('[SamplePacks] Error adding pack:', error);
    throw error;
  }
}

export function addSamplePack(input: NewSamplePack): Promise<SamplePack> {
  return libraryWriteQueue.run(() => addPackNow(input));
}

export function appendSampleToPack(packId: string, input: NewPackSample): Promise<PackSample> {
  return appendSamplesToPack(packId, [input]).then(([sample]) => sample);
}

/** Files this many at a time: enough to hide the host's round trips, few enough to be polite. */
const FILE_WRITES_IN_FLIGHT = 4;

async function removeOrphans(folder: AppDataFolder, paths: string[]): Promise<void> {
  for (const path of paths) {
    try {
      if (await folder.io.exists(path)) await folder.io.remove(path);
    } catch (removeError) {
      packLog('warn', `Failed to remove orphan file ${path}: ${errorText(removeError)}`);
    }
  }
}

/**
 * Appends several samples as one library write: their files first, then one transaction
 * that rewrites the record and its summary once. Imports use it per batch, because a
 * record rewritten for every file costs more the larger the pack grows. Either every
 * sample lands or none does: on failure the files written for this call are removed.
 */
export function appendSamplesToPack(
  packId: string,
  inputs: NewPackSample[],
): Promise<PackSample[]> {
  return libraryWriteQueue.run(async () => {
    const samples: PackSample[] = inputs.map((input) => ({ ...input, id: safeIdOrNew(input.id) }));
    const db = await openLibraryDatabase();
    const found: unknown = await db.get(PACKS_STORE, packId);
    if (found === undefined) throw packNotFound(packId);
    const pack = readStoredPack(found, packId);
    const folder = await packFolders.folder();
    let stored = samples;
    const written: string[] = [];
    if (pack.dataDir && folder) {
      const dataDir = pack.dataDir;
      try {
        await inParallel(samples, FILE_WRITES_IN_FLIGHT, async (sample) => {
          const path = sampleFilePath(folder.root, dataDir, sample.id);
          written.push(path);
          await folder.io.writeFile(path, sample.audioData);
        });
      } catch (error) {
        await removeOrphans(folder, written);
        throw error;
      }
      stored = samples.map((sample) => ({
        ...sample,
        audioData: new Uint8Array(0),
        audioByteLength: sample.audioData.length,
      }));
    }
    try {
      const tx = db.transaction(BOTH_STORES, 'readwrite');
      const packs = tx.objectStore(PACKS_STORE);
      const found: unknown = await packs.get(packId);
      if (found === undefined) {
        tx.abort();
        await tx.done.catch(() => undefined);
        throw packNotFound(packId);
      }
      const current = readStoredPack(found, packId);
      const next = {
        ...current,
        samples: [...current.samples, ...stored],
        modifiedAt: Date.now(),
      };
      await Promise.all([
        packs.put(next),
        tx.objectStore(PACK_SUMMARY_STORE).put(buildPackSummary(next)),
        tx.done,
      ]);
    } catch (error) {
      packLog('error', `appendSampleToPack transaction failed: ${errorText(error)}`);
      if (folder) await removeOrphans(folder, written);
      throw error;
    }
    return samples;
  });
}

export function updateSamplePack(id: string, patch: SamplePackPatch): Promise<void> {
  return libraryWriteQueue.run(async () => {
    try {
      const db = await openLibraryDatabase();
      const { name, description, tags, importing, samples } = patch;
      const fields = Object.fromEntries(
        Object.entries({ name, description, tags, importing }).filter(([key]) => key in patch),
      );
      const missing = () => {
        packLog('error', `Update pack failed: pack ${id} not found`);
        return packNotFound(id);
      };
      if (samples === undefined) {
        const tx = db.transaction(BOTH_STORES, 'readwrite');
        const found: unknown = await tx.objectStore(PACKS_STORE).get(id);
        if (found === undefined) {
          tx.abort();
          await tx.done.catch(() => undefined);
          throw missing();
        }
        const stored = readStoredPack(found, id);
        const next: SamplePack = { ...stored, ...fields, id, modifiedAt: Date.now() };
        await Promise.all([
          tx.objectStore(PACKS_STORE).put(next),
          tx.objectStore(PACK_SUMMARY_STORE).put(buildPackSummary(next)),
          tx.done,
        ]);
      } else {
        let found: unknown;
        try {
          found = await db.get(PACKS_STORE, id);
        } catch (error) {
          console.error('[SamplePacks] Failed to get pack for update:', error);
          throw error;
        }
        if (found === undefined) throw missing();
        const stored = readStoredPack(found, id);
        const next: SamplePack = {
          ...stored,
          ...fields,
          id,
          modifiedAt: Date.now(),
          samples: withIds(samples),
        };
        delete next.dataDir; // the new list carries its audio; the old folder is kept until commit
        const spilled = await spillPackToFiles(next);
        try {
          await putPackAndSummary(db, spilled, false);
        } catch (error) {
          await removePackFolder(spilled.dataDir);
          throw error;
        }
        if (stored.dataDir && stored.dataDir !== spilled.dataDir) {
          await removePackFolder(stored.dataDir);
        }
      }
      packLog('info', `Pack ${id} updated`);
    } catch (error) {
      packLog('error', `Update pack error: ${errorText(error)}`);
      console.error('[SamplePacks] Error updating pack:', error);
      throw error;
    }
  });
}

export function deleteSamplePack(id: string): Promise<void> {
  return libraryWriteQueue.run(async () => {
    try {
      const db = await openLibraryDatabase();
      const found: unknown = await db.get(PACKS_STORE, id).catch(() => undefined);
      // Only its folder is needed: a pack damaged elsewhere can still be deleted.
      const reading = found === undefined ? undefined : checkStoredPack(found, id);
      const place = reading && (reading.ok ? reading.value : readPackPlace(found, id));
      const sampleCount = reading?.ok ? reading.value.samples.length : 0;
      const tx = db.transaction(BOTH_STORES, 'readwrite');
      await Promise.all([
        tx.objectStore(PACKS_STORE).delete(id),
        tx.objectStore(PACK_SUMMARY_STORE).delete(id),
        tx.done,
      ]);
      packLog('info', `Pack ${id} deleted`);
      await removePackFolder(place?.dataDir);
      recordPackEvent('sample_pack_deleted', { packId: id, sampleCount });
    } catch (error) {
      packLog('error', `Delete pack error: ${errorText(error)}`);
      console.error('[SamplePacks] Error deleting pack:', error);
      throw error;
    }
  });
}

export function duplicateSamplePack(id: string, name: string): Promise<SamplePack> {
  return libraryWriteQueue.run(async () => {
    const source = await getSamplePack(id);
    if (!source) {
      packLog('error', `Duplicate failed: pack ${id} not found`);
      throw packNotFound(id);
    }
    const copy = await addPackNow({
      name,
      description: source.description,
      tags: source.tags ? [...source.tags] : undefined,
      samples: source.samples.map(({ id: _id, ...sample }) => ({
        ...sample,
        audioData: sample.audioData.slice(),
      })),
    });
    packLog('info', `Pack ${id} duplicated as ${copy.id}`);
    return copy;
  });
}
