// Beside a damaged backup's refusal: the offer to restore everything else, asked once more in a
// dialog before the rest is loaded for its preview.
import { Alert, Button, Group, Modal, Stack, Text } from '@mantine/core';
import type { DamagedMember } from '../../project-codec';
import { damagedOfferText, everythingElseQuestion } from './restoreTexts';

export function DamagedBackupOffer({
  damaged,
  busy,
  asking,
  onAsk,
  onCancel,
  onConfirm,
}: {
  damaged: DamagedMember[];
  busy: boolean;
  asking: boolean;
  onAsk: () => void;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  return (
    <>
      <Alert color="red" title="Damaged Backup">
        <Stack gap="xs">
          <Text size="sm">{damagedOfferText(damaged)}</Text>
          <Group>
            <Button variant="default" disabled={busy} onClick={onAsk}>
              Restore everything else
            </Button>
          </Group>
        </Stack>
      </Alert>
      <Modal
        opened={asking}
        onClose={onCancel}
        title="Restore everything else?"
        centered
        closeButtonProps={{ 'aria-label': 'Close dialog' }}
      >
        <Stack gap="sm">
          <Text size="sm">{everythingElseQuestion(damaged)}</Text>
          <Group justify="flex-end">
            <Button variant="default" onClick={onCancel}>
              Cancel
            </Button>
            <Button onClick={onConfirm}>Restore everything else</Button>
          </Group>
        </Stack>
      </Modal>
    </>
  );
}
