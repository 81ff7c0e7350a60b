// The project store's operations. Reads go straight to the database; every write runs as
// one task of the library write queue, so library writes never interleave.
import type { IDBPDatabase } from 'idb';
import {
  type RecordDamageError,
  libraryWriteQueue,
  logEvent,
  sessionLog,
  type InsightsEventType,
  joinPath,
  resolveStoredDir,
  errorText,
} from '../../core';
import { openLibraryDatabase, PROJECTS_STORE } from './libraryDatabase';
import {
  loadSpilledArchive,
  loadSpilledProject,
  projectLibraryFolder,
  removeSpilledFolder,
  spillProjectToFiles,
  PROJECT_ARCHIVE_FILE,
  sampleFileName,
} from './projectFolders';
import { sortProjects } from './sortProjects';
import { checkStoredProject, readProjectPlace, readStoredProject } from './libraryRecords';
import {
  omitKeys,
  withoutBytes,
  type LibraryProject,
  type LibraryProjectArchive,
  type LibraryProjectMetadata,
  type NewLibraryProject,
  type ProjectSort,
} from './libraryTypes';

const log = (level: 'info' | 'error', text: string) =>
  sessionLog(level, `[ProjectLibrary] ${text}`);

interface Committable {
  done: Promise<void>;
  error: DOMException | null;
}

/** Waits for a write transaction; an abort without an error becomes `abortedText`. */
export async function commitTransaction(tx: Committable, abortedText: string): Promise<void> {
  try {
    await tx.done;
  } catch (error) {
    if (tx.error) throw tx.error;
    if (error instanceof DOMException && error.name === 'AbortError') throw new Error(abortedText);
    throw error;
  }
}

function recordEvent(type: InsightsEventType, projectId: string): void {
  void logEvent(type, { projectId }).catch(() => undefined);
}

function notFound(id: string): Error {
  return new Error(`Project with id ${id} not found`);
}

async function openOrNull(context: string): Promise<IDBPDatabase | null> {
  try {
    return await openLibraryDatabase();
  } catch (error) {
    log('error', `${context}: ${errorText(error)}`);
    return null;
  }
}

// ---- reading ----

export async function getProject(id: string): Promise<LibraryProject | null> {
  const db = await openOrNull('Get project error');
  if (!db) return null;
  let stored: unknown;
  try {
    stored = await db.get(PROJECTS_STORE, id);
  } catch (error) {
    log('error', `Get project failed: ${errorText(error)}`);
    throw error;
  }
  return stored === undefined ? null : loadSpilledProject(readStoredProject(stored, id));
}

export async function getProjectMetadata(id: string): Promise<LibraryProjectMetadata | null> {
  const db = await openOrNull('Get project metadata error');
  if (!db) return null;
  let stored: unknown;
  try {
    stored = await db.get(PROJECTS_STORE, id);
  } catch (error) {
    log('error', `Get project metadata error: ${errorText(error)}`);
    return null;
  }
  // A record that does not fit is named, never taken for an absent one.
  return stored === undefined ? null : withoutBytes(readStoredProject(stored, id));
}

/** Archive plus sample bytes; reading stops once the running total passes `limit`. */
export async function getProjectSize(id: string, limit = Infinity): Promise<number | null> {
  const db = await openLibraryDatabase();
  const stored: unknown = await db.get(PROJECTS_STORE, id);
  if (stored === undefined) return null;
  const record = readStoredProject(stored, id);
  const folder = record.dataDir ? await projectLibraryFolder() : null;
  const path = folder && record.dataDir ? resolveStoredDir(folder.root, record.dataDir) : null;
  const sizeOf = async (inline: Uint8Array, file: string) =>
    folder && path ? (await folder.io.readFile(joinPath(path, file))).length : inline.length;
  let total = await sizeOf(record.tarData, PROJECT_ARCHIVE_FILE);
  const samples = record.samples ?? [];
  for (let i = 0; i < samples.length && total <= limit; i++) {
    total += await sizeOf(samples[i].wavData, sampleFileName(i, samples[i].soundId));
  }
  return total;
}

export interface ListOptions {
  /**
   * Hands over each record that does not fit its schema, named, and lists the rest; without it
   * such a record fails the whole listing with its damage.
   */
  onDamaged?: (damage: RecordDamageError) => void;
}

/**
 * Every record, read key by key so a list never holds more than one archive at a time when
 * only metadata is asked for. A read failure is passed on: an empty answer would show the
 * user an empty library that is not empty.
 */
