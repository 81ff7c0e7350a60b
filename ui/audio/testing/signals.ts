// Synthetic test audio: seeded noise, tones, click trains, and a plain buffer object.
import type { AudioBufferLike } from '../analysis/audioBufferLike';

/** Deterministic noise in −1..1 (mulberry32). */
export function seededNoise(length: number, seed = 1, amplitude = 1): Float32Array {
  let state = seed >>> 0;
  const out = new Float32Array(length);
  for (let i = 0; i < length; i++) {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    out[i] = ((((t ^ (t >>> 14)) >>> 0) / 4294967296) * 2 - 1) * amplitude;
  }
  return out;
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
