// Deterministic test audio for the DSP tests: a seeded generator, noise and tones.
import { bufferFromChannels } from '../analysis/buffers';

/** Uniform numbers in 0..1 from a seed (mulberry32), so dithered results repeat. */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function noise(length: number, seed: number, amplitude = 1): Float32Array {
  const random = seededRandom(seed);
  return Float32Array.from({ length }, () => (random() * 2 - 1) * amplitude);
}

export function sine(
  frequency: number,
  seconds: number,
  rate = 44100,
  amplitude = 0.8,
): Float32Array {
  return Float32Array.from(
    { length: Math.round(seconds * rate) },
    (_, i) => amplitude * Math.sin((2 * Math.PI * frequency * i) / rate),
  );
}

export const bufferOf = (channels: Float32Array[], rate = 44100) =>
  bufferFromChannels(channels, rate);
export const peakOf = (data: Float32Array) => data.reduce((m, x) => Math.max(m, Math.abs(x)), 0);
