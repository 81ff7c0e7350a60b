// The getting-started card of the device-information page: six first steps, hidden once
// done or dismissed.
import { Button, Card, Group, Progress, Stack, Text, UnstyledButton } from '@mantine/core';
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { appAnalytics } from '../../core/diagnostics/analytics';
import {
  CHECKLIST_CHANGED_EVENT,
  dismissChecklist,
  isChecklistCompletionShown,
  isChecklistDismissed,
  markChecklistCompletionShown,
} from '../../core/help/checklistMarks';
import {
  buildChecklistItems,
  CHECKLIST_ITEM_TEXTS,
  countDone,
  loadChecklistState,
  type ChecklistItem,
} from './checklist';
import { useTours } from './TourProvider';

let shownThisRun = false;

export function GettingStartedChecklist() {
  const navigate = useNavigate();
  const { startTour } = useTours();
  const [items, setItems] = useState<ChecklistItem[] | null>(null);
  const [hidden, setHidden] = useState(isChecklistDismissed);
  const [completionShownBefore] = useState(isChecklistCompletionShown);

  useEffect(() => {
    const load = () =>
      void loadChecklistState()
        .then((s) => setItems(buildChecklistItems(s)))
        .catch(() => undefined);
    load();
    window.addEventListener('focus', load);
    window.addEventListener(CHECKLIST_CHANGED_EVENT, load);
    return () => {
      window.removeEventListener('focus', load);
      window.removeEventListener(CHECKLIST_CHANGED_EVENT, load);
    };
  }, []);

  const done = items ? countDone(items) : 0;
  const total = items?.length ?? 6;
  const complete = !!items && done === total;

  useEffect(() => {
    if (!items || hidden) return;
    if (complete) {
      if (!completionShownBefore && !isChecklistCompletionShown()) {
        markChecklistCompletionShown();
        void appAnalytics.trackChecklistCompleted();
      }
    } else if (!shownThisRun) {
      shownThisRun = true;
      void appAnalytics.trackChecklistShown(done);
    }
  }, [items, hidden, complete, done, completionShownBefore]);

  if (!items || hidden || (complete && completionShownBefore)) return null;
  if (complete) {
    return (
      <Card withBorder>
        <Text fw={600}>✓ All set. Go make something.</Text>
      </Card>
    );
  }
  const progress = `${done} of ${total} done`;
  const open = (item: ChecklistItem) => {
    void appAnalytics.trackChecklistItemClicked(item.id);
    if (item.id === 'tour') startTour('welcome', { replay: true });
    else {
      const page = CHECKLIST_ITEM_TEXTS[item.id].page;
      if (page) void navigate(page);
    }
  };
  return (
    <Card withBorder>
      <Stack gap="sm">
        <Group justify="space-between">
          <div>
            <Text fw={600}>Getting started</Text>
            <Text size="sm" c="dimmed">
              {progress}
            </Text>
          </div>
          <Button
            variant="subtle"
            size="xs"
            onClick={() => {
              dismissChecklist();
              setHidden(true);
              void appAnalytics.trackChecklistDismissed(done);
            }}
          >
            Hide this
          </Button>
        </Group>
        <Progress
          value={(done / total) * 100}
          aria-label={`Getting started progress: ${progress}`}
        />
        <Stack gap={4} role="list" aria-label="Getting started checklist">
          {items.map((item) => {
            const t = CHECKLIST_ITEM_TEXTS[item.id];
            return item.done ? (
              // The mark takes the line's own colour: a green one fell below readable contrast.
              <Text key={item.id} role="listitem" size="sm" c="dimmed">
                <Text span fw={700} aria-hidden>
                  ✓
                </Text>{' '}
                {t.label} (done)
              </Text>
            ) : (
              // A list item that holds a button: the button keeps its own role.
              <div key={item.id} role="listitem">
                <UnstyledButton w="100%" mih={44} onClick={() => open(item)}>
                  <Group justify="space-between" wrap="nowrap">
                    <div>
                      <Text size="sm" fw={500}>
                        {t.label}
                      </Text>
                      <Text size="xs" c="dimmed">
                        {t.hint}
                      </Text>
                    </div>
                    <Text aria-hidden>→</Text>
                  </Group>
                </UnstyledButton>
              </div>
            );
          })}
        </Stack>
      </Stack>
    </Card>
  );
}
