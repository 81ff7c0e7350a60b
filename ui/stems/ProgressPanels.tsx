// The processing and failed views of the stem splitter: live progress with a stall display
// and cancel, and the failure with its way back.
import { Button, Code, Group, Paper, Progress, Stack, Text, Title } from '@mantine/core';
import { useEffect, useState } from 'react';
import { estimateSplitTimeLeft, stemsBaseName } from './naming';
import type { StemsError, StemsJob } from './types';

const STALL_MS = 20_000;
export const WAITING_TEXT = 'Waiting for the stopped split to end…';

export function StemsProgressPanel({ job, onCancel }: { job: StemsJob; onCancel(): void }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  const waiting = !!job.waitingForStopped;
  const stalled = !waiting && now - job.lastEventAt > STALL_MS;
  const pct = Math.round(job.pct);
  const elapsed = Math.max(0, Math.floor((now - job.startedAt) / 1000));
  const elapsedText = `${Math.floor(elapsed / 60)}:${String(elapsed % 60).padStart(2, '0')}`;
  const left = estimateSplitTimeLeft(job, now);
  return (
    <Paper withBorder p="lg">
      <Stack>
        <Title order={2} size="h3">
          Separating &ldquo;{stemsBaseName(job.sourceName)}&rdquo;
        </Title>
        <Progress
          value={stalled ? 100 : job.pct}
          striped={stalled}
          animated={stalled}
          size="lg"
          aria-label={`Stem extraction ${pct} percent complete`}
        />
        <Text size="sm">
          {waiting
            ? WAITING_TEXT
            : stalled
              ? `Still separating  ·  ${elapsedText} elapsed`
              : `${pct}%${left ? `  ·  ${left}` : ''}`}
        </Text>
        <Text size="sm" c="dimmed">
          You can keep using the app. This finishes in the background if you leave this page.
        </Text>
        <Button color="red.8" onClick={onCancel}>
          Cancel Extraction
        </Button>
      </Stack>
    </Paper>
  );
}

export interface StemsErrorPanelProps {
  error: StemsError;
  sourceName: string | null;
  onChooseFile(): void;
  onRetry?: () => void;
  onInstallPack?: () => void;
}

export function StemsErrorPanel({
  error,
  sourceName,
  onChooseFile,
  onRetry,
  onInstallPack,
}: StemsErrorPanelProps) {
  const [details, setDetails] = useState(false);
  const interrupted = error.stage === 'interrupted';
  return (
    <Paper withBorder p="lg">
      <Stack>
        <Title order={2} size="h3" c={interrupted ? 'orange.9' : 'red.9'}>
          <span aria-hidden>{interrupted ? '⚠ ' : '✕ '}</span>
          {interrupted ? 'Split Stopped' : 'Separation Failed'}
        </Title>
        {interrupted ? (
          <Text size="sm">
            {sourceName ? `“${sourceName}”: ` : ''}
            {error.message}
          </Text>
        ) : (
          <>
            <Text size="sm">
              “{sourceName ?? 'The track'}” failed while separating (stage: {error.stage}).
              Temporary files have been cleaned up.
            </Text>
            <Button variant="subtle" onClick={() => setDetails(!details)} aria-expanded={details}>
              {details ? 'Hide Error Details' : 'Show Error Details'}
            </Button>
            {details && <Code block>{error.message}</Code>}
          </>
        )}
        {onInstallPack && (
          // The split cannot work until a pack is installed: lead straight to where that happens.
          <Button autoContrast onClick={onInstallPack}>
            Install a Splitter Pack
          </Button>
        )}
        <Group justify="flex-end">
          {onRetry ? (
            <>
              <Button variant="default" onClick={onChooseFile}>
                Choose a Different File
              </Button>
              <Button autoContrast onClick={onRetry}>
                {interrupted ? 'Try Again' : 'Retry'}
              </Button>
            </>
          ) : (
            <Button autoContrast onClick={onChooseFile}>
              {interrupted ? 'Choose a File' : 'Choose a Different File'}
            </Button>
          )}
        </Group>
      </Stack>
    </Paper>
  );
}
