// Zoom and pan of the marker editor's view, and the double-tap gesture.
import { MAX_ZOOM } from '../display/waveformMath';

export interface ZoomView {
  zoomLevel: number;
  zoomStart: number;
}

export const RESET_VIEW: ZoomView = { zoomLevel: 1, zoomStart: 0 };

export const clampZoomStart = (start: number, zoomLevel: number) =>
  Math.min(Math.max(0, 1 - 1 / zoomLevel), Math.max(0, start));

/**
 * A press on the zoom strip at `fraction` (0..1 of its width): inside the thumb it grabs the
 * thumb where it was pressed; beside it the thumb is centred on the press first.
 */
export function zoomBarPress(fraction: number, zoomLevel: number, zoomStart: number) {
  const width = 1 / zoomLevel;
  const inside = fraction >= zoomStart && fraction <= zoomStart + width;
  const grab = inside ? fraction - zoomStart : width / 2;
  return { grab, zoomStart: clampZoomStart(fraction - grab, zoomLevel) };
}

/** The view start while the thumb, held `grab` from its left edge, is dragged to `fraction`. */
export const zoomBarDrag = (fraction: number, grab: number, zoomLevel: number) =>
  clampZoomStart(fraction - grab, zoomLevel);

function rezoom(view: ZoomView, level: number): ZoomView {
  if (level <= 1) return RESET_VIEW;
  const start = view.zoomStart + 0.5 / view.zoomLevel - 0.5 / level;
  return { zoomLevel: level, zoomStart: clampZoomStart(start, level) };
}

export const zoomIn = (view: ZoomView) => rezoom(view, Math.min(MAX_ZOOM, view.zoomLevel * 2));
export const zoomOut = (view: ZoomView) => rezoom(view, Math.max(1, view.zoomLevel / 2));

export const pan = (view: ZoomView, direction: -1 | 1): ZoomView =>
  view.zoomLevel <= 1
    ? view
    : {
        ...view,
        zoomStart: clampZoomStart(
          view.zoomStart + (direction * 0.05) / view.zoomLevel,
          view.zoomLevel,
        ),
      };

/** Zooms to `level`, keeping the buffer fraction under `pointerFraction` (0..1 of the width) in place. */
export function zoomAround(view: ZoomView, level: number, pointerFraction: number): ZoomView {
  const clamped = Math.min(MAX_ZOOM, Math.max(1, level));
  if (clamped <= 1) return RESET_VIEW;
  const position = view.zoomStart + pointerFraction / view.zoomLevel;
  return {
    zoomLevel: clamped,
    zoomStart: clampZoomStart(position - pointerFraction / clamped, clamped),
  };
}

export function wheel(
  view: ZoomView,
  event: { deltaX: number; deltaY: number; shiftKey: boolean },
  pointerFraction: number,
): ZoomView {
  if (Math.abs(event.deltaX) > Math.abs(event.deltaY) || event.shiftKey) {
    const delta = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
    return delta === 0 ? view : pan(view, delta > 0 ? 1 : -1);
  }
  return zoomAround(view, view.zoomLevel * 2 ** (-event.deltaY / 300), pointerFraction);
}

export interface Tap {
  x: number;
  y: number;
  time: number;
}

/** Recognises a second tap within 350 ms and 24 pixels of the first. */
export function createDoubleTapDetector() {
  let last: Tap | null = null;
  return (tap: Tap): boolean => {
    const double =
      last !== null &&
      tap.time - last.time <= 350 &&
      Math.hypot(tap.x - last.x, tap.y - last.y) <= 24;
    last = double ? null : tap;
    return double;
  };
}

/** A double tap resets a zoomed view, or zooms to 4 around the tapped position. */
export const doubleTapZoom = (view: ZoomView, pointerFraction: number) =>
  view.zoomLevel > 1 ? RESET_VIEW : zoomAround(view, 4, pointerFraction);
