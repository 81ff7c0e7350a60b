// The waveform editor dialog: frame-exact markers with zoom, snapping, preview playback
// (`useMarkerPreview`) with a playhead on its own layer, and a confirmation before unsaved
// changes are lost.
import { Button, Group, Modal, Stack, Switch, Text } from '@mantine/core';
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
  type WheelEvent as ReactWheelEvent,
} from 'react';
import { DiscardChangesModal } from '../../core';
import type { OutputSettings } from '../state/types';
import {
  EDITOR_MARKER_LABELS,
  dialogKeyCommand,
  type EditorMarker,
  type MarkerFrames,
  useMarkerEditor,
  ZoomStrip,
  WAVEFORM_CANVAS_HEIGHT,
  WaveformCanvas,
  RESET_VIEW,
  createDoubleTapDetector,
  doubleTapZoom,
  pan,
  wheel,
  zoomIn,
  zoomOut,
} from '../../waveform';
import { loopLabel, savedPoints, selectionLabel } from './markerPreview';
import { PhoneMarkerSections } from './PhoneMarkerSections';
import { useMarkerPreview } from './useMarkerPreview';
import { usePhoneLayout } from './usePhoneLayout';

export interface WaveformEditorModalProps {
  isOpen: boolean;
  onClose(): void;
  audioBuffer: AudioBuffer | null;
  fileName: string;
  initialInPoint: number;
  initialOutPoint: number;
  initialLoopStart: number;
  initialLoopEnd: number;
  onSave(inPoint: number, outPoint: number, loopStart: number, loopEnd: number): void;
  globalAttack?: number;
  globalRelease?: number;
  globalPan?: number;
  /** The export settings the preview should sound like. */
  outputSettings?: Pick<OutputSettings, 'sampleRate' | 'bitDepth'>;
  /** The owner's tools for this sample, shown under the readout. */
  toolsPanel?: ReactNode;
}

const HEIGHT = WAVEFORM_CANVAS_HEIGHT;

