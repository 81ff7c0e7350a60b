// A library record's large bytes in a folder of their own under "project-library": one new
// folder per write, so a failed write never touches the previous folder or record.
import {
  joinPath,
  LIBRARY_ROOTS,
  resolveStoredDir,
  type AppDataFolder,
  type AppDataFolderStore,
} from '../../core';
import { newRecordFolderName, RecordFolders } from '../recordFolders';
import type { LibraryProject } from './libraryTypes';

export const PROJECT_ARCHIVE_FILE = 'project.tar';

export const projectFolders = new RecordFolders({
  root: LIBRARY_ROOTS.projects,
  tag: '[ProjectLibrary]',
  noun: 'project',
  failureLevel: 'error',
});

/** Points the library at another folder handle (tests use one over a fake desktop). */
export function setProjectFolderStore(store: AppDataFolderStore): void {
  projectFolders.setStore(store);
}

export function projectLibraryFolder(): Promise<AppDataFolder | null> {
  return projectFolders.folder();
}

export function sampleFileName(index: number, soundId: number): string {
  return `sample-${index}-${soundId}.wav`;
}

/** A new folder name for the record's bytes: "<id>__<uuid>". */
export const newProjectFolderName = newRecordFolderName;

/**
 * Writes the record's bytes into a new folder (`dataDir`, else a fresh "<id>__<uuid>") and
 * returns the slimmed record.
 */
export async function spillProjectToFiles<T extends LibraryProject>(
  record: T,
  dataDir = newProjectFolderName(record.id),
): Promise<T> {
  const folder = await projectLibraryFolder();
  if (!folder) return record;
  const path = joinPath(folder.root, dataDir);
  try {
    await folder.io.mkdir(path);
    await folder.io.writeFile(joinPath(path, PROJECT_ARCHIVE_FILE), record.tarData);
    const samples = record.samples ?? [];
    for (let i = 0; i < samples.length; i++) {
      await folder.io.writeFile(
        joinPath(path, sampleFileName(i, samples[i].soundId)),
        samples[i].wavData,
      );
    }
  } catch (error) {
    await folder.io.remove(path).catch(() => undefined);
    throw error;
  }
  return {
    ...record,
    dataDir,
    tarData: new Uint8Array(0),
    ...(record.samples
      ? { samples: record.samples.map((s) => ({ ...s, wavData: new Uint8Array(0) })) }
      : {}),
  };
}

/** The record with its archive and sample bytes read back from its folder. */
export async function loadSpilledProject(record: LibraryProject): Promise<LibraryProject> {
  if (!record.dataDir) return record;
  const folder = await projectLibraryFolder();
  if (!folder) return record;
  const path = resolveStoredDir(folder.root, record.dataDir);
  const [tarData, ...wavs] = await Promise.all([
    folder.io.readFile(joinPath(path, PROJECT_ARCHIVE_FILE)),
    ...(record.samples ?? []).map((sample, i) =>
      folder.io.readFile(joinPath(path, sampleFileName(i, sample.soundId))),
    ),
  ]);
  return {
    ...record,
    tarData,
    ...(record.samples
      ? { samples: record.samples.map((s, i) => ({ ...s, wavData: wavs[i] })) }
      : {}),
  };
}

/** The record's archive alone, read back from its folder when it was spilled. */
export async function loadSpilledArchive(record: LibraryProject): Promise<Uint8Array> {
  if (!record.dataDir) return record.tarData;
  const folder = await projectLibraryFolder();
  if (!folder) return record.tarData;
  return folder.io.readFile(
    joinPath(resolveStoredDir(folder.root, record.dataDir), PROJECT_ARCHIVE_FILE),
  );
}

/** Removes a record's folder; a failure is only logged (the record is what matters). */
export function removeSpilledFolder(dataDir: string | undefined): Promise<void> {
  return projectFolders.remove(dataDir);
}
