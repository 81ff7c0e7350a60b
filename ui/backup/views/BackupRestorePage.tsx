// "Backup & Restore": backing up the device, the app's backup library, restoring with a
// preview of exactly what will change, the samples export and clearing the device.
import { Alert, Stack, Text, Title } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useRef, useState } from 'react';
import { appAnalytics, sessionLog } from '../../core';
import { useDefaultHelp } from '../../core/widgets/ContextualHelp';
import { isDesktopHost } from '../../host';
import { useDeviceConnection } from '../../device';
import { useBackup } from '../provider/BackupProvider';
import { ABOUT_BACKUPS } from './backupHelp';
import { BackupLibraryPanel } from './BackupLibraryPanel';
import { DeviceBackupSection } from './DeviceBackupSection';
import { DeviceManagementSection } from './DeviceManagementSection';
import { ExportSamplesSection } from './ExportSamplesSection';
import { RestoreSection, type RestoreMode } from './RestoreSection';
import { statusMessage } from './viewTexts';

export function BackupRestorePage() {
  const { state: deviceState } = useDeviceConnection();
  const backup = useBackup();
  const { state } = backup;
  const connected = deviceState.isConnected && !deviceState.isMockMode;
  useDefaultHelp(...ABOUT_BACKUPS);
  const [restoreMode, setRestoreMode] = useState<RestoreMode>('project');
  const fileInputs = useRef<Record<RestoreMode, HTMLInputElement | null>>({
    project: null,
    full: null,
  });

  // A call that refuses to start (another operation runs, no device) is told at once.
  const refused = (name: string, error: unknown) => {
    const message = error instanceof Error ? error.message : String(error);
    sessionLog('error', `[Backup] ${name}: ${message}`);
    void appAnalytics
      .trackError(name, 'backup_restore', { message })
      .catch((e: unknown) => console.debug('[Backup] analytics failed:', e));
    notifications.show({
      closeButtonProps: { 'aria-label': 'Close notification' },
      color: 'red',
      title: 'Could not start',
      message,
    });
  };

  const restoreFromLibrary = async (file: File) => {
    setRestoreMode('full');
    await backup.loadBackupFile(file);
  };

  return (
    <Stack p="md" gap="md" maw={960}>
      <Title order={1}>Backup &amp; Restore</Title>
      <Text size="sm" c="dimmed" role="status" aria-live="polite">
        {statusMessage(connected, state.operation, state.progress)}
      </Text>
      {!connected && (
        <Alert color="blue" title="No Device Connected">
          Connect your EP device via USB to get started. The connection indicator in the top-right
          will turn green when connected.
        </Alert>
      )}
      {state.error && (
        <Alert
          color="red"
          title="Error"
          withCloseButton
          closeButtonLabel="Dismiss error"
          onClose={backup.clearError}
        >
          {state.error}
        </Alert>
      )}
      <DeviceBackupSection connected={connected} onRefused={refused} />
      {isDesktopHost() && <BackupLibraryPanel onRestoreFile={restoreFromLibrary} />}
      <RestoreSection
        connected={connected}
        mode={restoreMode}
        onModeChange={setRestoreMode}
        onRefused={refused}
        fileInputs={fileInputs}
      />
      <ExportSamplesSection connected={connected} onRefused={refused} />
      <DeviceManagementSection connected={connected} onRefused={refused} />
    </Stack>
  );
}
