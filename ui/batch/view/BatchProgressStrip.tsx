// The run's progress: state, current file, counts and the pause / resume / stop buttons, and
// a banner with the outcome when a run ends.
import { Alert, Button, Group, Progress, Stack, Text } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';
import { useBatchRunner } from '../runner/useBatchRunner';
import { useBatchProcessor } from '../state/BatchProcessorProvider';
import { bannerText, stoppedText } from './viewText';

export function BatchProgressStrip() {
  const { state } = useBatchProcessor();
  const { pauseBatch, resumeBatch, stopBatch } = useBatchRunner();
  // The run's own list: items added later, or left out of it, are not counted.
  const total = state.runTotal || state.queue.length;
  const { completedCount: done, errorCount: errors, isProcessing, isPaused, runStopped } = state;
  // A stopped run's banner reads the counts as they are: the file in work when Stop was pressed
  // still finishes, and is counted when it has.
  const [banner, setBanner] = useState<'stopped' | { text: string; color: string } | null>(null);
  const wasProcessing = useRef(isProcessing);
  useEffect(() => {
    if (isProcessing && !wasProcessing.current) setBanner(null);
    if (!isProcessing && wasProcessing.current && runStopped) setBanner('stopped');
    else if (!isProcessing && wasProcessing.current && done + errors > 0)
      setBanner({ text: bannerText(done, total, errors), color: errors > 0 ? 'yellow' : 'green' });
    wasProcessing.current = isProcessing;
  }, [isProcessing, done, errors, total, runStopped]);
  const bannerShown =
    banner === 'stopped' ? { text: stoppedText(done, total, errors), color: 'blue' } : banner;
  useEffect(() => {
    if (!banner) return undefined;
    const timer = setTimeout(() => setBanner(null), 10_000);
    return () => clearTimeout(timer);
  }, [banner]);

  const current = state.queue.find((item) => item.id === state.currentItemId);
  const percent = total > 0 ? (done / total) * 100 : 0;
  return (
    <Stack gap="xs">
      {isProcessing && (
        <Stack gap={4}>
          <Group justify="space-between" wrap="nowrap">
            <Group gap="xs" wrap="nowrap" style={{ minWidth: 0 }}>
              <Text fw={600}>{isPaused ? 'Paused' : 'Processing...'}</Text>
              <Text size="sm" truncate>
                {current?.filename ?? ''}
              </Text>
              <Text size="sm" c="dimmed">
                {done} / {total}
              </Text>
            </Group>
            <Group gap="xs">
              {isPaused ? (
                <Button
                  size="xs"
                  onClick={() => void resumeBatch()}
                  title="Continue processing remaining files"
                >
                  Resume
                </Button>
              ) : (
                <Button
                  size="xs"
                  variant="default"
                  onClick={pauseBatch}
                  title="Pause processing after the current file completes"
                >
                  Pause
                </Button>
              )}
              <Button
                size="xs"
                color="red"
                variant="light"
                onClick={stopBatch}
                title="Stop after the current file finishes. Nothing is exported; files not yet processed stay in the queue."
              >
                Stop
              </Button>
            </Group>
          </Group>
          <Progress
            value={percent}
            aria-label={`Processing progress: ${Math.round(percent)}% complete (${done} of ${total} files)`}
          />
          <div
            aria-live="polite"
            className="visually-hidden"
            style={{ position: 'absolute', left: -9999 }}
          >
            {current
              ? `Processing file ${Math.min(done + errors + 1, total)} of ${total}: ${current.filename}`
              : ''}
          </div>
        </Stack>
      )}
      {bannerShown && (
        <Alert
          color={bannerShown.color}
          withCloseButton
          closeButtonLabel="Close"
          onClose={() => setBanner(null)}
          data-testid="batch-banner"
        >
          {bannerShown.text}
        </Alert>
      )}
    </Stack>
  );
}
