// Whether a zone's root-note chip fits inside its band on the zone lane, measured with the
// chip's own font, so a narrow zone shows no cut-off name (the band's tooltip still names it).

/** The chip's font: bold 11 px in the page's font family. */
export const ZONE_LABEL_FONT_PX = 11;
const CHIP_PADDING = 6; // 3 px either side
const LEFT_GAP = 6;
const MIN_GAP = 1;

let context: CanvasRenderingContext2D | null | undefined;

function measure(text: string, family: string): number {
  if (context === undefined) {
    try {
      context = document.createElement('canvas').getContext('2d');
    } catch {
      context = null;
    }
  }
  if (!context) return text.length * ZONE_LABEL_FONT_PX * 0.7;
  context.font = `600 ${ZONE_LABEL_FONT_PX}px ${family}`;
  return context.measureText(text).width;
}

/**
 * Where the chip sits in a band `bandWidth` pixels wide: its left offset, or null when the
 * name cannot be shown whole.
 */
export function zoneLabelPlacement(
  text: string,
  bandWidth: number,
  family = typeof document === 'undefined'
    ? 'sans-serif'
    : getComputedStyle(document.body).fontFamily,
  measureText: (text: string, family: string) => number = measure,
): number | null {
  const chip = Math.ceil(measureText(text, family)) + CHIP_PADDING;
  if (chip + 2 * MIN_GAP > bandWidth) return null;
  return Math.min(LEFT_GAP, Math.floor((bandWidth - chip) / 2));
}
