// How much of the slot table shows, by the room its card gives it (the window less the sidebar
// and the Guide), not by the window: a table that would be cut at the right, its columns out of
// view behind a sideways scroll, folds a step instead, as often as it has to.
import { useLayoutEffect, useRef, useState, type RefObject } from 'react';

const rootFontSize = () =>
  typeof window === 'undefined' ? '' : getComputedStyle(document.documentElement).fontSize;

/**
 * The part of the page the table is seen in: the narrowest box around it, the outermost of
 * equals (the card's scroll view, which a wide table widens the boxes inside of).
 */
function viewOf(element: HTMLElement): HTMLElement {
  let seen = element;
  for (let box = element.parentElement; box; box = box.parentElement)
    if (box.clientWidth > 0 && (seen.clientWidth === 0 || box.clientWidth <= seen.clientWidth))
      seen = box;
  return seen;
}

/**
 * The fold step, from 0 (everything) to `steps - 1`, at which the table `table` fits the part of
 * the page its box `frame` is seen in. Measured before each paint and whenever that part or the
 * table changes width: a step whose table is wider than its view folds once more; a folded one
 * unfolds once the view is as wide as the step before needed (learned again after the text
 * size changed).
 */
export function useTableFit(
  frame: RefObject<HTMLElement | null>,
  table: RefObject<HTMLElement | null>,
  steps: number,
): number {
  const [step, setStep] = useState(0);
  /** The width each step needed when it was last shown, at the text size of the time. */
  const needs = useRef<{ widths: number[]; fontSize: string }>({ widths: [], fontSize: '' });
  useLayoutEffect(() => {
    if (!frame.current) return;
    const box = viewOf(frame.current);
    const check = () => {
      const room = box.clientWidth;
      const shown = table.current;
      if (room === 0 || !shown) return;
      const fontSize = rootFontSize();
      if (needs.current.fontSize !== fontSize) {
        needs.current = { widths: [], fontSize };
        if (step > 0) return setStep(0);
      }
      const width = shown.scrollWidth;
      needs.current.widths[step] = width;
      if (width > room + 1 && step < steps - 1) setStep(step + 1);
      else if (step > 0 && room >= (needs.current.widths[step - 1] ?? Infinity)) setStep(step - 1);
    };
    check();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(check);
    observer.observe(box);
    if (table.current) observer.observe(table.current);
    return () => observer.disconnect();
  }, [frame, table, step, steps]);
  return step;
}
