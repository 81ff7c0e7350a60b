// How fast the table scrolls while a row is dragged near its top or bottom edge: faster the
// closer the pointer gets to the edge, nothing outside the band.
export const EDGE_BAND_PX = 80;
export const EDGE_MAX_STEP_PX = 15;

/** Pixels to scroll this animation frame: negative upwards, 0 when the pointer is not in a band. */
export function edgeScrollStep(pointerY: number, top: number, bottom: number): number {
  if (pointerY < top || pointerY > bottom) return 0;
  const fromTop = pointerY - top;
  const fromBottom = bottom - pointerY;
  if (fromTop < EDGE_BAND_PX) return -EDGE_MAX_STEP_PX * (1 - fromTop / EDGE_BAND_PX);
  if (fromBottom < EDGE_BAND_PX) return EDGE_MAX_STEP_PX * (1 - fromBottom / EDGE_BAND_PX);
  return 0;
}
