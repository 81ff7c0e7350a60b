// A 14-px horizontal scrollbar pinned to the window's bottom while the timeline's own
// scrollbar lies below the window, so a long song can be scrolled without scrolling the page.
import { useEffect, useRef, useState, type RefObject } from 'react';

const PINNED_HEIGHT = 14;
/** How far the timeline's bottom edge may lie below the window before the bar is pinned. */
const BELOW_WINDOW_PX = 20;

export function PinnedScrollbar({ scroller }: { scroller: RefObject<HTMLDivElement | null> }) {
  const bar = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; width: number; content: number } | null>(null);

  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    let frame = 0;
    const measure = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        const rect = element.getBoundingClientRect();
        const hidden = rect.bottom - window.innerHeight > BELOW_WINDOW_PX;
        setPlace((old) => {
          if (!hidden) return null;
          const next = {
            left: rect.left,
            width: element.clientWidth,
            content: element.scrollWidth,
          };
          return old &&
            old.left === next.left &&
            old.width === next.width &&
            old.content === next.content
            ? old
            : next;
        });
      });
    };
    // the page scrolls inside the app's own container, so scrolls are caught on the way down
    const onScroll = (event: Event) => {
      if (event.target === element) {
        if (bar.current && bar.current.scrollLeft !== element.scrollLeft)
          bar.current.scrollLeft = element.scrollLeft;
        return;
      }
      if (event.target !== bar.current) measure();
    };
    document.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', measure);
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    if (element.firstElementChild) observer.observe(element.firstElementChild);
    measure();
    return () => {
      cancelAnimationFrame(frame);
      document.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', measure);
      observer.disconnect();
    };
  }, [scroller]);

  // a newly shown bar starts where the timeline is, and moving it moves the timeline
  const shown = place !== null;
  useEffect(() => {
    const element = scroller.current;
    const pinned = bar.current;
    if (!shown || !element || !pinned) return;
    pinned.scrollLeft = element.scrollLeft;
    const follow = () => {
      if (element.scrollLeft !== pinned.scrollLeft) element.scrollLeft = pinned.scrollLeft;
    };
    pinned.addEventListener('scroll', follow);
    return () => pinned.removeEventListener('scroll', follow);
  }, [shown, scroller]);

  if (!place) return null;
  return (
    <div
      ref={bar}
      data-testid="timeline-pinned-scrollbar"
      aria-hidden
      tabIndex={-1}
      style={{
        position: 'fixed',
        bottom: 0,
        left: place.left,
        width: place.width,
        height: PINNED_HEIGHT,
        overflowX: 'scroll',
        overflowY: 'hidden',
        zIndex: 20,
        background: 'var(--mantine-color-body)',
        borderTop: '1px solid var(--mantine-color-default-border)',
      }}
    >
      <div style={{ width: place.content, height: 1 }} />
    </div>
  );
}
