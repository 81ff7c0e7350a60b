// The search bar's state: what is asked, which match the jump keys are on, and a jump that
// selects the match and centres its row (the first jump selects the match it is on).
import { useState } from 'react';
import { searchJumpIndex, searchResultText } from '../model/slotView';
import { rowElement } from './slotScrolling';

export function useSlotSearch(selected: ReadonlySet<number>, select: (slots: Set<number>) => void) {
  const [query, setQuery] = useState('');
  const [resultIndex, setResultIndex] = useState(0);
  const jump = (results: readonly number[], backwards: boolean) => {
    const current = results[Math.min(resultIndex, results.length - 1)];
    const alone = selected.size === 1 && selected.has(current);
    const next = searchJumpIndex(resultIndex, results.length, alone, backwards);
    setResultIndex(next);
    const slot = results[next];
    if (slot !== undefined) {
      select(new Set([slot]));
      requestAnimationFrame(() =>
        rowElement(slot)?.scrollIntoView({ block: 'center', behavior: 'smooth' }),
      );
    }
  };
  return {
    query,
    /** A new query starts from its first match. */
    ask: (q: string) => {
      setQuery(q);
      setResultIndex(0);
    },
    clear: () => setQuery(''),
    jump,
    resultText: (count: number) => searchResultText(query, resultIndex, count),
  };
}