export function WaveformEditorModal(props: WaveformEditorModalProps) {
  const { isOpen, audioBuffer } = props;
  const {
    view,
    setView,
    width,
    box,
    waveformBoxRef,
    canvasRef,
    overlayRef,
    drawWaveform,
    drawPlayheadToOverlay: drawPlayhead,
  } = WaveformCanvas({ isOpen, audioBuffer });
  const [confirming, setConfirming] = useState(false);
  const doubleTap = useMemo(() => createDoubleTapDetector(), []);
  const beforePresses = useRef<[MarkerFrames | null, MarkerFrames | null]>([null, null]);
  const editor = useMarkerEditor({ ...props, width, height: HEIGHT, ...view });
  const frames = audioBuffer?.length ?? 0;
  const rate = audioBuffer?.sampleRate ?? 44100;
  const phone = usePhoneLayout();
  const { markers } = editor;
  useEffect(() => drawWaveform(markers), [drawWaveform, markers]);
  const { playingKind, play, silence } = useMarkerPreview({
    ...props,
    markers,
    rate,
    drawPlayhead,
  });

  const close = useCallback(() => {
    silence();
    props.onClose();
  }, [silence, props]);
  const requestClose = useCallback(() => {
    if (editor.hasUnsavedChanges) setConfirming(true);
    else close();
  }, [editor.hasUnsavedChanges, close]);
  const save = () => {
    props.onSave(...savedPoints(markers, rate));
    close();
  };

  useEffect(() => {
    if (!isOpen || confirming) return;
    const onKey = (event: KeyboardEvent) => {
      const command = dialogKeyCommand(event);
      if (!command) return;
      event.preventDefault();
      if (command === 'playSelection') void play('selection');
      else if (command === 'playLoop') void play('loop');
      else if (command === 'zoomIn') setView(zoomIn);
      else if (command === 'zoomOut') setView(zoomOut);
      else if (command === 'zoomReset') setView(RESET_VIEW);
      else if (command === 'panLeft') setView((v) => pan(v, -1));
      else if (command === 'panRight') setView((v) => pan(v, 1));
      else requestClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen, confirming, play, requestClose, setView]);

  const onWheel = (event: ReactWheelEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    setView((v) => wheel(v, event, (event.clientX - rect.left) / rect.width));
  };
  useEffect(() => {
    // React's wheel listener is passive; this one keeps the page from scrolling.
    if (!box || !isOpen) return;
    const block = (event: WheelEvent) => event.preventDefault();
    box.addEventListener('wheel', block, { passive: false });
    return () => box.removeEventListener('wheel', block);
  }, [box, isOpen]);

  const readout = (marker: EditorMarker, frame: number) => (
    <Text size="sm" key={marker}>
      {EDITOR_MARKER_LABELS[marker]}: {frame} ({(frame / rate).toFixed(3)} s){' '}
      {editor.isNearZeroCrossing(frame) ? '✓ zero' : '✗ not zero'}
    </Text>
  );

  return (
    <>
      <Modal
        opened={isOpen}
        onClose={requestClose}
        title={`Edit Sample: ${props.fileName}`}
        size={1000}
        fullScreen={phone}
        centered
        closeOnEscape={false}
        closeButtonProps={{ 'aria-label': 'Close Sample Editor' }}
      >
        <Stack gap="sm">
          <div
            ref={waveformBoxRef}
            style={{ position: 'relative', height: HEIGHT, touchAction: 'pan-y' }}
            onWheel={onWheel}
            onPointerDown={(event) => {
              // Markers as they were before each of the last two presses, so a double tap
              // (a zoom gesture) can put back what its first tap moved.
              beforePresses.current = [beforePresses.current[1], editor.markers];
              editor.onPointerDown(event);
            }}
            onPointerMove={editor.onPointerMove}
            onPointerUp={(event) => {
              const rect = event.currentTarget.getBoundingClientRect();
              const tap = {
                x: event.clientX - rect.left,
                y: event.clientY - rect.top,
                time: performance.now(),
              };
              if (doubleTap(tap)) {
                setView((v) => doubleTapZoom(v, tap.x / rect.width));
                const beforeFirstTap = beforePresses.current[0];
                if (beforeFirstTap) editor.setMarkers(beforeFirstTap);
                editor.onPointerCancel();
                return;
              }
              editor.onPointerUp(event);
            }}
            onPointerLeave={editor.onPointerLeave}
          >
            <canvas
              ref={canvasRef}
              role="img"
              aria-label="Waveform editor: drag markers to set sample and loop points"
              style={{
                display: 'block',
                cursor: editor.dragging || editor.hovering ? 'ew-resize' : 'crosshair',
              }}
            />
            <canvas
              ref={overlayRef}
              aria-hidden
              style={{ position: 'absolute', inset: 0, pointerEvents: 'none' }}
            />
            {editor.hovering && !editor.dragging && (
              <Text
                size="xs"
                style={{
                  position: 'absolute',
                  left: editor.hovering.x,
                  top: 4,
                  pointerEvents: 'none',
                }}
              >
                {editor.getTooltipLabel(editor.hovering.marker)}
              </Text>
            )}
          </div>
          {view.zoomLevel > 1 && (
            <ZoomStrip
              height={8}
              zoomLevel={view.zoomLevel}
              zoomStart={view.zoomStart}
              onChange={(zoomStart) => setView((v) => ({ ...v, zoomStart }))}
            />
          )}
          {phone && (
            <PhoneMarkerSections
              markers={markers}
              frames={frames}
              rate={rate}
              onChange={editor.setMarkers}
              onLoopToggle={editor.handleLoopToggle}
            />
          )}
          {!phone && (
            <Group gap="md">
              <Switch
                label="Snap to zero crossings"
                checked={editor.snapToZero}
                onChange={(e) => editor.setSnapToZero(e.currentTarget.checked)}
              />
              <Switch
                label="Enable Loop"
                checked={editor.loopEnabled}
                onChange={editor.handleLoopToggle}
              />
              <Button size="xs" variant="default" onClick={() => setView(zoomIn)}>
                Zoom in
              </Button>
              <Button
                size="xs"
                variant="default"
                onClick={() => setView(zoomOut)}
                disabled={view.zoomLevel <= 1}
              >
                Zoom out
              </Button>
              <Button
                size="xs"
                variant="default"
                onClick={() => setView(RESET_VIEW)}
                disabled={view.zoomLevel <= 1}
              >
                Reset zoom
              </Button>
            </Group>
          )}
          {!phone && (
            <Stack gap={2}>
              {readout('start', markers.start)}
              {readout('end', markers.end)}
              {markers.loopEnabled && readout('loopStart', markers.loopStart)}
              {markers.loopEnabled && readout('loopEnd', markers.loopEnd)}
            </Stack>
          )}
          {props.toolsPanel}
          <Group justify="space-between">
            <Group gap="xs">
              <Button variant="light" onClick={() => void play('selection')}>
                {selectionLabel(playingKind === 'selection', phone)}
              </Button>
              <Button variant="light" onClick={() => void play('loop')}>
                {loopLabel(playingKind === 'loop', phone)}
              </Button>
            </Group>
            <Group gap="xs">
              <Button variant="default" onClick={requestClose}>
                Cancel
              </Button>
              <Button onClick={save}>{phone ? 'Apply' : 'Save'}</Button>
            </Group>
          </Group>
        </Stack>
      </Modal>
      <DiscardChangesModal
        opened={confirming}
        text="You have unsaved changes to the sample markers. Discard them and close?"
        onKeepEditing={() => setConfirming(false)}
        onDiscard={() => {
          setConfirming(false);
          close();
        }}
      />
    </>
  );
}
