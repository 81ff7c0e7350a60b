// Words and figures the backup screen derives from the shared state: progress percentage,
// the status line read out to screen readers, project choices and the clearing dialogs.
import type { BackupProgress } from '../operations/backupConnection';
import { formatFileSize } from '../../project-codec';
import { PROJECT_IDS } from '../operations/projectBackups';
import type { BackupOperation } from '../provider/BackupController';
import { DEVICE_NOT_CONNECTED } from '../../device';

export function progressPercent(progress: BackupProgress | null): number {
  if (!progress) return 0;
  if (progress.phase === 'complete') return 100;
  if (progress.bytesProcessed !== undefined && progress.totalBytes)
    return Math.round((progress.bytesProcessed / progress.totalBytes) * 100);
  if (progress.currentItem !== undefined && progress.totalItems)
    return Math.round((progress.currentItem / progress.totalItems) * 100);
  return 0;
}

export function statusMessage(
  connected: boolean,
  operation: BackupOperation,
  progress: BackupProgress | null,
  demo = false,
): string {
  // The demo device is on but is not a device this screen can back up.
  if (!connected) return demo ? 'Demo device: nothing to back up' : DEVICE_NOT_CONNECTED;
  if (operation === 'backup') return `Backup in progress: ${progressPercent(progress)}% complete`;
  if (operation === 'restore') return `Restore in progress: ${progressPercent(progress)}% complete`;
  return 'Ready';
}

/** What a finished background cache sync could not store, or null when it stored every sound. */
export function cacheSyncGapText(sync: {
  cachedCount: number;
  totalCount: number;
  failedSlots: readonly number[];
  /** Slots a write left unknown since the sync checked them (absent: none). */
  uncheckedSlots?: readonly number[];
}): string | null {
  const failed = sync.failedSlots;
  const unchecked = sync.uncheckedSlots ?? [];
  if (failed.length === 0 && unchecked.length === 0) return null;
  const parts = [`${sync.cachedCount} of ${sync.totalCount} samples cached.`];
  if (failed.length > 0) {
    const one = failed.length === 1;
    parts.push(
      `${one ? 'Slot' : 'Slots'} ${failed.join(', ')} could not be read from the device, so a backup reads ${one ? 'it' : 'them'} from the device again. If a backup cannot read ${one ? 'it' : 'them'} either, check the cable.`,
    );
  }
  if (unchecked.length > 0) {
    const one = unchecked.length === 1;
    parts.push(
      `The cache has not checked ${one ? 'slot' : 'slots'} ${unchecked.join(', ')} since ${one ? 'a write to it was' : 'writes to them were'} cut off; it reads ${one ? 'it' : 'them'} again when the device is idle, and a backup reads ${one ? 'it' : 'them'} from the device.`,
    );
  }
  return parts.join(' ');
}

/**
 * The Device Backup badge: how many sounds the device holds and how much of its storage is in
 * use. The two are said apart: the storage the device reports holds its projects too, so an
 * emptied device reads "No samples · 450.0 KB used", not "0 samples (450.0 KB)".
 */
export function deviceContentsText(count: number, usedBytes: number): string {
  const sounds = count === 0 ? 'No samples' : `${count} ${count === 1 ? 'sample' : 'samples'}`;
  return `${sounds} · ${formatFileSize(usedBytes)} used`;
}

export const PROJECT_OPTIONS = PROJECT_IDS.map((id) => ({ value: id, label: `Project ${id}` }));

export type ClearKind = 'samples' | 'project' | 'projects' | 'reset';

export interface ClearDialogText {
  title: string;
  heading: string;
  text: string;
  confirm: string;
}

export function clearDialogText(
  kind: ClearKind,
  projectId: string,
  sampleCount: number | null,
): ClearDialogText {
  switch (kind) {
    case 'samples':
      return {
        title: 'Clear All Samples',
        heading: 'This will delete all samples from your device!',
        text:
          'This action cannot be undone. Make sure you have a backup.' +
          (sampleCount !== null ? ` You have ${sampleCount} samples that will be deleted.` : ''),
        confirm: 'Clear All Samples',
      };
    case 'project':
      return {
        title: `Clear Project ${projectId}`,
        heading: `This will clear Project ${projectId}!`,
        text: `This action will delete all pad assignments from Project ${projectId}. Samples will remain on the device. This cannot be undone.`,
        confirm: `Clear Project ${projectId}`,
      };
    case 'projects':
      return {
        title: 'Clear All Projects',
        heading: 'This will clear all 9 projects!',
        text: 'This action will delete all pad assignments from all projects. Samples will remain on the device. This cannot be undone.',
        confirm: 'Clear All Projects',
      };
    case 'reset':
      return {
        title: 'Factory Reset',
        heading: 'This will completely wipe your device!',
        text:
          'This action will delete ALL samples and clear ALL projects. Your device will be reset to an empty state. This cannot be undone.' +
          (sampleCount !== null
            ? ` ${sampleCount} samples and all project data will be deleted.`
            : ''),
        confirm: 'Factory Reset Device',
      };
  }
}

/**
 * The notice a clearing that ran to its end leaves: what it said it did, as a success only when
 * it did all of it (its count, when it gives one, says so).
 */
export function clearedNotice(
  kind: ClearKind,
  projectId: string,
  said: Pick<BackupProgress, 'message' | 'currentItem' | 'totalItems'>,
): { color: string; title: string; message: string } {
  const message = /[.!]$/.test(said.message) ? said.message : `${said.message}.`;
  if (said.totalItems === 0) return { color: 'blue', title: 'Nothing to Clear', message };
  const partial = said.totalItems !== undefined && (said.currentItem ?? 0) < said.totalItems;
  const titles: Record<ClearKind, [string, string]> = {
    samples: ['Samples Cleared', 'Samples Partly Cleared'],
    project: [`Project ${projectId} Cleared`, `Project ${projectId} Partly Cleared`],
    projects: ['Projects Cleared', 'Projects Partly Cleared'],
    reset: ['Factory Reset Complete', 'Factory Reset Incomplete'],
  };
  return { color: partial ? 'yellow' : 'green', title: titles[kind][partial ? 1 : 0], message };
}

/** The summary of pulling every project into the project library, and whether it is a warning. */
export function savedAllText(saved: number, failed: number): { text: string; warn: boolean } {
  let text =
    saved > 0
      ? `${saved} ${saved === 1 ? 'project' : 'projects'} saved to library.`
      : 'No projects were saved.' + (failed === 0 ? ' No non-empty projects found on device.' : '');
  if (failed > 0) text += `  ${failed} ${failed === 1 ? 'slot' : 'slots'} could not be saved.`;
  return { text, warn: failed > 0 || saved === 0 };
}
