// The waveform editor dialog: frame-exact markers with zoom, snapping, preview playback
// with a playhead on its own layer, and a confirmation before unsaved changes are lost.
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
import { stopAllPlayback, usePlayback } from '../../audio';
import { DiscardChangesModal } from '../../core';
import { previewBufferFor } from '../dsp/useAudioProcessing';
import type { OutputSettings } from '../state/types';
import {
  EDITOR_MARKER_LABELS,
  dialogKeyCommand,
  type EditorMarker,
  type MarkerFrames,
  loopRange,
  playheadFrame,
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
import { PhoneMarkerSections } from './PhoneMarkerSections';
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

// A phone has no P and L keys to hint at.
const selectionLabel = (on: boolean, phone: boolean) =>
  phone ? (on ? 'Stop' : 'Preview') : on ? 'Stop (P)' : 'Play Selection (P)';
const loopLabel = (on: boolean, phone: boolean) =>
  phone ? (on ? 'Stop Loop Preview' : 'Preview Loop') : on ? 'Stop (L)' : 'Play Loop (L)';
type Playing = null | {
  kind: 'selection' | 'loop';
  id: string;
  startedAt: number;
  fromFrame: number;
};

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
  const [playing, setPlaying] = useState<Playing>(null);
  const doubleTap = useMemo(() => createDoubleTapDetector(), []);
  const beforePresses = useRef<[MarkerFrames | null, MarkerFrames | null]>([null, null]);
  const playback = usePlayback();
  const editor = useMarkerEditor({ ...props, width, height: HEIGHT, ...view });
  const frames = audioBuffer?.length ?? 0;
  const rate = audioBuffer?.sampleRate ?? 44100;
  const phone = usePhoneLayout();
  const { markers } = editor;
  useEffect(() => drawWaveform(markers), [drawWaveform, markers]);

  useEffect(() => {
    if (!playing) return;
    let raf = 0;
    const tick = () => {
      const elapsed = (performance.now() - playing.startedAt) / 1000;
      const loop = playing.kind === 'loop' ? loopRange(markers) : null;
      const frame = playheadFrame(playing.fromFrame, elapsed, rate, markers.end, loop);
      if (frame === null) {
        drawPlayhead(null);
        setPlaying(null);
        return;
      }
      drawPlayhead(frame);
      raf = requestAnimationFrame(tick);
    };
    raf = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(raf);
  }, [playing, markers, rate, drawPlayhead]);

  const stop = useCallback(() => {
    if (!playing) return;
    playback.releaseNote(playing.id);
    setPlaying(null);
    const fade = Math.max(0.15, ((props.globalRelease ?? 15) / 255) * 8) * 1000;
    const started = performance.now();
    const frame = playing.fromFrame;
    const step = () => {
      const left = 1 - (performance.now() - started) / fade;
      drawPlayhead(left > 0 ? frame : null, Math.max(0, left));
      if (left > 0) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }, [playing, playback, props.globalRelease, drawPlayhead]);

  const play = useCallback(
    async (kind: 'selection' | 'loop') => {
      if (!audioBuffer) return;
      if (playing?.kind === kind) return stop();
      if (playing) stop();
      stopAllPlayback();
      const id = `sample-editor-${Date.now()}`;
      const loopOn = kind === 'loop';
      const loop = loopRange(markers);
      try {
        const buffer = props.outputSettings
          ? ((await previewBufferFor(audioBuffer, props.outputSettings)) as AudioBuffer)
          : audioBuffer;
        await playback.playNote(buffer, id, {
          startTime: markers.start / rate,
          duration: loopOn ? undefined : (markers.end - markers.start) / rate,
          pan: props.globalPan ?? 0,
          attack: props.globalAttack ?? 0,
          release: props.globalRelease ?? 15,
          loopEnabled: loopOn,
          loopOnRelease: false,
          loopStart: loop.start / rate,
          loopEnd: loop.end / rate,
        });
        setPlaying({ kind, id, startedAt: performance.now(), fromFrame: markers.start });
      } catch (error) {
        console.error(kind === 'loop' ? 'Error playing loop:' : 'Error playing selection:', error);
        setPlaying(null);
      }
    },
    [
      audioBuffer,
      playing,
      stop,
      markers,
      rate,
      playback,
      props.outputSettings,
      props.globalPan,
      props.globalAttack,
      props.globalRelease,
    ],
  );

  useEffect(() => {
    if (playing?.kind === 'loop' && markers.loopEnabled) {
      playback.updateNoteLoopPoints(playing.id, markers.loopStart / rate, markers.loopEnd / rate);
    }
  }, [playing, markers.loopEnabled, markers.loopStart, markers.loopEnd, playback, rate]);

  const close = useCallback(() => {
    if (playing) playback.releaseNote(playing.id);
    setPlaying(null);
    drawPlayhead(null);
    props.onClose();
  }, [playing, playback, drawPlayhead, props]);
  const requestClose = useCallback(() => {
    if (editor.hasUnsavedChanges) setConfirming(true);
    else close();
  }, [editor.hasUnsavedChanges, close]);
  const save = () => {
    const { start, end, loopStart, loopEnd, loopEnabled } = markers;
    props.onSave(
      start / rate,
      end / rate,
      loopEnabled ? loopStart / rate : -1,
      loopEnabled ? loopEnd / rate : -1,
    );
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
                {selectionLabel(playing?.kind === 'selection', phone)}
              </Button>
              <Button variant="light" onClick={() => void play('loop')}>
                {loopLabel(playing?.kind === 'loop', phone)}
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
