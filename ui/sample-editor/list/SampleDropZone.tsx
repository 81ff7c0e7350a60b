// The sample list of the multisample and kit layouts: an empty drop area, or the header and
// the rows (cards in narrow windows), with the waveform editor for a row.
import { Paper, Stack, Text } from '@mantine/core';
import { useDeferredValue, useMemo, useRef, useState } from 'react';
import { isPhone, useLatest, useNarrowLayout } from '../../core';
import { AUDIO_ACCEPT } from '../loading/audioFiles';
import { useEditorReader, useEditorSelector } from '../state/MultisampleProvider';
import {
  MULTISAMPLE_MAX_ASSIGNED,
  SAMPLE_DURATION_LIMIT,
  modeFileLimit,
} from '../state/initialState';
import type { WaveformDisplayHandle } from '../../waveform';
import { SampleEditorDialog } from '../tools/SampleEditorDialog';
import { SampleCards } from './SampleCards';
import { SampleListHeader } from './SampleListHeader';
import type { RowHandlers } from './rowHandlers';
import { SampleTable } from './SampleTable';
import { useSamplePreview } from './useSamplePreview';

export function SampleDropZone({
  onFileUpload,
  onWaveformRef,
}: {
  onFileUpload(files: File[]): void;
  onWaveformRef?(index: number, handle: WaveformDisplayHandle | null): void;
}) {
  const { files, dispatch, mode } = useEditorSelector((v) => ({
    files: v.state.multisampleFiles,
    dispatch: v.dispatch,
    mode: v.state.mode,
  }));
  // The list's first rows (and the drop area again) are mounted in a render of their own that
  // React slices into short turns: mounted with the rest of the import's render, the header,
  // table and row controls held the page for 70-90 ms in one task.
  const empty = useDeferredValue(files.length === 0);
  const read = useEditorReader();
  const narrow = useNarrowLayout();
  const [autoPreview, setAutoPreview] = useState(true);
  const [editing, setEditing] = useState<number | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const preview = useSamplePreview('sample-table-');
  // A chop or a removal renumbers the rows, so an open editor would show another sample.
  const [count, setCount] = useState(files.length);
  if (count !== files.length) {
    setCount(files.length);
    setEditing(null);
  }

  // The handlers read the list and the preview when they run, so they stay the same object
  // (and the memoised rows stay still) until a preview starts or stops or Auto-Preview flips.
  const latest = useLatest({ preview, onWaveformRef });
  const playing = preview.playing;
  const rows = useMemo<RowHandlers>(() => {
    const fileAt = (index: number) => read().state.multisampleFiles[index];
    return {
      select: (index) => {
        dispatch({ type: 'SELECT_FILE', payload: index });
        const file = fileAt(index);
        if (autoPreview && file) void latest.current.preview.start(index, file, false);
      },
      play: (index, loop) => {
        const file = fileAt(index);
        if (file) latest.current.preview.toggle(index, file, loop);
      },
      edit: (index) => setEditing(index),
      remove: (index) => {
        if (latest.current.preview.playing?.key === index) latest.current.preview.stop();
        dispatch({ type: 'CLEAR_FILE', payload: index });
      },
      isPlaying: (index, loop) => playing?.key === index && playing.loop === loop,
      waveformRef: (index: number, handle: WaveformDisplayHandle | null) => {
        latest.current.preview.setHandle(index, handle);
        latest.current.onWaveformRef?.(index, handle);
      },
      count: () => read().state.multisampleFiles.length,
    };
  }, [dispatch, read, autoPreview, playing, latest]);

  if (empty) {
    return (
      <Paper
        withBorder
        p="xl"
        radius="md"
        role="button"
        tabIndex={0}
        style={{ borderStyle: 'dashed', cursor: 'pointer', textAlign: 'center' }}
        onClick={() => input.current?.click()}
        onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && input.current?.click()}
        data-testid="sample-list-empty"
      >
        <Stack gap={4} align="center">
          <Text fw={600}>No samples loaded</Text>
          <Text size="sm" c="dimmed">
            {isPhone
              ? 'Tap to browse for audio files'
              : 'Drag and drop audio files here or click to browse'}
          </Text>
          {/* The list holds more than the device takes: both limits, as the navigation says. */}
          <Text size="xs" c="dimmed" data-testid="sample-list-limits">
            Load up to {modeFileLimit(mode)} samples, then choose which {MULTISAMPLE_MAX_ASSIGNED}{' '}
            to send; {SAMPLE_DURATION_LIMIT}s total duration
          </Text>
        </Stack>
        <input
          ref={input}
          type="file"
          multiple
          accept={AUDIO_ACCEPT}
          hidden
          aria-label="Choose audio files"
          onChange={(e) => {
            const chosen = Array.from(e.currentTarget.files ?? []);
            e.currentTarget.value = '';
            if (chosen.length > 0) onFileUpload(chosen);
          }}
        />
      </Paper>
    );
  }

  return (
    <Stack gap="xs" data-testid="sample-list">
      <SampleListHeader autoPreview={autoPreview} onAutoPreviewChange={setAutoPreview} />
      {narrow ? <SampleCards rows={rows} /> : <SampleTable rows={rows} showWaveform />}
      {editing !== null && files[editing] && (
        <SampleEditorDialog index={editing} onClose={() => setEditing(null)} />
      )}
    </Stack>
  );
}
