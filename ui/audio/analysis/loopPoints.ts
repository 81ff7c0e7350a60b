// Loop-point detection and optimisation, and the seamless-loop builder.
import { type AudioBufferLike, monoMix } from './audioBufferLike';
import { type LoopPoint, findZeroCrossing, searchZeroCrossing } from './zeroCrossing';

export interface LoopPointResult {
  start: LoopPoint;
  end: LoopPoint;
  quality: number;
  crossfadeNeeded: boolean;
}

export interface LoopOptions {
  /** Frames. */
  searchRange: number;
  /** Seconds. */
  minLoopLength: number;
  maxLoopLength: number;
  /** Frames. */
  correlationWindow: number;
  /**
   * Accepted for callers, but it does not weight the end search: both chosen points are
   * moved onto their nearest zero crossing afterwards anyway, and a bonus given to every
   * candidate alike would only inflate the reported quality.
   */
  preferZeroCrossing: boolean;
  bpmAlign?: number;
}

export const DEFAULT_LOOP_OPTIONS: LoopOptions = {
  searchRange: 1024,
  minLoopLength: 0.01,
  maxLoopLength: 30,
  correlationWindow: 2048,
  preferZeroCrossing: true,
};

export interface PlanarAudio {
  channels: Float32Array[];
  sampleRate: number;
  frameCount: number;
}

/** Prefix sums of x², so the energy of any window costs two reads. */
function squaredPrefix(x: Float32Array): Float64Array {
  const prefix = new Float64Array(x.length + 1);
  for (let i = 0; i < x.length; i++) prefix[i + 1] = prefix[i] + x[i] * x[i];
  return prefix;
}

function windowEnergy(prefix: Float64Array, start: number, n: number): number {
  const last = prefix.length - 1;
  const a = Math.min(last, Math.max(0, start));
  const b = Math.min(last, Math.max(0, start + n));
  return Math.max(0, prefix[b] - prefix[a]);
}

function dot(x: Float32Array, a: number, b: number, n: number): number {
  // Samples beyond the end count as 0, so only the overlap contributes.
  const count = Math.max(0, Math.min(n, x.length - a, x.length - b));
  let sum = 0;
  for (let k = 0; k < count; k++) sum += x[a + k] * x[b + k];
  return sum;
}

/** Normalised correlation of the n-frame stretches at a and b (0 when undefined). */
export function normalisedCorrelation(
  x: Float32Array,
  a: number,
  b: number,
  n: number,
  prefix?: Float64Array,
): number {
  if (n <= 0 || a < 0 || b < 0) return 0;
  const p = prefix ?? squaredPrefix(x);
  const denominator = Math.sqrt(windowEnergy(p, a, n) * windowEnergy(p, b, n));
  return denominator > 0 ? dot(x, a, b, n) / denominator : 0;
}

function pointAt(sampleIndex: number, quality: number, rate: number): LoopPoint {
  return { sampleIndex, time: sampleIndex / rate, zeroCrossingOffset: 0, quality };
}

function findLoopStart(x: Float32Array, rate: number, searchRange: number): number {
  const from = Math.floor(rate * 0.05);
  const to = Math.floor(x.length * 0.3);
  const step = Math.max(1, Math.floor(rate * 0.001));
  let best = from;
  let bestSteepness = -1;
  for (let p = from; p < to; p += step) {
    const search = searchZeroCrossing(x, p, searchRange, 'nearest');
    if (search.found && search.point.quality > bestSteepness) {
      bestSteepness = search.point.quality;
      best = search.point.sampleIndex;
    }
  }
  return best;
}

function findLoopEnd(
  x: Float32Array,
  rate: number,
  start: number,
  opts: LoopOptions,
  prefix: Float64Array,
): { end: number; score: number } {
  const minLength = Math.floor(opts.minLoopLength * rate);
  const maxLength = Math.floor(opts.maxLoopLength * rate);
  const step = Math.max(1, Math.floor(rate * 0.001));
  const window = opts.correlationWindow;
  const beatFrames = opts.bpmAlign ? (60 / opts.bpmAlign) * rate : 0;
  let best = { end: start + minLength, score: 0 };
  for (let length = minLength; length <= maxLength; length += step) {
    const end = start + length;
    if (end + window > x.length) break;
    let score = (normalisedCorrelation(x, start, end, window, prefix) + 1) / 2;
    if (beatFrames > 0) {
      const beats = length / beatFrames;
      if (Math.abs(beats - Math.round(beats)) <= 0.05) score *= 1.2;
    }
    if (score > best.score) best = { end, score };
  }
  return best;
}