export async function listProjects(
  sort?: ProjectSort,
  metadataOnly = true,
  options: ListOptions = {},
): Promise<Array<LibraryProject | LibraryProjectMetadata>> {
  try {
    const db = await openLibraryDatabase();
    const keys = await db.getAllKeys(PROJECTS_STORE);
    const records: Array<LibraryProject | LibraryProjectMetadata> = [];
    for (const key of keys) {
      const stored: unknown = await db.get(PROJECTS_STORE, key);
      if (stored === undefined) continue;
      const reading = checkStoredProject(stored, key);
      if (!reading.ok) {
        // one damaged record keeps no other from the list: it is named, never thrown
        log('error', reading.damage.message);
        options.onDamaged?.(reading.damage);
        continue;
      }
      const record = reading.value;
      records.push(metadataOnly ? withoutBytes(record) : await loadSpilledProject(record));
    }
    return sort ? sortProjects(records, sort) : records;
  } catch (error) {
    log('error', `List projects error: ${errorText(error)}`);
    throw error;
  }
}

/**
 * Hands each record to `visit` with its archive and its samples by id and name only, one
 * record read at a time and the next read only once `visit` has settled, so a caller that
 * lets go of each archive holds at most what it keeps. Statistics over a whole library need
 * no audio, and holding every sample's WAV at once could exhaust the page.
 */
export async function forEachProjectArchive(
  visit: (archive: LibraryProjectArchive) => Promise<void> | void,
  options: ListOptions = {},
): Promise<void> {
  try {
    const db = await openLibraryDatabase();
    const keys = await db.getAllKeys(PROJECTS_STORE);
    for (const key of keys) {
      const stored: unknown = await db.get(PROJECTS_STORE, key);
      if (stored === undefined) continue;
      const reading = checkStoredProject(stored, key);
      if (!reading.ok) {
        log('error', reading.damage.message);
        options.onDamaged?.(reading.damage);
        continue;
      }
      let record: LibraryProject | undefined = reading.value;
      const archive: LibraryProjectArchive = {
        ...withoutBytes(record),
        tarData: await loadSpilledArchive(record),
        samples: (record.samples ?? []).map(({ soundId, name }) =>
          name === undefined ? { soundId } : { soundId, name },
        ),
      };
      // The stored record still holds the sample bytes: drop it before waiting on the caller.
      record = undefined;
      await visit(archive);
    }
  } catch (error) {
    log('error', `List project archives error: ${errorText(error)}`);
    throw error;
  }
}

/** Whether the name, a tag or the source slot contains the lower-cased query. */
export function matchesProjectQuery(
  record: Pick<LibraryProjectMetadata, 'name' | 'tags' | 'sourceSlot'>,
  needle: string,
): boolean {
  return (
    record.name.toLowerCase().includes(needle) ||
    record.tags.some((tag) => tag.toLowerCase().includes(needle)) ||
    (record.sourceSlot ?? '').toLowerCase().includes(needle)
  );
}

export async function searchProjects(
  query: string,
  metadataOnly = true,
): Promise<Array<LibraryProject | LibraryProjectMetadata>> {
  try {
    const needle = query.toLowerCase();
    const all = await listProjects(undefined, metadataOnly);
    return all.filter((record) => matchesProjectQuery(record, needle));
  } catch (error) {
    log('error', `Search projects failed: ${errorText(error)}`);
    throw error;
  }
}

export async function getAllTags(): Promise<string[]> {
  const db = await openOrNull('Get tags error');
  if (!db) return [];
  try {
    const tags: string[] = [];
    const index = db.transaction(PROJECTS_STORE).store.index('tags');
    for (let cursor = await index.openKeyCursor(null, 'nextunique'); cursor;) {
      tags.push(String(cursor.key));
      cursor = await cursor.continue();
    }
    return tags.sort();
  } catch (error) {
    log('error', `Get tags failed: ${errorText(error)}`);
    throw error;
  }
}

// ---- writing ----

async function addUnqueued(input: NewLibraryProject): Promise<LibraryProject> {
  const now = Date.now();
  const rest = omitKeys(input, ['dataDir']);
  const record: LibraryProject = {
    ...rest,
    id: input.id ?? crypto.randomUUID(),
    createdAt: input.createdAt ?? now,
    modifiedAt: input.modifiedAt ?? now,
  };
  let spilled: LibraryProject;
  try {
    spilled = await spillProjectToFiles(record);
  } catch (error) {
    log('error', `Add project error: ${errorText(error)}`);
    throw error;
  }
  try {
    const db = await openLibraryDatabase();
    const tx = db.transaction(PROJECTS_STORE, 'readwrite');
    void tx.store.add(spilled).catch(() => undefined);
    await commitTransaction(tx, 'Add project transaction aborted');
  } catch (error) {
    log('error', `Add project failed: ${errorText(error)}`);
    if (spilled.dataDir) await removeSpilledFolder(spilled.dataDir);
    throw error;
  }
  log('info', 'Project added successfully');
  recordEvent('project_added', record.id);
  return spilled.dataDir ? { ...record, dataDir: spilled.dataDir } : record;
}

