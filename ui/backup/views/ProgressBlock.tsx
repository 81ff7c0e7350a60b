// An operation's message, percentage and bar.
import { Group, Progress, Stack, Text } from '@mantine/core';
import type { BackupProgress } from '../operations/backupConnection';
import { progressPercent } from './viewTexts';

export function ProgressBlock({ progress }: { progress: BackupProgress }) {
  const percent = progressPercent(progress);
  return (
    <Stack gap={4}>
      <Group justify="space-between" wrap="nowrap">
        <Text size="sm">{progress.message}</Text>
        <Text size="sm">{percent}%</Text>
      </Group>
      <Progress value={percent} aria-label={progress.message} />
    </Stack>
  );
}
