// Which device projects use which sample slots, per device serial, so a slot can be named with
// its projects without reading them all from the device again.
import { openDB, type IDBPDatabase } from 'idb';
import { isSampleSlot, onDeviceWrite } from '../../device';
import { decodeProject } from '../codec/projectCodec';
import type { ProjectDeviceConnection } from './projectDeviceConnection';

export const PROJECT_CACHE_DB = 'tamblewick-project-cache';
const STORE = 'projectCache';

export interface CachedProjectInfo {
  projectId: string;
  name: string;
  bpm: number;
  slotsUsed: number[];
  cachedAt: number;
}

export interface ProjectCache {
  serial: string;
  projects: Map<string, CachedProjectInfo>;
  slotToProjects: Map<number, string[]>;
  lastUpdated: number;
  /**
   * Projects that could not be read in the last sync. While any are listed, a slot that no read
   * project uses is not known to be unused.
   */
  unreadProjects?: string[];
}

interface StoredProjectCache {
  serial: string;
  projects: Array<[string, CachedProjectInfo]>;
  slotToProjects: Array<[number, string[]]>;
  lastUpdated: number;
  unreadProjects?: string[];
}

let opening: Promise<IDBPDatabase> | null = null;

function openCacheDb(): Promise<IDBPDatabase> {
  opening ??= openDB(PROJECT_CACHE_DB, 1, {
    upgrade(db) {
      if (!db.objectStoreNames.contains(STORE)) {
        db.createObjectStore(STORE, { keyPath: 'serial' }).createIndex(
          'lastUpdated',
          'lastUpdated',
          {
            unique: false,
          },
        );
      }
    },
  }).catch((error: unknown) => {
    console.error('[ProjectCache] Failed to open database:', error);
    opening = null;
    throw error;
  });
  return opening;
}

export async function getProjectCache(serial: string): Promise<ProjectCache | null> {
  try {
    const stored = (await (await openCacheDb()).get(STORE, serial)) as
      StoredProjectCache | undefined;
    if (!stored) return null;
    return {
      ...stored,
      projects: new Map(stored.projects),
      slotToProjects: new Map(stored.slotToProjects),
    };
  } catch (error) {
    console.error('[ProjectCache] Error reading cache:', error);
    return null;
  }
}

export async function saveProjectCache(cache: ProjectCache): Promise<void> {
  try {
    const stored: StoredProjectCache = {
      ...cache,
      projects: [...cache.projects],
      slotToProjects: [...cache.slotToProjects],
      lastUpdated: Date.now(),
    };
    await (await openCacheDb()).put(STORE, stored);
  } catch (error) {
    console.error('[ProjectCache] Error saving cache:', error);
  }
}

export async function clearProjectCache(serial: string): Promise<void> {
  try {
    await (await openCacheDb()).delete(STORE, serial);
  } catch (error) {
    console.error('[ProjectCache] Error clearing cache:', error);
  }
}

/**
 * Keeps every device's cache true to its projects: a project write through any tool (a set
 * load, a push, a clear, a restore) clears that device's cache, so usage reads as unknown
 * until it is read from the device again, never as the old projects' answer.
 */
export function followProjectWrites(): () => void {
  return onDeviceWrite(async (write) => {
    if (write.kind === 'project' && write.serial) await clearProjectCache(write.serial);
  });
}

/** Project ids using the slot; null when not known (never synced, or a project went unread). */
export async function getProjectsUsingSlot(serial: string, slot: number): Promise<string[] | null> {
  const cache = await getProjectCache(serial);
  if (!cache) return null;
  const users = cache.slotToProjects.get(slot) ?? [];
  if (users.length === 0 && (cache.unreadProjects?.length ?? 0) > 0) return null;
  return users;
}

type ProjectReader = Pick<ProjectDeviceConnection, 'listFiles' | 'downloadFile'>;

/**
 * Rebuilds the cache from the device. Callers that know the sounds folder may pass its node id
 * before the connection; the projects alone decide the cache, so it is not read.
 */
export async function syncProjectCache(
  serial: string,
  projectsFolderId: number,
  soundsFolderOrConnection: number | ProjectReader,
  maybeConnection?: ProjectReader,
): Promise<ProjectCache> {
  const connection =
    typeof soundsFolderOrConnection === 'number' ? maybeConnection : soundsFolderOrConnection;
  if (!connection) throw new Error('syncProjectCache needs a device connection');
  let listing;
  try {
    listing = await connection.listFiles(projectsFolderId);
  } catch (error) {
    console.error('[ProjectCache] Sync failed:', error);
    throw error;
  }
  const cache: ProjectCache = {
    serial,
    projects: new Map(),
    slotToProjects: new Map(),
    lastUpdated: Date.now(),
    unreadProjects: [],
  };
  for (const folder of listing) {
    if (!folder.isDirectory || !/^\d{2}$/.test(folder.name)) continue;
    try {
      const { data } = await connection.downloadFile(folder.nodeId);
      const project = await decodeProject(data, `P${folder.name}`);
      const slots = new Set<number>();
      for (const group of ['a', 'b', 'c', 'd'] as const) {
        for (const pad of project.groups[group]) {
          if (pad.padType !== 'synth' && isSampleSlot(pad.soundId)) slots.add(pad.soundId);
        }
      }
      const slotsUsed = [...slots].sort((a, b) => a - b);
      cache.projects.set(folder.name, {
        projectId: folder.name,
        name: project.name || `Project ${folder.name}`,
        bpm: project.settings?.bpm ?? 0,
        slotsUsed,
        cachedAt: Date.now(),
      });
      for (const slot of slotsUsed) {
        const users = cache.slotToProjects.get(slot) ?? [];
        if (!users.includes(folder.name)) users.push(folder.name);
        cache.slotToProjects.set(slot, users);
      }
    } catch (error) {
      console.error(`[ProjectCache] Failed to process project ${folder.name}:`, error);
      cache.unreadProjects!.push(folder.name);
    }
  }
  await saveProjectCache(cache);
  return cache;
}
