// The item editor's "Sample" tab: the zoomable waveform with draggable markers and a playhead,
// snapping and loop switches, zoom controls, previews, marker read-outs and the file's figures.
import { ActionIcon, Button, Group, Paper, SimpleGrid, Stack, Text, Tooltip } from '@mantine/core';
import type { ReactNode } from 'react';
import { depthLabel } from './viewText';
import { formatBytes } from '../../device';
import {
  EDITOR_MARKER_LABELS,
  WAVEFORM_CANVAS_HEIGHT,
  ZoomStrip,
  type EditorMarker,
  type WaveformCanvas,
  type useMarkerEditor,
} from '../../waveform';
import type { BatchQueueItem } from '../state/types';
import { formatDuration, formatKilohertz } from './formatters';
import { frameReadout, zoomFactorText } from './itemEditorMath';
import type { PreviewKind } from './useItemPreview';

type CanvasParts = ReturnType<typeof WaveformCanvas>;

export interface ItemSampleTabProps {
  item: BatchQueueItem;
  audio: AudioBuffer | null;
  loading: boolean;
  waveformBoxRef: CanvasParts['waveformBoxRef'];
  canvasRef: CanvasParts['canvasRef'];
  overlayRef: CanvasParts['overlayRef'];
  /** The waveform's drawn width, so a marker's tooltip can open towards the middle. */
  width: number;
  zoomLevel: number;
  zoomStart: number;
  onZoomStart(start: number): void;
  onZoomIn(): void;
  onZoomOut(): void;
  onZoomReset(): void;
  editor: ReturnType<typeof useMarkerEditor>;
  playing: PreviewKind | null;
  onPlay(kind: PreviewKind): void;
}

function Help({ label, children }: { label: string; children: ReactNode }) {
  return (
    <Tooltip label={label} multiline maw={280} withinPortal>
      {children}
    </Tooltip>
  );
}

