// The backup library: full device backups kept in the app, per device serial every pinned one
// and the five newest others. Records live in the library database; in the desktop app the
// archive bytes live in a folder of their own under the app data's "device-backups".
import {
  joinPath,
  LIBRARY_ROOTS,
  libraryWriteQueue,
  resolveStoredDir,
  type AppDataFolder,
  type AppDataFolderStore,
  errorText,
  type RecordDamageError,
} from '../../core';
import {
  newRecordFolderName,
  openLibraryDatabase,
  RecordFolders,
  type OnDamagedRecord,
} from '../../library';
import { getBackupInfo } from '../../project-codec';
import {
  checkStoredBackup,
  readBackupPlace,
  readStoredBackup,
  type DeviceBackupRecord,
} from './backupLibraryRecords';

export const DEVICE_BACKUPS_STORE = 'device_backups';
export const BACKUP_FILE = 'backup.bin';
export const KEEP_UNPINNED = 5;

/** What a list shows of a backup: never its bytes or its folder. */
export interface DeviceBackupSummary {
  id: string;
  serial: string;
  model: string;
  createdAt: number;
  type: string;
  projectId?: string;
  sizeBytes: number;
  /** What it holds, which its size follows (backups taken before it was kept say nothing). */
  soundCount?: number;
  projectCount?: number;
  filename: string;
  appVersion?: string;
  tags?: string[];
  pinned?: true;
  /** The device could not give everything; such a backup never counts as the latest one. */
  partial?: true;
}

export interface SaveDeviceBackupInput {
  data: Blob | Uint8Array;
  serial: string | null | undefined;
  model: string;
  createdAt: number;
  type?: string;
  projectId?: string;
  filename: string;
  appVersion?: string;
  partial?: boolean;
  soundCount?: number;
  projectCount?: number;
}

const backupFolders = new RecordFolders({
  root: LIBRARY_ROOTS.deviceBackups,
  tag: '[DeviceBackups]',
  noun: 'backup',
  failureLevel: 'warn',
});

/** Tests swap in a folder store backed by a fake file system, or none (a plain browser). */
export function setDeviceBackupFolderStore(store: AppDataFolderStore): void {
  backupFolders.setStore(store);
}

const log = (level: 'info' | 'warn' | 'error', text: string) => backupFolders.log(level, text);

export function normalizeSerial(serial: string | null | undefined): string {
  const trimmed = typeof serial === 'string' ? serial.trim() : '';
  return trimmed || 'unknown';
}

function summaryOf(record: Omit<DeviceBackupRecord, 'data'>): DeviceBackupSummary {
  const summary: DeviceBackupSummary = {
    id: record.id,
    serial: record.serial,
    model: record.model,
    createdAt: record.createdAt,
    type: record.type,
    sizeBytes: record.sizeBytes,
    filename: record.filename,
  };
  if (record.projectId !== undefined) summary.projectId = record.projectId;
  if (record.appVersion !== undefined) summary.appVersion = record.appVersion;
  if (record.soundCount !== undefined) summary.soundCount = record.soundCount;
  if (record.projectCount !== undefined) summary.projectCount = record.projectCount;
  if (record.tags && record.tags.length > 0) summary.tags = [...record.tags];
  if (record.pinned === true) summary.pinned = true;
  if (record.partial === true) summary.partial = true;
  return summary;
}

function backupFilePath(folder: AppDataFolder, dataDir: string): string {
  return joinPath(resolveStoredDir(folder.root, dataDir), BACKUP_FILE);
}

/** Removes a backup's folder; a failure is only logged, so the caller's outcome stands. */
function removeBackupFolder(dataDir: string | undefined): Promise<void> {
  return backupFolders.remove(dataDir);
}

function withoutBytes(record: DeviceBackupRecord): Omit<DeviceBackupRecord, 'data'> {
  const copy: Partial<DeviceBackupRecord> = { ...record };
  delete copy.data;
  return copy as Omit<DeviceBackupRecord, 'data'>;
}

/**
 * Every record that fits, without its bytes, each read on its own so one huge record never piles
 * up; each one that does not fit goes to `onDamaged`, named, with its key.
 */
