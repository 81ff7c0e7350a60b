// Trimming a sample to its markers: when it is possible, why it is refused, and where the
// markers and loop land in the shorter sample.
import type { Notice } from './chopRules';

/** Markers closer than this to the ends (or to each other) count as not moved. */
const MARKER_SLACK_S = 0.001;

export const TRIM_DISABLED_HINT = 'Move the start or end marker first to enable trim';

interface Points {
  inPoint: number;
  outPoint: number;
  loopStart: number;
  loopEnd: number;
  duration: number;
}

export const canTrimToMarkers = (p: Points) =>
  p.inPoint > MARKER_SLACK_S || p.outPoint < p.duration - MARKER_SLACK_S;

export type TrimPlan =
  | { refused: Notice }
  | { refused?: undefined; start: number; end: number; loopStart: number; loopEnd: number };

/** The region to keep (seconds in the old sample) and the loop in the new one (−1/−1 = none, as loaded). */
export function planTrimToMarkers(p: Points): TrimPlan {
  const start = Math.max(0, Math.min(p.duration, p.inPoint));
  const end = Math.max(0, Math.min(p.duration, p.outPoint));
  if (end - start < MARKER_SLACK_S) {
    return {
      refused: {
        title: 'Nothing to trim',
        message:
          'The start and end markers are at (or too close to) the same position. Move them apart first.',
      },
    };
  }
  if (!canTrimToMarkers(p)) {
    return {
      refused: { title: 'Nothing to trim', message: 'Markers already cover the full sample.' },
    };
  }
  const length = end - start;
  const hasLoop = p.loopEnd > p.loopStart;
  // A loop survives only when part of it still lies inside the kept region.
  const keepsLoop = hasLoop && p.loopEnd > start && p.loopStart < end;
  if (!keepsLoop) return { start, end, loopStart: -1, loopEnd: -1 };
  const clamp = (t: number) => Math.max(0, Math.min(length, t - start));
  return { start, end, loopStart: clamp(p.loopStart), loopEnd: clamp(p.loopEnd) };
}
