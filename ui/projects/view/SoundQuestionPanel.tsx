// The question a push or a set load asks, inside its dialog, before it writes anything: the
// sounds the library lacks and the slots holding another sound, with going on or cancelling.
import { Alert, Button, Group, List, Stack } from '@mantine/core';
import { useEffect, useRef } from 'react';
import type { SoundQuestion } from '../device/soundCheck';

/** A yellow alert's title in the text colour: the yellow title loses its contrast on the tint. */
export const READABLE_YELLOW_TITLE = { title: { color: 'var(--mantine-color-text)' } };

/** A question waiting for the user, and how to answer it. */
export interface PendingSoundQuestion {
  asked: SoundQuestion;
  answer: (goOn: boolean) => void;
}

export function SoundQuestionPanel({ question }: { question: PendingSoundQuestion }) {
  const { asked, answer } = question;
  const panel = useRef<HTMLDivElement>(null);
  // it comes at the foot of its dialog, which may have to scroll to show it
  useEffect(() => {
    // a block body: the platform's scrolling may answer a promise, which is no effect cleanup
    panel.current?.scrollIntoView?.({ block: 'nearest' });
  }, []);
  return (
    <Alert
      ref={panel}
      color="yellow"
      styles={READABLE_YELLOW_TITLE}
      title={asked.title}
      data-testid="sound-question"
    >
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
