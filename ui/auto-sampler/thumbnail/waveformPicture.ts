// A small min/max picture of a buffer's first channel, painted once per buffer, size,
// colour scheme and theme and then reused.

export type ThumbnailScheme = 'light' | 'dark';

export interface ThumbnailColours {
  background: string;
  wave: string;
}

/** Minimum and maximum of each pixel column's block of samples. */
export function columnExtremes(data: Float32Array, width: number): { min: number; max: number }[] {
  const columns: { min: number; max: number }[] = [];
  const block = data.length / width;
  for (let x = 0; x < width; x++) {
    const from = Math.floor(x * block);
    const to = Math.max(from + 1, Math.floor((x + 1) * block));
    let min = Infinity;
    let max = -Infinity;
    for (let i = from; i < to && i < data.length; i++) {
      if (data[i] < min) min = data[i];
      if (data[i] > max) max = data[i];
    }
    columns.push(min === Infinity ? { min: 0, max: 0 } : { min, max });
  }
  return columns;
}

export function thumbnailColours(scheme: ThumbnailScheme): ThumbnailColours {
  const styles =
    typeof document === 'undefined' ? null : getComputedStyle(document.documentElement);
  const token = (name: string, fallback: string) =>
    styles?.getPropertyValue(name).trim() || fallback;
  return scheme === 'dark'
    ? { background: token('--tm-waveform-bg', '#151C24'), wave: token('--tm-primary', '#0e7490') }
    : {
        background: token('--tm-waveform-bg', '#FFFFFF'),
        wave: token('--tm-primary-dark', '#155E75'),
      };
}

const pictures = new WeakMap<object, Map<string, string>>();

export function waveformPicture(
  buffer: AudioBuffer,
  width: number,
  height: number,
  scheme: ThumbnailScheme,
  themeId: string,
): string | null {
  const w = Math.max(1, Math.round(width));
  const h = Math.max(1, Math.round(height));
  const key = `${w}x${h}:${scheme}:${themeId}`;
  const cached = pictures.get(buffer)?.get(key);
  if (cached) return cached;
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const context = canvas.getContext('2d');
  if (!context) return null;
  const colours = thumbnailColours(scheme);
  context.fillStyle = colours.background;
  context.fillRect(0, 0, w, h);
  context.fillStyle = colours.wave;
  const middle = h / 2;
  columnExtremes(buffer.getChannelData(0), w).forEach(({ min, max }, x) => {
    const top = middle - max * middle;
    const bottom = middle - min * middle;
    context.fillRect(x, Math.min(top, bottom), 1, Math.max(1, Math.abs(bottom - top)));
  });
  context.globalAlpha = 0.1;
  context.fillRect(0, Math.floor(middle), w, 1);
  const url = canvas.toDataURL();
  let forBuffer = pictures.get(buffer);
  if (!forBuffer) {
    forBuffer = new Map();
    pictures.set(buffer, forBuffer);
  }
  forBuffer.set(key, url);
  return url;
}
