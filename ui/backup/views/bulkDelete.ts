// Deleting several library backups at once: the question asked first, the one-by-one
// deletion that carries on past a failure, and the notice that says how it went.
import { deleteDeviceBackup } from '../library/deviceBackupLibrary';

const backups = (n: number) => `${n} backup${n === 1 ? '' : 's'}`;

export function bulkDeleteQuestion(count: number, pinned: number): string {
  const kept =
    pinned === 0
      ? ''
      : ` ${pinned === 1 ? 'One of them is' : `${pinned} of them are`} marked as kept.`;
  return `Delete ${backups(count)} from your library? This cannot be undone.${kept}`;
}

export interface BulkDeleteNotice {
  color: 'green' | 'yellow';
  title: string;
  message: string;
}

export function bulkDeleteNotice(requested: number, failed: number): BulkDeleteNotice {
  if (failed === 0)
    return {
      color: 'green',
      title: 'Backups Deleted',
      message: `Removed ${backups(requested)} from your library.`,
    };
  return {
    color: 'yellow',
    title: 'Some Backups Not Deleted',
    message: `Removed ${requested - failed} of ${requested} backups.  ${failed} could not be deleted.`,
  };
}

/** Deletes each backup in turn; one that fails is logged and the rest still go. */
export async function deleteBackupsInTurn(
  ids: readonly string[],
  onFailure: (id: string, error: unknown) => void,
  remove: (id: string) => Promise<void> = deleteDeviceBackup,
): Promise<number> {
  let failed = 0;
  for (const id of ids) {
    try {
      await remove(id);
    } catch (error) {
      failed++;
      onFailure(id, error);
    }
  }
  return failed;
}
