// An element's observed width, or the width the caller gives. The reference is a callback
// so that an element mounted later (inside a dialog's transition) is still measured.
import { useEffect, useState } from 'react';

export function useElementWidth<T extends HTMLElement = HTMLDivElement>(
  width?: number,
  fallback = 200,
) {
  const [element, ref] = useState<T | null>(null);
  const [measured, setMeasured] = useState(fallback);
  useEffect(() => {
    if (width !== undefined || !element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(([entry]) => {
      const observed = Math.floor(entry.contentRect.width);
      if (observed > 0) setMeasured(observed);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [width, element]);
  return [ref, width ?? measured, element] as const;
}
