import { isChoreographed, isLeftOut, type Tour, type TourStep } from './tourTypes';

// The steps a tour shows. A plain step whose element is missing is kept and shown on its own
// with the reason (the tour never drops a step silently); a choreographed one (its element
// appears after an action) never leads. A tour none of whose plain steps can be pointed at
// does not start. A step left out on purpose is not shown (the last step names it).
export function selectSteps(
  tour: Tour,
  exists: (target: string) => boolean,
  warn: (message: string) => void = console.warn,
): TourStep[] {
  const kept = tour.steps.filter((s, i) => {
    if (isLeftOut(s)) {
      warn(`[tour:${tour.id}] left out on purpose: ${s.target} (${s.leaveOut?.why})`);
      return false;
    }
    if (isChoreographed(s) && i === 0) {
      warn(`[tour:${tour.id}] choreographed step cannot be first, dropping: ${s.target}`);
      return false;
    }
    return true;
  });
  while (kept.length && isChoreographed(kept[0])) {
    warn(`[tour:${tour.id}] choreographed step cannot lead the tour, dropping: ${kept[0].target}`);
    kept.shift();
  }
  const plain = kept.filter((s) => !isChoreographed(s));
  const shown = plain.filter((s) => exists(s.target));
  if (!shown.length) {
    warn(`[tour:${tour.id}] no visible targets, not starting`);
    return [];
  }
  for (const s of plain)
    if (!shown.includes(s))
      warn(`[tour:${tour.id}] target not found, showing the step on its own: ${s.target}`);
  return kept;
}
