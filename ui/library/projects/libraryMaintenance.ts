// Start-up migration of inline bytes into record folders, and the rescan that adopts
// record folders the database has lost track of.
import { joinPath, libraryWriteQueue, sessionLog, type AppDataFolder, errorText } from '../../core';
import { decodeProject, normalizeProjectBpm, type GroupSummary } from '../../project-codec';
import { openLibraryDatabase, PROJECTS_STORE } from './libraryDatabase';
import type { LibraryProject, LibrarySample } from './libraryTypes';
import {
  PROJECT_ARCHIVE_FILE,
  projectFolders,
  projectLibraryFolder,
  removeSpilledFolder,
  sampleFileName,
  spillProjectToFiles,
} from './projectFolders';
import { foldersOfImports } from './importCommit';
import { commitTransaction } from './projectStore';
import { readProjectPlace, readStoredProject } from './libraryRecords';

const log = (level: 'info' | 'error', text: string) =>
  sessionLog(level, `[ProjectLibrary] ${text}`);

const SAMPLE_FILE = /^sample-(\d+)-(\d+)\.wav$/;
const RECOVERED_FALLBACK_BPM = 120;

/** Moves every record still holding its bytes inline into a folder. Runs inside a queue task. */
export async function migrateProjectsNow(): Promise<{ migrated: number }> {
  if (!(await projectLibraryFolder())) return { migrated: 0 };
  const db = await openLibraryDatabase();
  const keys = await db.getAllKeys(PROJECTS_STORE);
  let migrated = 0;
  for (const key of keys) {
    let spilled: LibraryProject | null = null;
    try {
      const found: unknown = await db.get(PROJECTS_STORE, key);
      if (found === undefined) continue;
      const record = readStoredProject(found, key);
      if (record.dataDir) continue;
      spilled = await spillProjectToFiles(record);
      const tx = db.transaction(PROJECTS_STORE, 'readwrite');
      const again: unknown = await tx.store.get(key);
      const current = again === undefined ? undefined : readStoredProject(again, key);
      // A record edited while its bytes were being written keeps the newer edit.
      const unchanged =
        current !== undefined && !current.dataDir && current.modifiedAt === record.modifiedAt;
      if (unchanged) void tx.store.put(spilled).catch(() => undefined);
      await commitTransaction(tx, 'Migrate project transaction aborted');
      if (unchanged) migrated++;
      else await removeSpilledFolder(spilled.dataDir);
    } catch (error) {
      log('error', `Migrate project ${String(key)} failed: ${errorText(error)}`);
      if (spilled?.dataDir) await removeSpilledFolder(spilled.dataDir);
    }
  }
  if (migrated > 0) log('info', `Migrated ${migrated} project(s) to the filesystem`);
  return { migrated };
}

export function migrateProjectsToFilesystem(): Promise<{ migrated: number }> {
  return libraryWriteQueue.run(migrateProjectsNow);
}

interface FoundSample {
  index: number;
  soundId: number;
  file: string;
}

/**
 * Sample files are found by their position in the record, so a folder whose indexes have
 * gaps (files lost or removed by hand) is renumbered before the record points at it.
 */
async function compactSampleFiles(
  folder: AppDataFolder,
  path: string,
  found: FoundSample[],
): Promise<void> {
  for (let position = 0; position < found.length; position++) {
    const sample = found[position];
    if (sample.index === position) continue;
    const target = sampleFileName(position, sample.soundId);
    await folder.io.writeFile(
      joinPath(path, target),
      await folder.io.readFile(joinPath(path, sample.file)),
    );
    await folder.io.remove(joinPath(path, sample.file));
  }
}

async function adoptOrphanProjectFolder(
  folder: AppDataFolder,
  name: string,
  id: string,
): Promise<boolean> {
  const path = joinPath(folder.root, name);
  const tar = await folder.io.readFile(joinPath(path, PROJECT_ARCHIVE_FILE));
  if (tar.length === 0) return false;
  const found: FoundSample[] = [];
  for (const file of await folder.io.readDir(path)) {
    const match = SAMPLE_FILE.exec(file);
    if (match) found.push({ index: Number(match[1]), soundId: Number(match[2]), file });
  }
  found.sort((a, b) => a.index - b.index);
  await compactSampleFiles(folder, path, found);
  let bpm = RECOVERED_FALLBACK_BPM;
  let groups: GroupSummary[] = [];
  try {
    const decoded = await decodeProject(tar, 'Recovered project');
    bpm = normalizeProjectBpm(decoded.settings.bpm);
    groups = decoded.groupSummaries;
  } catch {
    // An archive the codec cannot read is still the user's data: adopt it with defaults.
  }
  const now = Date.now();
  const samples: LibrarySample[] = found.map((s) => ({
    soundId: s.soundId,
    wavData: new Uint8Array(0),
  }));
  const record: LibraryProject = {
    id,
    name: `Recovered project ${id.slice(0, 8)}`,
    bpm,
    groups,
    createdAt: now,
    modifiedAt: now,
    tags: ['recovered'],
    dataDir: name,
    tarData: new Uint8Array(0),
    ...(samples.length > 0 ? { samples } : {}),
  };
  const db = await openLibraryDatabase();
  const tx = db.transaction(PROJECTS_STORE, 'readwrite');
  void tx.store.add(record).catch(() => undefined);
  await commitTransaction(tx, 'Adopt project transaction aborted');
  return true;
}

export interface ProjectFolderRescan {
  /** Folders with an archive but no record, given a record again. */
  adopted: number;
  /** Folders of a save that never wrote its archive (empty, or samples only), removed. */
  unfinished: number;
}

async function rescanNow(): Promise<ProjectFolderRescan> {
  const found = { adopted: 0, unfinished: 0 };
  let knownFolders = new Set<string | undefined>();
  let staged = new Set<string>();
  found.adopted = await projectFolders.rescan({
    knownIds: async (folder) => {
      const db = await openLibraryDatabase();
      const keys = await db.getAllKeys(PROJECTS_STORE);
      const records = await Promise.all(
        keys.map(async (key) => readProjectPlace(await db.get(PROJECTS_STORE, key), key)),
      );
      knownFolders = new Set(
        records.filter((r) => r.dataDir).map((r) => r.dataDir!.split('/').filter(Boolean).pop()),
      );
      // An import's folders show only with all of its records, never one by one.
      staged = await foldersOfImports(folder);
      return new Set(records.map((r) => r.id));
    },
    skip: (name) => knownFolders.has(name) || staged.has(name),
    visit: async (folder, name, id) => {
      const path = joinPath(folder.root, name);
      if (!(await folder.io.exists(joinPath(path, PROJECT_ARCHIVE_FILE)))) {
        await folder.io.remove(path);
        found.unfinished++;
        log('info', `Removed folder ${name}: its save stopped before the project archive`);
        return 'left';
      }
      return (await adoptOrphanProjectFolder(folder, name, id)) ? 'adopted' : 'left';
    },
  });
  return found;
}

/** Adopts folders that lost their record and removes those of saves that never finished. */
export function rescanProjectFolders(): Promise<ProjectFolderRescan> {
  return libraryWriteQueue.run(rescanNow);
}

export async function rescanProjectLibrary(): Promise<number> {
  return (await rescanProjectFolders()).adopted;
}
