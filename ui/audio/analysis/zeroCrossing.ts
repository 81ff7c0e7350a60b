// Zero-crossing search for markers and loop points.
import { type AudioBufferLike, monoMix } from './audioBufferLike';

export type CrossingDirection = 'nearest' | 'forward' | 'backward';

export interface LoopPoint {
  sampleIndex: number;
  /** Seconds; filled in by the loop operations. */
  time: number;
  zeroCrossingOffset: number;
  /** Steepness of the crossing found (0–1), 0 when none. */
  quality: number;
}

export interface CrossingSearch {
  point: LoopPoint;
  found: boolean;
}

/**
 * Searches outward from `index` so the cost grows with the distance to the crossing,
 * not with the radius. Candidates f lie in [max(1, index − radius), min(length − 1,
 * index + radius)) (from `index` for "forward", up to `index` for "backward"); at
 * equal distance the earlier one wins unless the later one is strictly steeper.
 */
export function searchZeroCrossing(
  samples: Float32Array,
  index: number,
  radius: number,
  direction: CrossingDirection,
): CrossingSearch {
  const lo = Math.max(1, direction === 'forward' ? index : index - radius);
  const hi = direction === 'backward' ? index : Math.min(samples.length - 1, index + radius);
  const steepnessAt = (f: number): number => {
    if (f < lo || f >= hi) return -1;
    const a = samples[f - 1];
    const b = samples[f];
    if (a >= 0 === b >= 0) return -1;
    return Math.min(1, Math.abs(b - a) * 10);
  };
  const maxDistance = Math.max(index - lo, hi - 1 - index);
  for (let distance = 0; distance <= maxDistance; distance++) {
    const before = direction === 'forward' ? -1 : steepnessAt(index - distance);
    const after =
      direction === 'backward' || (distance === 0 && direction === 'nearest')
        ? -1
        : steepnessAt(index + distance);
    if (before < 0 && after < 0) continue;
    const useAfter = after > before;
    return {
      point: {
        sampleIndex: useAfter ? index + distance : index - distance,
        time: 0,
        zeroCrossingOffset: 0,
        quality: useAfter ? after : before,
      },
      found: true,
    };
  }
  return {
    point: { sampleIndex: index, time: 0, zeroCrossingOffset: 0, quality: 0 },
    found: false,
  };
}

export function findZeroCrossing(
  samples: Float32Array,
  index: number,
  radius: number,
  direction: CrossingDirection = 'nearest',
): LoopPoint {
  return searchZeroCrossing(samples, index, radius, direction).point;
}

/** Moves `time` to the nearest zero crossing of the mono mix within `windowMs`. */
export function snapToZeroCrossing(buffer: AudioBufferLike, time: number, windowMs = 10): number {
  const rate = buffer.sampleRate;
  const frame = Math.floor(time * rate);
  const radius = Math.floor((windowMs / 1000) * rate);
  return findZeroCrossing(monoMix(buffer), frame, radius, 'nearest').sampleIndex / rate;
}