async function readAllRecords(
  onDamaged: OnDamagedRecord,
): Promise<Array<Omit<DeviceBackupRecord, 'data'>>> {
  const db = await openLibraryDatabase();
  const keys = await db.getAllKeys(DEVICE_BACKUPS_STORE);
  const records: Array<Omit<DeviceBackupRecord, 'data'>> = [];
  for (const key of keys) {
    const stored: unknown = await db.get(DEVICE_BACKUPS_STORE, key);
    if (stored === undefined) continue;
    const reading = checkStoredBackup(stored, key);
    if (reading.ok) records.push(withoutBytes(reading.value));
    else {
      log('error', reading.damage.message);
      onDamaged(reading.damage, String(key));
    }
  }
  return records;
}

/** A record that does not fit is left where it is: the backup library names it. */
const leaveDamaged: OnDamagedRecord = () => undefined;

/** The stored record by id through its schema; null when there is none. */
async function readBackupRecord(
  get: (id: string) => Promise<unknown>,
  id: string,
): Promise<DeviceBackupRecord | null> {
  const stored = await get(id);
  return stored === undefined ? null : readStoredBackup(stored, id);
}

async function pruneDeviceBackups(serial: string, keepId: string): Promise<void> {
  try {
    const newestFirst = (await readAllRecords(leaveDamaged))
      .filter((r) => r.serial === serial)
      .sort((a, b) => b.createdAt - a.createdAt);
    const keep = new Set<string>([keepId]);
    for (const record of newestFirst.filter((r) => r.pinned === true)) keep.add(record.id);
    // Partial backups are ranked apart, so keeping them never pushes out a complete one.
    for (const partial of [false, true]) {
      const unpinned = newestFirst.filter(
        (r) => r.pinned !== true && (r.partial === true) === partial,
      );
      for (const record of unpinned.slice(0, KEEP_UNPINNED)) keep.add(record.id);
    }
    const db = await openLibraryDatabase();
    for (const record of newestFirst) {
      if (keep.has(record.id)) continue;
      const tx = db.transaction(DEVICE_BACKUPS_STORE, 'readwrite');
      const found: unknown = await tx.store.get(record.id);
      const reading = found === undefined ? null : checkStoredBackup(found, record.id);
      const current = reading?.ok ? reading.value : undefined;
      // Pinned meanwhile, gone, or no longer fitting its schema: leave it.
      const remove = current !== undefined && current.pinned !== true;
      if (remove) await tx.store.delete(record.id);
      await tx.done;
      if (!remove) continue;
      await removeBackupFolder(current.dataDir);
      log('info', `Pruned old backup ${record.id} for ${serial}`);
    }
  } catch (error) {
    log('warn', `Retention prune failed for ${serial}: ${errorText(error)}`);
  }
}

export function saveDeviceBackup(input: SaveDeviceBackupInput): Promise<DeviceBackupSummary> {
  return libraryWriteQueue.run(async () => {
    const id = crypto.randomUUID();
    const serial = normalizeSerial(input.serial);
    const bytes = input.data instanceof Uint8Array ? input.data : null;
    const record: DeviceBackupRecord = {
      id,
      serial,
      model: input.model,
      createdAt: input.createdAt,
      type: input.type ?? 'full',
      sizeBytes: bytes ? bytes.length : (input.data as Blob).size,
      filename: input.filename,
      data: new Uint8Array(0),
    };
    if (input.projectId !== undefined) record.projectId = input.projectId;
    if (input.appVersion !== undefined) record.appVersion = input.appVersion;
    if (input.partial === true) record.partial = true;
    if (input.soundCount !== undefined) record.soundCount = input.soundCount;
    if (input.projectCount !== undefined) record.projectCount = input.projectCount;
    const folder = await backupFolders.folder();
    if (folder) {
      const dataDir = newRecordFolderName(id);
      try {
        await folder.io.mkdir(resolveStoredDir(folder.root, dataDir));
        const path = backupFilePath(folder, dataDir);
        if (bytes) await folder.io.writeFile(path, bytes);
        else if (folder.io.writeBlob) await folder.io.writeBlob(path, input.data as Blob);
        else
          await folder.io.writeFile(path, new Uint8Array(await (input.data as Blob).arrayBuffer()));
      } catch (error) {
        await removeBackupFolder(dataDir);
        throw error;
      }
      record.dataDir = dataDir;
    } else {
      record.data = bytes ?? new Uint8Array(await (input.data as Blob).arrayBuffer());
    }
    try {
      const db = await openLibraryDatabase();
      const tx = db.transaction(DEVICE_BACKUPS_STORE, 'readwrite');
      await Promise.all([tx.store.put(record), tx.done]);
    } catch (error) {
      await removeBackupFolder(record.dataDir);
      throw error;
    }
    log('info', `Saved ${record.type} backup ${id} for ${serial} (${record.sizeBytes} bytes)`);
    await pruneDeviceBackups(serial, id);
    return summaryOf(record);
  });
}

