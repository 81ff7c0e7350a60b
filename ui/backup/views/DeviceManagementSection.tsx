// "Device Management": clearing samples and projects behind a typed DELETE confirmation.
import {
  Alert,
  Anchor,
  Button,
  Card,
  Group,
  Modal,
  Select,
  Stack,
  Text,
  TextInput,
  Title,
} from '@mantine/core';
import { getEndpoint, openExternalUrl } from '../../core';
import type { BackupOperation } from '../provider/BackupController';
import { BACKUP_HELP, Help } from './backupHelp';
import { ProgressBlock } from './ProgressBlock';
import type { BackupRestoreController } from './useBackupRestoreController';
import { clearDialogText, PROJECT_OPTIONS, type ClearKind } from './viewTexts';

const OPERATION_OF: Record<ClearKind, BackupOperation> = {
  samples: 'clearSamples',
  project: 'clearProject',
  projects: 'clearProjects',
  reset: 'factoryReset',
};

export function DeviceManagementSection({
  controller: c,
}: {
  controller: BackupRestoreController;
}) {
  const { backup, state, device, connected } = c;
  const projectToClear = c.projectToClear;
  const open = c.clearDialog;
  const toolUrl = getEndpoint('sampleToolUrl');
  const disabled = !connected || backup.isOperationInProgress;
  const texts = open && clearDialogText(open, projectToClear, device.sampleCount);
  const close = c.closeClearDialog;

  const progressFor = (kind: ClearKind) =>
    state.operation === OPERATION_OF[kind] && state.progress ? (
      <ProgressBlock progress={state.progress} />
    ) : null;

  return (
    <Card withBorder data-tour="backup-restore.device-management">
      <Stack gap="sm">
        <div>
          <Title order={2} size="h3">
            Device Management
          </Title>
          <Text size="sm" c="dimmed">
            Destructive operations to clear samples and projects from your device
          </Text>
        </div>
        <Alert color="red" title="Warning: These operations cannot be undone">
          Make sure you have a backup before clearing any data from your device. You&apos;ll need to
          type &quot;DELETE&quot; to confirm these operations.
        </Alert>
        <Alert color="blue" title="Restoring Factory Content">
          {toolUrl ? (
            <>
              To restore the original factory samples and projects, visit the{' '}
              <Anchor component="button" onClick={() => void openExternalUrl(toolUrl)}>
                TE EP Sample Tool
              </Anchor>{' '}
              and go to Backup &amp; Restore → System → Restore Factory Content.
            </>
          ) : (
            <>
              To restore the original factory samples and projects, open the device maker&apos;s web
              sample tool and go to Backup &amp; Restore → System → Restore Factory Content.
            </>
          )}
        </Alert>
        <Title order={3} size="h4">
          Clear Single Project
        </Title>
        <Group align="end">
          <Help entry={BACKUP_HELP.clearProjectChoice}>
            <Select
              label="Select Project"
              data={PROJECT_OPTIONS}
              value={projectToClear}
              allowDeselect={false}
              onChange={(v) => v && c.setProjectToClear(v)}
              maw={220}
            />
          </Help>
          <Help entry={BACKUP_HELP.clearProject}>
            <Button
              color="red"
              variant="light"
              disabled={disabled}
              onClick={() => c.openClearDialog('project')}
            >
              Clear Project {projectToClear}
            </Button>
          </Help>
        </Group>
        {progressFor('project')}
        <Group>
          <Help entry={BACKUP_HELP.clearSamples}>
            <Button
              color="red"
              variant="light"
              disabled={disabled}
              onClick={() => c.openClearDialog('samples')}
            >
              Clear All Samples
            </Button>
          </Help>
          <Help entry={BACKUP_HELP.clearProjects}>
            <Button color="red.9" disabled={disabled} onClick={() => c.openClearDialog('projects')}>
              Clear All Projects
            </Button>
          </Help>
          <Help entry={BACKUP_HELP.factoryReset}>
            <Button color="red.9" disabled={disabled} onClick={() => c.openClearDialog('reset')}>
              Factory Reset
            </Button>
          </Help>
        </Group>
        {progressFor('samples')}
        {progressFor('projects')}
        {progressFor('reset')}
      </Stack>
      <Modal
        opened={open !== null}
        onClose={close}
        title={texts?.title}
        centered
        closeButtonProps={{ 'aria-label': 'Close dialog' }}
      >
        {texts && (
          <Stack gap="sm">
            <Alert color="red" title={texts.heading}>
              {texts.text}
            </Alert>
            <TextInput
              label="Type DELETE to confirm"
              placeholder="DELETE"
              value={c.confirmText}
              onChange={(e) => c.setConfirmText(e.currentTarget.value)}
              data-autofocus
            />
            <Group justify="flex-end">
              <Button variant="default" onClick={close}>
                Cancel
              </Button>
              <Button
                color="red.9"
                disabled={c.confirmText !== 'DELETE'}
                onClick={() => void c.handleConfirmClear()}
              >
                {texts.confirm}
              </Button>
            </Group>
          </Stack>
        )}
      </Modal>
    </Card>
  );
}
