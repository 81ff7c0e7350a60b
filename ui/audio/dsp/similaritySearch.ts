// The similarity search of the overlap-add stretch: the read position whose first half
// window correlates best (plain sum of products, the first best on a tie) with the
// natural continuation of the previous frame. One FFT correlation scores every position
// at once; the few positions within rounding of the best are then scored directly, so
// the choice is exactly the one a direct scan would make, at a fraction of its cost.
import { fftInPlace, nextPowerOfTwo } from '../analysis/fft';

/** Plain sum of products of `count` samples from `a` and from `b`. */
export function correlate(data: Float32Array, a: number, b: number, count: number): number {
  let sum = 0;
  for (let j = 0; j < count; j++) sum += data[a + j] * data[b + j];
  return sum;
}

/** Scores every position from..to directly; the reference the fast search must agree with. */
export function searchDirect(
  data: Float32Array,
  natural: number,
  from: number,
  to: number,
  half: number,
): number {
  let best = -Infinity;
  let read = from;
  for (let p = from; p <= to; p++) {
    const score = correlate(data, p, natural, half);
    if (score > best) {
      best = score;
      read = p;
    }
  }
  return read;
}

// Rounding of the FFT scores stays many orders of magnitude below this share of the
// largest possible score; more near-ties than this means a flat signal, scanned directly.
const NEAR_TIE = 1e-9;
const MAX_RECHECKS = 64;

export type SimilaritySearch = (
  data: Float32Array,
  natural: number,
  from: number,
  to: number,
) => number;

/** A search for windows of `half` samples over at most 2 × `radius` + 1 positions. */
export function createSimilaritySearch(half: number, radius: number): SimilaritySearch {
  const size = nextPowerOfTwo(2 * radius + half);
  const re = new Float64Array(size);
  const im = new Float64Array(size);
  const pr = new Float64Array(size);
  const pi = new Float64Array(size);
  const mask = size - 1;
  return (data, natural, from, to) => {
    const span = to - from + half;
    re.fill(0);
    im.fill(0);
    let candidateEnergy = 0;
    let templateEnergy = 0;
    for (let i = 0; i < span; i++) {
      const v = data[from + i];
      re[i] = v;
      candidateEnergy += v * v;
    }
    for (let j = 0; j < half; j++) {
      const v = data[natural + j];
      im[j] = v;
      templateEnergy += v * v;
    }
    // Every score is exactly zero: the first position wins.
    if (candidateEnergy === 0 || templateEnergy === 0) return from;
    // Both real signals in one transform: candidates as the real part, template as the
    // imaginary part; their spectra are separated from the mirrored bins.
    fftInPlace(re, im);
    for (let k = 0; k < size; k++) {
      const m = (size - k) & mask;
      const sr = (re[k] + re[m]) / 2;
      const si = (im[k] - im[m]) / 2;
      const tr = (im[k] + im[m]) / 2;
      const ti = -(re[k] - re[m]) / 2;
      // candidates × conj(template): the correlation at every lag after the inverse.
      pr[k] = sr * tr + si * ti;
      pi[k] = si * tr - sr * ti;
    }
    fftInPlace(pr, pi, true);
    const lags = to - from;
    let best = -Infinity;
    for (let lag = 0; lag <= lags; lag++) if (pr[lag] > best) best = pr[lag];
    const floor = best - NEAR_TIE * size * Math.sqrt(candidateEnergy * templateEnergy);
    let rechecks = 0;
    for (let lag = 0; lag <= lags; lag++) if (pr[lag] >= floor) rechecks++;
    if (rechecks > MAX_RECHECKS) return searchDirect(data, natural, from, to, half);
    let exactBest = -Infinity;
    let read = from;
    for (let lag = 0; lag <= lags; lag++) {
      if (pr[lag] < floor) continue;
      const score = correlate(data, from + lag, natural, half);
      if (score > exactBest) {
        exactBest = score;
        read = from + lag;
      }
    }
    return read;
  };
}
