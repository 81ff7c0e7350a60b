// The sample list in narrow windows: one card per sample instead of table rows.
import { Card, Group, SimpleGrid, Stack, Text } from '@mantine/core';
import { useMultisample } from '../state/MultisampleProvider';
import { DuplicateRootBadge } from './DuplicateRootBadge';
import { AssignButton, RangeCell, RootNoteSelect, RowActions } from './RowControls';
import { duplicateRootRows, formatChannels, formatRate, formatSeconds } from './rowCells';
import type { RowHandlers } from './rowHandlers';

export function SampleCards({ rows }: { rows: RowHandlers }) {
  const { state } = useMultisample();
  const multisample = state.mode === 'multisample';
  const duplicates = multisample ? duplicateRootRows(state.multisampleFiles) : new Set<number>();
  return (
    <SimpleGrid cols={{ base: 1, sm: 2 }} spacing="xs" data-testid="sample-cards">
      {state.multisampleFiles.map((file, index) => (
        <Card
          key={`${file.name}-${index}`}
          withBorder
          padding="xs"
          data-testid="sample-row"
          onClick={() => rows.select(index)}
          style={{
            outline:
              index === state.selectedMultisampleIndex
                ? '2px solid var(--mantine-color-cyan-6)'
                : undefined,
          }}
        >
          <Stack gap={6}>
            <Group justify="space-between" wrap="nowrap">
              <Group gap={6} wrap="nowrap">
                <Text size="sm" c="dimmed">
                  {index + 1}
                </Text>
                <AssignButton index={index} file={file} />
                <Text size="sm" fw={600} truncate maw={180}>
                  {file.name}
                </Text>
              </Group>
              {duplicates.has(index) && <DuplicateRootBadge />}
            </Group>
            <Group gap={6}>
              <RootNoteSelect index={index} file={file} />
              {multisample && <RangeCell index={index} file={file} />}
            </Group>
            <Text size="xs" c="dimmed">
              {formatSeconds(file.duration)} · {formatRate(file.originalSampleRate)} ·{' '}
              {formatChannels(file.originalChannels)}
            </Text>
            <RowActions index={index} file={file} rows={rows} />
          </Stack>
        </Card>
      ))}
    </SimpleGrid>
  );
}
