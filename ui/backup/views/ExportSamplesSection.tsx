// "Export All Samples": every device sample as a WAV in one ZIP, for other software.
import { Button, Card, Group, Stack, Text, Title } from '@mantine/core';
import { BACKUP_HELP, Help } from './backupHelp';
import { ProgressBlock } from './ProgressBlock';
import type { BackupRestoreController } from './useBackupRestoreController';

export function ExportSamplesSection({ controller: c }: { controller: BackupRestoreController }) {
  const { backup, state, connected } = c;
  const exporting = c.isExporting;

  return (
    <Card withBorder data-tour="backup-restore.export">
      <Stack gap="sm">
        <div>
          <Title order={2} size="h3">
            Export All Samples
          </Title>
          <Text size="sm" c="dimmed">
            Export all samples as individual WAV files in a ZIP archive
          </Text>
        </div>
        <Text size="sm">
          Creates a simple ZIP file containing all device samples as WAV files. Useful for importing
          samples into other software (DAWs, samplers, etc.).
        </Text>
        <Text size="sm">
          Unlike the backup file (.ppak), the export ZIP does not include project data. It&apos;s a
          simple collection of WAV files ready for use in any audio software.
        </Text>
        {exporting && state.progress && <ProgressBlock progress={state.progress} />}
        <Group>
          <Help entry={BACKUP_HELP.exportSamples}>
            <Button
              variant="light"
              onClick={() => void c.handleExportSamples()}
              disabled={!connected || backup.isOperationInProgress}
              loading={exporting}
            >
              Export All Samples
            </Button>
          </Help>
          {exporting && (
            <Help entry={BACKUP_HELP.cancelExport}>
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
