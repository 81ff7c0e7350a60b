// The question a push or a set load asks, inside its dialog, before it writes anything: the
// sounds the library lacks and the slots holding another sound, with going on or cancelling.
import { Alert, Button, Group, List, Stack } from '@mantine/core';
import type { SoundQuestion } from '../device/soundCheck';

/** A question waiting for the user, and how to answer it. */
export interface PendingSoundQuestion {
  asked: SoundQuestion;
  answer: (goOn: boolean) => void;
}

export function SoundQuestionPanel({ question }: { question: PendingSoundQuestion }) {
  const { asked, answer } = question;
  return (
    <Alert color="yellow" title={asked.title} data-testid="sound-question">
      <Stack gap="xs">
        <List size="sm" spacing={4}>
          {asked.lines.map((line) => (
            <List.Item key={line}>{line}</List.Item>
          ))}
        </List>
        <Group justify="flex-end" gap="xs">
          <Button variant="default" size="xs" onClick={() => answer(false)}>
            {asked.cancel}
          </Button>
          <Button size="xs" onClick={() => answer(true)}>
            {asked.confirm}
          </Button>
        </Group>
      </Stack>
    </Alert>
  );
}
