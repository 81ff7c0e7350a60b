// Pitch detection with a YIN difference-function estimator, root-note suggestion and
// the pitched/unpitched test. Notes here are always named under "C3" (60 is "C3").
import { type AudioBufferLike, monoMix } from './audioBufferLike';
import { fftInPlace, nextPowerOfTwo } from './fft';
import { centsOffFromNote, frequencyToMidiNote, midiNoteToName } from './notes';

export interface PitchDetection {
  frequency: number;
  midiNote: number;
  noteName: string;
  cents: number;
  confidence: number;
}

export interface PitchOptions {
  minFrequency: number;
  maxFrequency: number;
  threshold: number;
}

export const DEFAULT_PITCH_OPTIONS: PitchOptions = {
  minFrequency: 50,
  maxFrequency: 2000,
  threshold: 0.1,
};

export interface RootNoteSuggestion {
  midiNote: number;
  noteName: string;
  confidence: number;
  alternative?: { midiNote: number; noteName: string };
}

function describe(frequency: number, note: number, confidence: number): PitchDetection {
  return {
    frequency,
    midiNote: note,
    noteName: midiNoteToName(note, 'C3'),
    cents: centsOffFromNote(frequency, note),
    confidence,
  };
}

/** Scratch arrays reused by every frame of one detection (fresh memory is costly). */
export class YinWorkspace {
  private size = -1;
  frame = new Float64Array(0);
  re = new Float64Array(0);
  im = new Float64Array(0);
  bRe = new Float64Array(0);
  bIm = new Float64Array(0);

  prepare(size: number): void {
    if (size === this.size) return;
    this.size = size;
    const n = nextPowerOfTwo(size);
    this.frame = new Float64Array(size);
    this.re = new Float64Array(n);
    this.im = new Float64Array(n);
    this.bRe = new Float64Array(n);
    this.bIm = new Float64Array(n);
  }
}

/**
 * d(τ) = Σ_{j<W} (x[j] − x[j+τ])² for τ < lags, as Σx[j]² + Σx[j+τ]² − 2 Σx[j]·x[j+τ]:
 * the energies by running sums and the correlation by FFT (the frame is padded to a
 * power of two ≥ its size, so no product wraps around).
 */
export function differenceFunction(work: YinWorkspace, lags: number, width: number): Float64Array {
  const { frame, re, im, bRe, bIm } = work;
  re.fill(0);
  im.fill(0);
  bRe.fill(0);
  bIm.fill(0);
  re.set(frame.subarray(0, width));
  bRe.set(frame);
  fftInPlace(re, im);
  fftInPlace(bRe, bIm);
  for (let k = 0; k < re.length; k++) {
    // conj(A) × B
    const r = re[k] * bRe[k] + im[k] * bIm[k];
    const i = re[k] * bIm[k] - im[k] * bRe[k];
    re[k] = r;
    im[k] = i;
  }
  fftInPlace(re, im, true);
  const scale = 1 / re.length;

  const d = new Float64Array(lags);
  let head = 0;
  for (let j = 0; j < width; j++) head += frame[j] * frame[j];
  let shifted = head; // Σ x[j + τ]² over j < W, slid one lag at a time
  for (let tau = 0; tau < lags; tau++) {
    if (tau > 0) {
      const leaving = frame[tau - 1];
      const entering = frame[tau + width - 1];
      shifted += entering * entering - leaving * leaving;
    }
    d[tau] = Math.max(0, head + shifted - 2 * re[tau] * scale);
  }
  return d;
}

/** Cumulative mean normalised difference of the frame for lags 0..lags − 1. */
function normalisedDifference(work: YinWorkspace, lags: number, width: number): Float64Array {
  const d = differenceFunction(work, lags, width);
  const c = new Float64Array(lags);
  c[0] = 1;
  let running = 0;
  for (let tau = 1; tau < lags; tau++) {
    running += d[tau];
    c[tau] = running > 0 ? (d[tau] * tau) / running : 1;
  }
  return c;
}

/** Lag τ refined by a parabola through its neighbours; the integer lag when that fails. */
export function refineLag(c: Float64Array, tau: number): number {
  if (tau < 1 || tau + 1 >= c.length) return tau;
  const denominator = 2 * (c[tau - 1] - 2 * c[tau] + c[tau + 1]);
  if (denominator === 0) return tau;
  const refined = tau + (c[tau - 1] - c[tau + 1]) / denominator;
  return Number.isFinite(refined) ? refined : tau;
}

