// Canvases sized for the device pixel ratio, and theme colours read at drawing time.

export function setupHiDpiCanvas(canvas: HTMLCanvasElement, width: number, height: number) {
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  canvas.style.width = `${width}px`;
  canvas.style.height = `${height}px`;
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  return context;
}

/** A theme custom property, or the fall-back when the theme does not set it. */
export function themeColour(element: Element, property: string, fallback: string): string {
  const value = getComputedStyle(element).getPropertyValue(property).trim();
  return value || fallback;
}

export function isDarkScheme(element: Element): boolean {
  const scheme = element
    .closest('[data-mantine-color-scheme]')
    ?.getAttribute('data-mantine-color-scheme');
  if (scheme) return scheme === 'dark';
  return document.documentElement.getAttribute('data-mantine-color-scheme') !== 'light';
}
