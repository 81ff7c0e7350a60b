// Fade-in and fade-out with five curve shapes.
import type { AudioBufferLike } from '../analysis/audioBufferLike';
import { mapChannels } from '../analysis/buffers';

export type FadeCurve = 'linear' | 'exponential' | 'logarithmic' | 's-curve' | 'equal-power';

export const FADE_CURVE_LABELS: Record<FadeCurve, string> = {
  linear: 'Linear',
  exponential: 'Exponential',
  logarithmic: 'Logarithmic',
  's-curve': 'S-Curve',
  'equal-power': 'Equal Power',
};

function shape(curve: string, p: number): number {
  switch (curve) {
    case 'exponential':
      return p ** 3;
    case 'logarithmic':
      return Math.cbrt(p);
    case 's-curve':
      return (Math.sin((p - 0.5) * Math.PI) + 1) / 2;
    case 'equal-power':
      return Math.sqrt(p);
    default:
      return p;
  }
}

/** Gains of a fade of `n` frames, rising (in) or falling (out); one frame is silenced. */
export function fadeTable(n: number, curve: string, direction: 'in' | 'out'): Float32Array {
  const table = new Float32Array(Math.max(0, n));
  if (n <= 1) return table;
  for (let i = 0; i < n; i++) {
    const p = direction === 'in' ? i / (n - 1) : 1 - i / (n - 1);
    table[i] = shape(curve, p);
  }
  return table;
}

function fade(buffer: AudioBufferLike, seconds: number, curve: string, direction: 'in' | 'out') {
  const n = Math.max(0, Math.min(Math.floor(seconds * buffer.sampleRate), buffer.length));
  const table = fadeTable(n, curve, direction);
  return mapChannels(buffer, (data) => {
    const offset = direction === 'in' ? 0 : data.length - n;
    for (let i = 0; i < n; i++) data[offset + i] *= table[i];
  });
}

export const fadeIn = (buffer: AudioBufferLike, seconds: number, curve: FadeCurve = 'linear') =>
  fade(buffer, seconds, curve, 'in');
export const fadeOut = (buffer: AudioBufferLike, seconds: number, curve: FadeCurve = 'linear') =>
  fade(buffer, seconds, curve, 'out');