/** The pitch of `size` samples from `start` (zeros past the end), or null. */
export function detectFramePitch(
  samples: Float32Array,
  sampleRate: number,
  start: number,
  size: number,
  options: PitchOptions,
  work: YinWorkspace = new YinWorkspace(),
): PitchDetection | null {
  const shortest = Math.floor(sampleRate / options.maxFrequency);
  const longest = Math.floor(sampleRate / options.minFrequency);
  const lags = Math.min(longest + 1, Math.floor(size / 2));
  const width = size - lags;
  if (lags < 2 || width < 1) return null;

  work.prepare(size);
  const frame = work.frame;
  frame.fill(0);
  const available = Math.max(0, Math.min(size, samples.length - start));
  for (let i = 0; i < available; i++) frame[i] = samples[start + i];
  const c = normalisedDifference(work, lags, width);

  let tau = 2;
  while (tau < lags && !(c[tau] < options.threshold)) tau++;
  if (tau >= lags) return null;
  while (tau + 1 < lags && c[tau + 1] < c[tau]) tau++;
  if (tau < shortest || tau > longest) return null;

  const frequency = sampleRate / refineLag(c, tau);
  if (!(frequency >= options.minFrequency && frequency <= options.maxFrequency)) return null;
  const confidence = Math.min(1, Math.max(0, 1 - c[tau]));
  return describe(frequency, frequencyToMidiNote(frequency), confidence);
}

const MAX_PITCH_FRAMES = 20;

export function detectPitch(
  buffer: AudioBufferLike,
  options: Partial<PitchOptions> = {},
): PitchDetection | null {
  const opts = { ...DEFAULT_PITCH_OPTIONS, ...options };
  const rate = buffer.sampleRate;
  const length = buffer.length;
  const size = Math.min(length, Math.floor(rate * 0.1));
  const hop = Math.max(1, Math.floor(size / 2));
  const frames = Math.min(MAX_PITCH_FRAMES, Math.max(1, Math.floor((length - size) / hop) + 1));
  const mono = monoMix(buffer);

  // Insertion order of the map decides ties: the note voted for first wins.
  const work = new YinWorkspace();
  const votes = new Map<number, { count: number; confidence: number; frequency: number }>();
  for (let f = 0; f < frames; f++) {
    const result = detectFramePitch(mono, rate, f * hop, size, opts, work);
    if (!result || !(result.confidence > 0.5)) continue;
    const vote = votes.get(result.midiNote) ?? { count: 0, confidence: 0, frequency: 0 };
    vote.count++;
    vote.confidence += result.confidence;
    vote.frequency += result.frequency;
    votes.set(result.midiNote, vote);
  }

  let best: { note: number; count: number; confidence: number; frequency: number } | null = null;
  for (const [note, vote] of votes) {
    if (!best || vote.confidence > best.confidence) best = { note, ...vote };
  }
  if (!best) return null;
  const frequency = best.frequency / best.count;
  return describe(frequency, best.note, best.confidence / best.count);
}

export function suggestRootNote(buffer: AudioBufferLike): RootNoteSuggestion {
  const pitch = detectPitch(buffer);
  if (!pitch || pitch.confidence < 0.3) return { midiNote: 60, noteName: 'C3', confidence: 0 };
  const suggestion: RootNoteSuggestion = {
    midiNote: pitch.midiNote,
    noteName: pitch.noteName,
    confidence: pitch.confidence,
  };
  if (pitch.confidence < 0.7 && pitch.midiNote - 12 >= 0) {
    suggestion.alternative = {
      midiNote: pitch.midiNote - 12,
      noteName: midiNoteToName(pitch.midiNote - 12, 'C3'),
    };
  }
  return suggestion;
}

export function isPitched(buffer: AudioBufferLike): { isPitched: boolean; confidence: number } {
  const pitch = detectPitch(buffer, { threshold: 0.2 });
  if (!pitch) return { isPitched: false, confidence: 0.8 };
  if (pitch.confidence > 0.6) return { isPitched: true, confidence: pitch.confidence };
  return { isPitched: false, confidence: 1 - pitch.confidence };
}
