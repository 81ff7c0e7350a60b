// The queue: header with counts and clean-up, the progress strip, and one row per file with
// its thumbnail, name (renamable), figures, status, settings source and actions.
import {
  ActionIcon,
  Badge,
  Button,
  Card,
  Group,
  Loader,
  Menu,
  Progress,
  Stack,
  Switch,
  Table,
  Text,
  TextInput,
} from '@mantine/core';
import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import { stopAllPlayback, usePlayback } from '../../audio';
import { HelpHover, useNarrowLayout } from '../../core';
import { WaveformDisplay, useElementWidth } from '../../waveform';
import { useBatchProcessor, useBatchStore } from '../state/BatchProcessorProvider';
import { skippedAsTooLong } from '../state/longSampleQuestions';
import type { BatchItemStatus, BatchQueueItem } from '../state/types';
import {
  type QueueLayout,
  QUEUE_WAVEFORM_WIDTH,
  channelLabel,
  extensionOf,
  queueLayout,
  depthLabel,
  rateLabel,
  renameHint,
  stepHighlight,
  withoutExtension,
} from './viewText';
import { BatchProgressStrip } from './BatchProgressStrip';
import { formatDuration } from './formatters';
import { useQueueAudio } from './useQueueAudio';

const STATUS: Record<BatchItemStatus, { label: string; color: string }> = {
  ready: { label: 'Ready', color: 'gray' },
  processing: { label: 'Processing', color: 'blue' },
  complete: { label: 'Complete', color: 'green' },
  error: { label: 'Error', color: 'red' },
  long_sample: { label: 'Long Sample', color: 'yellow' },
};
const SKIPPED = { label: 'Skipped (too long)', color: 'gray' };

export function BatchStatusBadge({ item }: { item: BatchQueueItem }) {
  // Only the long-sample handling is read here, so a row's badge does not redraw on every
  // change of the queue.
  const store = useBatchStore();
  const handling = useSyncExternalStore(store.subscribe, () => store.getState().longSampleHandling);
  // A long source answered "Skip" is not waiting to be processed, whatever its status says.
  const { label, color } = skippedAsTooLong(item, handling) ? SKIPPED : STATUS[item.status];
  return (
    <Stack gap={2}>
      <Badge
        color={color}
        variant="light"
        leftSection={item.status === 'processing' ? <Loader size={10} /> : null}
      >
        {label}
      </Badge>
      {item.status === 'processing' && (
        <Progress size="xs" value={item.progress} aria-label={`${item.filename} progress`} />
      )}
    </Stack>
  );
}

let previewCounter = 0;

