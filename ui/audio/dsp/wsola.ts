// The project viewer's time-stretch: WSOLA over all channels at once, with a coarse
// then fine similarity search, and a per-buffer cache of stretched segments.
import type { AudioBufferLike } from '../analysis/audioBufferLike';
import { bufferFromChannels } from '../analysis/buffers';

const MIN_INPUT = 256;
const COARSE_STEP = 4;
const FINE_RADIUS = 3;

const fitLength = (data: Float32Array, length: number) => {
  const out = new Float32Array(length);
  out.set(data.subarray(0, length));
  return out;
};

function score(
  channels: readonly Float32Array[],
  candidate: number,
  target: number,
  count: number,
  step: number,
) {
  let sum = 0;
  for (const data of channels) {
    for (let j = 0; j < count; j += step) sum += data[candidate + j] * data[target + j];
  }
  return sum;
}

export function wsolaStretch(
  channels: readonly Float32Array[],
  sampleRate: number,
  ratio: number,
): Float32Array[] {
  const inputLength = channels[0]?.length ?? 0;
  const outputLength = Math.max(1, Math.round(inputLength * ratio));
  if (channels.length === 0 || inputLength === 0)
    return channels.map(() => new Float32Array(outputLength));
  if (Math.abs(ratio - 1) < 0.001) return channels.map((c) => c.slice());
  if (inputLength < MIN_INPUT) return channels.map((c) => fitLength(c, outputLength));

  const evenInput = inputLength - (inputLength % 2);
  let n = Math.round(sampleRate * 0.06);
  n -= n % 2;
  n = Math.max(64, Math.min(n, evenInput));
  const hop = n / 2;
  const radius = Math.round(sampleRate * 0.01);
  const lastStart = inputLength - n;
  const window = new Float32Array(n);
  for (let i = 0; i < n; i++) window[i] = 0.5 * (1 - Math.cos((2 * Math.PI * i) / (n - 1)));

  const out = channels.map(() => new Float32Array(outputLength));
  const sums = new Float32Array(outputLength);
  let previous = 0;
  for (let k = 0; k * hop < outputLength; k++) {
    let read = 0;
    if (k > 0) {
      const nominal = Math.min(lastStart, Math.max(0, Math.round((k * hop) / ratio)));
      const target = Math.min(previous + hop, lastStart);
      const from = Math.max(0, nominal - radius);
      const to = Math.min(lastStart, nominal + radius);
      let best = from;
      let bestScore = -Infinity;
      for (let c = from; c <= to; c += COARSE_STEP) {
        const s = score(channels, c, target, hop, COARSE_STEP);
        if (s > bestScore) {
          bestScore = s;
          best = c;
        }
      }
      const coarse = best;
      for (
        let c = Math.max(from, coarse - FINE_RADIUS);
        c <= Math.min(to, coarse + FINE_RADIUS);
        c++
      ) {
        const s = score(channels, c, target, hop, 1);
        if (s > bestScore) {
          bestScore = s;
          best = c;
        }
      }
      read = best;
    }
    const at = k * hop;
    const count = Math.min(n, outputLength - at);
    channels.forEach((data, ch) => {
      const target = out[ch];
      for (let i = 0; i < count; i++) target[at + i] += data[read + i] * window[i];
    });
    for (let i = 0; i < count; i++) sums[at + i] += window[i];
    previous = read;
  }
  for (const data of out) {
    for (let i = 0; i < outputLength; i++) if (sums[i] > 0.000001) data[i] /= sums[i];
  }
  return out;
}

const SEGMENTS_PER_BUFFER = 8;
const segmentCache = new WeakMap<object, Map<string, AudioBuffer>>();

/**
 * The segment [start, start + duration) stretched by `ratio`, cached per source buffer
 * (dropped with it); each buffer keeps its 8 most recently made segments.
 */
export function getStretchedSegment(
  buffer: AudioBufferLike,
  start: number,
  duration: number,
  ratio: number,
): AudioBuffer {
  const key = `${start.toFixed(6)}|${duration.toFixed(6)}|${ratio.toFixed(5)}`;
  let entries = segmentCache.get(buffer);
  const cached = entries?.get(key);
  if (cached) return cached;
  const rate = buffer.sampleRate;
  const from = Math.min(buffer.length, Math.max(0, Math.round(start * rate)));
  const to = Math.min(buffer.length, Math.max(from, Math.round((start + duration) * rate)));
  const slices = Array.from({ length: buffer.numberOfChannels }, (_, c) =>
    buffer.getChannelData(c).slice(from, to),
  );
  const stretched = wsolaStretch(slices, rate, ratio);
  const result = bufferFromChannels(stretched.length > 0 ? stretched : [new Float32Array(1)], rate);
  if (!entries) {
    entries = new Map();
    segmentCache.set(buffer, entries);
  }
  entries.set(key, result);
  if (entries.size > SEGMENTS_PER_BUFFER) entries.delete(entries.keys().next().value as string);
  return result;
}
