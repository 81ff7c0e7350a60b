// The maths both waveform views share: peak columns, time ↔ pixel, ruler labels, and
// the compact display's marker hit-testing and drag limits.
import type { AudioBufferLike } from '../../audio';

export const MAX_ZOOM = 64;

/** Frames summarised by one entry of a peak table (`peakTable.ts`). */
export const PEAK_BLOCK = 256;

/** Min and max of each block of `PEAK_BLOCK` frames over every channel. */
export interface PeakTable {
  min: Float32Array;
  max: Float32Array;
}

/** Min and max of frames [s, e) over every channel, widening `into`. */
function scan(channels: Float32Array[], s: number, e: number, into: [number, number]) {
  for (const data of channels) {
    for (let i = s; i < e; i++) {
      const v = data[i];
      if (v < into[0]) into[0] = v;
      if (v > into[1]) into[1] = v;
    }
  }
}

/**
 * Min and max per pixel column over every channel; `min` ≤ 0 ≤ `max`. With the buffer's peak
 * table, whole blocks inside a column are read from it and only its edges from the samples:
 * the same columns, found without touching most samples.
 */
export function computePeaks(
  buffer: AudioBufferLike,
  width: number,
  zoomLevel = 1,
  zoomStart = 0,
  table?: PeakTable,
): { min: Float32Array; max: Float32Array } {
  const columns = Math.max(0, Math.floor(width));
  const min = new Float32Array(columns);
  const max = new Float32Array(columns);
  const n = buffer.length;
  if (n === 0) return { min, max };
  const a = Math.max(0, Math.floor(zoomStart * n));
  const b = Math.min(n, Math.ceil((zoomStart + 1 / zoomLevel) * n));
  const channels = Array.from({ length: buffer.numberOfChannels }, (_, c) =>
    buffer.getChannelData(c),
  );
  const range: [number, number] = [0, 0];
  for (let x = 0; x < columns; x++) {
    let s = a + Math.floor((x * (b - a)) / columns);
    let e = Math.min(a + Math.floor(((x + 1) * (b - a)) / columns), b);
    if (s >= e) {
      s = Math.min(s, n - 1);
      e = s + 1;
    }
    range[0] = 0;
    range[1] = 0;
    const firstBlock = Math.ceil(s / PEAK_BLOCK);
    const endBlock = Math.floor(e / PEAK_BLOCK);
    if (table && endBlock > firstBlock) {
      scan(channels, s, firstBlock * PEAK_BLOCK, range);
      for (let k = firstBlock; k < endBlock; k++) {
        if (table.min[k] < range[0]) range[0] = table.min[k];
        if (table.max[k] > range[1]) range[1] = table.max[k];
      }
      scan(channels, endBlock * PEAK_BLOCK, e, range);
    } else scan(channels, s, e, range);
    min[x] = range[0];
    max[x] = range[1];
  }
  return { min, max };
}

export interface View {
  duration: number;
  width: number;
  zoomLevel: number;
  zoomStart: number;
}

export const timeToX = (t: number, v: View) =>
  v.duration > 0 ? (t / v.duration - v.zoomStart) * v.zoomLevel * v.width : 0;
export const xToTime = (x: number, v: View) =>
  (x / (v.zoomLevel * v.width) + v.zoomStart) * v.duration;

/** "250ms" under a second, else "1.25s". */
export const formatRulerTime = (t: number) =>
  t < 1 ? `${Math.round(t * 1000)}ms` : `${t.toFixed(2)}s`;

export const handleSize = (height: number, low: number, high: number) =>
  Math.min(high, Math.max(low, 0.05 * height));

export type DisplayMarker = 'loopStart' | 'loopEnd' | 'inPoint' | 'outPoint';

export interface DisplayMarkers {
  inPoint: number;
  outPoint: number;
  loopStart: number;
  loopEnd: number;
}

export const MARKER_LABELS: Record<DisplayMarker, string> = {
  inPoint: 'Sample Start',
  outPoint: 'Sample End',
  loopStart: 'Loop Start',
  loopEnd: 'Loop End',
};

export const hitRadius = (pointerType: string) => (pointerType === 'mouse' ? 8 : 22);

/** The first marker within `radius` pixels, tried loop start, loop end, start, end. */
export function hitTestMarker(
  x: number,
  markers: DisplayMarkers,
  view: View,
  radius: number,
  draggable: ReadonlySet<DisplayMarker>,
): DisplayMarker | null {
  const order: DisplayMarker[] = ['loopStart', 'loopEnd', 'inPoint', 'outPoint'];
  for (const marker of order) {
    if (!draggable.has(marker)) continue;
    if (Math.abs(timeToX(markers[marker], view) - x) <= radius) return marker;
  }
  return null;
}

const GAP = 0.001;

/** Where a dragged marker lands for pointer time `t`: never within 1 ms of its partner. */
export function dragMarkerTo(
  marker: DisplayMarker,
  t: number,
  m: DisplayMarkers,
  duration: number,
): number {
  switch (marker) {
    case 'inPoint':
      return Math.min(t, m.outPoint - GAP);
    case 'outPoint':
      return Math.max(t, m.inPoint + GAP);
    case 'loopStart':
      return Math.min(t, (m.loopEnd >= 0 ? m.loopEnd : duration) - GAP);
    case 'loopEnd':
      return Math.max(t, (m.loopStart >= 0 ? m.loopStart : 0) + GAP);
  }
}