export function BatchQueue() {
  const api = useBatchProcessor();
  const { state } = api;
  const narrowWindow = useNarrowLayout();
  // Columns follow the room the table has, which the navigation and the guide take from.
  const [boxRef, tableWidth] = useElementWidth<HTMLDivElement>(undefined, 1000);
  const layout = queueLayout(tableWidth, narrowWindow);
  const narrow = layout === 'narrow';
  const compact = layout === 'compact';
  const audio = useQueueAudio(state.queue);
  const playback = usePlayback();
  const [autoPreview, setAutoPreview] = useState(true);
  const [highlight, setHighlight] = useState<number | null>(null);
  const [playing, setPlaying] = useState<string | null>(null);
  const [dragFrom, setDragFrom] = useState<number | null>(null);
  const [dragOver, setDragOver] = useState<number | null>(null);
  const table = useRef<HTMLTableElement>(null);
  const stopTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const running = state.isProcessing;

  const stopPreview = () => {
    stopAllPlayback();
    if (stopTimer.current) clearTimeout(stopTimer.current);
    setPlaying(null);
  };
  const preview = (item: BatchQueueItem) => {
    if (playing === item.id) return stopPreview();
    const buffer = audio.get(item.id);
    if (!buffer) return;
    stopPreview();
    const start = item.startMarker ?? 0;
    const duration = Math.max(0, (item.endMarker ?? buffer.duration) - start);
    void playback.playNote(buffer, `queue-${++previewCounter}`, { startTime: start, duration });
    setPlaying(item.id);
    stopTimer.current = setTimeout(() => setPlaying(null), duration * 1000 + 100);
  };
  // Removing the playing item stops its preview.
  const playingGone = playing !== null && !state.queue.some((item) => item.id === playing);
  useEffect(() => {
    if (playingGone) stopAllPlayback();
  }, [playingGone]);
  useEffect(() => () => stopAllPlayback(), []);

  const choose = (index: number) => {
    setHighlight(index);
    const item = state.queue[index];
    if (autoPreview && item) preview(item);
    table.current?.querySelectorAll('tbody tr')[index]?.scrollIntoView?.({ block: 'nearest' });
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const next = stepHighlight(highlight, state.queue.length, event.key === 'ArrowDown' ? 1 : -1);
    if (next !== null) choose(next);
  };

  const completed = state.queue.some((i) => i.status === 'complete');
  const failed = state.queue.some((i) => i.status === 'error');
  return (
    <Card withBorder>
      <Stack gap="sm">
        <Group justify="space-between">
          <Group gap="xs">
            <Text fw={600}>Total: {state.queue.length} files</Text>
            {state.completedCount > 0 && (
              <Badge color="green" variant="light">
                {state.completedCount} completed
              </Badge>
            )}
            {state.errorCount > 0 && (
              <Badge color="red" variant="light">
                {state.errorCount} errors
              </Badge>
            )}
          </Group>
          <Group gap="xs">
            {completed && (
              <Button
                size="xs"
                variant="default"
                disabled={running}
                onClick={api.clearCompleted}
                title="Remove successfully processed files"
              >
                Clear Completed
              </Button>
            )}
            {failed && (
              <Button
                size="xs"
                variant="default"
                disabled={running}
                onClick={api.clearErrors}
                title="Remove files with errors"
              >
                Clear Errors
              </Button>
            )}
            <HelpHover
              title="Auto-Preview"
              text="Automatically play the selected sample when clicking or navigating with arrow keys."
            >
              <Switch
                label="Auto-Preview"
                checked={autoPreview}
                onChange={(e) => setAutoPreview(e.currentTarget.checked)}
              />
            </HelpHover>
          </Group>
        </Group>
        <BatchProgressStrip />
        <div ref={boxRef}>
          <Table
            ref={table}
            aria-label="Batch processing queue"
            tabIndex={0}
            onKeyDown={onKey}
            highlightOnHover
            verticalSpacing={4}
            horizontalSpacing={compact ? 6 : 'xs'}
          >
            <Table.Thead>
              <Table.Tr>
                <Table.Th>#</Table.Th>
                {!narrow && <Table.Th>Waveform</Table.Th>}
                <Table.Th>Name</Table.Th>
                {layout === 'full' && <Table.Th>Duration</Table.Th>}
                {layout === 'full' && <Table.Th>Rate</Table.Th>}
                {layout === 'full' && <Table.Th>Ch</Table.Th>}
                <Table.Th>Status</Table.Th>
                {!narrow && <Table.Th>Settings</Table.Th>}
                <Table.Th>Actions</Table.Th>
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {state.queue.map((item, index) => (
                <BatchQueueRow
                  key={item.id}
                  item={item}
                  index={index}
                  layout={layout}
                  running={running}
                  audio={audio.get(item.id) ?? null}
                  highlighted={highlight === index}
                  dragOver={dragOver === index}
                  playing={!playingGone && playing === item.id}
                  onSelect={() => {
                    table.current?.focus();
                    choose(index);
                  }}
                  onPreview={() => preview(item)}
                  onDragStart={() => setDragFrom(index)}
                  onDragOver={() => setDragOver(index)}
                  onDrop={() => {
                    if (dragFrom !== null && dragFrom !== index) {
                      api.dispatch({
                        type: 'REORDER_QUEUE',
                        payload: { fromIndex: dragFrom, toIndex: index },
                      });
                    }
                    setDragFrom(null);
                    setDragOver(null);
                  }}
                />
              ))}
            </Table.Tbody>
          </Table>
        </div>
      </Stack>
    </Card>
  );
}

interface RowProps {
  item: BatchQueueItem;
  index: number;
  layout: QueueLayout;
  running: boolean;
  audio: AudioBuffer | null;
  highlighted: boolean;
  dragOver: boolean;
  playing: boolean;
  onSelect(): void;
  onPreview(): void;
  onDragStart(): void;
  onDragOver(): void;
  onDrop(): void;
}

