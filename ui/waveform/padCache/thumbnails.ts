// Small waveform pictures of pad samples: the min/max columns (pure) and their painting.
import { themeColour } from '../display/canvasSetup';

export const THUMBNAIL_WIDTH = 300;
export const THUMBNAIL_HEIGHT = 36;

export interface ThumbnailColumn {
  min: number;
  max: number;
}

/**
 * Min/max of `frameCount` frames spread over `columns` columns; `frameAt(i)` gives output frame
 * i (so a range that repeats can be drawn without copying it).
 */
export function thumbnailColumns(
  frameAt: (index: number) => number,
  frameCount: number,
  columns = THUMBNAIL_WIDTH,
): ThumbnailColumn[] {
  const result: ThumbnailColumn[] = [];
  for (let column = 0; column < columns; column++) {
    const from = Math.floor((column * frameCount) / columns);
    const to = Math.max(from + 1, Math.floor(((column + 1) * frameCount) / columns));
    let min = 0;
    let max = 0;
    for (let i = from; i < to && i < frameCount; i++) {
      const value = frameAt(i);
      if (value < min) min = value;
      if (value > max) max = value;
    }
    result.push({ min, max });
  }
  return result;
}

/** Frames of `data` from `start`, `count` long (clipped to the data). */
export function rangeReader(data: Float32Array, start: number, count: number) {
  const from = Math.max(0, Math.min(data.length, Math.floor(start)));
  const frames = Math.max(0, Math.min(data.length - from, Math.floor(count)));
  return { frameAt: (i: number) => data[from + i] ?? 0, frames };
}

/** The range repeated from `phaseFrames` on, `outputFrames` long, as a pad playing it loops. */
export function repeatedRangeReader(
  data: Float32Array,
  start: number,
  count: number,
  phaseFrames: number,
  outputFrames: number,
) {
  const range = rangeReader(data, start, count);
  const length = range.frames;
  const phase = length > 0 ? ((Math.floor(phaseFrames) % length) + length) % length : 0;
  return {
    frameAt: (i: number) => (length > 0 ? range.frameAt((phase + i) % length) : 0),
    frames: length > 0 ? Math.max(0, Math.ceil(outputFrames)) : 0,
  };
}

export type ColourScheme = 'dark' | 'light';

/** Paints columns into a PNG data URL; none where no canvas can be made. */
export type ThumbnailPainter = (columns: ThumbnailColumn[], scheme: ColourScheme) => string | null;

export const paintThumbnail: ThumbnailPainter = (columns, scheme) => {
  if (typeof document === 'undefined') return null;
  const canvas = document.createElement('canvas');
  canvas.width = THUMBNAIL_WIDTH;
  canvas.height = THUMBNAIL_HEIGHT;
  const context = canvas.getContext('2d');
  if (!context) return null;
  const root = document.documentElement;
  const dark = scheme === 'dark';
  context.fillStyle = themeColour(root, '--tm-waveform-bg', dark ? '#151C24' : '#ffffff');
  context.fillRect(0, 0, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
  const centre = THUMBNAIL_HEIGHT / 2;
  const half = centre - 2;
  context.fillStyle = dark
    ? themeColour(root, '--tm-primary', '#0e7490')
    : themeColour(root, '--tm-primary-dark', '#155E75');
  const step = THUMBNAIL_WIDTH / Math.max(1, columns.length);
  columns.forEach(({ min, max }, i) => {
    const top = centre - max * half;
    const height = Math.max(1, (max - min) * half);
    context.fillRect(i * step, top, Math.max(1, step), height);
  });
  context.fillStyle = dark ? 'rgba(255,255,255,0.1)' : 'rgba(0,0,0,0.1)';
  context.fillRect(0, Math.floor(centre), THUMBNAIL_WIDTH, 1);
  return canvas.toDataURL('image/png');
};
