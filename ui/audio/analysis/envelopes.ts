// Onset envelopes, one value per sample, produced as a stream with running sums. A
// 5-minute file is over 13 million samples: no per-sample windows are summed, and the
// envelope is never held in memory (two streaming passes cost less than touching a
// fresh buffer of that size).

export type EnvelopeAlgorithm = 'energy' | 'spectral' | 'combined';

const FLUX_FRAME = 2048;
const FLUX_HOP = 512;
const FLUX_HOP_SHIFT = 9;

/**
 * Energy flux per hop: the positive rise of a 2048-sample frame's energy over the
 * previous frame's, divided by the hop. Returns one value per frame; frame f covers
 * samples f × 512 .. f × 512 + 511 of the envelope.
 */
export function fluxPerFrame(samples: Float32Array): Float64Array {
  const frames = Math.max(0, Math.floor((samples.length - FLUX_FRAME) / FLUX_HOP));
  const blocksPerFrame = FLUX_FRAME / FLUX_HOP;
  const blocks = new Float64Array(frames + blocksPerFrame);
  for (let b = 0; b < blocks.length; b++) {
    let sum = 0;
    const end = Math.min(samples.length, (b + 1) * FLUX_HOP);
    for (let i = b * FLUX_HOP; i < end; i++) sum += samples[i] * samples[i];
    blocks[b] = sum;
  }
  const flux = new Float64Array(frames);
  let previous = 0;
  for (let f = 0; f < frames; f++) {
    let energy = 0;
    for (let k = 0; k < blocksPerFrame; k++) energy += blocks[f + k];
    flux[f] = Math.max(0, energy - previous) / FLUX_HOP;
    previous = energy;
  }
  return flux;
}

/**
 * The envelope of one algorithm as a stream: energyWeight × the RMS over
 * [max(0, i − r), min(n, i + r)) with r = floor(floor(rate × 0.01) / 2), plus
 * fluxWeight × the flux of the hop holding i (0 past the last frame). "energy" is
 * (1, 0), "spectral" (0, 1), "combined" and any unknown name (0.5, 0.5).
 */
export class EnvelopeStream {
  readonly length: number;
  private readonly energyWeight: number;
  private readonly fluxWeight: number;
  private readonly flux: Float64Array;
  private readonly fluxEnd: number;
  private readonly radius: number;
  private position = 0;
  private sum = 0;
  private lo = 0;
  private hi = 0;

  constructor(
    private readonly samples: Float32Array,
    sampleRate: number,
    algorithm: string,
  ) {
    this.length = samples.length;
    [this.energyWeight, this.fluxWeight] =
      algorithm === 'energy' ? [1, 0] : algorithm === 'spectral' ? [0, 1] : [0.5, 0.5];
    this.flux = this.fluxWeight > 0 ? fluxPerFrame(samples) : new Float64Array(0);
    this.fluxEnd = this.flux.length * FLUX_HOP;
    this.radius = Math.floor(Math.floor(sampleRate * 0.01) / 2);
    this.reset();
  }

  /** Back to sample 0. */
  reset(): void {
    const x = this.samples;
    this.position = 0;
    this.lo = 0;
    this.hi = Math.min(this.radius, this.length);
    let sum = 0;
    for (let j = 0; j < this.hi; j++) sum += x[j] * x[j];
    this.sum = sum;
  }

  /** The value at the current sample; then moves to the next one. */
  next(): number {
    const x = this.samples;
    const i = this.position;
    let value = 0;
    if (this.energyWeight > 0) {
      const count = this.hi - this.lo;
      // Running sums can drift a hair below zero over long silent stretches.
      if (count > 0 && this.sum > 0) value = this.energyWeight * Math.sqrt(this.sum / count);
    }
    if (i < this.fluxEnd) value += this.fluxWeight * this.flux[i >> FLUX_HOP_SHIFT];
    // The window of i + 1 gains sample i + r and loses sample i + 1 − r − 1.
    if (this.hi < this.length) {
      this.sum += x[this.hi] * x[this.hi];
      this.hi++;
    }
    if (i + 1 - this.radius > this.lo) {
      this.sum -= x[this.lo] * x[this.lo];
      this.lo++;
    }
    this.position = i + 1;
    return value;
  }
}

/** The whole envelope as an array (for inspection; the detector streams it). */
export function onsetEnvelope(
  samples: Float32Array,
  sampleRate: number,
  algorithm: string,
): Float32Array {
  const stream = new EnvelopeStream(samples, sampleRate, algorithm);
  const out = new Float32Array(stream.length);
  for (let i = 0; i < out.length; i++) out[i] = stream.next();
  return out;
}
