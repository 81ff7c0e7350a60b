// Onset envelopes, one value per sample, computed with running sums in linear time.

export type EnvelopeAlgorithm = 'energy' | 'spectral' | 'combined';

const FLUX_FRAME = 2048;
const FLUX_HOP = 512;

/** Root mean square over a window of about 10 ms centred on each sample. */
export function energyEnvelope(samples: Float32Array, sampleRate: number): Float64Array {
  const n = samples.length;
  const out = new Float64Array(n);
  const half = Math.floor(Math.floor(sampleRate * 0.01) / 2);
  let sum = 0;
  let lo = 0; // window is [lo, hi)
  let hi = 0;
  for (let i = 0; i < n; i++) {
    const wantHi = Math.min(n, i + half);
    const wantLo = Math.max(0, i - half);
    while (hi < wantHi) {
      sum += samples[hi] * samples[hi];
      hi++;
    }
    while (lo < wantLo) {
      sum -= samples[lo] * samples[lo];
      lo++;
    }
    const count = hi - lo;
    // Running sums can drift a hair below zero over long silent stretches.
    out[i] = count > 0 && sum > 0 ? Math.sqrt(sum / count) : 0;
  }
  return out;
}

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

export function onsetEnvelope(
  samples: Float32Array,
  sampleRate: number,
  algorithm: string,
): Float64Array {
  if (algorithm === 'energy') return energyEnvelope(samples, sampleRate);
  const flux = fluxPerFrame(samples);
  const spectralOnly = algorithm === 'spectral';
  const out = spectralOnly ? new Float64Array(samples.length) : energyEnvelope(samples, sampleRate);
  const weight = spectralOnly ? 1 : 0.5;
  if (!spectralOnly) for (let i = 0; i < out.length; i++) out[i] *= 0.5;
  for (let f = 0; f < flux.length; f++) {
    const value = flux[f] * weight;
    const end = Math.min(out.length, (f + 1) * FLUX_HOP);
    for (let i = f * FLUX_HOP; i < end; i++) out[i] += value;
  }
  return out;
}
