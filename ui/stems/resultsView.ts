// What the results view shows of a result, apart from drawing it: each stem's gain under
// mute and solo, when the split finished, and the stems an instrumental is mixed from.
import type { StemsResult } from './types';

/** A soloed stem plays alone with the other soloed ones; otherwise a muted stem is silent. */
export function gainFor(key: string, muted: Set<string>, soloed: Set<string>): number {
  if (soloed.size > 0) return soloed.has(key) ? 1 : 0;
  return muted.has(key) ? 0 : 1;
}

/** "today 14:05", or the day and month before the time for another day. */
export function completedText(at: number, now = new Date()): string {
  const d = new Date(at);
  const time = d.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
  const today = now.toDateString() === d.toDateString();
  return today
    ? `today ${time}`
    : `${d.toLocaleDateString(undefined, { day: 'numeric', month: 'short' })} ${time}`;
}

/** The set with the key added, or taken out when it was there. */
export function toggled(set: ReadonlySet<string>, key: string): Set<string> {
  const next = new Set(set);
  if (!next.delete(key)) next.add(key);
  return next;
}

/** An instrumental is every stem but the vocals. */
export const instrumentalKeys = (result: Pick<StemsResult, 'stems'>) =>
  result.stems.filter((s) => s.key !== 'vocals').map((s) => s.key);
