// Transient (onset) detection and the two chopping methods built on it.
import { type AudioBufferLike, monoMix, nearestSignChange } from './audioBufferLike';
import { type EnvelopeAlgorithm, EnvelopeStream } from './envelopes';

export type TransientType = 'beat' | 'attack' | 'onset';

export interface Transient {
  time: number;
  /** 0–1, relative to the strongest transient found. */
  strength: number;
  sampleIndex: number;
  type: TransientType;
}

export interface TransientOptions {
  /** 0–1; higher finds more. */
  sensitivity: number;
  /** Milliseconds between transients. */
  minInterval: number;
  algorithm: EnvelopeAlgorithm;
  refineToCrossing: boolean;
}

export const DEFAULT_TRANSIENT_OPTIONS: TransientOptions = {
  sensitivity: 0.5,
  minInterval: 50,
  algorithm: 'combined',
  refineToCrossing: true,
};

export interface SliceRegion {
  start: number;
  end: number;
  transient: Transient;
}

export function transientType(strength: number): TransientType {
  if (strength > 0.7) return 'beat';
  if (strength > 0.3) return 'attack';
  return 'onset';
}

/** mean + standard deviation × (1 + (1 − sensitivity) × 3), over the whole envelope. */
function threshold(envelope: EnvelopeStream, sensitivity: number): number {
  let sum = 0;
  let sumSquares = 0;
  envelope.reset();
  for (let i = 0; i < envelope.length; i++) {
    const v = envelope.next();
    sum += v;
    sumSquares += v * v;
  }
  const n = Math.max(1, envelope.length);
  const mean = sum / n;
  const deviation = Math.sqrt(Math.max(0, sumSquares / n - mean * mean));
  return mean + deviation * (1 + (1 - sensitivity) * 3);
}

interface Peak {
  index: number;
  value: number;
}

function pickPeaks(envelope: EnvelopeStream, limit: number, minGap: number): Peak[] {
  const kept: Peak[] = [];
  if (envelope.length < 3) return kept;
  envelope.reset();
  let previous = envelope.next();
  let value = envelope.next();
  for (let i = 1; i < envelope.length - 1; i++) {
    const following = envelope.next();
    // A peak rises above its left neighbour and does not fall to its right: the first
    // sample of a flat top counts, so stepwise envelopes (energy flux) have peaks too.
    if (value > previous && value >= following && value > limit) {
      const last = kept[kept.length - 1];
      if (!last || i - last.index >= minGap) kept.push({ index: i, value });
      else if (value > last.value) kept[kept.length - 1] = { index: i, value };
    }
    previous = value;
    value = following;
  }
  return kept;
}

export function detectTransients(
  buffer: AudioBufferLike,
  options: Partial<TransientOptions> = {},
): Transient[] {
  const opts = { ...DEFAULT_TRANSIENT_OPTIONS, ...options };
  const rate = buffer.sampleRate;
  const mono = monoMix(buffer);
  const envelope = new EnvelopeStream(mono, rate, opts.algorithm);
  const peaks = pickPeaks(
    envelope,
    threshold(envelope, opts.sensitivity),
    Math.floor((opts.minInterval / 1000) * rate),
  );
  const strongest = peaks.reduce((max, p) => Math.max(max, p.value), 0);
  const radius = Math.floor(rate * 0.005);
  return peaks.map((peak) => {
    let index = peak.index;
    if (opts.refineToCrossing) {
      const crossing = nearestSignChange(mono, index, radius);
      if (crossing >= 0) index = crossing;
    }
    const strength = strongest > 0 ? peak.value / strongest : 0;
    return { time: index / rate, strength, sampleIndex: index, type: transientType(strength) };
  });
}

export function autoChop(
  buffer: AudioBufferLike,
  options: Partial<TransientOptions> = {},
): SliceRegion[] {
  const transients = detectTransients(buffer, options);
  if (transients.length === 0) {
    return [
      {
        start: 0,
        end: buffer.duration,
        transient: { time: 0, strength: 1, sampleIndex: 0, type: 'attack' },
      },
    ];
  }
  return transients.map((transient, i) => ({
    start: transient.time,
    end: i + 1 < transients.length ? transients[i + 1].time : buffer.duration,
    transient,
  }));
}

export interface EqualChopOptions {
  minSliceDurationS?: number;
  refineToCrossing?: boolean;
}

export function equalChop(
  buffer: AudioBufferLike,
  count: number,
  options: EqualChopOptions = {},
): SliceRegion[] {
  const length = buffer.length;
  if (length <= 0) return [];
  const rate = buffer.sampleRate;
  const slices = Math.min(length, Math.max(1, Number.isFinite(count) ? Math.floor(count) : 1));
  const sliceLength = length / slices;
  const radius = Math.floor(rate * 0.005);
  const minimum = Math.ceil((options.minSliceDurationS ?? 0) * rate);
  const refine =
    options.refineToCrossing !== false &&
    sliceLength >= 4 * radius &&
    sliceLength - 2 * radius >= minimum;
  const mono = refine ? monoMix(buffer) : null;

  const nominal = (b: number) => (b >= slices ? length : Math.round((b * length) / slices));
  const boundaries = [0];
  for (let b = 1; b < slices; b++) {
    let boundary = nominal(b);
    if (mono) {
      const crossing = nearestSignChange(mono, boundary, radius);
      if (crossing > boundaries[b - 1] && crossing < nominal(b + 1)) boundary = crossing;
    }
    boundaries.push(boundary);
  }
  boundaries.push(length);

  const result: SliceRegion[] = [];
  for (let b = 0; b < slices; b++) {
    const start = boundaries[b];
    result.push({
      start: start / rate,
      end: boundaries[b + 1] / rate,
      transient: { time: start / rate, strength: 1, sampleIndex: start, type: 'onset' },
    });
  }
  return result;
}