function BatchQueueRow(props: RowProps) {
  const { item, layout, running } = props;
  const narrow = layout === 'narrow';
  const thumbnail = QUEUE_WAVEFORM_WIDTH[layout];
  const api = useBatchProcessor();
  const [renaming, setRenaming] = useState<string | null>(null);
  const busy = item.status === 'processing';
  const confirmRename = () => {
    if (renaming === null) return;
    const text = renaming.trim();
    setRenaming(null);
    if (text) api.renameItem(item.id, text + extensionOf(item.filename));
  };
  return (
    <Table.Tr
      draggable={!running}
      onDragStart={props.onDragStart}
      onDragOver={(e) => {
        e.preventDefault();
        props.onDragOver();
      }}
      onDrop={props.onDrop}
      onClick={props.onSelect}
      bg={
        props.dragOver
          ? 'var(--mantine-color-blue-light)'
          : props.highlighted
            ? 'var(--mantine-color-default-hover)'
            : undefined
      }
      aria-selected={props.highlighted}
    >
      <Table.Td>{props.index + 1}</Table.Td>
      {!narrow && (
        <Table.Td>
          <HelpHover
            title="Waveform"
            text="Click to open the sample editor.  Edit waveform markers and preview audio."
          >
            <div
              role="button"
              tabIndex={-1}
              aria-label={`Open the editor for ${item.filename}`}
              onClick={(e) => {
                e.stopPropagation();
                api.openEditorModal(item.id, 'sample');
              }}
              style={{ width: thumbnail, height: 40, cursor: 'pointer' }}
            >
              {props.audio && (
                <WaveformDisplay
                  audioBuffer={props.audio}
                  width={thumbnail}
                  height={40}
                  showLoop={false}
                  showTimeRuler={false}
                />
              )}
            </div>
          </HelpHover>
        </Table.Td>
      )}
      {/* The name takes the room the other columns leave and is cut short within it. */}
      <Table.Td style={{ width: '100%', maxWidth: 0 }}>
        {renaming !== null ? (
          <Stack gap={2} onClick={(e) => e.stopPropagation()}>
            <TextInput
              size="xs"
              aria-label="New name"
              value={renaming}
              autoFocus
              onFocus={(e) => e.currentTarget.select()}
              onChange={(e) => setRenaming(e.currentTarget.value)}
              onBlur={confirmRename}
              onKeyDown={(e) => {
                if (e.key === 'Enter') confirmRename();
                if (e.key === 'Escape') setRenaming(null);
              }}
            />
            <Text size="xs" c="dimmed">
              {renameHint(renaming)}
            </Text>
          </Stack>
        ) : (
          <HelpHover
            title="Name"
            text="Double-click to rename.  Names longer than 16 characters are shortened when you upload to a device, so rename here to control how it appears on the device."
          >
            <Text
              size="sm"
              truncate
              title="Double-click to rename"
              onDoubleClick={() => !running && setRenaming(withoutExtension(item.filename))}
            >
              {item.filename}
            </Text>
          </HelpHover>
        )}
        {layout === 'compact' && (
          <Text size="xs" c="dimmed">
            {formatDuration(item.duration)} · {rateLabel(item.sampleRate)} ·{' '}
            {depthLabel(item.bitDepth)} · {channelLabel(item.channels)}
          </Text>
        )}
        {item.errorMessage && (
          <Text size="xs" c="red">
            {item.errorMessage}
          </Text>
        )}
      </Table.Td>
      {layout === 'full' && <Table.Td>{formatDuration(item.duration)}</Table.Td>}
      {layout === 'full' && (
        <Table.Td style={{ whiteSpace: 'nowrap' }}>
          {rateLabel(item.sampleRate)} · {depthLabel(item.bitDepth)}
        </Table.Td>
      )}
      {layout === 'full' && <Table.Td>{channelLabel(item.channels)}</Table.Td>}
      {/* Room for the widest badge ("Long Sample", or "Processing" with its spinner). */}
      <Table.Td style={{ whiteSpace: 'nowrap', minWidth: narrow ? 110 : 120 }}>
        <BatchStatusBadge item={item} />
      </Table.Td>
      {!narrow && <Table.Td>{item.useGlobalSettings ? 'Global' : 'Custom'}</Table.Td>}
      <Table.Td onClick={(e) => e.stopPropagation()}>
        <Group gap={4} wrap="nowrap">
          <ActionIcon
            variant="subtle"
            size={narrow ? 'lg' : 'md'}
            disabled={busy}
            aria-label={props.playing ? `Stop ${item.filename}` : `Play ${item.filename}`}
            title={props.playing ? 'Stop playback.' : 'Preview this sample.'}
            onClick={props.onPreview}
          >
            {props.playing ? '■' : '▶'}
          </ActionIcon>
          <Button
            size="compact-xs"
            variant="default"
            disabled={busy}
            title="Open the sample editor to adjust waveform markers and per-file settings."
            onClick={() => api.openEditorModal(item.id, 'sample')}
          >
            Edit
          </Button>
          <Menu position="bottom-end" withinPortal>
            <Menu.Target>
              <ActionIcon
                variant="subtle"
                disabled={busy}
                aria-label={`More actions for ${item.filename}`}
              >
                ⋯
              </ActionIcon>
            </Menu.Target>
            <Menu.Dropdown>
              <Menu.Item onClick={() => api.openEditorModal(item.id, 'settings')}>
                Override settings
              </Menu.Item>
              <Menu.Item color="red" onClick={() => api.removeItem(item.id)}>
                Remove
              </Menu.Item>
            </Menu.Dropdown>
          </Menu>
        </Group>
      </Table.Td>
    </Table.Tr>
  );
}
