// Synthetic test audio: a seeded generator, noise, tones, click trains, and buffers.
import type { AudioBufferLike } from '../analysis/audioBufferLike';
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

/** Deterministic noise in −1..1. */
export function seededNoise(length: number, seed = 1, amplitude = 1): Float32Array {
  const random = seededRandom(seed);
  return Float32Array.from({ length }, () => (random() * 2 - 1) * amplitude);
}

export function sineTone(
  frequency: number,
  seconds: number,
  sampleRate = 44100,
  amplitude = 0.8,
): Float32Array {
  const out = new Float32Array(Math.round(seconds * sampleRate));
  for (let i = 0; i < out.length; i++)
    out[i] = amplitude * Math.sin((2 * Math.PI * frequency * i) / sampleRate);
  return out;
}

/** Short decaying bursts every `intervalSeconds`, starting at `firstAt`. */
export function clickTrain(
  intervalSeconds: number,
  seconds: number,
  sampleRate = 44100,
  firstAt = 0.25,
): Float32Array {
  const out = new Float32Array(Math.round(seconds * sampleRate));
  const clickLength = Math.floor(sampleRate * 0.01);
  const step = Math.round(intervalSeconds * sampleRate);
  for (let start = Math.round(firstAt * sampleRate); start < out.length; start += step) {
    for (let k = 0; k < clickLength && start + k < out.length; k++) {
      out[start + k] = Math.exp(-k / (clickLength / 5)) * (k % 2 === 0 ? 0.9 : -0.9);
    }
  }
  return out;
}

export function makeBuffer(channels: Float32Array[], sampleRate = 44100): AudioBufferLike {
  const length = channels[0]?.length ?? 0;
  return {
    numberOfChannels: channels.length,
    sampleRate,
    length,
    duration: length / sampleRate,
    getChannelData: (c: number) => channels[c],
  };
}

/** A real audio buffer (the audio service's own) holding the channels. */
export const bufferOf = (channels: Float32Array[], rate = 44100) =>
  bufferFromChannels(channels, rate);

export const peakOf = (data: Float32Array) => data.reduce((m, x) => Math.max(m, Math.abs(x)), 0);
