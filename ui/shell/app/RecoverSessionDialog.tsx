import { Box, Button, Group, List, Modal, Stack, Text } from '@mantine/core';
import type { RecoverableSession } from '../../core/sessions/sessionStore';
import { formatTimeAgo } from '../../core/sessions/sessionStore';

const TYPE_LABEL = {
  autosampler: 'Auto-Sampler',
  batch_processor: 'Batch Processor',
  multisample: 'Multisample Editor',
} as const;

const RESTORES = {
  autosampler: ['Recorded samples', 'Recording configuration', 'Progress state'],
  batch_processor: ['Loaded files', 'Sample edits', 'Processing settings'],
  multisample: ['Loaded files', 'Zone assignments', 'Processing settings'],
} as const;

function Row({ label, value }: { label: string; value: string }) {
  return (
    <Group gap="xs">
      <Text fw={600} size="sm">
        {label}
      </Text>
      <Text size="sm">{value}</Text>
    </Group>
  );
}

export function RecoverSessionDialog({
  opened,
  session,
  onRecover,
  onDiscard,
}: {
  opened: boolean;
  session: RecoverableSession | null;
  onRecover: (session: RecoverableSession) => void;
  onDiscard: () => void;
}) {
  if (!session) return null;
  const { type, itemCount, updatedAt, lastAction } = session.metadata;
  return (
    <Modal
      opened={opened}
      onClose={() => undefined}
      title="Recover Previous Session?"
      centered
      withCloseButton={false}
      closeOnClickOutside={false}
      closeOnEscape={false}
    >
      <Stack gap="sm">
        <Text size="sm">An incomplete session was found that can be recovered.</Text>
        <Row label="Session Type:" value={TYPE_LABEL[type]} />
        <Row
          label="Items:"
          value={`${itemCount} ${type === 'autosampler' ? 'samples' : 'files'}`}
        />
        <Row label="Last Updated:" value={formatTimeAgo(updatedAt)} />
        {lastAction && <Row label="Last Action:" value={lastAction} />}
        <Box
          p="sm"
          style={{ border: '1px solid var(--mantine-color-default-border)', borderRadius: 6 }}
        >
          <Text size="sm" fw={600}>
            Recovering will restore:
          </Text>
          <List size="sm">
            {RESTORES[type].map((item) => (
              <List.Item key={item}>{item}</List.Item>
            ))}
          </List>
        </Box>
        <Group justify="flex-end">
          <Button
            color="red"
            variant="light"
            aria-label="Discard previous session"
            onClick={onDiscard}
          >
            Start Fresh
          </Button>
          <Button aria-label="Recover previous session" onClick={() => onRecover(session)}>
            Recover Session
          </Button>
        </Group>
        <Text size="xs" c="dimmed">
          Sessions are automatically cleaned up after 7 days
        </Text>
      </Stack>
    </Modal>
  );
}
