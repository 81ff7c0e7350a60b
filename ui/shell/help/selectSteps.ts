import { isChoreographed, type Tour, type TourStep } from './tourTypes';

// The steps a tour can show now: a plain step needs its element on the page, a
// choreographed one (its element appears after an action) is kept but never leads.
export function selectSteps(
  tour: Tour,
  exists: (target: string) => boolean,
  warn: (message: string) => void = console.warn,
): TourStep[] {
  const kept = tour.steps.filter((s, i) => {
    if (isChoreographed(s)) {
      if (i === 0) {
        warn(`[tour:${tour.id}] choreographed step cannot be first, dropping: ${s.target}`);
        return false;
      }
      return true;
    }
    if (exists(s.target)) return true;
    warn(`[tour:${tour.id}] target not found, skipping step: ${s.target}`);
    return false;
  });
  while (kept.length && isChoreographed(kept[0])) {
    warn(`[tour:${tour.id}] choreographed step cannot lead the tour, dropping: ${kept[0].target}`);
    kept.shift();
  }
  if (!kept.length) warn(`[tour:${tour.id}] no visible targets, not starting`);
  return kept;
}
