// The marker editor's state: four frames and the loop switch, moved through the move
// rules and zero-crossing snapping by setters and pointer handlers.
import { useCallback, useMemo, useState, type PointerEvent as ReactPointerEvent } from 'react';
import {
  EDITOR_MARKER_LABELS,
  isNearZeroCrossing,
  moveMarker,
  openMarkers,
  pickMarker,
  reachableMarkers,
  snapFrame,
  toggleLoop,
  type EditorMarker,
  type MarkerFrames,
} from './markerRules';
import { frameToX, xToFrame } from './drawEditor';

export interface MarkerEditorInput {
  audioBuffer: AudioBuffer | null;
  isOpen: boolean;
  initialInPoint: number;
  initialOutPoint: number;
  initialLoopStart: number;
  initialLoopEnd: number;
  width: number;
  height: number;
  zoomLevel: number;
  zoomStart: number;
}

export function useMarkerEditor(input: MarkerEditorInput) {
  const { audioBuffer, isOpen, width, height, zoomLevel, zoomStart } = input;
  const frames = audioBuffer?.length ?? 0;
  const rate = audioBuffer?.sampleRate ?? 44100;
  const first = useMemo(() => audioBuffer?.getChannelData(0) ?? new Float32Array(0), [audioBuffer]);
  const opening = useMemo(
    () =>
      openMarkers(frames, rate, {
        inPoint: input.initialInPoint,
        outPoint: input.initialOutPoint,
        loopStart: input.initialLoopStart,
        loopEnd: input.initialLoopEnd,
      }),
    // Re-read the initial values each time the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [isOpen, frames, rate],
  );
  const [markers, setMarkers] = useState<MarkerFrames>(opening);
  // Opening again (or a new buffer) starts from the initial markers.
  const [openedWith, setOpenedWith] = useState(opening);
  if (openedWith !== opening) {
    setOpenedWith(opening);
    setMarkers(opening);
  }
  const [snapToZero, setSnapToZero] = useState(true);
  const [dragging, setDragging] = useState<EditorMarker | null>(null);
  const [hovering, setHovering] = useState<{ marker: EditorMarker; x: number; y: number } | null>(
    null,
  );
  const [pendingTap, setPendingTap] = useState<{
    marker: EditorMarker;
    x: number;
    y: number;
  } | null>(null);

  const view = { frames, zoomLevel, zoomStart, width };
  const move = useCallback(
    (marker: EditorMarker, target: number) =>
      setMarkers((m) =>
        moveMarker(m, marker, snapToZero ? snapFrame(first, target) : target, frames),
      ),
    [first, frames, snapToZero],
  );
  const local = (event: ReactPointerEvent<HTMLElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    return { x: event.clientX - rect.left, y: event.clientY - rect.top };
  };
  const pick = (x: number, y: number) =>
    pickMarker(x, reachableMarkers(y, height, markers.loopEnabled), (m) =>
      frameToX(markers[m], view),
    );

  const onPointerDown = (event: ReactPointerEvent<HTMLElement>) => {
    const { x, y } = local(event);
    const picked = pick(x, y);
    if (!picked) return;
    if (picked.within) {
      event.currentTarget.setPointerCapture?.(event.pointerId);
      setDragging(picked.marker);
    } else if (event.pointerType === 'mouse') {
      move(picked.marker, xToFrame(x, view));
    } else {
      setPendingTap({ marker: picked.marker, x, y });
    }
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLElement>) => {
    const { x, y } = local(event);
    if (dragging) return move(dragging, xToFrame(Math.min(width, Math.max(0, x)), view));
    const picked = pick(x, y);
    setHovering(picked?.within ? { marker: picked.marker, x, y } : null);
  };
  const onPointerUp = (event: ReactPointerEvent<HTMLElement>) => {
    const { x, y } = local(event);
    if (pendingTap && Math.hypot(x - pendingTap.x, y - pendingTap.y) <= 10)
      move(pendingTap.marker, xToFrame(x, view));
    setPendingTap(null);
    setDragging(null);
  };

  const hasUnsavedChanges =
    markers.start !== opening.start ||
    markers.end !== opening.end ||
    markers.loopEnabled !== opening.loopEnabled ||
    (markers.loopEnabled &&
      (markers.loopStart !== opening.loopStart || markers.loopEnd !== opening.loopEnd));

  return {
    inFrame: markers.start,
    outFrame: markers.end,
    loopStartFrame: markers.loopStart,
    loopEndFrame: markers.loopEnd,
    loopEnabled: markers.loopEnabled,
    markers,
    setMarkers,
    move,
    snapToZero,
    setSnapToZero,
    handleLoopToggle: () => setMarkers(toggleLoop),
    dragging,
    hovering,
    getTooltipLabel: (marker: EditorMarker) => EDITOR_MARKER_LABELS[marker],
    frameToTime: (frame: number) => frame / rate,
    timeToFrame: (seconds: number) => Math.floor(seconds * rate),
    isNearZeroCrossing: (frame: number) => isNearZeroCrossing(first, frame),
    onPointerDown,
    onPointerMove,
    onPointerUp,
    onPointerLeave: () => setHovering(null),
    /** Ends a drag or a kept touch press without applying it. */
    onPointerCancel: () => {
      setPendingTap(null);
      setDragging(null);
    },
    hasUnsavedChanges,
  };
}
