// The marker editor's canvas unit, apart from its marker logic so that other editors (the
// batch processor's item editor) can reuse it: container width, zoom and pan state, the
// waveform-with-markers drawing and the playhead layer drawn without touching the waveform.
import { useCallback, useEffect, useRef, useState } from 'react';
import { isDarkScheme, setupHiDpiCanvas, themeColour } from '../display/canvasSetup';
import { useElementWidth } from '../display/useElementWidth';
import { useSchemeVersion } from '../display/useSchemeVersion';
import { usePeaks } from '../display/usePeaks';
import { drawEditor, frameToX } from './drawEditor';
import type { MarkerFrames } from './markerRules';
import { RESET_VIEW, clampZoomStart, zoomIn, zoomOut, type ZoomView } from './zoom';

export const WAVEFORM_CANVAS_HEIGHT = 200;

export interface WaveformCanvasInput {
  isOpen: boolean;
  audioBuffer: AudioBuffer | null;
}

export function WaveformCanvas({ isOpen, audioBuffer }: WaveformCanvasInput) {
  const [waveformBoxRef, width, box] = useElementWidth<HTMLDivElement>(undefined, 800);
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const overlayRef = useRef<HTMLCanvasElement | null>(null);
  const [view, setView] = useState<ZoomView>(RESET_VIEW);
  // Where a running preview's playhead is and how visible, for callers that animate it.
  const playbackFrameRef = useRef<number | null>(null);
  const playbackOpacityRef = useRef(1);
  const schemeVersion = useSchemeVersion();
  const frames = audioBuffer?.length ?? 0;

  // The view starts whole every time the dialog opens.
  const [wasOpen, setWasOpen] = useState(isOpen);
  if (wasOpen !== isOpen) {
    setWasOpen(isOpen);
    if (isOpen) setView(RESET_VIEW);
  }

  const peaks = usePeaks(audioBuffer, width, view.zoomLevel, view.zoomStart);

  /** Draws the waveform and the markers; a new function whenever the picture would change. */
  const drawWaveform = useCallback(
    (markers: MarkerFrames) => {
      const canvas = canvasRef.current;
      if (!canvas || !peaks) return;
      const ctx = setupHiDpiCanvas(canvas, width, WAVEFORM_CANVAS_HEIGHT);
      if (!ctx) return;
      const dark = isDarkScheme(canvas);
      const c = (p: string, f: string) => themeColour(canvas, p, f);
      drawEditor(ctx, {
        width,
        height: WAVEFORM_CANVAS_HEIGHT,
        frames,
        ...view,
        peaks,
        markers,
        colours: {
          background: c('--tm-waveform-bg', dark ? '#151C24' : '#ffffff'),
          wave: dark ? c('--tm-primary', '#0e7490') : c('--tm-primary-dark', '#155E75'),
          marker: dark ? c('--tm-primary', '#0e7490') : c('--tm-primary-dark', '#155E75'),
          loop: dark ? c('--tm-primary-light', '#0891B2') : c('--tm-primary', '#0e7490'),
          playhead: c('--tm-playhead', '#22C55E'),
        },
      });
    },
    // The scheme version redraws the picture in the other scheme's colours.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [peaks, width, view, frames, schemeVersion],
  );

  /** Draws the playhead at `frame` (none clears it) on the layer above the waveform. */
  const drawPlayheadToOverlay = useCallback(
    (frame: number | null, opacity = 1) => {
      const layer = overlayRef.current;
      if (!layer) return;
      const ctx = layer.getContext('2d');
      if (!ctx) return;
      ctx.clearRect(0, 0, layer.width, layer.height);
      playbackFrameRef.current = frame;
      playbackOpacityRef.current = opacity;
      if (frame === null) return;
      const ratio = window.devicePixelRatio || 1;
      const x = frameToX(frame, { frames, width, ...view }) * ratio;
      ctx.globalAlpha = opacity;
      ctx.fillStyle = themeColour(layer, '--tm-playhead', '#22C55E');
      ctx.fillRect(x - ratio, 0, 2 * ratio, layer.height);
      ctx.globalAlpha = 1;
    },
    [frames, width, view],
  );
  useEffect(() => {
    if (overlayRef.current) setupHiDpiCanvas(overlayRef.current, width, WAVEFORM_CANVAS_HEIGHT);
  }, [width]);

  return {
    waveformBoxRef,
    box,
    width,
    canvasRef,
    overlayRef,
    view,
    setView,
    zoomLevel: view.zoomLevel,
    zoomStart: view.zoomStart,
    handleZoomIn: () => setView(zoomIn),
    handleZoomOut: () => setView(zoomOut),
    handleZoomReset: () => setView(RESET_VIEW),
    resetZoom: () => setView(RESET_VIEW),
    setZoomStart: (start: number) =>
      setView((v) => ({ ...v, zoomStart: clampZoomStart(start, v.zoomLevel) })),
    clampZoomStart,
    playbackFrameRef,
    playbackOpacityRef,
    drawWaveform,
    drawPlayheadToOverlay,
  };
}
