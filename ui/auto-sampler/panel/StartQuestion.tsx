// The question "Start Recording" asks over a session that holds recorded samples: go on with
// the missing notes, start over (discarding them), or leave it as it is.
import { Button, Group, Modal, Text } from '@mantine/core';
import { startQuestion, type StartChoice } from '../state/startChoice';

export function StartQuestion({
  choice,
  onContinue,
  onStartOver,
  onCancel,
}: {
  choice: Exclude<StartChoice, { kind: 'start' }> | null;
  onContinue(): void;
  onStartOver(): void;
  onCancel(): void;
}) {
  const words = choice ? startQuestion(choice) : null;
  return (
    <Modal
      opened={choice !== null}
      onClose={onCancel}
      title={words?.title}
      closeButtonProps={{ 'aria-label': 'Keep the session as it is' }}
      centered
    >
      <Text size="sm">{words?.text}</Text>
      <Group justify="flex-end" mt="md" gap="sm">
        <Button variant="default" onClick={onCancel}>
          Cancel
        </Button>
        {/* over a session that can go on, starting over is the lesser choice */}
        <Button
          {...(choice?.kind === 'continue' ? { variant: 'default' } : { color: 'red' })}
          onClick={onStartOver}
        >
          Start Over
        </Button>
        {choice?.kind === 'continue' && (
          <Button onClick={onContinue} data-autofocus>
            Record Missing Notes
          </Button>
        )}
      </Group>
    </Modal>
  );
}
