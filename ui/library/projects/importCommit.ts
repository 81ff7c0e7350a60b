// Stores the projects of one import as one: every project's bytes go into a folder of its own
// first, with a note beside them naming the import and every folder, then every record in one
// transaction, then the note goes. The library shows all of the projects or none; a start
// after a kill finds the note and removes the folders no record points at, naming the import.
import {
  joinPath,
  libraryWriteQueue,
  logEvent,
  sessionLog,
  type AppDataFolder,
  errorText,
  shownFileName,
} from '../../core';
import { openLibraryDatabase, PROJECTS_STORE } from './libraryDatabase';
import { type LibraryProject, type NewLibraryProject, omitKeys } from './libraryTypes';
import {
  newProjectFolderName,
  projectLibraryFolder,
  removeSpilledFolder,
  spillProjectToFiles,
} from './projectFolders';
import { commitTransaction } from './projectStore';
import { readProjectPlace } from './libraryRecords';

const log = (level: 'info' | 'warn' | 'error', text: string) =>
  sessionLog(level, `[ProjectLibrary] ${text}`);

const NOTE_NAME = /^\.import-[0-9a-f-]{36}\.json$/i;
const FOLDER_NAME = /^[^/\\]+__[0-9a-f]{8}-[0-9a-f-]{27}$/i;

interface ImportNote {
  version: 1;
  /** The archive's file name, for the user. */
  archive: string;
  folders: string[];
}

function parseNote(bytes: Uint8Array): ImportNote | null {
  try {
    const note = JSON.parse(new TextDecoder().decode(bytes)) as Partial<ImportNote>;
    if (note.version !== 1 || typeof note.archive !== 'string' || !Array.isArray(note.folders))
      return null;
    const folders = note.folders.filter(
      (f): f is string => typeof f === 'string' && FOLDER_NAME.test(f),
    );
    return { version: 1, archive: note.archive, folders };
  } catch {
    return null;
  }
}

/** The notes of imports under way or cut short, with their paths. */
async function importNotes(
  folder: AppDataFolder,
): Promise<Array<{ path: string; note: ImportNote | null }>> {
  let names: string[];
  try {
    names = await folder.io.readDir(folder.root);
  } catch {
    return []; // a library never written has no folder
  }
  const notes = [];
  for (const name of names.filter((n) => NOTE_NAME.test(n))) {
    const path = joinPath(folder.root, name);
    try {
      notes.push({ path, note: parseNote(await folder.io.readFile(path)) });
    } catch (error) {
      // One the host will not read (no regular file, say) is no note of ours: left alone.
      log('warn', `Could not read the import note ${name}: ${errorText(error)}`);
    }
  }
  return notes;
}

/** Folders an import has named and may still be filling: no rescan adopts them. */
export async function foldersOfImports(folder: AppDataFolder): Promise<Set<string>> {
  const named = new Set<string>();
  for (const { note } of await importNotes(folder))
    for (const f of note?.folders ?? []) named.add(f);
  return named;
}

/**
 * Adds every project or none. Nothing shows in the library until the last project's bytes are
 * written and every record is stored together; a failure on the way removes what was written.
 */
