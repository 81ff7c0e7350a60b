// Compressor, gate, limiter, noise reduction and saturation on each channel.
import type { AudioBufferLike } from '../analysis/audioBufferLike';
import { mapChannels } from '../analysis/buffers';
import { dbToGain } from './gain';

export interface CompressorOptions {
  threshold?: number;
  ratio?: number;
  attack?: number;
  release?: number;
  makeupGain?: number;
  knee?: number;
}

export interface GateOptions {
  threshold?: number;
  attack?: number;
  hold?: number;
  release?: number;
  range?: number;
}

export interface LimiterOptions {
  ceiling?: number;
  release?: number;
  lookahead?: number;
}

const samplesOf = (ms: number, rate: number) => Math.max(1, (ms / 1000) * rate);

/** Gain change in dB for a detector level, with a soft knee when `knee` > 0. */
export function compressorGainDb(
  level: number,
  threshold: number,
  ratio: number,
  knee: number,
): number {
  if (knee > 0) {
    if (level < threshold - knee / 2) return 0;
    if (level > threshold + knee / 2) return threshold + (level - threshold) / ratio - level;
    const over = level - threshold + knee / 2;
    return ((1 / ratio - 1) * over * over) / (2 * knee);
  }
  return level < threshold ? 0 : threshold + (level - threshold) / ratio - level;
}

export function compress(buffer: AudioBufferLike, options: CompressorOptions = {}) {
  const {
    threshold = -20,
    ratio = 4,
    attack = 10,
    release = 100,
    makeupGain = 0,
    knee = 0,
  } = options;
  const rate = buffer.sampleRate;
  const a = Math.exp(-1 / samplesOf(attack, rate));
  const r = Math.exp(-1 / samplesOf(release, rate));
  const makeup = dbToGain(makeupGain);
  const WINDOW = 128;
  return mapChannels(buffer, (data) => {
    const input = data.slice();
    let sumSquares = 0;
    let envelope = 0;
    for (let i = 0; i < input.length; i++) {
      sumSquares += input[i] * input[i];
      if (i >= WINDOW) sumSquares -= input[i - WINDOW] * input[i - WINDOW];
      const rms = Math.sqrt(Math.max(0, sumSquares) / Math.min(i + 1, WINDOW));
      const c = rms > envelope ? a : r;
      envelope = c * envelope + (1 - c) * rms;
      const levelDb = envelope > 0 ? 20 * Math.log10(envelope) : -Infinity;
      const change = compressorGainDb(levelDb, threshold, ratio, knee);
      data[i] = input[i] * dbToGain(change) * makeup;
    }
  });
}

export function gate(buffer: AudioBufferLike, options: GateOptions = {}) {
  const { threshold = -40, attack = 1, hold = 50, release = 50, range = -80 } = options;
  const rate = buffer.sampleRate;
  const attackSamples = samplesOf(attack, rate);
  const holdSamples = samplesOf(hold, rate);
  const releaseSamples = samplesOf(release, rate);
  const floor = dbToGain(range);
  const open = dbToGain(threshold);
  const rise = Math.exp(-1 / attackSamples);
  const fall = Math.exp(-1 / releaseSamples);
  return mapChannels(buffer, (data) => {
    let follower = 0;
    let opening = 0;
    let holdLeft = 0;
    for (let i = 0; i < data.length; i++) {
      const level = Math.abs(data[i]);
      const c = level > follower ? rise : fall;
      follower = c * follower + (1 - c) * level;
      if (follower > open) {
        holdLeft = holdSamples;
        opening = Math.min(1, opening + 1 / attackSamples);
      } else if (holdLeft > 0) {
        holdLeft--;
      } else {
        opening = Math.max(0, opening - 1 / releaseSamples);
      }
      data[i] *= floor + (1 - floor) * opening;
    }
  });
}

/** The lowest value in each window [i, i + span] (a monotonic queue, linear time). */
export function forwardWindowMinimum(values: Float32Array, span: number): Float32Array {
  const out = new Float32Array(values.length);
  const queue = new Int32Array(values.length);
  let head = 0;
  let tail = 0;
  let next = 0;
  for (let i = 0; i < values.length; i++) {
    const end = Math.min(values.length - 1, i + span);
    for (; next <= end; next++) {
      while (tail > head && values[queue[tail - 1]] >= values[next]) tail--;
      queue[tail++] = next;
    }
    while (queue[head] < i) head++;
    out[i] = values[queue[head]];
  }
  return out;
}

/**
 * A look-ahead limiter. The gain applied to a sample is the lowest gain computed over the
 * look-ahead window that starts at it, so every peak inside the window, the sample
 * itself included, is already held below the ceiling when it is reached.
 */
export function limit(buffer: AudioBufferLike, options: LimiterOptions = {}) {
  const { ceiling = -0.3, release = 10, lookahead = 5 } = options;
  const rate = buffer.sampleRate;
  const c = dbToGain(ceiling);
  const ahead = Math.max(0, Math.floor((lookahead / 1000) * rate));
  const releaseSamples = samplesOf(release, rate);
  return mapChannels(buffer, (data) => {
    const gains = new Float32Array(data.length);
    let gain = 1;
    for (let i = 0; i < data.length; i++) {
      const level = Math.abs(data[i]);
      const wanted = level > c ? c / level : 1;
      // Recovering towards 1 never passes the gain this sample itself needs.
      gain = Math.min(wanted, wanted < gain ? wanted : gain + (1 - gain) / releaseSamples);
      gains[i] = gain;
    }
    const applied = ahead > 0 ? forwardWindowMinimum(gains, ahead) : gains;
    for (let i = 0; i < data.length; i++) data[i] *= applied[i];
  });
}

export const reduceNoise = (buffer: AudioBufferLike, thresholdDb = -60) =>
  gate(buffer, { threshold: thresholdDb, attack: 2, hold: 20, release: 100, range: -40 });

export function saturate(buffer: AudioBufferLike, amount = 0.5) {
  const drive = 1 + amount * 4;
  const norm = Math.tanh(drive);
  return mapChannels(buffer, (data) => {
    for (let i = 0; i < data.length; i++) data[i] = Math.tanh(data[i] * drive) / norm;
  });
}
