// Rate changes of planar audio, with the one length every tool uses: round(frames × to / from).
import { buildPcmWav } from '../wav/pcm16Wav';

/** Frames of `frames` frames at `from` Hz once at `to` Hz: round(frames × to ÷ from), at least 1. */
export function resampledLength(frames: number, from: number, to: number): number {
  if (from === to || frames === 0) return frames;
  return Math.max(1, Math.round((frames * to) / from));
}

/** The channels cut or lengthened to `length` frames (a short one holds its last sample). */
export function fitToLength(channels: readonly Float32Array[], length: number): Float32Array[] {
  return channels.map((data) => {
    if (data.length === length) return data;
    if (data.length > length) return data.slice(0, length);
    const out = new Float32Array(length);
    out.set(data);
    out.fill(data.length > 0 ? data[data.length - 1] : 0, data.length);
    return out;
  });
}

/** Planar float channels as a 32-bit float WAV (for a decoder to read at another rate). */
export function floatWav(channels: readonly Float32Array[], sampleRate: number): Uint8Array {
  const frames = channels[0]?.length ?? 0;
  const interleaved = new Float32Array(frames * channels.length);
  channels.forEach((data, c) => {
    for (let f = 0; f < frames; f++) interleaved[f * channels.length + c] = data[f];
  });
  return buildPcmWav(new Uint8Array(interleaved.buffer), sampleRate, channels.length, 32, true);
}

/**
 * Linear interpolation between neighbouring frames, for places without the platform's
 * resampler (Node tests); its length is `resampledLength`.
 */
export function resampleLinear(
  channels: readonly Float32Array[],
  from: number,
  to: number,
): Float32Array[] {
  const length = resampledLength(channels[0]?.length ?? 0, from, to);
  const step = from / to;
  return channels.map((data) => {
    const out = new Float32Array(length);
    for (let n = 0; n < length; n++) {
      const p = n * step;
      const i = Math.floor(p);
      const t = p - i;
      const a = data[Math.min(i, data.length - 1)] ?? 0;
      const b = i + 1 < data.length ? data[i + 1] : a;
      out[n] = a + (b - a) * t;
    }
    return out;
  });
}
