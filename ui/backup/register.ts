// Plugs backup and restore into the app: its provider, the "/backup-restore" page and the
// newest library backup of a device and the running operation, which the device page and the
// backup reminder read, the full device backup that project sets run before a load, and the
// settings' rescan of orphaned backup folders, and the start-up removal of the folders of
// backup saves that never finished.
import { backupRestoreRoute, deviceBackups, fullDeviceBackup } from '../core';
import { registerProvider } from '../core/registry';
import { registerLibraryRescan } from '../core/startup/libraryRescan';
import { registerStartupSweep } from '../core/startup/startupSweeps';
import {
  getLatestDeviceBackup,
  rescanDeviceBackups,
  sweepUnfinishedBackupSaves,
} from './library/deviceBackupLibrary';
import { followProjectWrites } from '../project-codec';
import { BackupProvider, useBackup } from './provider/BackupProvider';
import { BackupRestorePage } from './views/BackupRestorePage';

let registered = false;

export function registerBackup(): void {
  if (registered) return;
  registered = true;
  registerProvider('BackupProvider', BackupProvider);
  backupRestoreRoute.offer(BackupRestorePage);
  deviceBackups.offer({
    latest: getLatestDeviceBackup,
    useOperation: () => useBackup().state.operation,
  });
  // Project sets protect the device with a full backup into the library before loading.
  fullDeviceBackup.offer(() => {
    const { backupDevice } = useBackup();
    return (within) => backupDevice({ within });
  });
  registerLibraryRescan('backups', rescanDeviceBackups);
  // a backup save the program's end cut short leaves a folder without its archive
  registerStartupSweep('unfinished backup saves', sweepUnfinishedBackupSaves);
  followProjectWrites();
}
