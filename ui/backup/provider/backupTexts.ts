// What a backup that fell short tells the user: what is missing, what was kept, what to do.
import type { ShareResult } from '../../core';
import { unreadText, type BackupGaps } from '../../project-codec';

/** A full backup the device could not give whole, held back until the user keeps or drops it. */
export function incompleteBackupText(gaps: BackupGaps, mismatched?: readonly number[]): string {
  return `Backup incomplete: ${unreadText(gaps, mismatched)}. Nothing was saved yet: keep this backup marked as partial, or discard it. Then check the device connection and back up again.`;
}

/** A projects backup that could not read some projects, and whether the rest were saved. */
export function projectsLeftOutText(
  failed: readonly { id: string; reason: string }[],
  projectCount: number,
  outcome: ShareResult,
): string {
  const named = failed.map((f) => `P${f.id} (${f.reason})`).join(', ');
  const others = `${projectCount} ${projectCount === 1 ? 'project' : 'projects'}`;
  const one = failed.length === 1;
  return outcome === 'cancelled'
    ? `Could not back up ${one ? 'project' : 'projects'} ${named}, and the file with the other ${others} was not saved: the save was cancelled. Back up again once the device answers.`
    : `Could not back up ${one ? 'project' : 'projects'} ${named}. The saved file holds the other ${others}; back up the missing ${one ? 'one' : 'ones'} on ${one ? 'its' : 'their'} own once the device answers again.`;
}
