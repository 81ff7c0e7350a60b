// The running device job wherever the user is: its name, what it is doing, how far it got,
// what waits behind it, and its Cancel. Shown only while a job holds the device.
import { Button, Group, Loader, Paper, Progress, Stack, Text } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { useEffect } from 'react';
import type { DeviceGateState, DeviceJobView } from '../connection/DeviceWriteGate';
import { useDeviceConnection, useDeviceJob } from '../provider/DeviceConnectionProvider';
import { CancelledJobNotices } from './cancelledJobNotices';

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** The bar's lines for a running job: its title, what it is doing, and what waits for it. */
export function deviceJobLines(job: DeviceJobView, waiting: string[]) {
  const title = capital(job.name) + (job.part ? `: ${job.part}` : '');
  const doing = job.cancelling
    ? 'Stopping at the next step...'
    : (job.progress?.message ?? 'Working with the device...');
  const { done, total } = job.progress ?? {};
  const percent =
    total && total > 0 && done !== undefined
      ? Math.max(0, Math.min(100, Math.round((done / total) * 100)))
      : null;
  const next = waiting.length > 0 ? `Waiting for it: ${waiting.join(', ')}` : null;
  return { title, doing, percent, next };
}

export function DeviceJobBarView({
  state,
  onCancel,
}: {
  state: DeviceGateState;
  onCancel: () => void;
}) {
  const { job, waiting } = state;
  if (!job) return null;
  const lines = deviceJobLines(job, waiting);
  return (
    <Paper
      component="section"
      aria-label="Running device job"
      data-testid="device-job-bar"
      withBorder
      shadow="sm"
      radius={0}
      px="md"
      py="xs"
      style={{ position: 'sticky', top: 0, zIndex: 150, borderWidth: '0 0 1px 0' }}
    >
      <Group gap="sm" wrap="nowrap" align="center">
        {/* a spinner only while there is no figure to move: its animation keeps the whole
            window painting every frame, which a transfer's page pays for in every request */}
        {lines.percent === null && <Loader size="sm" aria-hidden="true" />}
        <Stack gap={2} style={{ flex: 1, minWidth: 0 }}>
          <Group gap="xs" wrap="wrap">
            <Text fw={700} size="sm">
              {lines.title}
            </Text>
            <Text size="sm" role="status" data-testid="device-job-doing">
              {lines.doing}
            </Text>
          </Group>
          {lines.percent !== null && (
            <Progress
              value={lines.percent}
              size="sm"
              aria-label={`Progress of ${job.name}`}
              transitionDuration={0}
            />
          )}
          {lines.next && (
            <Text size="xs" c="dimmed">
              {lines.next}
            </Text>
          )}
        </Stack>
        {job.cancellable && (
          <Button
            size="xs"
            color="red"
            variant="light"
            onClick={onCancel}
            disabled={job.cancelling}
            aria-label={`Cancel ${job.name}`}
          >
            {job.cancelling ? 'Stopping...' : 'Cancel'}
          </Button>
        )}
      </Group>
    </Paper>
  );
}

/**
 * Shows the notice of every cancelled job that said what it did, wherever the user is, and closes
 * it once a later job made it untrue.
 */
function useCancelledJobNotices(): void {
  const { writeGate } = useDeviceConnection();
  useEffect(() => {
    const notices = new CancelledJobNotices({
      show: (id, notice, onClose) =>
        notifications.show({
          id,
          ...notice,
          color: 'yellow',
          autoClose: false,
          withCloseButton: true,
          onClose,
          'data-testid': 'device-job-cancelled',
        } as Parameters<typeof notifications.show>[0]),
      hide: (id) => notifications.hide(id),
    });
    return writeGate.onJobEnd(notices.jobEnded);
  }, [writeGate]);
}

export function DeviceJobBar() {
  const state = useDeviceJob();
  const { cancelDeviceJob } = useDeviceConnection();
  useCancelledJobNotices();
  return <DeviceJobBarView state={state} onCancel={() => void cancelDeviceJob()} />;
}