export function ItemSampleTab({
  item,
  audio,
  loading,
  editor,
  waveformBoxRef,
  canvasRef,
  overlayRef,
  width,
  zoomLevel,
  zoomStart,
  onZoomStart,
  onZoomIn,
  onZoomOut,
  onZoomReset,
  playing,
  onPlay,
}: ItemSampleTabProps) {
  const rate = audio?.sampleRate ?? item.sampleRate;
  const { markers, hovering, dragging } = editor;
  const noAudio = loading || !audio;

  const readout = (marker: EditorMarker, frame: number) => (
    <Stack gap={0} key={marker}>
      <Text size="xs" c="dimmed">
        {EDITOR_MARKER_LABELS[marker]}
      </Text>
      <Text size="sm">{frameReadout(frame, rate)}</Text>
      <Text size="xs">{editor.isNearZeroCrossing(frame) ? '✓ zero' : '✗ not zero'}</Text>
    </Stack>
  );

  return (
    <Stack gap="sm">
      {loading && <Text>Loading audio...</Text>}
      {!loading && !audio && (
        <Text c="dimmed">
          This file could not be decoded, so its markers cannot be edited. Its settings can still be
          changed on the Settings tab.
        </Text>
      )}
      {!loading && audio && (
        <div
          ref={waveformBoxRef}
          style={{ position: 'relative', height: WAVEFORM_CANVAS_HEIGHT, touchAction: 'pan-y' }}
          onPointerDown={editor.onPointerDown}
          onPointerMove={editor.onPointerMove}
          onPointerUp={editor.onPointerUp}
          onPointerCancel={editor.onPointerCancel}
          onPointerLeave={editor.onPointerLeave}
        >
          <canvas
            ref={canvasRef}
            role="img"
            aria-label="Waveform editor: drag markers to set sample and loop points"
            style={{ display: 'block', cursor: dragging || hovering ? 'ew-resize' : 'crosshair' }}
          />
          <canvas
            ref={overlayRef}
            aria-hidden
            style={{ position: 'absolute', inset: 0, pointerEvents: 'none' }}
          />
          {hovering && !dragging && (
            <Paper
              role="tooltip"
              shadow="xs"
              withBorder
              px={6}
              py={2}
              style={{
                position: 'absolute',
                // Opens towards the middle so that a marker at either edge keeps its label readable.
                ...(hovering.x < width / 2
                  ? { left: hovering.x + 6 }
                  : { right: width - hovering.x + 6 }),
                top: Math.max(0, hovering.y - 30),
                pointerEvents: 'none',
                whiteSpace: 'nowrap',
              }}
            >
              <Text size="xs">{editor.getTooltipLabel(hovering.marker)}</Text>
            </Paper>
          )}
        </div>
      )}
      {zoomLevel > 1 && (
        <ZoomStrip height={8} zoomLevel={zoomLevel} zoomStart={zoomStart} onChange={onZoomStart} />
      )}
      <Group justify="space-between" gap="xs">
        <Group gap="xs" role="group" aria-label="Markers and zoom">
          <Help label="Snap markers to the nearest zero crossing for click-free edits.">
            <Button
              size="xs"
              variant={editor.snapToZero ? 'light' : 'default'}
              aria-pressed={editor.snapToZero}
              disabled={noAudio}
              onClick={() => editor.setSnapToZero(!editor.snapToZero)}
            >
              Snap
            </Button>
          </Help>
          <Help label="Enable loop start/end markers.  Drag them on the waveform to set the loop region.">
            <Button
              size="xs"
              variant={markers.loopEnabled ? 'light' : 'default'}
              aria-pressed={markers.loopEnabled}
              disabled={noAudio}
              onClick={editor.handleLoopToggle}
            >
              Loop
            </Button>
          </Help>
          {(
            [
              ['Zoom in (+)', '+', onZoomIn, false],
              ['Zoom out (-)', '−', onZoomOut, zoomLevel <= 1],
              ['Reset zoom (0)', '0', onZoomReset, zoomLevel <= 1],
            ] as const
          ).map(([label, glyph, onClick, whole]) => (
            <Help key={label} label={label}>
              <ActionIcon
                variant="default"
                aria-label={label}
                disabled={noAudio || whole}
                onClick={onClick}
              >
                {glyph}
              </ActionIcon>
            </Help>
          ))}
          {zoomLevel > 1 && (
            <Text size="sm" aria-label="Zoom factor">
              {zoomFactorText(zoomLevel)}
            </Text>
          )}
        </Group>
        <Group gap="xs" role="group" aria-label="Preview">
          <Help label="Play the trimmed selection from start to end marker.  Shortcut: P">
            <Button size="xs" disabled={noAudio} onClick={() => onPlay('play')}>
              {playing === 'play' ? 'Stop' : 'Play'}
            </Button>
          </Help>
          <Help label="Play the selection and loop between the loop markers when reached.  Shortcut: L">
            <Button size="xs" variant="light" disabled={noAudio} onClick={() => onPlay('loop')}>
              {playing === 'loop' ? 'Stop' : 'Loop'}
            </Button>
          </Help>
        </Group>
      </Group>
      {audio && (
        <SimpleGrid cols={{ base: 2, sm: 4 }} aria-label="Marker positions">
          {readout('start', markers.start)}
          {readout('end', markers.end)}
          {markers.loopEnabled && readout('loopStart', markers.loopStart)}
          {markers.loopEnabled && readout('loopEnd', markers.loopEnd)}
        </SimpleGrid>
      )}
      <Stack gap={2}>
        <Text fw={600} size="sm">
          File Information
        </Text>
        <Text size="sm">Duration: {formatDuration(audio?.duration ?? item.duration)}</Text>
        <Text size="sm">Sample Rate: {formatKilohertz(item.sampleRate)}</Text>
        <Text size="sm">Channels: {item.channels === 1 ? 'Mono' : `${item.channels}ch`}</Text>
        <Text size="sm">Bit Depth: {depthLabel(item.bitDepth)}</Text>
        <Text size="sm">File Size: {formatBytes(item.file.size)}</Text>
      </Stack>
    </Stack>
  );
}
