// Whether the slot table shows every column or its compact form, by the room its card gives it
// (the window less the sidebar and the Guide), not by the window: a table that would be cut at
// the right, its columns out of view behind a sideways scroll, folds its details instead.
import { useLayoutEffect, useRef, useState, type RefObject } from 'react';

/** The width the whole table needed when it last showed every column, at a text size. */
interface Need {
  width: number;
  fontSize: string;
}

const rootFontSize = () =>
  typeof window === 'undefined' ? '' : getComputedStyle(document.documentElement).fontSize;

/**
 * The part of the page the table is seen in: the narrowest box around it (the card's scroll
 * view, which a wide table widens the boxes inside of).
 */
function viewOf(element: HTMLElement): HTMLElement {
  let seen = element;
  for (let box = element.parentElement; box; box = box.parentElement)
    if (box.clientWidth > 0 && (seen.clientWidth === 0 || box.clientWidth < seen.clientWidth))
      seen = box;
  return seen;
}

/**
 * True while every column fits the part of the page `frame` is seen in; `frame` holds the table
 * `table`. Measured before each paint and whenever that part changes width: showing every
 * column, the table is measured and folds when wider than its view; folded, it unfolds once the
 * view is as wide as the whole table needed (learned again after the text size changed).
 */
export function useTableFit(
  frame: RefObject<HTMLElement | null>,
  table: RefObject<HTMLElement | null>,
): boolean {
  const [fits, setFits] = useState(true);
  const need = useRef<Need | null>(null);
  useLayoutEffect(() => {
    if (!frame.current) return;
    const box = viewOf(frame.current);
    const check = () => {
      const room = box.clientWidth;
      const shown = table.current;
      if (room === 0) return;
      const fontSize = rootFontSize();
      if (fits && shown) {
        const width = shown.scrollWidth;
        if (width > room + 1) {
          need.current = { width, fontSize };
          setFits(false);
        }
      } else if (!need.current || need.current.fontSize !== fontSize || room >= need.current.width)
        setFits(true);
    };
    check();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(check);
    observer.observe(box);
    if (table.current) observer.observe(table.current);
    return () => observer.disconnect();
  }, [frame, table, fits]);
  return fits;
}
