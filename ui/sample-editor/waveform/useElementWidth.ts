// An element's observed width, or the width the caller gives.
import { useEffect, useRef, useState } from 'react';

export function useElementWidth<T extends HTMLElement = HTMLDivElement>(
  width?: number,
  fallback = 200,
) {
  const ref = useRef<T | null>(null);
  const [measured, setMeasured] = useState(fallback);
  useEffect(() => {
    const element = ref.current;
    if (width !== undefined || !element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(([entry]) => {
      const observed = Math.floor(entry.contentRect.width);
      if (observed > 0) setMeasured(observed);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [width]);
  return [ref, width ?? measured] as const;
}
