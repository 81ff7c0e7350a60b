// The "Backup & Restore" screen's state and handlers in one place: what each section shows and
// does is read from here, so the sections only lay it out. Each part (taking backups,
// restoring, clearing the device) keeps its own state in a hook of its own.
import { useDefaultHelp } from '../../core/widgets/ContextualHelp';
import { useDeviceConnection } from '../../device';
import { isDesktopHost } from '../../host';
import { useBackup } from '../provider/BackupProvider';
import { ABOUT_BACKUPS } from './backupHelp';
import { useBackupTaking } from './useBackupTaking';
import { useDeviceClearing } from './useDeviceClearing';
import { useRestoreChoices } from './useRestoreChoices';
import { progressPercent, statusMessage } from './viewTexts';

export function useBackupRestoreController() {
  const deviceApi = useDeviceConnection();
  const device = deviceApi.state;
  const backup = useBackup();
  const { state } = backup;
  const connected = device.isConnected && !device.isMockMode;
  useDefaultHelp(...ABOUT_BACKUPS);
  const taking = useBackupTaking(backup, deviceApi);
  const restoring = useRestoreChoices(backup, connected);
  const clearing = useDeviceClearing(backup);

  return {
    backup,
    state,
    device,
    connected,
    // the demo device stands in the header, but there is nothing on it to back up
    demo: device.isMockMode,
    desktop: isDesktopHost(),
    ...taking,
    ...restoring,
    ...clearing,
    cancelOperation: backup.cancelOperation,
    clearError: backup.clearError,
    clearStopped: backup.clearStopped,
    getProgressPercent: () => progressPercent(state.progress),
    getStatusMessage: () =>
      statusMessage(connected, state.operation, state.progress, device.isMockMode),
  };
}

export type BackupRestoreController = ReturnType<typeof useBackupRestoreController>;
