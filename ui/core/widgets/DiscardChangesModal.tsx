// The "Discard Changes?" question an editor dialog asks before closing over unsaved edits.
import { Button, Group, Modal, Text } from '@mantine/core';

export function DiscardChangesModal({
  opened,
  text,
  onKeepEditing,
  onDiscard,
  zIndex,
}: {
  opened: boolean;
  text: string;
  onKeepEditing(): void;
  onDiscard(): void;
  /** Above the editor dialog it belongs to, when that one is raised itself. */
  zIndex?: number;
}) {
  return (
    <Modal
      opened={opened}
      onClose={onKeepEditing}
      title="Discard Changes?"
      closeButtonProps={{ 'aria-label': 'Continue editing' }}
      centered
      size="sm"
      zIndex={zIndex}
    >
      <Text size="sm">{text}</Text>
      <Group justify="flex-end" mt="md">
        <Button variant="default" onClick={onKeepEditing}>
          Continue Editing
        </Button>
        <Button color="red" onClick={onDiscard}>
          Discard
        </Button>
      </Group>
    </Modal>
  );
}
