// The region at the top of the content that stays in sight whichever page is open: the running
// device job with its Cancel, and the notices. It takes its room from the page rather than
// covering it, and tells the page its height so the page's own sticky parts stick below it and
// whatever is scrolled into view (a focused field, a found text) lands below it, not under it.
import { Box } from '@mantine/core';
import { useLayoutEffect, useRef, type ReactNode } from 'react';
import { STATUS_REGION_HEIGHT } from '../../core/theme/NoticeTray';

export function StatusRegion({ children }: { children: ReactNode }) {
  const region = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const own = region.current;
    const scroller = own?.parentElement;
    if (!own || !scroller) return;
    const publish = () => {
      const height = `${own.offsetHeight}px`;
      scroller.style.setProperty(STATUS_REGION_HEIGHT, height);
      scroller.style.scrollPaddingTop = height;
    };
    publish();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(publish);
    observer.observe(own);
    return () => {
      observer.disconnect();
      scroller.style.removeProperty(STATUS_REGION_HEIGHT);
      scroller.style.scrollPaddingTop = '';
    };
  }, []);
  return (
    <Box
      ref={region}
      style={{ position: 'sticky', top: 0, zIndex: 150 }}
      data-testid="status-region"
    >
      {children}
    </Box>
  );
}
