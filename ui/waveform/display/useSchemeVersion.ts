// A number that changes whenever the colour scheme or theme changes, so canvases that
// read theme colours at drawing time draw again.
import { useEffect, useState } from 'react';

export function useSchemeVersion(): number {
  const [version, setVersion] = useState(0);
  useEffect(() => {
    const bump = () => setVersion((v) => v + 1);
    const observer = new MutationObserver(bump);
    observer.observe(document.documentElement, {
      attributes: true,
      attributeFilter: ['data-mantine-color-scheme', 'style', 'class'],
    });
    window.addEventListener('theme-changed', bump);
    return () => {
      observer.disconnect();
      window.removeEventListener('theme-changed', bump);
    };
  }, []);
  return version;
}
