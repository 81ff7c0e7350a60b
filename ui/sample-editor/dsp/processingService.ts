// Runs one audio operation at a time with a label, progress and error state, and answers
// {success, result} or {success: false, error} instead of throwing.
import {
  autoChop,
  createSeamlessLoop,
  detectLoopPoints,
  detectPitch,
  detectTransients,
  equalChop,
  estimateBPM,
  isPitched,
  optimiseLoopPoints,
  snapToZeroCrossing,
  suggestRootNote,
  type AudioBufferLike,
  type EqualChopOptions,
  type TransientOptions,
  bufferFromChannels,
  cloneBuffer,
  compress,
  gate,
  limit,
  reduceNoise,
  saturate,
  type CompressorOptions,
  type GateOptions,
  fadeIn,
  fadeOut,
  type FadeCurve,
  applyGain,
  extractRegion,
  normalize,
  removeDcOffset,
  reverse,
  trimSilence,
  type NormalizeOptions,
  applyEQ,
  type EqBand,
  type TimeStretchOptions,
  fitToBeats,
  pitchShift,
  retime,
  timeStretch,
} from '../../audio';
import { errorText } from '../../core';

export interface AudioProcessingState {
  isProcessing: boolean;
  /** 0–100. */
  progress: number;
  operation: string | null;
  error: string | null;
}

export const IDLE_PROCESSING: AudioProcessingState = {
  isProcessing: false,
  progress: 0,
  operation: null,
  error: null,
};

export type OperationResult<T> = { success: true; result: T } | { success: false; error: string };

type Buffer = AudioBufferLike;
const signed = (n: number) => (n > 0 ? `+${n}` : `${n}`);

export function createAudioProcessing(
  setState: (update: (s: AudioProcessingState) => AudioProcessingState) => void,
) {
  let controller: AbortController | null = null;

  async function run<T>(
    label: string,
    body: (call: { signal: AbortSignal; onProgress(f: number): void }) => T | Promise<T>,
  ): Promise<OperationResult<T>> {
    const own = new AbortController();
    controller = own;
    setState(() => ({ isProcessing: true, progress: 0, operation: label, error: null }));
    const onProgress = (fraction: number) =>
      setState((s) =>
        s.operation === label && s.isProcessing
          ? { ...s, progress: Math.round(fraction * 100) }
          : s,
      );
    try {
      const result = await body({ signal: own.signal, onProgress });
      setState(() => ({ isProcessing: false, progress: 100, operation: null, error: null }));
      return { success: true, result };
    } catch (error) {
      const message = errorText(error, 'Operation failed');
      setState(() => ({ isProcessing: false, progress: 0, operation: null, error: message }));
      return { success: false, error: message };
    } finally {
      if (controller === own) controller = null;
    }
  }

  return {
    clearError: () => setState((s) => ({ ...s, error: null })),
    /** Stops a running stretch or pitch shift; it then answers with a failure. */
    cancel: () => controller?.abort(),
    normalize: (b: Buffer, o?: NormalizeOptions) => run('Normalizing', () => normalize(b, o)),
    fadeIn: (b: Buffer, s: number, c: FadeCurve = 'linear') =>
      run('Applying fade in', () => fadeIn(b, s, c)),
    fadeOut: (b: Buffer, s: number, c: FadeCurve = 'linear') =>
      run('Applying fade out', () => fadeOut(b, s, c)),
    reverse: (b: Buffer) => run('Reversing', () => reverse(b)),
    trimSilence: (b: Buffer, db = -60) => run('Trimming silence', () => trimSilence(b, db).buffer),
    applyGain: (b: Buffer, db: number) => run('Applying gain', () => applyGain(b, db)),
    removeDcOffset: (b: Buffer) => run('Removing DC offset', () => removeDcOffset(b)),
    extractRegion: (b: Buffer, start: number, end: number) =>
      run('Extracting region', () => extractRegion(b, start, end)),
    detectTransients: (b: Buffer, o?: Partial<TransientOptions>) =>
      run('Detecting transients', () => detectTransients(b, o)),
    autoChop: (b: Buffer, o?: Partial<TransientOptions>) =>
      run('Auto-chopping', () => autoChop(b, o)),
    equalChop: (b: Buffer, count: number, o?: EqualChopOptions) =>
      run('Chopping into equal slices', () => equalChop(b, count, o)),
    estimateBPM: (b: Buffer, o?: Partial<TransientOptions>) =>
      run('Estimating BPM', () => estimateBPM(b, o)),
    detectPitch: (b: Buffer) => run('Detecting pitch', () => detectPitch(b)),
    suggestRootNote: (b: Buffer) => run('Suggesting root note', () => suggestRootNote(b)),
    isPitched: (b: Buffer) => run('Analyzing content type', () => isPitched(b)),
    snapToZeroCrossing: (b: Buffer, time: number, windowMs = 10) =>
      snapToZeroCrossing(b, time, windowMs),
    detectLoopPoints: (b: Buffer) => run('Detecting loop points', () => detectLoopPoints(b)),
    optimiseLoopPoints: (b: Buffer, start: number, end: number) =>
      run('Optimizing loop points', () => optimiseLoopPoints(b, start, end)),
    createSeamlessLoop: (b: Buffer, start: number, end: number, crossfade = 0.01) =>
      run('Creating seamless loop', () => {
        const planar = createSeamlessLoop(b, start, end, crossfade);
        return bufferFromChannels(planar.channels, planar.sampleRate);
      }),
    timeStretch: (b: Buffer, factor: number, o?: TimeStretchOptions) =>
      run(`Time stretching (${factor.toFixed(2)}x)`, (call) => timeStretch(b, factor, o, call)),
    pitchShift: (b: Buffer, semitones: number, o?: TimeStretchOptions) =>
      run(`Pitch shifting (${signed(semitones)} semitones)`, (call) =>
        pitchShift(b, semitones, o, call),
      ),
    retime: (b: Buffer, target: number, source?: number) =>
      run(`Retiming to ${target} BPM`, (call) => retime(b, target, source, 4, call)),
    fitToBeats: (b: Buffer, bpm: number, beats: number) =>
      run(`Fitting to ${beats} beats at ${bpm} BPM`, (call) => fitToBeats(b, bpm, beats, call)),
    compress: (b: Buffer, o?: CompressorOptions) =>
      run('Applying compressor', () => compress(b, o)),
    gate: (b: Buffer, o?: GateOptions) => run('Applying gate', () => gate(b, o)),
    limit: (b: Buffer, ceiling = -0.3) => run('Applying limiter', () => limit(b, { ceiling })),
    applyEQ: (b: Buffer, bands: EqBand[]) => run('Applying EQ', () => applyEQ(b, bands)),
    saturate: (b: Buffer, amount = 0.5) => run('Adding warmth', () => saturate(b, amount)),
    reduceNoise: (b: Buffer, db = -60) => run('Reducing noise', () => reduceNoise(b, db)),
    cloneBuffer: (b: Buffer) => cloneBuffer(b),
  };
}

export type AudioProcessingOperations = ReturnType<typeof createAudioProcessing>;
