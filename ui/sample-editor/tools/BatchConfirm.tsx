// The confirmation before an operation runs on every loaded sample.
import { Button, Group, List, Modal, Stack, Text } from '@mantine/core';
import { type ToolOperation, operationDetails, operationName } from './operations';

export function BatchConfirm({
  operation,
  samples,
  onCancel,
  onConfirm,
}: {
  operation: ToolOperation | null;
  samples: readonly { name: string; note: string; buffer?: unknown }[];
  onCancel(): void;
  onConfirm(operation: ToolOperation): void;
}) {
  const affected = samples.filter((s) => s.buffer);
  const n = affected.length;
  const details = operation ? operationDetails(operation) : '';
  return (
    <Modal
      opened={operation !== null}
      onClose={onCancel}
      title={`Batch Process ${n} Samples`}
      centered
    >
      {operation && (
        <Stack gap="sm">
          <Text size="sm">
            <b>Operation:</b> {operationName(operation)}
            {details ? ` (${details})` : ''}
          </Text>
          <Text size="sm">
            <b>Samples to process:</b> {n}
          </Text>
          <Text size="sm" fw={600}>
            Affected samples:
          </Text>
          <List size="sm" spacing={2}>
            {affected.map((s, i) => (
              <List.Item key={`${s.name}-${i}`}>
                {s.name} {s.note ? `(${s.note})` : ''}
              </List.Item>
            ))}
          </List>
          <Text size="sm" c="dimmed">
            This operation will be applied to all {n} samples. You can undo this action if needed.
          </Text>
          <Group justify="flex-end">
            <Button variant="default" onClick={onCancel}>
              Cancel
            </Button>
            <Button onClick={() => onConfirm(operation)}>
              Process {n} {n === 1 ? 'Sample' : 'Samples'}
            </Button>
          </Group>
        </Stack>
      )}
    </Modal>
  );
}