/** Tags trimmed, empty ones and repeats dropped (the first spelling stays). */
export function cleanTags(tags: string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const raw of tags) {
    const tag = raw.trim();
    if (tag && !seen.has(tag)) {
      seen.add(tag);
      out.push(tag);
    }
  }
  return out;
}

export function updateDeviceBackup(
  id: string,
  changes: { tags?: string[]; pinned?: boolean },
): Promise<void> {
  return libraryWriteQueue.run(async () => {
    const db = await openLibraryDatabase();
    const tx = db.transaction(DEVICE_BACKUPS_STORE, 'readwrite');
    const record = await readBackupRecord((key) => tx.store.get(key), id);
    if (record) {
      if (changes.tags !== undefined) record.tags = cleanTags(changes.tags);
      if (changes.pinned !== undefined) record.pinned = changes.pinned;
      await tx.store.put(record);
    }
    await tx.done;
    if (record) log('info', `Updated backup ${id} metadata`);
  });
}

export function deleteDeviceBackup(id: string): Promise<void> {
  return libraryWriteQueue.run(async () => {
    const db = await openLibraryDatabase();
    const found: unknown = await db.get(DEVICE_BACKUPS_STORE, id);
    // Only its folder is needed: a record damaged elsewhere can still be deleted.
    const place = found === undefined ? undefined : readBackupPlace(found, id);
    await db.delete(DEVICE_BACKUPS_STORE, id);
    await removeBackupFolder(place?.dataDir);
    log('info', `Deleted backup ${id}`);
  });
}

export interface BackupListOptions {
  /**
   * Hands over each record that does not fit its schema, named, with its key (it can still be
   * deleted by it), and lists the rest. Without it such a record is logged and left out; the
   * backup library's list passes one and names them.
   */
  onDamaged?: (damage: RecordDamageError, id: string) => void;
}

export async function listDeviceBackups(
  serial?: string,
  options: BackupListOptions = {},
): Promise<DeviceBackupSummary[]> {
  const wanted = serial === undefined ? undefined : normalizeSerial(serial);
  return (await readAllRecords(options.onDamaged ?? leaveDamaged))
    .filter((r) => wanted === undefined || r.serial === wanted)
    .sort((a, b) => b.createdAt - a.createdAt)
    .map(summaryOf);
}

/** The newest complete backup of the device: a partial one is no safe point to go back to. */
export async function getLatestDeviceBackup(serial: string): Promise<DeviceBackupSummary | null> {
  return (await listDeviceBackups(serial)).find((b) => b.partial !== true) ?? null;
}

/**
 * The archive bytes; null when there is no such record. A missing file fails with its error, a
 * record that does not fit with its damage.
 */
export async function readDeviceBackupData(id: string): Promise<Uint8Array | null> {
  const db = await openLibraryDatabase();
  const record = await readBackupRecord((key) => db.get(DEVICE_BACKUPS_STORE, key), id);
  if (!record) return null;
  const folder = await backupFolders.folder();
  if (record.dataDir && folder) return folder.io.readFile(backupFilePath(folder, record.dataDir));
  return record.data;
}

