// "Backup & Restore": backing up the device, the app's backup library, restoring with a
// preview of exactly what will change, the samples export and clearing the device.
import { Alert, Stack, Text, Title } from '@mantine/core';
import { useEffect, useRef } from 'react';
import { useLocation, useNavigate, useSearchParams } from 'react-router';
import { KEEP_SCROLL, backupRestoreRoute, useLatest } from '../../core';
import {
  CONNECT_TO_GET_STARTED,
  DEMO_DEVICE_NO_BACKUP,
  DEMO_DEVICE_TITLE,
  NO_DEVICE_TITLE,
} from '../../device';
import { BackupLibraryPanel } from './BackupLibraryPanel';
import { DeviceBackupSection } from './DeviceBackupSection';
import { DeviceManagementSection } from './DeviceManagementSection';
import { ExportSamplesSection } from './ExportSamplesSection';
import { RestoreSection } from './RestoreSection';
import { useBackupRestoreController } from './useBackupRestoreController';

const DEVICE_BACKUP = '[data-tour="backup-restore.backup"]';

/**
 * Arriving with `start=backup` (Device Info's "Back Up Now"): the page opens on its device
 * backup, wherever it was last scrolled to, and starts a full backup, or shows the one already
 * running; then it drops the parameter, so a reload starts nothing.
 */
function useBackupOnArrival(controller: ReturnType<typeof useBackupRestoreController>) {
  const [search] = useSearchParams();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const asked = backupRestoreRoute.param(search, 'start') === 'backup';
  const handled = useRef(false);
  const latest = useLatest(controller);
  useEffect(() => {
    if (!asked || handled.current) return;
    handled.current = true;
    const c = latest.current;
    c.setBackupMode('full');
    requestAnimationFrame(() =>
      document.querySelector(DEVICE_BACKUP)?.scrollIntoView({ block: 'start' }),
    );
    // another operation running is shown by its own section; a backup running is this one
    if (c.connected && c.state.operation === 'idle') void c.handleBackup('full');
    void navigate(pathname, { replace: true, state: KEEP_SCROLL });
  }, [asked, navigate, pathname, latest]);
}

export function BackupRestorePage() {
  const controller = useBackupRestoreController();
  const { state, connected } = controller;
  useBackupOnArrival(controller);

  return (
    <Stack p="md" gap="md" maw={960}>
      <Title order={1}>Backup &amp; Restore</Title>
      <Text size="sm" c="dimmed" role="status" aria-live="polite">
        {controller.getStatusMessage()}
      </Text>
      {!connected && (
        <Alert
          color="blue"
          title={controller.demo ? DEMO_DEVICE_TITLE : NO_DEVICE_TITLE}
          data-testid="backup-no-device"
        >
          {controller.demo ? DEMO_DEVICE_NO_BACKUP : CONNECT_TO_GET_STARTED}
        </Alert>
      )}
      {/* a restore's error is shown in its own card, where the restore was started */}
      {state.error && state.error !== state.restoreError && (
        <Alert
          color="red"
          title="Error"
          withCloseButton
          closeButtonLabel="Dismiss error"
          onClose={controller.clearError}
        >
          {state.error}
        </Alert>
      )}
      {state.stopped && (
        <Alert
          color="yellow"
          // the yellow title loses its contrast on the yellow tint: it takes the text colour
          styles={{ title: { color: 'var(--mantine-color-text)' } }}
          title="Cancelled"
          withCloseButton
          closeButtonLabel="Dismiss"
          onClose={controller.clearStopped}
          data-testid="backup-stopped"
        >
          {state.stopped}
        </Alert>
      )}
      <DeviceBackupSection controller={controller} />
      {controller.desktop && (
        <BackupLibraryPanel onRestoreFile={controller.handleRestoreFromLibrary} />
      )}
      <RestoreSection controller={controller} />
      <ExportSamplesSection controller={controller} />
      <DeviceManagementSection controller={controller} />
    </Stack>
  );
}
