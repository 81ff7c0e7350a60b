// Where a full backup went: into the backup library, and what became of the copy to disk the
// user asked for. Only a copy that reached the disk counts as exported; a cancelled one, or one
// that failed (with what failed), is said as such, never as "exported".
import { errorText, sessionLog, type ShareResult } from '../../core';
import type { BackupDeviceInfo } from '../operations/backupConnection';
import type { BackupContents } from '../operations/deviceBackups';

/** Hands a finished file to the platform's save or share service, answering where it went. */
export type SaveFile = (blob: Blob, filename: string) => Promise<ShareResult>;

/** What became of a copy: none asked for, handed over (saved, downloaded, shared), or why not. */
export type CopyOutcome =
  | { kind: 'none' }
  | { kind: 'delivered'; outcome: Exclude<ShareResult, 'cancelled'> }
  | { kind: 'cancelled' }
  | { kind: 'failed'; text: string };

/** A full backup once stored: in the library (where there is one), and its copy. */
export interface StoredBackup {
  inLibrary: boolean;
  copy: CopyOutcome;
}

/**
 * The copy of a backup the library already holds: a failure is told, not thrown, since the
 * backup itself is kept.
 */
export async function copyBesideLibrary(
  save: SaveFile,
  blob: Blob,
  filename: string,
): Promise<CopyOutcome> {
  try {
    return deliveredCopy(await save(blob, filename));
  } catch (error) {
    return { kind: 'failed', text: errorText(error, 'The copy could not be saved.') };
  }
}

export function deliveredCopy(outcome: ShareResult): CopyOutcome {
  return outcome === 'cancelled' ? { kind: 'cancelled' } : { kind: 'delivered', outcome };
}

/** A full backup to keep, as the library takes it. */
export interface FullBackupToKeep {
  blob: Blob;
  filename: string;
  device: BackupDeviceInfo;
  /** How many sounds and projects it holds, which its size follows. */
  contents: BackupContents;
  partial?: boolean;
}

/**
 * Keeps a full backup in the library and hands a copy to the user when asked (or, without a
 * library, as its only keeping). A copy beside the library that fails is told, not thrown.
 */
export async function storeFullBackup(
  deps: {
    saveFile: SaveFile;
    saveToLibrary?: (backup: FullBackupToKeep) => Promise<void>;
  },
  backup: FullBackupToKeep,
  alsoExport: boolean,
): Promise<StoredBackup> {
  const { blob, filename, partial } = backup;
  const library = deps.saveToLibrary;
  let stored: StoredBackup;
  if (library) {
    const { device, contents } = backup;
    await library({ blob, filename, device, contents, ...(partial ? { partial } : {}) });
    stored = {
      inLibrary: true,
      copy: alsoExport ? await copyBesideLibrary(deps.saveFile, blob, filename) : { kind: 'none' },
    };
  } else {
    stored = { inLibrary: false, copy: deliveredCopy(await deps.saveFile(blob, filename)) };
  }
  const kept = stored.inLibrary || stored.copy.kind === 'delivered';
  sessionLog(
    'info',
    `[Backup] ${partial ? 'Partial backup' : 'Backup'} ${kept ? 'saved' : 'not saved (the save was cancelled)'} as ${filename}; copy: ${stored.copy.kind}`,
  );
  return stored;
}

const EXPORT_AGAIN =
  'To export one, use “Export a copy to disk” on this backup under Your Backups.';

/** What the user is told once a full backup is stored; null for a quiet end (a cancelled save). */
export function storedBackupNotice(
  stored: StoredBackup,
): { color: 'green' | 'yellow'; message: string } | null {
  const { copy } = stored;
  if (!stored.inLibrary)
    return copy.kind === 'delivered'
      ? { color: 'green', message: 'Exported your device backup to disk.' }
      : null;
  if (copy.kind === 'none') return { color: 'green', message: 'Saved to your backup library.' };
  if (copy.kind === 'delivered')
    return {
      color: 'green',
      message: 'Saved to your backup library and exported a copy to disk.',
    };
  return { color: 'yellow', message: `Saved to your backup library. ${copyNotSavedText(copy)}` };
}

/** The sentence for a copy that was asked for and did not reach the disk; empty otherwise. */
export function copyNotSavedText(copy: CopyOutcome): string {
  if (copy.kind === 'cancelled')
    return `No copy was exported to disk: the save was cancelled. ${EXPORT_AGAIN}`;
  if (copy.kind === 'failed') return `No copy was exported to disk. ${copy.text} ${EXPORT_AGAIN}`;
  return '';
}
