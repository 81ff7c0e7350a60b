// The single-sample view of the Oneshot, Key and Loop modes: a drop area without a sample,
// otherwise the sample's figures, preview buttons and its waveform with draggable markers;
// a click on the waveform (not a marker drag) opens the sample in the waveform editor dialog.
import { ActionIcon, Badge, Button, Group, Paper, Stack, Text } from '@mantine/core';
import { type DragEvent, useEffect, useRef, useState } from 'react';
import { isMobile, useLatest } from '../../core';
import { AUDIO_ACCEPT, isAudioFile } from '../loading/audioFiles';
import { isEditableTarget, type ZoomView, wheel, WaveformDisplay, ZoomStrip } from '../../waveform';
import { sampleRateSummary } from '../list/rowCells';
import { useSamplePreview } from '../list/useSamplePreview';
import { useMultisample } from '../state/MultisampleProvider';
import type { MultisampleFile } from '../state/types';
import { SampleEditorDialog } from '../tools/SampleEditorDialog';

export interface SamplePreviewProps {
  onFileSelect(file: File): void;
  file: MultisampleFile | null;
  onClear(): void;
  showLoopMarkers?: boolean;
  disabled?: boolean;
  zoomLevel: number;
  zoomStart: number;
  onZoomChange(view: ZoomView): void;
}

export function SamplePreview(props: SamplePreviewProps) {
  const { file } = props;
  if (!file?.audioBuffer) return <EmptyPreview {...props} />;
  return <LoadedPreview {...props} file={file} />;
}