export function addProjectsTogether(
  inputs: NewLibraryProject[],
  archive: string,
): Promise<LibraryProject[]> {
  return libraryWriteQueue.run(async () => {
    const now = Date.now();
    const records: LibraryProject[] = inputs.map((input) => ({
      ...omitKeys(input, ['dataDir']),
      id: input.id ?? crypto.randomUUID(),
      createdAt: input.createdAt ?? now,
      modifiedAt: input.modifiedAt ?? now,
    }));
    const folder = await projectLibraryFolder();
    const folders = records.map((r) => newProjectFolderName(r.id));
    const notePath = folder ? joinPath(folder.root, `.import-${crypto.randomUUID()}.json`) : null;
    const stored: LibraryProject[] = [];
    try {
      if (folder && notePath) {
        await folder.io.mkdir(folder.root);
        const note: ImportNote = { version: 1, archive, folders };
        await folder.io.writeFile(notePath, new TextEncoder().encode(JSON.stringify(note)));
      }
      for (const [i, record] of records.entries())
        stored.push(folder ? await spillProjectToFiles(record, folders[i]) : record);
      const db = await openLibraryDatabase();
      const tx = db.transaction(PROJECTS_STORE, 'readwrite');
      for (const record of stored) void tx.store.add(record).catch(() => undefined);
      await commitTransaction(tx, 'Add projects transaction aborted');
    } catch (error) {
      log('error', `Import of ${archive} failed, nothing kept: ${errorText(error)}`);
      for (const record of stored) await removeSpilledFolder(record.dataDir);
      if (folder && notePath) await folder.io.remove(notePath).catch(() => undefined);
      throw error;
    }
    if (folder && notePath) {
      await folder.io
        .remove(notePath)
        .catch((error) => log('warn', `Could not remove the note of ${archive}: ${error}`));
    }
    log('info', `Imported ${stored.length} project(s) from ${archive}`);
    for (const record of stored)
      void logEvent('project_added', { projectId: record.id }).catch(() => undefined);
    return stored;
  });
}

/** Removes one import's folders one by one; answers the names the host refused. */
async function removeImportFolders(folder: AppDataFolder, note: ImportNote): Promise<string[]> {
  const refused: string[] = [];
  for (const name of note.folders) {
    const dir = joinPath(folder.root, name);
    try {
      if (await folder.io.exists(dir)) await folder.io.remove(dir);
    } catch (error) {
      // A folder the host will not remove (a link in its place, say) is left where it is.
      refused.push(name);
      log('warn', `Could not remove ${name} of the import of ${note.archive}: ${errorText(error)}`);
    }
  }
  return refused;
}

function interruptedImportLine(note: ImportNote, refused: string[]): string {
  const n = note.folders.length;
  const what =
    n === 0 ? 'any of its projects was' : n === 1 ? 'its project was' : `its ${n} projects were`;
  const line = `The import of “${shownFileName(note.archive)}” was interrupted before ${what} added, so nothing of it was kept.`;
  if (refused.length === 0) return `${line} Import it again from the Project Library.`;
  const one = refused.length === 1;
  return (
    `${line} ${one ? 'One folder' : `${refused.length} folders`} it had written could not be removed and ${one ? 'stays' : 'stay'} in the Project Library folder: ${refused.join(', ')}. ` +
    `Delete ${one ? 'it' : 'them'} yourself if you do not need ${one ? 'it' : 'them'}, then import the archive again from the Project Library.`
  );
}

/**
 * At start: removes what every import cut short had written (the folders its note names that
 * no record points at) and its note; an import whose records were stored before the kill
 * keeps them. Each note is settled on its own: a folder or note the host refuses to remove is
 * logged and left, and the sweep goes on. Answers a line for the user per import removed.
 */
export function sweepInterruptedImports(): Promise<string[]> {
  return libraryWriteQueue.run(async () => {
    const folder = await projectLibraryFolder();
    if (!folder) return [];
    const notes = await importNotes(folder);
    if (notes.length === 0) return [];
    const db = await openLibraryDatabase();
    const keys = await db.getAllKeys(PROJECTS_STORE);
    const records = await Promise.all(
      keys.map(async (key) => readProjectPlace(await db.get(PROJECTS_STORE, key), key)),
    );
    const recorded = new Set(records.map((r) => r.dataDir).filter(Boolean));
    const lines: string[] = [];
    for (const { path, note } of notes) {
      const finished = note?.folders.some((f) => recorded.has(f)) ?? false;
      if (note && !finished) {
        const refused = await removeImportFolders(folder, note);
        log('warn', `Removed the import of ${note.archive}: it stopped before its records`);
        lines.push(interruptedImportLine(note, refused));
      }
      // Gone whatever its folders did: a note kept would be refused again at every start.
      await folder.io
        .remove(path)
        .catch((error) =>
          log('warn', `Could not remove the import note ${path}: ${errorText(error)}`),
        );
    }
    return lines;
  });
}
