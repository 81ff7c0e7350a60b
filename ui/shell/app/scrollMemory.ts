import { useEffect, useLayoutEffect, useRef } from 'react';

const REAPPLY_WINDOW_MS = 1500;

function scrollTo(el: HTMLElement, top: number): void {
  el.scrollTop = top;
}

// Remembers the content's scroll offset per path-plus-query (in memory only) and restores
// it on return; because the page may still grow, the offset is re-applied whenever the
// content resizes until the user touches the content, presses a key, or 1.5 s pass. A page
// that tidies its own address (a parameter it has acted on) passes `keep`: the content stays
// where the page put it.
export function useScrollMemory(scroller: HTMLElement | null, key: string, keep = false): void {
  const offsets = useRef(new Map<string, number>());

  useLayoutEffect(() => {
    if (!scroller) return;
    const saved = offsets.current.get(key) ?? 0;
    const onScroll = () => offsets.current.set(key, scroller.scrollTop);
    let stop: () => void = () => undefined;
    if (keep) {
      offsets.current.set(key, scroller.scrollTop);
    } else if (saved > 0) {
      scrollTo(scroller, saved);
      const observer =
        typeof ResizeObserver === 'undefined'
          ? null
          : new ResizeObserver(() => scrollTo(scroller, saved));
      for (const child of Array.from(scroller.children)) observer?.observe(child);
      const timer = setTimeout(() => stop(), REAPPLY_WINDOW_MS);
      const userActs = () => stop();
      scroller.addEventListener('pointerdown', userActs);
      scroller.addEventListener('wheel', userActs, { passive: true });
      window.addEventListener('keydown', userActs);
      stop = () => {
        observer?.disconnect();
        clearTimeout(timer);
        scroller.removeEventListener('pointerdown', userActs);
        scroller.removeEventListener('wheel', userActs);
        window.removeEventListener('keydown', userActs);
      };
    } else {
      scrollTo(scroller, 0);
    }
    scroller.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      stop();
      scroller.removeEventListener('scroll', onScroll);
    };
    // `keep` is read for the address it came with, not followed
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scroller, key]);

  useEffect(() => () => offsets.current.clear(), []);
}
