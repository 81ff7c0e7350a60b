// What the rows of "Your Backups" do: restore, load the projects into the project library,
// export a copy, keep, tag and delete, one at a time (the rows wait while one runs), each
// ending in a notice that says how it went and a fresh list.
import { notifications } from '@mantine/notifications';
import { useState } from 'react';
import { errorText, RefusalWithOffer, sessionLog, shareFile } from '../../core';
import { DamagedArchiveError, importEverythingElseText, importProjectArchive } from '../../library';
import {
  deleteDeviceBackup,
  readDeviceBackupData,
  updateDeviceBackup,
  type DeviceBackupSummary,
} from '../library/deviceBackupLibrary';
import type { Dialog } from './BackupLibraryDialog';
import { projectsLoadedNotice } from './backupListing';
import { bulkDeleteNotice, deleteBackupsInTurn } from './bulkDelete';

const UNREADABLE = 'That backup could not be read. It may have been removed.';
const CLOSE = { closeButtonProps: { 'aria-label': 'Close notification' } };

export interface BackupLibraryActions {
  /** A row action runs: the others wait. */
  busy: boolean;
  togglePin(item: DeviceBackupSummary): Promise<void>;
  exportCopy(item: DeviceBackupSummary): Promise<void>;
  deleteDamaged(id: string): Promise<void>;
  /** Does what a confirmed dialog asked; `tags` are the tag editor's. */
  confirm(dialog: Dialog, tags: string[]): Promise<void>;
}

export function useBackupLibraryActions({
  onRestoreFile,
  reload,
  clearSelection,
}: {
  onRestoreFile(file: File): Promise<void>;
  /** The list is read again after every action. */
  reload(): void;
  clearSelection(): void;
}): BackupLibraryActions {
  const [busy, setBusy] = useState(false);

  const rowAction = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
      reload();
    }
  };

  const fail = (title: string, error: unknown, fallback: string) => {
    sessionLog('error', `[BackupLibrary] ${title}: ${errorText(error, fallback)}`);
    notifications.show({ ...CLOSE, color: 'red', title, message: errorText(error, fallback) });
  };

  const restore = (item: DeviceBackupSummary) =>
    rowAction(async () => {
      let bytes: Uint8Array | null;
      try {
        bytes = await readDeviceBackupData(item.id);
      } catch (error) {
        fail('Restore Failed', error, 'Could not load the backup.');
        return;
      }
      if (!bytes) {
        notifications.show({
          ...CLOSE,
          color: 'red',
          title: 'Restore Failed',
          message: UNREADABLE,
        });
        return;
      }
      try {
        await onRestoreFile(new File([bytes as BlobPart], item.filename));
      } catch (error) {
        fail('Restore Failed', error, 'Could not load the backup.');
      }
    });

  // The backup's projects go into the project library; the library is left as it was otherwise.
  // `withoutDamaged`: the user chose to load everything but the damaged members named.
  const loadProjects = (item: DeviceBackupSummary, withoutDamaged = false): Promise<void> =>
    rowAction(async () => {
      try {
        const bytes = await readDeviceBackupData(item.id);
        if (!bytes) {
          notifications.show({ ...CLOSE, color: 'red', title: 'Load Failed', message: UNREADABLE });
          return;
        }
        const { imported, warnings } = await importProjectArchive(bytes, item.filename, {
          extraTags: item.model ? [item.model] : [],
          withoutDamaged,
        });
        const notice = projectsLoadedNotice(imported, warnings);
        notifications.show({
          ...CLOSE,
          color: notice.color,
          title: 'Projects Loaded',
          message: notice.message,
          ...(notice.keepOpen ? { autoClose: false } : {}),
        });
      } catch (error) {
        if (error instanceof DamagedArchiveError && error.projectsLeft > 0 && !withoutDamaged) {
          const id = notifications.show({
            ...CLOSE,
            color: 'red',
            title: 'Load Failed',
            autoClose: false,
            message: (
              <RefusalWithOffer
                refusal={error.message}
                offer={importEverythingElseText(error.damaged)}
                action="Load everything else"
                onAction={() => {
                  notifications.hide(id);
                  void loadProjects(item, true);
                }}
              />
            ),
          });
          return;
        }
        fail('Load Failed', error, 'Could not load projects from backup.');
      }
    });

  const exportCopy = (item: DeviceBackupSummary) =>
    rowAction(async () => {
      try {
        const bytes = await readDeviceBackupData(item.id);
        if (!bytes) throw new Error(UNREADABLE);
        const result = await shareFile(bytes, item.filename, [
          { name: 'Backup', extensions: ['pak'] },
        ]);
        if (result === 'cancelled') return;
        notifications.show({
          ...CLOSE,
          color: 'green',
          title: 'Backup Exported',
          message: `Saved a copy of ${item.filename}.`,
        });
      } catch (error) {
        fail('Export Failed', error, 'Could not export the backup.');
      }
    });

  const deleteDamaged = (id: string) =>
    rowAction(async () => {
      try {
        await deleteDeviceBackup(id);
        notifications.show({
          ...CLOSE,
          color: 'green',
          title: 'Record Deleted',
          message: `The damaged record ${id} was removed from your library.`,
        });
      } catch (error) {
        fail('Delete Failed', error, 'Could not delete the record.');
      }
    });

  const togglePin = (item: DeviceBackupSummary) =>
    rowAction(async () => {
      try {
        await updateDeviceBackup(item.id, { pinned: !item.pinned });
      } catch (error) {
        fail('Update Failed', error, 'Could not update the backup.');
      }
    });

  const confirm = async (dialog: Dialog, tags: string[]) => {
    switch (dialog.kind) {
      case 'restore':
        return restore(dialog.backup);
      case 'load':
        return loadProjects(dialog.backup);
      case 'bulkDelete':
        return rowAction(async () => {
          const failed = await deleteBackupsInTurn(dialog.ids, (id, error) =>
            sessionLog('error', `[BackupLibrary] Could not delete ${id}: ${errorText(error, '')}`),
          );
          clearSelection();
          notifications.show({ ...CLOSE, ...bulkDeleteNotice(dialog.ids.length, failed) });
        });
      case 'tags':
        return rowAction(async () => {
          try {
            await updateDeviceBackup(dialog.backup.id, { tags });
          } catch (error) {
            fail('Update Failed', error, 'Could not save the tags.');
          }
        });
      case 'delete':
        return rowAction(async () => {
          try {
            await deleteDeviceBackup(dialog.backup.id);
            notifications.show({
              ...CLOSE,
              color: 'green',
              title: 'Backup Deleted',
              message: 'The backup was removed from your library.',
            });
          } catch (error) {
            fail('Delete Failed', error, 'Could not delete the backup.');
          }
        });
    }
  };

  return { busy, togglePin, exportCopy, deleteDamaged, confirm };
}