function EmptyPreview({ onFileSelect, disabled }: SamplePreviewProps) {
  const input = useRef<HTMLInputElement>(null);
  const [over, setOver] = useState(false);
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setOver(false);
    if (disabled) return;
    const first = Array.from(event.dataTransfer.files).find(isAudioFile);
    if (first) onFileSelect(first);
  };
  return (
    <Paper
      withBorder
      p="xl"
      radius="md"
      data-testid="sample-preview-empty"
      style={{
        borderStyle: 'dashed',
        textAlign: 'center',
        borderColor: over ? 'var(--mantine-color-cyan-6)' : undefined,
      }}
      onDragOver={(e) => {
        e.preventDefault();
        setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={onDrop}
    >
      <Stack gap="xs" align="center">
        <Text fw={600}>{isMobile ? 'Load an audio file' : 'Drop audio file here'}</Text>
        <Text size="sm" c="dimmed">
          {isMobile ? 'Tap the button below to browse' : 'or use the button below to browse'}
        </Text>
        <Button disabled={disabled} onClick={() => input.current?.click()}>
          Choose File
        </Button>
        <input
          ref={input}
          type="file"
          accept={AUDIO_ACCEPT}
          hidden
          aria-label="Choose an audio file"
          onChange={(e) => {
            const chosen = e.currentTarget.files?.[0];
            e.currentTarget.value = '';
            if (chosen) onFileSelect(chosen);
          }}
        />
      </Stack>
    </Paper>
  );
}

function LoadedPreview({
  file,
  onClear,
  showLoopMarkers = false,
  zoomLevel,
  zoomStart,
  onZoomChange,
}: SamplePreviewProps & { file: MultisampleFile }) {
  const { state, dispatch } = useMultisample();
  const preview = useSamplePreview('dropzone-');
  const box = useRef<HTMLDivElement>(null);
  const playingOne = preview.playing?.loop === false;
  const playingLoop = preview.playing?.loop === true;
  const [editing, setEditing] = useState(false);
  const latest = useLatest({
    file,
    preview,
    view: { zoomLevel, zoomStart },
    onZoomChange,
    editing,
  });
  const openEditor = () => {
    preview.stop();
    setEditing(true);
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // The open dialog has its own P and L.
      if (latest.current.editing) return;
      if (event.ctrlKey || event.metaKey || event.altKey || isEditableTarget(event.target)) return;
      const key = event.key.toLowerCase();
      if (key !== 'p' && key !== 'l') return;
      event.preventDefault();
      latest.current.preview.toggle(0, latest.current.file, key === 'l');
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [latest]);

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      const rect = element.getBoundingClientRect();
      const fraction = (event.clientX - rect.left) / Math.max(1, rect.width);
      latest.current.onZoomChange(wheel(latest.current.view, event, fraction));
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    return () => element.removeEventListener('wheel', onWheel);
  }, [latest]);

  // A drag moves a draft; the document (and the undo history) changes once, at release.
  const [draft, setDraft] = useState<Partial<MultisampleFile>>({});
  const draftRef = useLatest(draft);
  const update = (updates: Partial<MultisampleFile>) => setDraft((d) => ({ ...d, ...updates }));
  const shown = { ...file, ...draft };
  const hasLoop = shown.loopEnd > shown.loopStart;

  return (
    <Paper withBorder p="sm" radius="md" data-testid="sample-preview">
      <Stack gap="xs">
        <Group justify="space-between" wrap="wrap">
          <Group gap="xs">
            <Text fw={600}>{file.name}</Text>
            {state.deviceOrigin && <Badge variant="light">Slot {state.deviceOrigin.slot}</Badge>}
            <Text size="sm" c="dimmed">
              {file.duration.toFixed(2)}s • {sampleRateSummary(file)} •{' '}
              {(file.originalChannels ?? 1) === 1 ? 'Mono' : 'Stereo'}
            </Text>
          </Group>
          <Group gap="xs">
            <Button size="xs" variant="light" onClick={() => preview.toggle(0, file, false)}>
              {playingOne ? 'Stop (P)' : 'Play (P)'}
            </Button>
            <Button size="xs" variant="light" onClick={() => preview.toggle(0, file, true)}>
              {playingLoop ? 'Stop loop (L)' : 'Loop (L)'}
            </Button>
            <ActionIcon
              variant="default"
              aria-label="Clear sample"
              onClick={() => {
                preview.stop();
                onClear();
              }}
            >
              ✕
            </ActionIcon>
          </Group>
        </Group>
        <div ref={box}>
          <WaveformDisplay
            ref={(h) => preview.setHandle(0, h)}
            audioBuffer={file.audioBuffer}
            height={200}
            inPoint={shown.inPoint}
            outPoint={shown.outPoint}
            loopStart={showLoopMarkers && hasLoop ? shown.loopStart : undefined}
            loopEnd={showLoopMarkers && hasLoop ? shown.loopEnd : undefined}
            showLoop={showLoopMarkers}
            zoomLevel={zoomLevel}
            zoomStart={zoomStart}
            onInPointChange={(s) => update({ inPoint: s })}
            onOutPointChange={(s) => update({ outPoint: s })}
            onLoopStartChange={(s) => update({ loopStart: s })}
            onLoopEndChange={(s) => update({ loopEnd: s })}
            cursor="pointer"
            onActivate={openEditor}
            activateLabel={`Open ${file.name} in the waveform editor`}
            onMarkerDragEnd={() => {
              const updates = draftRef.current;
              setDraft({});
              if (Object.keys(updates).length === 0) return;
              dispatch({ type: 'UPDATE_FILE', payload: { index: 0, updates } });
              // A running loop preview picks up the moved loop points.
              const { preview: p, file: f } = latest.current;
              if (p.playing?.loop) void p.start(0, { ...f, ...updates }, true);
            }}
          />
        </div>
        <ZoomStrip
          zoomLevel={zoomLevel}
          zoomStart={zoomStart}
          onChange={(start) => onZoomChange({ zoomLevel, zoomStart: start })}
        />
        <Text size="xs" c="dimmed">
          In: {shown.inPoint.toFixed(3)}s · Out: {shown.outPoint.toFixed(3)}s · Duration:{' '}
          {(shown.outPoint - shown.inPoint).toFixed(3)}s
        </Text>
      </Stack>
      {editing && <SampleEditorDialog index={0} onClose={() => setEditing(false)} />}
    </Paper>
  );
}
