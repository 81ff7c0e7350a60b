// How much a tempo-synced project pad's trimmed audio is lengthened to fit the project tempo.

export interface PadStretchInput {
  /** 1 = tempo, 2 = bars; anything else does not stretch. */
  padTimeMode: number;
  padBpm: number;
  padBars: number;
  projectBpm: number;
  trimmedDurationSec: number;
}

export function computePadStretchRatio(input: PadStretchInput): number {
  const { padTimeMode, padBpm, padBars, projectBpm, trimmedDurationSec } = input;
  if (!(projectBpm > 0)) return 1;
  let ratio = 1;
  if (padTimeMode === 1 && padBpm > 0) {
    ratio = padBpm / projectBpm;
  } else if (padTimeMode === 2 && padBars > 0) {
    if (!(trimmedDurationSec > 0)) return 1;
    ratio = (padBars * 4 * 60) / projectBpm / trimmedDurationSec;
  }
  if (!Number.isFinite(ratio) || Math.abs(ratio - 1) <= 0.001) return 1;
  return Math.min(8, Math.max(1 / 8, ratio));
}
