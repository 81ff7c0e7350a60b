// What "Your Backups" lists and says: the page of rows shown, what a backup holds, whose
// device it is, the line without backups, the selection, and what a load of its projects
// brought along.
import type { DeviceBackupSummary } from '../library/deviceBackupLibrary';

export const BACKUPS_PAGE_SIZE = 10;
/** Above this the list says how much room its backups take. */
export const LARGE_LIBRARY_BYTES = 2 * 1024 * 1024 * 1024;

export type BackupScope = 'device' | 'all';

const countOf = (n: number, one: string) => `${n} ${one}${n === 1 ? '' : 's'}`;

/** "41 sounds · 9 projects": what a backup holds, beside its size; null when not recorded. */
export function contentsText(backup: {
  soundCount?: number;
  projectCount?: number;
}): string | null {
  if (backup.soundCount === undefined) return null;
  const sounds = countOf(backup.soundCount, 'sound');
  return backup.projectCount === undefined
    ? sounds
    : `${sounds} · ${countOf(backup.projectCount, 'project')}`;
}

/** The warning text when a backup comes from another device than the connected one, else null. */
export function otherDeviceText(
  backup: Pick<DeviceBackupSummary, 'model' | 'serial'>,
  connected: { model: string | null; serial: string | null },
): string | null {
  const otherModel = !!backup.model && !!connected.model && backup.model !== connected.model;
  const otherSerial = !!connected.serial && backup.serial !== connected.serial;
  if (!otherModel && !otherSerial) return null;
  return (
    `It was taken from ${backup.model || 'Unknown device'}` +
    (backup.serial !== 'unknown' ? ` (${backup.serial})` : '') +
    `, but ${connected.model || 'the connected device'}` +
    (connected.serial ? ` (${connected.serial})` : '') +
    ' is connected now. Restoring it will overwrite the connected device' +
    (otherModel ? ', and content from a different model may not be compatible.' : '.') +
    ' Only continue if this is what you intend.'
  );
}

/** The backups of the scope: a connected device's own, or all of them. */
export function backupsInScope(
  all: readonly DeviceBackupSummary[],
  serial: string | null,
  showingDevice: boolean,
): DeviceBackupSummary[] {
  return showingDevice ? all.filter((b) => b.serial === serial) : [...all];
}

/** The page of rows shown (a page past the end shows the last), and how many pages there are. */
export function backupsPage<T>(
  backups: readonly T[],
  page: number,
): { rows: T[]; page: number; pages: number } {
  const pages = Math.max(1, Math.ceil(backups.length / BACKUPS_PAGE_SIZE));
  const at = Math.min(page, pages);
  return {
    rows: backups.slice((at - 1) * BACKUPS_PAGE_SIZE, at * BACKUPS_PAGE_SIZE),
    page: at,
    pages,
  };
}

export function noBackupsText(scope: BackupScope, showingDevice: boolean): string {
  if (showingDevice)
    return 'No backups yet for this device. Take a full device backup above to keep one here.';
  return scope === 'device'
    ? 'Connect a device to see its backups.'
    : 'No backups yet. Take a full device backup above to keep one here.';
}

/** The ticked backups still listed: one removed meanwhile (retention, another window) drops out. */
export function chosenBackups(
  backups: readonly DeviceBackupSummary[],
  selected: ReadonlySet<string>,
): DeviceBackupSummary[] {
  return backups.filter((b) => selected.has(b.id));
}

/** "Select all" ticks every listed backup, or clears the ticks once all are ticked. */
export function selectAllToggled(
  backups: readonly DeviceBackupSummary[],
  chosen: readonly DeviceBackupSummary[],
): ReadonlySet<string> {
  return chosen.length === backups.length ? new Set() : new Set(backups.map((b) => b.id));
}

/** The device a row names in "All backups": its nickname, else its model. */
export function deviceNameOf(
  backup: Pick<DeviceBackupSummary, 'model'>,
  nickname: string | undefined,
): { name: string; model: string | null } {
  return {
    name: nickname || backup.model || 'Unknown device',
    model: nickname && backup.model ? backup.model : null,
  };
}

/** The notice after a backup's projects went into the project library. */
export function projectsLoadedNotice(
  imported: number,
  warnings: readonly string[],
): { color: 'green' | 'yellow'; message: string; keepOpen: boolean } {
  return {
    color: warnings.length > 0 ? 'yellow' : 'green',
    message: [
      `Imported ${imported} ${imported === 1 ? 'project' : 'projects'} to your Project Library. Find them in Project Library.`,
      ...warnings,
    ].join(' '),
    // What could not be brought along stays until it is closed.
    keepOpen: warnings.length > 0,
  };
}
