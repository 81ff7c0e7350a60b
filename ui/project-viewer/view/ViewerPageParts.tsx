// The viewer page's parts around the project: its header (source badge, slot and Load),
// the line naming the source or the alert without a device, notices, the loading overlay.
import {
  Alert,
  Badge,
  Button,
  Group,
  LoadingOverlay,
  Progress,
  Select,
  Stack,
  Text,
  Title,
} from '@mantine/core';
import { WarningAlert } from '../../core';
import {
  DEMO_DEVICE_NO_PROJECTS,
  DEMO_DEVICE_TITLE,
  NO_DEVICE_TITLE,
  connectOverUsb,
} from '../../device';

const SLOTS = Array.from({ length: 9 }, (_, i) => String(i + 1).padStart(2, '0'));

export function ViewerHeader({
  fromLibrary,
  connected,
  narrow,
  slot,
  loading,
  loaded,
  onSlot,
  onLoad,
}: {
  fromLibrary: boolean;
  connected: boolean;
  narrow: boolean;
  slot: string;
  loading: boolean;
  /** A project of the slot is shown: the button reloads it. */
  loaded: boolean;
  onSlot(slot: string): void;
  onLoad(): void;
}) {
  return (
    <Group justify="space-between" wrap="wrap">
      <Group gap="sm">
        <Title order={1} size="h2">
          Project Viewer
        </Title>
        {fromLibrary ? (
          <Badge>{narrow ? 'Library' : 'Viewing from Library'}</Badge>
        ) : (
          connected && <Badge>{narrow ? `P${slot}` : `Viewing from Device P${slot}`}</Badge>
        )}
      </Group>
      {!fromLibrary && connected && (
        <Group gap="sm" align="flex-end" data-tour="project-viewer.load">
          <Select
            label="Project Slot"
            data={SLOTS.map((s) => ({ value: s, label: `Project ${s}` }))}
            value={slot}
            allowDeselect={false}
            onChange={(value) => {
              if (!value || value === slot) return;
              onSlot(value);
            }}
            w={160}
          />
          <Button onClick={onLoad} loading={loading} disabled={!connected}>
            {loaded ? 'Reload' : 'Load'}
          </Button>
        </Group>
      )}
    </Group>
  );
}

/** Without a (real) device: how to get one, or a library project to look at instead. */
export function ViewerNoDevice({
  demo,
  onOpenLibrary,
}: {
  demo: boolean;
  onOpenLibrary: (() => void) | null;
}) {
  return (
    <Alert
      title={demo ? DEMO_DEVICE_TITLE : NO_DEVICE_TITLE}
      color="blue"
      data-tour="project-viewer.load"
      data-testid="viewer-no-device"
    >
      <Stack gap="xs" align="flex-start">
        <Text size="sm">
          {demo
            ? DEMO_DEVICE_NO_PROJECTS
            : connectOverUsb(
                'to get started, or load a project from your library to preview without a device.',
              )}
        </Text>
        {onOpenLibrary && (
          <Button variant="light" onClick={onOpenLibrary}>
            Load from Library
          </Button>
        )}
      </Stack>
    </Alert>
  );
}

/** A warning with one line per text. */
export function NoticeList({
  title,
  texts,
  testId,
}: {
  title: string;
  texts: string[];
  testId: string;
}) {
  return (
    <WarningAlert title={title}>
      <Stack gap={4} data-testid={testId}>
        {texts.map((text) => (
          <Text key={text} size="sm">
            {text}
          </Text>
        ))}
      </Stack>
    </WarningAlert>
  );
}

export function ViewerLoading({
  visible,
  message,
  progress,
}: {
  visible: boolean;
  message: string | null;
  progress: { current: number; total: number } | null;
}) {
  return (
    <LoadingOverlay
      visible={visible}
      overlayProps={{ blur: 1 }}
      loaderProps={{
        children: (
          <Stack align="center" gap={6} data-testid="viewer-loading">
            <Text size="sm" fw={600}>
              {message ?? 'Loading…'}
              {progress && ` (${progress.current}/${progress.total})`}
            </Text>
            {progress && (
              <Progress
                value={(progress.current / progress.total) * 100}
                w={240}
                aria-label="Download progress"
              />
            )}
          </Stack>
        ),
      }}
    />
  );
}
