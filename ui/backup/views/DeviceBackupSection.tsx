// "Device Backup": one project, all projects or the full device, with progress and cancel.
import {
  Alert,
  Badge,
  Button,
  Card,
  Checkbox,
  Group,
  Select,
  Stack,
  Tabs,
  Text,
  Title,
} from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { BACKUP_HELP, Help } from './backupHelp';
import { formatFileSize } from '../../project-codec';
import { describeGaps } from '../../project-codec';
import { ProgressBlock } from './ProgressBlock';
import { WarningAlert } from '../../core';
import { SaveToLibrary } from './SaveToLibrary';
import { copyNotSavedText } from '../provider/backupCopy';
import type { BackupMode } from './useBackupTaking';
import type { BackupRestoreController } from './useBackupRestoreController';
import { cacheSyncGapText, deviceContentsText, PROJECT_OPTIONS } from './viewTexts';

export function DeviceBackupSection({ controller: c }: { controller: BackupRestoreController }) {
  const { backup, state, device, connected, desktop } = c;
  const mode = c.backupMode;
  const project = c.selectedProject;
  const running = state.operation === 'backup';
  const sync = device.cacheSync;

  const label =
    mode === 'full'
      ? 'Backup Device'
      : mode === 'projects'
        ? 'Backup All Projects'
        : `Backup Project ${project}`;

  return (
    // brought into view below the device job bar, which stays at the top while a backup runs
    <Card withBorder data-tour="backup-restore.backup" style={{ scrollMarginTop: 80 }}>
      <Stack gap="sm">
        <Group justify="space-between">
          <div>
            <Title order={2} size="h3">
              Device Backup
            </Title>
            <Text size="sm" c="dimmed">
              Download samples from your device as a backup file
            </Text>
          </div>
          {connected && device.sampleCount !== null && (
            <Badge variant="light">
              {deviceContentsText(device.sampleCount, device.storageUsed ?? 0)}
            </Badge>
          )}
        </Group>
        <Tabs value={mode} onChange={(v) => v && c.setBackupMode(v as BackupMode)}>
          <Help entry={BACKUP_HELP.backupType}>
            <Tabs.List>
              <Tabs.Tab value="project">Single Project</Tabs.Tab>
              <Tabs.Tab value="projects">All Projects</Tabs.Tab>
              <Tabs.Tab value="full">Full Device</Tabs.Tab>
            </Tabs.List>
          </Help>
          <Tabs.Panel value="project" pt="sm">
            <Stack gap="xs">
              <Help entry={BACKUP_HELP.backupProject}>
                <Select
                  label="Select Project"
                  data={PROJECT_OPTIONS}
                  value={project}
                  allowDeselect={false}
                  onChange={(v) => v && c.setSelectedProject(v)}
                  maw={240}
                />
              </Help>
              <Text size="sm">
                Project backup will include all samples assigned to the selected project&apos;s
                pads.
              </Text>
            </Stack>
          </Tabs.Panel>
          <Tabs.Panel value="projects" pt="sm">
            <Text size="sm">
              All 9 projects will be backed up with their samples. Each project is saved as a
              separate .ppak file inside a ZIP archive.
            </Text>
          </Tabs.Panel>
          <Tabs.Panel value="full" pt="sm">
            {desktop ? (
              <Stack gap="xs">
                <Text size="sm">
                  A complete snapshot of your device, saved to your backup library inside the app.
                </Text>
                <Text size="sm" c="dimmed">
                  This is saved to your backup library below, ready to restore in one click. The
                  last five backups per device are kept.
                </Text>
                <Help entry={BACKUP_HELP.alsoExport}>
                  <Checkbox
                    label="Also export a copy to disk"
                    description="Save an extra .pak file to your computer for offsite safe keeping."
                    checked={c.alsoExportFullBackup}
                    onChange={(e) => c.setAlsoExportFullBackup(e.currentTarget.checked)}
                  />
                </Help>
              </Stack>
            ) : (
              <Text size="sm">
                A complete snapshot of your device, exported as a .pak file to your computer. Keep
                it somewhere safe — you can restore from it here any time.
              </Text>
            )}
          </Tabs.Panel>
        </Tabs>
        {running && state.progress && <ProgressBlock progress={state.progress} />}
        {state.partialBackup && (
          <WarningAlert title="Backup Incomplete">
            <Stack gap="xs">
              <Text size="sm">
                The device could not give {describeGaps(state.partialBackup.gaps)}. This backup (
                {formatFileSize(state.partialBackup.sizeBytes)}) holds everything else. A partial
                backup is never taken as your latest backup.
              </Text>
              <Group>
                <Button
                  size="xs"
                  variant="light"
                  onClick={() => {
                    const name = state.partialBackup?.filename ?? 'the backup';
                    void backup.keepPartialBackup((stored) =>
                      notifications.show({
                        title: 'Partial Backup Saved',
                        message: [
                          `Saved ${name}, marked as partial. Back up again once the device answers to get a complete one.`,
                          copyNotSavedText(stored.copy),
                        ]
                          .filter(Boolean)
                          .join(' '),
                        color: 'yellow',
                        ...(copyNotSavedText(stored.copy) ? { autoClose: false } : {}),
                      }),
                    );
                  }}
                >
                  Keep as partial backup
                </Button>
                <Button size="xs" variant="default" onClick={() => backup.discardPartialBackup()}>
                  Discard
                </Button>
              </Group>
            </Stack>
          </WarningAlert>
        )}
        {!running && sync.state === 'syncing' && (
          <Alert color="blue" title="Sample cache sync in progress">
            {sync.cachedCount} / {sync.totalCount} samples cached. For fastest backups, wait for
            caching to complete.
          </Alert>
        )}
        {!running && sync.state === 'complete' && cacheSyncGapText(sync) && (
          <WarningAlert title="Some samples are not cached">{cacheSyncGapText(sync)}</WarningAlert>
        )}
        <Group>
          <Help entry={[label, BACKUP_HELP.backupButton[1]]}>
            <Button
              onClick={() => void c.handleBackup()}
              disabled={!connected || backup.isOperationInProgress || c.isSavingToLibrary}
              loading={running}
            >
              {label}
            </Button>
          </Help>
          {mode !== 'full' && (
            <Help entry={BACKUP_HELP.saveToLibrary}>
              <SaveToLibrary controller={c} disabled={!connected || backup.isOperationInProgress} />
            </Help>
          )}
          {running && (
            <Help entry={BACKUP_HELP.cancelBackup}>
              <Button variant="default" onClick={c.cancelOperation}>
                Cancel
              </Button>
            </Help>
          )}
        </Group>
      </Stack>
    </Card>
  );
}
