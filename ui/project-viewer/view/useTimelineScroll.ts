// The timeline's scroll area: the tick range it draws (recomputed at most every few frames
// while scrolling), its width, scrolling to a tick, and Ctrl + wheel kept from the page.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ticksToPixels } from '../model/timelineMaths';
import type { TickRange } from '../rows/rowLayout';
import {
  RANGE_THROTTLE_MS,
  initialTickRange,
  rangeNeedsUpdate,
  visibleTickRange,
} from './visibleRange';

/** A note brought into view lands in the middle unless it is this far inside the edges. */
const INTO_VIEW_LEFT = 180;
const INTO_VIEW_RIGHT = 50;

export interface TimelineScroll {
  scroller: React.RefObject<HTMLDivElement | null>;
  range: TickRange;
  viewportWidth: number;
  onScroll(): void;
  scrollToTick(tick: number, pixelsPerBeat?: number): void;
  bringIntoView(tick: number): void;
}

export function useTimelineScroll(pixelsPerBeat: number): TimelineScroll {
  const scroller = useRef<HTMLDivElement>(null);
  const lastRangeUpdate = useRef(0);
  const rangeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [viewportWidth, setViewportWidth] = useState(1000);
  const [rangeScroll, setRangeScroll] = useState(0);

  const range = useMemo(
    () =>
      rangeScroll === 0
        ? initialTickRange(pixelsPerBeat)
        : visibleTickRange(rangeScroll, viewportWidth, pixelsPerBeat),
    [rangeScroll, viewportWidth, pixelsPerBeat],
  );
  // Only the throttled range update re-renders: a state change on every scroll event
  // rebuilt every row each frame and made scrolling a long song stutter.
  const onScroll = () => {
    const element = scroller.current;
    if (!element) return;
    const since = performance.now() - lastRangeUpdate.current;
    if (rangeTimer.current) clearTimeout(rangeTimer.current);
    const apply = () => {
      lastRangeUpdate.current = performance.now();
      const next = element.scrollLeft;
      setRangeScroll((drawnAt) =>
        rangeNeedsUpdate(drawnAt, next, pixelsPerBeat) ? next : drawnAt,
      );
    };
    if (since >= RANGE_THROTTLE_MS) requestAnimationFrame(apply);
    else rangeTimer.current = setTimeout(apply, RANGE_THROTTLE_MS);
  };
  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const observer = new ResizeObserver(() => setViewportWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  useEffect(() => () => void (rangeTimer.current && clearTimeout(rangeTimer.current)), []);
  useEffect(() => {
    // Ctrl + wheel must not zoom the whole page while over the timeline.
    const element = scroller.current;
    if (!element) return;
    const block = (event: WheelEvent) => event.ctrlKey && event.preventDefault();
    element.addEventListener('wheel', block, { passive: false });
    return () => element.removeEventListener('wheel', block);
  }, []);

  const scrollToTick = useCallback(
    (tick: number, ppb = pixelsPerBeat) => {
      const element = scroller.current;
      if (!element) return;
      element.scrollLeft = ticksToPixels(tick, ppb);
      setRangeScroll(element.scrollLeft);
    },
    [pixelsPerBeat],
  );

  const bringIntoView = (tick: number) => {
    const element = scroller.current;
    if (!element) return;
    const x = ticksToPixels(tick, pixelsPerBeat);
    if (
      x < element.scrollLeft + INTO_VIEW_LEFT ||
      x > element.scrollLeft + element.clientWidth - INTO_VIEW_RIGHT
    ) {
      element.scrollLeft = Math.max(0, x - element.clientWidth / 2);
      setRangeScroll(element.scrollLeft);
    }
  };

  return { scroller, range, viewportWidth, onScroll, scrollToTick, bringIntoView };
}
