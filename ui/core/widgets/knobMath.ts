// The arithmetic of the rotary knob, free of React so it can be checked directly.
export interface KnobRange {
  min: number;
  max: number;
  step: number;
}

export type Direction = -1 | 0 | 1;

export function quantize(
  v: number,
  { min, max, step }: KnobRange,
  direction: Direction = 0,
): number {
  if (v >= max) return max;
  if (v <= min) return min;
  const n = (v - min) / step;
  const k =
    direction > 0 ? Math.floor(n + 1e-9) : direction < 0 ? Math.ceil(n - 1e-9) : Math.round(n);
  const value = Math.round((min + k * step) * 1e6) / 1e6;
  return Math.min(max, Math.max(min, value));
}

export function snapToCentre(v: number, centre: number, { min, max }: KnobRange): number {
  return Math.abs(v - centre) < (max - min) * 0.025 ? centre : v;
}

export function knobDefault(
  range: KnobRange,
  opts: { defaultValue?: number; bipolar?: boolean; centre?: number },
): number {
  if (opts.defaultValue !== undefined) return opts.defaultValue;
  if (opts.bipolar) return knobCentre(range, opts.centre);
  return range.min;
}

export function knobCentre({ min, max }: KnobRange, centre?: number): number {
  return centre ?? (min + max) / 2;
}

// The value a key press moves to, or null for keys the knob does not handle.
export function keyTarget(
  key: string,
  value: number,
  range: KnobRange,
  shift: boolean,
): number | null {
  const { min, max, step } = range;
  const big = Math.max(step, (max - min) / 10);
  const small = shift ? big : step;
  switch (key) {
    case 'ArrowUp':
    case 'ArrowRight':
      return quantize(value + small, range, 1);
    case 'ArrowDown':
    case 'ArrowLeft':
      return quantize(value - small, range, -1);
    case 'PageUp':
      return quantize(value + big, range, 1);
    case 'PageDown':
      return quantize(value - big, range, -1);
    case 'Home':
      return min;
    case 'End':
      return max;
    default:
      return null;
  }
}

export function wheelTarget(
  deltaY: number,
  value: number,
  range: KnobRange,
  shift: boolean,
): number {
  const notch = shift ? range.step : Math.max(range.step, (range.max - range.min) / 20);
  const up = deltaY < 0;
  return quantize(value + (up ? notch : -notch), range, up ? 1 : -1);
}

// 270° of travel from −135° to +135°, 0° at the top.
export function valueToAngle(v: number, { min, max }: KnobRange): number {
  const t = max === min ? 0 : (v - min) / (max - min);
  return -135 + 270 * Math.min(1, Math.max(0, t));
}
