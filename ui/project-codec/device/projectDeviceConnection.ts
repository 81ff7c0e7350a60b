// What project transfers need of the device connection, the device's folder layout, and the
// "[ProjectDevice]" session-log lines.
import { errorText, sessionLog } from '../../core';
import {
  slotFromFileName,
  type DeviceFileEntry,
  type DeviceJob,
  type DeviceJobOptions,
  type DeviceOperations,
  type DownloadResult,
  type ProgressCallback,
  type RunDeviceJob,
  type SampleMetadata,
} from '../../device';

/**
 * The connection operations a transfer uses; pulls may pass writes that do nothing. Sounds are
 * written through the device's conditional write (it states what the slot was seen holding);
 * a project's archive has a write of its own.
 */
export interface ProjectDeviceConnection {
  /** Every entry of a folder (all pages); 0 is the device's root. */
  listFiles(nodeId: number): Promise<DeviceFileEntry[]>;
  downloadFile(nodeId: number, onProgress?: ProgressCallback): Promise<DownloadResult>;
  /** Absent when the connection cannot read metadata. */
  getFileMetadata?(nodeId: number): Promise<SampleMetadata | null>;
  writeSound: DeviceOperations['writeSound'];
  writeProject: DeviceOperations['writeProject'];
}

/** The writes of a connection that only reads (a pull, a view): each refuses, writing nothing. */
export const READ_ONLY_WRITES: Pick<ProjectDeviceConnection, 'writeSound' | 'writeProject'> = {
  writeSound: () => Promise.reject(new Error('This connection only reads the device.')),
  writeProject: () => Promise.reject(new Error('This connection only reads the device.')),
};

/** A transfer's connection over the device operations (the app's, or a job's while it holds the device). */
export function projectConnectionOf(
  ops: Pick<
    DeviceOperations,
    'listFiles' | 'downloadFile' | 'getFileMetadata' | 'writeSound' | 'writeProject'
  >,
): ProjectDeviceConnection {
  return {
    listFiles: (node) => ops.listFiles(node),
    downloadFile: (node, onProgress) => ops.downloadFile(node, onProgress),
    getFileMetadata: (node) => ops.getFileMetadata(node),
    writeSound: (upload) => ops.writeSound(upload),
    writeProject: (...args) => ops.writeProject(...args),
  };
}

/**
 * Runs `work` holding the device's write gate, with the connection that writes while it does;
 * refused while another device job runs.
 */
export function holdProjectDevice<T>(
  runDeviceJob: RunDeviceJob,
  name: string,
  work: (connection: ProjectDeviceConnection, job: DeviceJob) => Promise<T>,
  options?: DeviceJobOptions,
): Promise<T> {
  return runDeviceJob(name, ({ job, ops }) => work(projectConnectionOf(ops), job), options);
}

export function projectLog(level: 'info' | 'warn' | 'error', text: string): void {
  sessionLog(level, `[ProjectDevice] ${text}`);
}

const FOLDER_MISSING = {
  projects: 'Projects directory not found on device',
  sounds: 'Sounds directory not found on device',
} as const;

/** The root's "projects" or "sounds" folder (names compared case-insensitively). */
export async function findDeviceFolder(
  connection: ProjectDeviceConnection,
  name: 'projects' | 'sounds',
): Promise<DeviceFileEntry> {
  const root = await connection.listFiles(0);
  const folder = root.find((e) => e.isDirectory && e.name.toLowerCase() === name);
  if (!folder) {
    projectLog('error', FOLDER_MISSING[name]);
    throw new Error(FOLDER_MISSING[name]);
  }
  return folder;
}

export interface SoundListing {
  names: Map<number, string>;
  nodeIds: Map<number, number>;
}

const NAMED_SOUND = /^(\d{1,3})\s+(.+?)\.[^.]+$/;

/**
 * Slot -> sound name and slot -> node id, from a "sounds" listing. Files named by their slot
 * alone ("012.pcm") count too: leaving them out would leave their sounds out of a pull.
 */
export function readSoundListing(entries: readonly DeviceFileEntry[]): SoundListing {
  const listing: SoundListing = { names: new Map(), nodeIds: new Map() };
  for (const entry of entries) {
    if (entry.isDirectory) continue;
    const named = NAMED_SOUND.exec(entry.name);
    const slot = named ? Number(named[1]) : slotFromFileName(entry.name);
    if (slot === null) continue;
    listing.nodeIds.set(slot, entry.nodeId);
    if (named) listing.names.set(slot, named[2].trim());
  }
  return listing;
}

/** The sound listing, or an empty one when it cannot be read (names are only a nicety). */
export async function soundListingOrEmpty(
  connection: ProjectDeviceConnection,
  failureText = 'Failed to list sound names from device (non-critical)',
): Promise<SoundListing> {
  try {
    const sounds = await findDeviceFolder(connection, 'sounds');
    return readSoundListing(await connection.listFiles(sounds.nodeId));
  } catch (error) {
    projectLog('warn', `${failureText}: ${errorText(error)}`);
    return { names: new Map(), nodeIds: new Map() };
  }
}
