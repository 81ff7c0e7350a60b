// The small part of a decoded audio buffer the analyses read. A Web Audio AudioBuffer
// satisfies it, and so does a plain object in tests.

export interface AudioBufferLike {
  readonly numberOfChannels: number;
  readonly sampleRate: number;
  /** Frames. */
  readonly length: number;
  readonly duration: number;
  getChannelData(channel: number): Float32Array;
}

/** The buffer's only channel, or the per-frame mean of all channels. */
export function monoMix(buffer: AudioBufferLike): Float32Array {
  if (buffer.numberOfChannels <= 1) {
    return buffer.numberOfChannels === 1
      ? buffer.getChannelData(0)
      : new Float32Array(buffer.length);
  }
  const out = new Float32Array(buffer.length);
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const data = buffer.getChannelData(c);
    const n = Math.min(data.length, out.length);
    for (let i = 0; i < n; i++) out[i] += data[i];
  }
  const scale = 1 / buffer.numberOfChannels;
  for (let i = 0; i < out.length; i++) out[i] *= scale;
  return out;
}

/**
 * Index of the sign change nearest `index` within `radius` frames (the earlier on a tie),
 * or −1. A sign change at j means x[j − 1] and x[j] lie on different sides of zero
 * (one ≥ 0, the other < 0).
 */
export function nearestSignChange(samples: Float32Array, index: number, radius: number): number {
  const isChange = (j: number) =>
    j >= 1 && j < samples.length && samples[j - 1] >= 0 !== samples[j] >= 0;
  for (let distance = 0; distance <= radius; distance++) {
    if (isChange(index - distance)) return index - distance;
    if (distance > 0 && isChange(index + distance)) return index + distance;
  }
  return -1;
}