export function addProject(record: NewLibraryProject): Promise<LibraryProject> {
  return libraryWriteQueue.run(() => addUnqueued(record));
}

async function updateUnqueued(id: string, patch: Partial<LibraryProject>): Promise<void> {
  const changes = omitKeys(patch, ['dataDir']);
  const db = await openLibraryDatabase();
  const carriesBytes = changes.tarData !== undefined || changes.samples !== undefined;
  if (!carriesBytes) {
    const tx = db.transaction(PROJECTS_STORE, 'readwrite');
    const found: unknown = await tx.store.get(id);
    const existing = found === undefined ? undefined : readStoredProject(found, id);
    if (!existing) {
      tx.abort();
      await tx.done.catch(() => undefined);
      log('error', 'Update project failed: project not found');
      throw notFound(id);
    }
    void tx.store
      .put({
        ...existing,
        ...changes,
        id,
        createdAt: existing.createdAt,
        modifiedAt: Date.now(),
        dataDir: existing.dataDir,
      })
      .catch(() => undefined);
    await commitTransaction(tx, 'Update project transaction aborted');
    return;
  }
  const found: unknown = await db.get(PROJECTS_STORE, id);
  if (found === undefined) {
    log('error', 'Update project failed: project not found');
    throw notFound(id);
  }
  const stored = readStoredProject(found, id);
  const existing = await loadSpilledProject(stored);
  const merged: LibraryProject = {
    ...existing,
    ...changes,
    id,
    createdAt: existing.createdAt,
    modifiedAt: Date.now(),
  };
  delete merged.dataDir;
  const spilled = await spillProjectToFiles(merged);
  try {
    const tx = db.transaction(PROJECTS_STORE, 'readwrite');
    void tx.store.put(spilled).catch(() => undefined);
    await commitTransaction(tx, 'Update project transaction aborted');
  } catch (error) {
    log('error', `Update project write failed: ${errorText(error)}`);
    await removeSpilledFolder(spilled.dataDir);
    throw error;
  }
  if (stored.dataDir && stored.dataDir !== spilled.dataDir)
    await removeSpilledFolder(stored.dataDir);
}

export function updateProject(id: string, patch: Partial<LibraryProject>): Promise<void> {
  return libraryWriteQueue.run(async () => {
    try {
      await updateUnqueued(id, patch);
    } catch (error) {
      log('error', `Update project error: ${errorText(error)}`);
      throw error;
    }
    log('info', 'Project updated successfully');
    recordEvent('project_modified', id);
  });
}

export function deleteProject(id: string): Promise<void> {
  return libraryWriteQueue.run(async () => {
    try {
      const db = await openLibraryDatabase();
      const found: unknown = await db.get(PROJECTS_STORE, id);
      // Only its place is needed: a record damaged elsewhere can still be deleted.
      const record = found === undefined ? undefined : readProjectPlace(found, id);
      if (record) {
        const tx = db.transaction(PROJECTS_STORE, 'readwrite');
        void tx.store.delete(id).catch(() => undefined);
        try {
          await commitTransaction(tx, 'Delete project transaction aborted');
        } catch (error) {
          log('error', `Delete project failed: ${errorText(error)}`);
          throw error;
        }
        await removeSpilledFolder(record.dataDir);
      }
    } catch (error) {
      log('error', `Delete project error: ${errorText(error)}`);
      throw error;
    }
    log('info', 'Project deleted successfully');
    recordEvent('project_deleted', id);
  });
}

export function duplicateProject(id: string, newName: string): Promise<LibraryProject> {
  return libraryWriteQueue.run(async () => {
    const source = await getProject(id);
    if (!source) {
      log('error', 'Duplicate project failed: source project not found');
      throw notFound(id);
    }
    const rest = omitKeys(source, ['id', 'createdAt', 'modifiedAt', 'sourceSlot', 'dataDir']);
    const copy = await addUnqueued({ ...rest, name: newName });
    log('info', 'Project duplicated successfully');
    return copy;
  });
}

export { addUnqueued as addProjectUnqueued };
