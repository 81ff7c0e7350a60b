// Library upkeep for packs: the start-up move of audio held inside records into pack
// folders, and the rescan that adopts pack folders left without a record.
import { joinPath, libraryWriteQueue, resolveStoredDir, errorText } from '../../core';
import {
  openLibraryDatabase,
  packLog,
  deleteSamplePack,
  packFolders,
  removePackFolder,
  spillPackToFiles,
  buildPackSummary,
  checkStoredPack,
  isSafePackId,
  PACK_SUMMARY_STORE,
  PACKS_STORE,
  type PackSample,
  type SamplePack,
} from '../../library';
import { importsRunning } from './packImport';

/** The migration body; the start-up runner already runs it as a write-queue task. */
export async function migratePacksNow(): Promise<{ migrated: number }> {
  if (!(await packFolders.folder())) return { migrated: 0 };
  const db = await openLibraryDatabase();
  const keys = (await db.getAllKeys(PACKS_STORE)) as string[];
  let migrated = 0;
  for (const key of keys) {
    const found: unknown = await db.get(PACKS_STORE, key);
    if (found === undefined) continue;
    const reading = checkStoredPack(found, key);
    // A pack that does not fit stays as it is: the Sample Packs page names it.
    if (!reading.ok) {
      packLog('error', `Migrate pack ${key} left alone: ${reading.damage.message}`);
      continue;
    }
    const pack = reading.value;
    if (pack.dataDir) continue;
    const spilled = await spillPackToFiles(pack);
    let wrote = false;
    try {
      const tx = db.transaction([PACKS_STORE, PACK_SUMMARY_STORE], 'readwrite');
      const again: unknown = await tx.objectStore(PACKS_STORE).get(key);
      const current = again === undefined ? undefined : checkStoredPack(again, key);
      // A pack changed since it was read keeps its newer state; this copy is dropped.
      if (current?.ok && !current.value.dataDir && current.value.modifiedAt === pack.modifiedAt) {
        await tx.objectStore(PACKS_STORE).put(spilled);
        await tx.objectStore(PACK_SUMMARY_STORE).put(buildPackSummary(spilled));
        wrote = true;
      }
      await tx.done;
    } catch (error) {
      await removePackFolder(spilled.dataDir);
      packLog('error', `Migrate pack ${key} failed: ${errorText(error)}`);
      continue;
    }
    if (wrote) migrated++;
    else await removePackFolder(spilled.dataDir);
  }
  if (migrated > 0) packLog('info', `Migrated ${migrated} pack(s) to the filesystem`);
  return { migrated };
}

export function migratePacksToFiles(): Promise<{ migrated: number }> {
  return libraryWriteQueue.run(migratePacksNow);
}

/** Channels, rate and depth from a WAV's "fmt " chunk; all 0 when there is none. */
export function readWavFormat(bytes: Uint8Array): {
  channels: number;
  sampleRate: number;
  bitDepth: number;
} {
  const none = { channels: 0, sampleRate: 0, bitDepth: 0 };
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  try {
    let at = 12;
    while (bytes.length - at >= 8) {
      const id = String.fromCharCode(...bytes.subarray(at, at + 4));
      const size = view.getUint32(at + 4, true);
      if (id === 'fmt ') {
        return {
          channels: view.getUint16(at + 10, true),
          sampleRate: view.getUint32(at + 12, true),
          bitDepth: view.getUint16(at + 22, true),
        };
      }
      at += 8 + size + (size % 2);
    }
  } catch {
    return none;
  }
  return none;
}

async function adoptPackFolder(folderName: string, packId: string): Promise<boolean> {
  const folder = (await packFolders.folder())!;
  const dir = resolveStoredDir(folder.root, folderName);
  const wavs = (await folder.io.readDir(dir))
    // Only files a pack could have written: the stem must be usable as a sample id.
    .filter((name) => name.toLowerCase().endsWith('.wav') && isSafePackId(name.slice(0, -4)))
    .sort(byCharCode);
  if (wavs.length === 0) return false;
  const samples: PackSample[] = [];
  for (const [index, file] of wavs.entries()) {
    const bytes = await folder.io.readFile(joinPath(dir, file));
    const id = file.slice(0, -4);
    // Samples load from "<id>.wav"; a file named "<id>.WAV" is moved there first.
    if (!file.endsWith('.wav')) {
      await folder.io.writeFile(joinPath(dir, `${id}.wav`), bytes);
      await folder.io.remove(joinPath(dir, file));
    }
    samples.push({
      id,
      name: `Recovered sample ${index + 1}`,
      audioData: new Uint8Array(0),
      audioByteLength: bytes.length,
      ...readWavFormat(bytes),
    });
  }
  const now = Date.now();
  const pack: SamplePack = {
    id: packId,
    name: `Recovered pack ${packId.slice(0, 8)}`,
    samples,
    createdAt: now,
    modifiedAt: now,
    dataDir: folderName,
  };
  const db = await openLibraryDatabase();
  const tx = db.transaction([PACKS_STORE, PACK_SUMMARY_STORE], 'readwrite');
  try {
    await Promise.all([
      tx.objectStore(PACKS_STORE).add(pack),
      tx.objectStore(PACK_SUMMARY_STORE).add(buildPackSummary(pack)),
      tx.done,
    ]);
  } catch (error) {
    throw (
      tx.error ?? (error instanceof Error ? error : new Error('Adopt pack transaction aborted'))
    );
  }
  return true;
}

function byCharCode(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export function rescanPackFoldersNow(): Promise<number> {
  return packFolders.rescan({
    knownIds: async () => {
      const db = await openLibraryDatabase();
      return new Set((await db.getAllKeys(PACK_SUMMARY_STORE)) as string[]);
    },
    visit: async (_folder, name, id) => ((await adoptPackFolder(name, id)) ? 'adopted' : 'left'),
  });
}

export function rescanPackFolders(): Promise<number> {
  return libraryWriteQueue.run(rescanPackFoldersNow);
}

/**
 * Removes every pack an import was still filling when the program stopped: such a pack holds
 * only the first files of its folder or ZIP and would pass for complete. Answers a line for
 * the user naming them, or null when there were none.
 */
export async function sweepUnfinishedImports(): Promise<string | null> {
  const db = await openLibraryDatabase();
  const tx = db.transaction(PACKS_STORE);
  const [keys, values] = await Promise.all([tx.store.getAllKeys(), tx.store.getAll()]);
  const unfinished: SamplePack[] = [];
  values.forEach((value: unknown, index) => {
    const reading = checkStoredPack(value, keys[index]);
    // A pack that does not fit is not taken for a half-built one: the Sample Packs page names it.
    if (reading.ok && reading.value.importing && !importsRunning.has(reading.value.id))
      unfinished.push(reading.value);
  });
  const removed: string[] = [];
  for (const pack of unfinished) {
    try {
      await deleteSamplePack(pack.id);
      removed.push(pack.name);
      packLog(
        'warn',
        `Removed pack "${pack.name}": its import stopped after ${pack.samples.length} samples`,
      );
    } catch (error) {
      packLog('error', `Could not remove unfinished pack ${pack.id}: ${errorText(error)}`);
    }
  }
  if (removed.length === 0) return null;
  const names = removed.map((n) => `“${n}”`).join(', ');
  return `The import of ${names} was interrupted, so ${removed.length === 1 ? 'that pack was' : 'those packs were'} removed instead of being kept half-built. Import ${removed.length === 1 ? 'it' : 'them'} again from Sample Packs.`;
}
