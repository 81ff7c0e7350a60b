// The sample list of the multisample and kit layouts: an empty drop area, or the header and
// the rows (cards in narrow windows), with the waveform editor for a row.
import { Paper, Stack, Text } from '@mantine/core';
import { useCallback, useRef, useState } from 'react';
import { isPhone, useNarrowLayout } from '../../core';
import { AUDIO_ACCEPT } from '../loading/audioFiles';
import { useMultisample } from '../state/MultisampleProvider';
import { MULTISAMPLE_MAX_ASSIGNED, SAMPLE_DURATION_LIMIT } from '../state/initialState';
import type { WaveformDisplayHandle } from '../waveform/WaveformDisplay';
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
  const { state, dispatch } = useMultisample();
  const narrow = useNarrowLayout();
  const [autoPreview, setAutoPreview] = useState(true);
  const [editing, setEditing] = useState<number | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const preview = useSamplePreview('sample-table-');
  const files = state.multisampleFiles;
  // A chop or a removal renumbers the rows, so an open editor would show another sample.
  const [count, setCount] = useState(files.length);
  if (count !== files.length) {
    setCount(files.length);
    setEditing(null);
  }

  const waveformRef = useCallback(
    (index: number, handle: WaveformDisplayHandle | null) => {
      preview.setHandle(index, handle);
      onWaveformRef?.(index, handle);
    },
    [preview, onWaveformRef],
  );

  const rows: RowHandlers = {
    select: (index) => {
      dispatch({ type: 'SELECT_FILE', payload: index });
      if (autoPreview && files[index]) void preview.start(index, files[index], false);
    },
    play: (index, loop) => files[index] && preview.toggle(index, files[index], loop),
    edit: (index) => setEditing(index),
    remove: (index) => {
      if (preview.playing?.key === index) preview.stop();
      dispatch({ type: 'CLEAR_FILE', payload: index });
    },
    isPlaying: (index, loop) => preview.playing?.key === index && preview.playing.loop === loop,
    waveformRef,
  };

  if (files.length === 0) {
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
          <Text size="xs" c="dimmed">
            Maximum {MULTISAMPLE_MAX_ASSIGNED} samples, {SAMPLE_DURATION_LIMIT}s total duration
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
