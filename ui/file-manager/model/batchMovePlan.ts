// Planning a drag of several slots onto a start slot: which pair goes where, which targets
// are taken, and an order in which no pair writes over a sound still waiting to move.
import type { NumberRange } from '../../device';

export interface SlotMove {
  from: number;
  to: number;
}

export type BatchMovePlan =
  | { kind: 'empty' }
  | { kind: 'outOfRange'; message: string }
  | { kind: 'plan'; pairs: SlotMove[]; count: number; last: number; occupiedTargets: number[] };

/**
 * The i-th dragged slot (ascending) goes to start + i. A pair already in place is dropped but
 * keeps its number. Targets holding a sound that is not itself being dragged are reported as
 * occupied: the batch leaves them alone.
 */
export function planBatchMove(
  dragged: readonly number[],
  start: number,
  isOccupied: (slot: number) => boolean,
  /** The slots the connected model has. */
  slots: NumberRange,
): BatchMovePlan {
  const sources = [...new Set(dragged)].sort((a, b) => a - b);
  const pairs = sources.map((from, i) => ({ from, to: start + i })).filter((p) => p.from !== p.to);
  if (pairs.length === 0) return { kind: 'empty' };
  const last = start + sources.length - 1;
  if (last > slots.last)
    return {
      kind: 'outOfRange',
      message: `Target range (${start}-${last}) exceeds slot ${slots.last}.`,
    };
  const moving = new Set(sources);
  const occupiedTargets = pairs
    .filter((p) => isOccupied(p.to) && !moving.has(p.to))
    .map((p) => p.to);
  return { kind: 'plan', pairs, count: sources.length, last, occupiedTargets };
}

/**
 * Execution order: a pair whose target is another pair's source waits until that pair ran.
 * Ready pairs go first-in-first-out in plan order; pairs caught in a cycle follow in plan order.
 */
export function orderBatchMoves(pairs: readonly SlotMove[]): SlotMove[] {
  const bySource = new Map(pairs.map((p, i) => [p.from, i]));
  const waitsFor = pairs.map((p) => bySource.get(p.to));
  const done = new Set<number>();
  const order: SlotMove[] = [];
  const queue = pairs.map((_, i) => i).filter((i) => waitsFor[i] === undefined);
  while (queue.length > 0) {
    const i = queue.shift() as number;
    done.add(i);
    order.push(pairs[i]);
    // whoever was waiting for pair i to vacate its source can run now
    pairs.forEach((_, j) => {
      if (!done.has(j) && waitsFor[j] === i && !queue.includes(j)) queue.push(j);
    });
  }
  pairs.forEach((p, i) => {
    if (!done.has(i)) order.push(p);
  });
  return order;
}
