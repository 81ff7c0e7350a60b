// "Backup & Restore": a full device backup, and restoring a full device backup with a preview
// of exactly what will change before anything is written.
import {
  Alert,
  Badge,
  Button,
  Card,
  Group,
  Progress,
  ScrollArea,
  Stack,
  Text,
  Title,
} from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useRef } from 'react';
import { sessionLog } from '../../core';
import { useDeviceConnection } from '../../device';
import { formatFileSize } from '../archive/backupArchive';
import type { BackupProgress } from '../operations/backupConnection';
import { useBackup } from '../provider/BackupProvider';
import { collisionHint, previewLines, unplaceableText } from './restoreTexts';

function ProgressBlock({ progress }: { progress: BackupProgress }) {
  const percent =
    progress.totalItems && progress.currentItem !== undefined
      ? Math.round((progress.currentItem / progress.totalItems) * 100)
      : progress.phase === 'complete'
        ? 100
        : 0;
  return (
    <Stack gap={4}>
      <Group justify="space-between">
        <Text size="sm">{progress.message}</Text>
        <Text size="sm">{percent}%</Text>
      </Group>
      <Progress value={percent} aria-label={progress.message} />
    </Stack>
  );
}

export function BackupRestorePage() {
  const { state: deviceState } = useDeviceConnection();
  const backup = useBackup();
  const { state } = backup;
  const fileInput = useRef<HTMLInputElement>(null);
  const connected = deviceState.isConnected && !deviceState.isMockMode;
  const busy = backup.isOperationInProgress;
  const preview = state.restorePreview;
  const analysis = preview?.analysis;
  const restoreDone =
    state.progress?.phase === 'complete' && state.operation === 'idle' && !state.pendingRestore;

  const refuse = (error: unknown) => {
    const message = error instanceof Error ? error.message : String(error);
    sessionLog('error', `[Backup] ${message}`);
    notifications.show({ color: 'red', title: 'Could not start', message });
  };

  const runBackup = async () => {
    try {
      if (await backup.backupDevice())
        notifications.show({
          color: 'green',
          title: 'Backup Saved',
          message: 'The full device backup was saved.',
        });
    } catch (error) {
      refuse(error);
    }
  };

  const resetFile = () => {
    if (fileInput.current) fileInput.current.value = '';
  };

  const runRestore = async () => {
    try {
      if (await backup.executeRestore({})) sessionLog('info', 'Restore completed');
    } catch (error) {
      refuse(error);
    }
    resetFile();
  };

  return (
    <Stack p="md" gap="md" maw={900}>
      <Title order={1}>Backup &amp; Restore</Title>
      {!connected && (
        <Alert color="blue" title="No Device Connected">
          Connect your device to back it up or restore a backup to it.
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
      <Card withBorder>
        <Stack gap="sm">
          <Title order={2} size="h3">
            Full Device Backup
          </Title>
          <Text size="sm">
            Back up all samples and all 9 projects of your device into one .pak file.
          </Text>
          {state.operation === 'backup' && state.progress && (
            <ProgressBlock progress={state.progress} />
          )}
          <Group>
            <Button
              onClick={runBackup}
              disabled={!connected || busy}
              loading={state.operation === 'backup'}
            >
              Backup Full Device
            </Button>
            {state.operation === 'backup' && (
              <Button variant="default" onClick={backup.cancelOperation}>
                Cancel
              </Button>
            )}
          </Group>
        </Stack>
      </Card>
      <Card withBorder>
        <Stack gap="sm">
          <Title order={2} size="h3">
            Restore from Backup
          </Title>
          <Text size="sm">
            Select a full device backup file (.pak). This will restore all samples and all 9
            projects to your device. The tool will automatically skip duplicate samples to save
            time.
          </Text>
          <input
            ref={fileInput}
            type="file"
            accept=".pak"
            hidden
            aria-label="Full device backup file"
            onChange={(event) => {
              const file = event.currentTarget.files?.[0];
              if (file) void backup.loadBackupFile(file);
            }}
          />
          {!state.pendingRestore && !restoreDone && (
            <Group>
              <Button
                variant="light"
                disabled={!connected || busy}
                onClick={() => fileInput.current?.click()}
              >
                Select Full Device Backup (.pak)
              </Button>
            </Group>
          )}
          {preview && (
            <Card withBorder bg="var(--mantine-color-body)">
              <Stack gap={6}>
                <Group gap="xs">
                  <Text fw={600}>Backup: {preview.backupInfo.deviceModel}</Text>
                  <Badge>Full Device</Badge>
                </Group>
                <Text size="sm">
                  {preview.slotsInBackup.length} samples in backup (
                  {formatFileSize(preview.totalSizeBytes)})
                </Text>
                {analysis &&
                  previewLines(analysis).map((line) => (
                    <Text size="sm" key={line}>
                      {line}
                    </Text>
                  ))}
                {analysis && (
                  <Text size="sm">Upload: {formatFileSize(analysis.bytesToUpload)}</Text>
                )}
                {analysis && analysis.collisions.length > 0 && (
                  <ScrollArea.Autosize mah={220}>
                    <Stack gap={2}>
                      {analysis.collisions.map((c) => (
                        <Text size="sm" key={c.slot}>
                          Slot {c.slot}
                          {c.deviceName ? `: ${c.deviceName}` : ''}
                          {c.reason === 'unverified'
                            ? ' (same length, content could not be compared)'
                            : ''}{' '}
                          — {collisionHint(c)}
                        </Text>
                      ))}
                    </Stack>
                  </ScrollArea.Autosize>
                )}
              </Stack>
            </Card>
          )}
          {analysis && analysis.unplaceable.length > 0 && (
            <Alert color="red" title="Not Enough Free Slots">
              {unplaceableText(analysis.unplaceable)}
            </Alert>
          )}
          {(state.operation === 'restore' || restoreDone) && state.progress && (
            <ProgressBlock progress={state.progress} />
          )}
          {(preview || restoreDone) && (
            <Group>
              {!restoreDone && (
                <Button
                  onClick={runRestore}
                  disabled={!connected || busy || (analysis?.unplaceable.length ?? 0) > 0}
                  loading={state.operation === 'restore'}
                >
                  Restore Full Device
                </Button>
              )}
              <Button
                variant="default"
                onClick={() => {
                  backup.cancelRestore();
                  resetFile();
                }}
              >
                {restoreDone ? 'Dismiss' : 'Cancel'}
              </Button>
            </Group>
          )}
        </Stack>
      </Card>
    </Stack>
  );
}
