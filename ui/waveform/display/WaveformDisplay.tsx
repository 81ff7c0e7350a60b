// A compact waveform view with draggable markers, a time ruler and a playhead layer that
// redraws on its own, so playback never repaints the waveform; a still view shows its
// waveform as a picture.
import { Box, Text } from '@mantine/core';
import {
  forwardRef,
  useCallback,
  useEffect,
  useImperativeHandle,
  useMemo,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import { isDarkScheme, setupHiDpiCanvas, themeColour } from './canvasSetup';
import {
  drawDisplay,
  drawPlayheads,
  toPlayheadMarks,
  type DisplayColours,
  type PlayheadMark,
} from './drawDisplay';
import { useElementWidth } from './useElementWidth';
import { usePeaks } from './usePeaks';
import { useSchemeVersion } from './useSchemeVersion';
import {
  MARKER_LABELS,
  dragMarkerTo,
  formatRulerTime,
  hitRadius,
  hitTestMarker,
  xToTime,
  type DisplayMarker,
  type View,
} from './waveformMath';

export interface WaveformDisplayProps {
  audioBuffer?: AudioBuffer | null;
  width?: number;
  height?: number;
  inPoint?: number;
  outPoint?: number;
  loopStart?: number;
  loopEnd?: number;
  onInPointChange?: (seconds: number) => void;
  onOutPointChange?: (seconds: number) => void;
  onLoopStartChange?: (seconds: number) => void;
  onLoopEndChange?: (seconds: number) => void;
  onMarkerDragEnd?: () => void;
  showLoop?: boolean;
  showTimeRuler?: boolean;
  zoomLevel?: number;
  zoomStart?: number;
  cursor?: string;
  isPlaying?: boolean;
  playbackPosition?: number | number[] | PlayheadMark[];
  /** A click that is not a marker drag (or Enter/Space) calls this; the waveform is then a button. */
  onActivate?: () => void;
  /** The button's accessible name when `onActivate` is given. */
  activateLabel?: string;
  /**
   * Drawn once per change as a picture (an image) instead of a canvas: each canvas on screen is
   * a layer the browser composites again at every frame, which a list of waveforms pays for at
   * each keystroke. For views without marker handlers or `onActivate`.
   */
  still?: boolean;
}

export interface WaveformDisplayHandle {
  /** Redraws only the playhead layer; null clears it. */
  updatePlayhead(marks: PlayheadMark[] | null): void;
}

const RULER_HEIGHT = 20;
/** Shown by a still view until its first picture is made: one transparent pixel. */
const NO_PICTURE = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
/** The one canvas every still view draws on before its picture is taken. */
let scratch: HTMLCanvasElement | null = null;

/** Whether any of `marks` draws a playhead. */
const shownMarks = (marks: readonly PlayheadMark[] | null) =>
  (marks ?? []).some((m) => m.position >= 0 && m.opacity > 0);

function readColours(element: Element): DisplayColours & { playhead: string } {
  const dark = isDarkScheme(element);
  const c = (property: string, fallback: string) => themeColour(element, property, fallback);
  return {
    dim: c('--tm-waveform-bg-dim', dark ? '#0F1419' : '#f0f0f0'),
    bright: c('--tm-waveform-bg', dark ? '#151C24' : '#ffffff'),
    wave: dark ? c('--tm-primary', '#0e7490') : c('--tm-primary-dark', '#155E75'),
    markerIn: c('--tm-marker-in', '#22C55E'),
    markerOut: c('--tm-marker-out', '#EF4444'),
    loopStart: c('--tm-marker-loop-start', '#228BE6'),
    loopEnd: c('--tm-marker-loop-end', '#22B8CF'),
    centre: dark ? 'rgba(255,255,255,0.1)' : 'rgba(0,0,0,0.1)',
    playhead: c('--tm-playhead', '#22C55E'),
  };
}

export const WaveformDisplay = forwardRef<WaveformDisplayHandle, WaveformDisplayProps>(
  function WaveformDisplay(props, handle) {
    const {
      audioBuffer,
      height = 120,
      showLoop = true,
      showTimeRuler = true,
      zoomLevel = 1,
      zoomStart = 0,
      isPlaying = false,
    } = props;
    const [boxRef, width] = useElementWidth<HTMLDivElement>(props.width, 400);
    const canvasRef = useRef<HTMLCanvasElement | null>(null);
    const pictureRef = useRef<HTMLImageElement | null>(null);
    const still = !!props.still;
    // the picture made last, and the one the image has loaded (busy until they are the same)
    const [picture, setPicture] = useState<string | null>(null);
    const [shownPicture, setShownPicture] = useState<string | null>(null);
    const playheadRef = useRef<HTMLCanvasElement | null>(null);
    const duration = audioBuffer?.duration ?? 0;
    const canvasHeight = showTimeRuler ? Math.max(1, height - RULER_HEIGHT) : height;
    const markers = {
      inPoint: props.inPoint ?? 0,
      outPoint: props.outPoint ?? duration,
      loopStart: props.loopStart ?? -1,
      loopEnd: props.loopEnd ?? -1,
    };
    const view: View = useMemo(
      () => ({ duration, width, zoomLevel, zoomStart }),
      [duration, width, zoomLevel, zoomStart],
    );
    const handlers: Record<DisplayMarker, ((s: number) => void) | undefined> = {
      inPoint: props.onInPointChange,
      outPoint: props.onOutPointChange,
      loopStart: props.onLoopStartChange,
      loopEnd: props.onLoopEndChange,
    };
    const editable = Object.values(handlers).some(Boolean);
    const loopShown = showLoop && markers.loopStart >= 0 && markers.loopEnd >= 0;
    const draggable = new Set<DisplayMarker>(
      (Object.keys(handlers) as DisplayMarker[]).filter(
        (m) => handlers[m] && (m === 'inPoint' || m === 'outPoint' || loopShown),
      ),
    );
    const schemeVersion = useSchemeVersion();
    const [dragging, setDragging] = useState<DisplayMarker | null>(null);
    const [hover, setHover] = useState<{ marker: DisplayMarker; x: number; y: number } | null>(
      null,
    );

    const peaks = usePeaks(audioBuffer, width, zoomLevel, zoomStart);

    useEffect(() => {
      const element = still ? pictureRef.current : canvasRef.current;
      if (!element || !peaks) return;
      const canvas = still ? (scratch ??= document.createElement('canvas')) : canvasRef.current!;
      const ctx = setupHiDpiCanvas(canvas, width, canvasHeight);
      if (!ctx) return;
      drawDisplay(ctx, {
        width,
        height: canvasHeight,
        view,
        peaks,
        markers,
        showLoop,
        colours: readColours(element),
      });
      if (still) setPicture(canvas.toDataURL());
      // Markers are compared by value so a re-render with equal numbers does not redraw.
      // eslint-disable-next-line react-hooks/exhaustive-deps
    }, [
      peaks,
      still,
      width,
      canvasHeight,
      view,
      showLoop,
      markers.inPoint,
      markers.outPoint,
      markers.loopStart,
      markers.loopEnd,
      schemeVersion,
    ]);

    const paintPlayhead = useCallback(
      (marks: PlayheadMark[] | null) => {
        const layer = playheadRef.current;
        if (!layer) return;
        // The layer is resized only when its size changes; a paint just clears and draws.
        const size = `${width}x${canvasHeight}x${window.devicePixelRatio || 1}`;
        const ctx =
          layer.dataset.size === size
            ? layer.getContext('2d')
            : setupHiDpiCanvas(layer, width, canvasHeight);
        layer.dataset.size = size;
        if (ctx) drawPlayheads(ctx, marks, view, canvasHeight, readColours(layer).playhead);
        // shown only while it holds a playhead: each canvas on screen is a layer of its own,
        // which the browser composites again at every frame (a list of waveforms paid for
        // idle playhead layers at each keystroke)
        layer.style.display = shownMarks(marks) ? 'block' : 'none';
      },
      [width, canvasHeight, view],
    );
    useImperativeHandle(handle, () => ({ updatePlayhead: paintPlayhead }), [paintPlayhead]);
    const positionKey = JSON.stringify(props.playbackPosition ?? null);
    useEffect(() => {
      if (props.playbackPosition !== undefined)
        paintPlayhead(toPlayheadMarks(props.playbackPosition));
      // The serialised key stands for the position list.
      // eslint-disable-next-line react-hooks/exhaustive-deps
    }, [positionKey, paintPlayhead]);

    const pointerX = (event: ReactPointerEvent<HTMLCanvasElement>) => {
      const rect = event.currentTarget.getBoundingClientRect();
      return Math.min(width, Math.max(0, event.clientX - rect.left));
    };
    // Set when a press lands on a marker, so the click that ends it is not an activation.
    const markerPress = useRef(false);
    const onPointerDown = (event: ReactPointerEvent<HTMLCanvasElement>) => {
      markerPress.current = false;
      if (!editable) return;
      const marker = hitTestMarker(
        pointerX(event),
        markers,
        view,
        hitRadius(event.pointerType),
        draggable,
      );
      if (!marker) return;
      markerPress.current = true;
      event.currentTarget.setPointerCapture?.(event.pointerId);
      setDragging(marker);
    };
    const onPointerMove = (event: ReactPointerEvent<HTMLCanvasElement>) => {
      const x = pointerX(event);
      if (dragging) {
        handlers[dragging]?.(dragMarkerTo(dragging, xToTime(x, view), markers, duration));
        return;
      }
      if (event.pointerType !== 'mouse') return;
      const marker = hitTestMarker(x, markers, view, hitRadius('mouse'), draggable);
      setHover(
        marker
          ? { marker, x, y: event.clientY - event.currentTarget.getBoundingClientRect().top }
          : null,
      );
    };
    const endDrag = () => {
      if (!dragging) return;
      setDragging(null);
      props.onMarkerDragEnd?.();
    };

    if (!audioBuffer) {
      return (
        <Box
          ref={boxRef}
          h={height}
          style={{ display: 'grid', placeItems: 'center', width: props.width ?? '100%' }}
        >
          <Text size="sm" c="dimmed">
            No audio
          </Text>
        </Box>
      );
    }
    const cursor = dragging || hover ? 'ew-resize' : (props.cursor ?? 'default');
    const label = `Waveform visualization, ${duration.toFixed(2)} seconds duration`;
    return (
      <Box ref={boxRef} style={{ position: 'relative', width: props.width ?? '100%' }}>
        <div style={{ position: 'relative', height: canvasHeight }}>
          {still ? (
            <img
              ref={pictureRef}
              src={picture ?? NO_PICTURE}
              alt={label}
              aria-busy={!picture || shownPicture !== picture ? true : undefined}
              draggable={false}
              onLoad={() => setShownPicture(picture)}
              style={{ display: 'block', width, height: canvasHeight, cursor }}
            />
          ) : (
            <canvas
              ref={canvasRef}
              role={props.onActivate ? 'button' : 'img'}
              tabIndex={props.onActivate ? 0 : undefined}
              aria-busy={audioBuffer && !peaks ? true : undefined}
              aria-label={props.onActivate ? props.activateLabel : label}
              onClick={() => {
                if (!markerPress.current) props.onActivate?.();
              }}
              onKeyDown={(event) => {
                if (!props.onActivate || (event.key !== 'Enter' && event.key !== ' ')) return;
                event.preventDefault();
                props.onActivate();
              }}
              className={isPlaying ? 'tw-waveform-playing' : undefined}
              style={{ display: 'block', cursor, touchAction: editable ? 'pan-y' : undefined }}
              onPointerDown={onPointerDown}
              onPointerMove={onPointerMove}
              onPointerUp={endDrag}
              onPointerCancel={endDrag}
              onLostPointerCapture={endDrag}
              onPointerLeave={() => setHover(null)}
            />
          )}
          <canvas
            ref={playheadRef}
            aria-hidden
            data-testid="playhead-layer"
            style={{ position: 'absolute', inset: 0, pointerEvents: 'none', display: 'none' }}
          />
          {hover && !dragging && (
            <Text
              size="xs"
              style={{
                position: 'absolute',
                left: hover.x,
                top: hover.y - 30,
                transform: 'translateX(-50%)',
                pointerEvents: 'none',
              }}
              bg="var(--mantine-color-body)"
              px={4}
            >
              {MARKER_LABELS[hover.marker]}
            </Text>
          )}
        </div>
        {showTimeRuler && (
          <div
            style={{
              display: 'flex',
              justifyContent: 'space-between',
              height: RULER_HEIGHT,
              fontSize: 11,
            }}
            aria-hidden
          >
            {[0, 0.5, 1].map((f) => (
              <span key={f}>{formatRulerTime(xToTime(f * width, view))}</span>
            ))}
          </div>
        )}
        {isPlaying && (
          <style>{`@keyframes tw-waveform-glow{0%,100%{box-shadow:0 0 8px rgba(34,184,207,.4)}50%{box-shadow:0 0 14px rgba(34,184,207,.7)}}.tw-waveform-playing{animation:tw-waveform-glow 1.5s ease-in-out infinite}`}</style>
        )}
      </Box>
    );
  },
);
