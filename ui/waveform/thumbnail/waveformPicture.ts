// A small min/max picture of a buffer's first channel, drawn once per buffer, size, colour
// scheme and theme and then put back from a cache that lives only as long as the buffer.

export type ThumbnailScheme = 'light' | 'dark';

export interface ThumbnailColours {
  background: string;
  wave: string;
  centre: string;
}

/** Minimum and maximum (both from 0) of each pixel column's block of frames. */
export function columnExtremes(data: Float32Array, width: number): { min: number; max: number }[] {
  const perColumn = Math.ceil(data.length / width);
  const columns: { min: number; max: number }[] = [];
  for (let x = 0; x < width; x++) {
    const from = Math.floor(x * perColumn);
    const to = Math.min(from + perColumn, data.length);
    let min = 0;
    let max = 0;
    for (let i = from; i < to; i++) {
      if (data[i] < min) min = data[i];
      if (data[i] > max) max = data[i];
    }
    columns.push({ min, max });
  }
  return columns;
}

export function thumbnailColours(scheme: ThumbnailScheme): ThumbnailColours {
  const styles =
    typeof document === 'undefined' ? null : getComputedStyle(document.documentElement);
  const token = (name: string, fallback: string) =>
    styles?.getPropertyValue(name).trim() || fallback;
  return scheme === 'dark'
    ? {
        background: token('--tm-waveform-bg', '#151C24'),
        wave: token('--tm-primary', '#0e7490'),
        centre: 'rgba(255, 255, 255, 0.1)',
      }
    : {
        background: token('--tm-waveform-bg', '#ffffff'),
        wave: token('--tm-primary-dark', '#155E75'),
        centre: 'rgba(0, 0, 0, 0.1)',
      };
}

type ThumbnailContext = Pick<
  CanvasRenderingContext2D,
  'fillRect' | 'getImageData' | 'putImageData' | 'setTransform'
> & {
  fillStyle: CanvasRenderingContext2D['fillStyle'];
  canvas: { width: number; height: number };
};

const sharedCache = new WeakMap<object, Map<string, ImageData>>();

export const thumbnailCacheKey = (w: number, h: number, scheme: string, themeId: string) =>
  `${w}x${h}-${scheme}-${themeId}`;

/**
 * Draws the thumbnail into a canvas already sized for the pixel ratio, or puts back the
 * picture drawn before for the same buffer and key. Says which it did.
 */
export function drawWaveformThumbnail(
  context: ThumbnailContext,
  buffer: AudioBuffer,
  size: { width: number; height: number; ratio: number },
  scheme: ThumbnailScheme,
  themeId: string,
  cache: WeakMap<object, Map<string, ImageData>> = sharedCache,
): 'cached' | 'drawn' {
  const { width, height, ratio } = size;
  const key = thumbnailCacheKey(width, height, scheme, themeId);
  const cached = cache.get(buffer)?.get(key);
  if (cached) {
    context.putImageData(cached, 0, 0);
    return 'cached';
  }
  const colours = thumbnailColours(scheme);
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.fillStyle = colours.background;
  context.fillRect(0, 0, width, height);
  const data = buffer.getChannelData(0);
  if (data.length > 0) {
    const middle = height / 2;
    const amplitude = middle - 2;
    context.fillStyle = colours.wave;
    columnExtremes(data, width).forEach(({ min, max }, x) => {
      const top = middle - max * amplitude;
      context.fillRect(x, top, 1, Math.max(1, middle - min * amplitude - top));
    });
    context.fillStyle = colours.centre;
    context.fillRect(0, Math.floor(middle), width, 1);
  }
  let forBuffer = cache.get(buffer);
  if (!forBuffer) {
    forBuffer = new Map();
    cache.set(buffer, forBuffer);
  }
  forBuffer.set(key, context.getImageData(0, 0, context.canvas.width, context.canvas.height));
  return 'drawn';
}