/** Keeps a loop inside the buffer with start < end ≤ length (for any buffer of 2+ frames). */
function keepInside(start: number, end: number, length: number): [number, number] {
  if (length < 2) return [0, Math.max(0, length)];
  const s = Math.min(Math.max(0, start), length - 1);
  const e = Math.min(Math.max(end, s + 1), length);
  return [s, e];
}

export function detectLoopPoints(
  buffer: AudioBufferLike,
  options: Partial<LoopOptions> = {},
): LoopPointResult {
  const opts = { ...DEFAULT_LOOP_OPTIONS, ...options };
  const rate = buffer.sampleRate;
  const x = monoMix(buffer);
  const prefix = squaredPrefix(x);

  const start = findLoopStart(x, rate, opts.searchRange);
  const { end, score } = findLoopEnd(x, rate, start, opts, prefix);
  const movedStart = findZeroCrossing(x, start, opts.searchRange, 'nearest');
  const movedEnd = findZeroCrossing(x, end, opts.searchRange, 'nearest');
  const [s, e] = keepInside(movedStart.sampleIndex, movedEnd.sampleIndex, x.length);

  const check = normalisedCorrelation(x, s, e, Math.min(1024, opts.correlationWindow), prefix);
  return {
    start: pointAt(s, s === movedStart.sampleIndex ? movedStart.quality : 0, rate),
    end: pointAt(e, e === movedEnd.sampleIndex ? movedEnd.quality : 0, rate),
    quality: Math.min(1, score),
    crossfadeNeeded: check < 0.9,
  };
}

export function optimiseLoopPoints(
  buffer: AudioBufferLike,
  startSeconds: number,
  endSeconds: number,
  options: Partial<LoopOptions> = {},
): LoopPointResult {
  const opts = { ...DEFAULT_LOOP_OPTIONS, ...options };
  const rate = buffer.sampleRate;
  const x = monoMix(buffer);
  const start = findZeroCrossing(
    x,
    Math.floor(startSeconds * rate),
    2 * opts.searchRange,
    'nearest',
  );
  const end = findZeroCrossing(x, Math.floor(endSeconds * rate), 2 * opts.searchRange, 'nearest');
  const c = normalisedCorrelation(
    x,
    start.sampleIndex,
    end.sampleIndex,
    Math.min(opts.correlationWindow, end.sampleIndex - start.sampleIndex),
  );
  return {
    start: pointAt(start.sampleIndex, start.quality, rate),
    end: pointAt(end.sampleIndex, end.quality, rate),
    quality: (c + 1) / 2,
    crossfadeNeeded: c < 0.9,
  };
}

function copyChannels(buffer: AudioBufferLike, from: number, frames: number): Float32Array[] {
  const channels: Float32Array[] = [];
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const data = buffer.getChannelData(c);
    const out = new Float32Array(frames);
    out.set(data.subarray(Math.min(from, data.length), Math.min(from + frames, data.length)));
    channels.push(out);
  }
  return channels;
}

/** The loop [start, end) with its last frames crossfaded into the audio at its start. */
export function createSeamlessLoop(
  buffer: AudioBufferLike,
  startSeconds: number,
  endSeconds: number,
  crossfadeSeconds = 0.01,
): PlanarAudio {
  const rate = buffer.sampleRate;
  const s = Math.floor(startSeconds * rate);
  const n = Math.floor(endSeconds * rate) - s;
  if (n <= 0) {
    return {
      channels: copyChannels(buffer, 0, buffer.length),
      sampleRate: rate,
      frameCount: buffer.length,
    };
  }
  const fade = Math.min(Math.floor(crossfadeSeconds * rate), Math.floor(n / 4));
  const channels = copyChannels(buffer, s, n);
  for (let c = 0; c < channels.length; c++) {
    const source = buffer.getChannelData(c);
    const out = channels[c];
    for (let y = 0; y < fade; y++) {
      const mix = y / fade;
      const head = s + y < source.length ? source[s + y] : 0;
      out[n - fade + y] = out[n - fade + y] * (1 - mix) + head * mix;
    }
  }
  return { channels, sampleRate: rate, frameCount: n };
}
