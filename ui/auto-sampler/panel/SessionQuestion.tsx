// The question a session action asks before it would discard recorded samples: go on with the
// missing notes where the session can, discard them, or leave the session as it is.
import { Button, Group, Modal, Text } from '@mantine/core';
import type { SessionQuestionWords } from '../state/sessionQuestion';

export function SessionQuestion({
  words,
  onKeep,
  onDiscard,
  onCancel,
}: {
  /** The open question's words; null while none is asked. */
  words: SessionQuestionWords | null;
  /** Called by the button that keeps the samples, shown when `words.keep` names it. */
  onKeep?: () => void;
  onDiscard(): void;
  onCancel(): void;
}) {
  const keep = words?.keep && onKeep ? words.keep : null;
  return (
    <Modal
      opened={words !== null}
      onClose={onCancel}
      title={words?.title}
      closeButtonProps={{ 'aria-label': 'Keep the session as it is' }}
      centered
    >
      <Text size="sm">{words?.text}</Text>
      <Group justify="flex-end" mt="md" gap="sm">
        <Button variant="default" onClick={onCancel} {...(keep ? {} : { 'data-autofocus': true })}>
          Cancel
        </Button>
        {/* over a session that can go on, discarding is the lesser choice */}
        <Button {...(keep ? { variant: 'default' } : { color: 'red.8' })} onClick={onDiscard}>
          {words?.discard}
        </Button>
        {keep && (
          <Button onClick={onKeep} data-autofocus>
            {keep}
          </Button>
        )}
      </Group>
    </Modal>
  );
}