export async function getDeviceBackupsSize(serial?: string): Promise<number> {
  return (await listDeviceBackups(serial)).reduce((sum, b) => sum + b.sizeBytes, 0);
}

function manifestTime(timestamp: string | undefined, generatedAt: string | undefined): number {
  const parsed = Date.parse(timestamp ?? generatedAt ?? '');
  return Number.isFinite(parsed) ? parsed : Date.now();
}

async function adoptBackupFolder(folder: AppDataFolder, name: string, id: string) {
  const bytes = await folder.io.readFile(backupFilePath(folder, name));
  if (bytes.length === 0) return false;
  let info;
  try {
    info = await getBackupInfo(new Blob([bytes as BlobPart]));
  } catch {
    log('warn', `Skipping unreadable archive in ${name}`);
    return false;
  }
  if (!info.isValid || !info.manifest) {
    log('warn', `Skipping invalid archive in ${name}`);
    return false;
  }
  const { manifest, meta } = info;
  const record: DeviceBackupRecord = {
    id,
    serial: normalizeSerial(manifest.deviceSerial),
    model: manifest.deviceModel || meta?.device_name || 'unknown',
    createdAt: manifestTime(manifest.timestamp || undefined, meta?.generated_at),
    type: 'full',
    sizeBytes: bytes.length,
    // Every backup kept in the library is a whole-device one, so a recovered copy keeps the
    // whole-device extension and restores from the full-device tab like any other.
    filename: `recovered-backup-${id.slice(0, 8)}.pak`,
    data: new Uint8Array(0),
    dataDir: name,
    ...(manifest.partial ? { partial: true } : {}),
  };
  const db = await openLibraryDatabase();
  const tx = db.transaction(DEVICE_BACKUPS_STORE, 'readwrite');
  try {
    await Promise.all([tx.store.add(record), tx.done]);
  } catch (error) {
    throw (
      tx.error ?? (error instanceof Error ? error : new Error('Adopt backup transaction aborted'))
    );
  }
  return true;
}

/**
 * A record-less folder whose archive was never written: a save stopped by the end of the
 * program (its temporary file is swept at start, leaving the folder empty).
 */
async function isUnfinishedSave(folder: AppDataFolder, name: string): Promise<boolean> {
  return !(await folder.io.exists(backupFilePath(folder, name)));
}

/**
 * At start: removes the folders of backup saves that stopped before their archive was
 * written, so no empty folder stays for good. Answers a line for the user, or null.
 */
export function sweepUnfinishedBackupSaves(): Promise<string | null> {
  return libraryWriteQueue.run(async () => {
    const listed = await backupFolders.orphans(knownBackupIds);
    if (!listed) return null;
    const { folder, found } = listed;
    let removed = 0;
    for (const { name } of found) {
      if (!(await isUnfinishedSave(folder, name))) continue;
      await folder.io.remove(resolveStoredDir(folder.root, name));
      removed++;
      log('warn', `Removed folder ${name}: its backup save stopped before the archive`);
    }
    if (removed === 0) return null;
    return removed === 1
      ? 'A device backup being saved when Tamblewick last closed never finished, so it is not in the backup library; its empty folder was removed. Back up the device again to have a current backup.'
      : `${removed} device backups being saved when Tamblewick last closed never finished, so they are not in the backup library; their empty folders were removed. Back up the device again to have a current backup.`;
  });
}

async function knownBackupIds(): Promise<Set<string>> {
  const db = await openLibraryDatabase();
  return new Set((await db.getAllKeys(DEVICE_BACKUPS_STORE)).map(String));
}

/** Gives a record back to every backup folder that lost its own; returns how many. */
export function rescanDeviceBackups(): Promise<number> {
  return libraryWriteQueue.run(() =>
    backupFolders.rescan({
      knownIds: knownBackupIds,
      visit: async (folder, name, id) => {
        if (await isUnfinishedSave(folder, name)) {
          await folder.io.remove(resolveStoredDir(folder.root, name));
          log('info', `Removed folder ${name}: its backup save stopped before the archive`);
          return 'left';
        }
        return (await adoptBackupFolder(folder, name, id)) ? 'adopted' : 'left';
      },
    }),
  );
}
