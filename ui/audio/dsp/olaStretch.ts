// The editor's time-stretch engine: overlap-add with a similarity search ("balanced",
// "high") or plain overlap-add ("fast"), one channel at a time, pitch preserved.
import { createSimilaritySearch } from './similaritySearch';

export type StretchQuality = 'fast' | 'balanced' | 'high';

export interface TimeStretchOptions {
  quality?: StretchQuality;
  preservePitch?: boolean;
  windowSize?: number;
  overlapRatio?: number;
}

export const STRETCH_QUALITIES: Record<
  StretchQuality,
  { windowSize: number; overlapRatio: number }
> = {
  fast: { windowSize: 1024, overlapRatio: 0.5 },
  balanced: { windowSize: 2048, overlapRatio: 0.75 },
  high: { windowSize: 4096, overlapRatio: 0.875 },
};

/** Ratios this close to 1 leave the audio as it is. */
export const UNITY_TOLERANCE = 0.001;

export function checkStretchFactor(factor: number): void {
  if (!Number.isFinite(factor) || factor <= 0 || factor > 10) {
    throw new Error('Stretch factor must be between 0 and 10');
  }
}

export interface StretchPlan {
  windowSize: number;
  overlapRatio: number;
  search: boolean;
  outputLength: number;
}

/**
 * Window, overlap and output length for a pitch-preserving stretch of `length` frames.
 * The output has at least one frame, so a tiny input still gives a usable buffer.
 */
export function planStretch(
  length: number,
  factor: number,
  options: TimeStretchOptions = {},
): StretchPlan {
  checkStretchFactor(factor);
  const quality = STRETCH_QUALITIES[options.quality ?? 'balanced'] ?? STRETCH_QUALITIES.balanced;
  let windowSize = options.windowSize ?? quality.windowSize;
  const overlapRatio = options.overlapRatio ?? quality.overlapRatio;
  if (!Number.isInteger(windowSize) || windowSize < 2) {
    throw new Error('windowSize must be an integer of at least 2');
  }
  if (!Number.isFinite(overlapRatio) || overlapRatio < 0 || overlapRatio >= 1) {
    throw new Error('overlapRatio must be in [0, 1)');
  }
  const outputLength = Math.max(1, Math.floor(length * factor));
  const shorter = Math.min(length, outputLength);
  if (windowSize > shorter / 2) windowSize = Math.max(2, Math.floor(shorter / 2));
  return { windowSize, overlapRatio, search: options.quality !== 'fast', outputLength };
}

function hann(n: number): Float32Array {
  const w = new Float32Array(n);
  for (let i = 0; i < n; i++) w[i] = 0.5 * (1 - Math.cos((2 * Math.PI * i) / (n - 1)));
  return w;
}

function triangle(n: number): Float32Array {
  const w = new Float32Array(n);
  const half = n / 2;
  for (let i = 0; i < n; i++) w[i] = i < half ? i / half : (n - i) / half;
  return w;
}

/** Divides by the summed windows, floored at 10 % of their peak so silence stays silent. */
export function normaliseByWindowSum(out: Float32Array, sums: Float32Array): void {
  let peak = 0;
  for (let i = 0; i < sums.length; i++) if (sums[i] > peak) peak = sums[i];
  if (peak === 0) return;
  const floor = peak * 0.1;
  for (let i = 0; i < out.length; i++) out[i] /= Math.max(sums[i], floor);
}

export type ProgressReport = (done: number) => void;

/** One channel stretched by `factor` into `plan.outputLength` frames. */
export function stretchChannel(
  input: Float32Array,
  factor: number,
  plan: StretchPlan,
  onProgress?: ProgressReport,
): Float32Array {
  const { windowSize: n, overlapRatio, search, outputLength } = plan;
  const out = new Float32Array(outputLength);
  const sums = new Float32Array(outputLength);
  const window = search ? hann(n) : triangle(n);
  const hop = Math.max(1, Math.floor(n * (1 - overlapRatio)));
  const radius = Math.floor(n / 4);
  const half = Math.floor(n / 2);
  const similar = search ? createSimilaritySearch(half, radius) : null;
  const padded = new Float32Array(input.length + n);
  padded.set(input);
  const lastStart = padded.length - n;
  let previous = -1;
  for (let k = 0; ; k++) {
    const at = k * hop;
    const nominal = Math.round(at / factor);
    if (nominal >= input.length || at >= outputLength) break;
    let read = Math.min(nominal, lastStart);
    const natural = previous + hop;
    if (similar && nominal > 0 && previous >= 0 && natural + half <= padded.length) {
      const from = Math.max(0, nominal - radius);
      const to = Math.min(lastStart, nominal + radius);
      read = similar(padded, natural, from, to);
    }
    const count = Math.min(n, outputLength - at);
    for (let i = 0; i < count; i++) {
      out[at + i] += padded[read + i] * window[i];
      sums[at + i] += window[i];
    }
    previous = read;
    if (onProgress && k % 64 === 0) onProgress(at / outputLength);
  }
  normaliseByWindowSum(out, sums);
  return out;
}

/** Every channel stretched with the same plan. */
export function stretchChannels(
  channels: readonly Float32Array[],
  factor: number,
  options: TimeStretchOptions = {},
  onProgress?: ProgressReport,
): Float32Array[] {
  checkStretchFactor(factor);
  if (Math.abs(factor - 1) < UNITY_TOLERANCE) return channels.map((c) => c.slice());
  const plan = planStretch(channels[0]?.length ?? 0, factor, options);
  return channels.map((channel, c) =>
    stretchChannel(channel, factor, plan, (part) => onProgress?.((c + part) / channels.length)),
  );
}
