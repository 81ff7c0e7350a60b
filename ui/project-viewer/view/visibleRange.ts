// Which ticks the timeline draws: the viewport widened by a generous margin on both sides.
import { pixelsToTicks } from '../model/timelineMaths';
import { HEADER_WIDTH, type TickRange } from '../rows/rowLayout';

/** Minimum pixels drawn beyond each side of the viewport. */
const MIN_MARGIN_PX = 4000;
/** Scrolling recomputes the range at most this often. */
export const RANGE_THROTTLE_MS = 80;

export function visibleTickRange(
  scrollLeft: number,
  viewportWidth: number,
  pixelsPerBeat: number,
): TickRange {
  const margin = Math.max(16 * pixelsPerBeat, MIN_MARGIN_PX);
  return {
    startTick: pixelsToTicks(Math.max(0, scrollLeft - HEADER_WIDTH - margin), pixelsPerBeat),
    endTick: pixelsToTicks(scrollLeft + viewportWidth + margin, pixelsPerBeat),
  };
}

/**
 * Whether a scroll from where the drawn range was last computed to `scrollLeft` needs a new
 * range: not while the viewport still has at least half the margin drawn on either side.
 * Rebuilding every row costs far more than a frame on a long song, so it happens only then.
 */
export function rangeNeedsUpdate(
  rangeScrollLeft: number,
  scrollLeft: number,
  pixelsPerBeat: number,
): boolean {
  const margin = Math.max(16 * pixelsPerBeat, MIN_MARGIN_PX);
  return Math.abs(scrollLeft - rangeScrollLeft) > margin / 2;
}

export function initialTickRange(pixelsPerBeat: number): TickRange {
  const margin = Math.max(16 * pixelsPerBeat, MIN_MARGIN_PX);
  return { startTick: 0, endTick: pixelsToTicks(2000 + margin, pixelsPerBeat) };
}

/** Zoom that fits a scene of `sceneBeats` into the viewport less the header and 40 px. */
export function fitZoom(viewportWidth: number, sceneBeats: number): number {
  const available = viewportWidth - HEADER_WIDTH - 40;
  return Math.min(8, Math.max(0.1, available / (sceneBeats * 80)));
}

export function formatZoom(zoom: number): string {
  return `${zoom < 1 ? zoom.toFixed(2) : zoom.toFixed(1)}x`;
}

/** Next or previous lane in pad order (pad 1 … 12) among lanes with events. */
export function adjacentLane(
  padIndexes: readonly number[],
  current: number,
  step: 1 | -1,
): number | null {
  const sorted = [...padIndexes].sort((x, y) => x - y);
  const at = sorted.indexOf(current);
  const next = sorted[at + step];
  return at < 0 || next === undefined ? null : next;
}

/** Index of the note nearest in tick; a later note wins a tie. */
export function nearestByTick(ticks: readonly number[], tick: number): number {
  let best = -1;
  for (let i = 0; i < ticks.length; i++) {
    if (best < 0) best = i;
    const distance = Math.abs(ticks[i] - tick);
    const bestDistance = Math.abs(ticks[best] - tick);
    if (distance < bestDistance || (distance === bestDistance && ticks[i] > ticks[best])) best = i;
  }
  return best;
}
