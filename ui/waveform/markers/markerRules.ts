// The marker editor's rules, all in frames: opening positions, the loop switch, move
// limits, zero-crossing snapping, which markers a press can reach, and the dialog keys.

export type EditorMarker = 'start' | 'loopStart' | 'loopEnd' | 'end';

export interface MarkerFrames {
  start: number;
  end: number;
  loopStart: number;
  loopEnd: number;
  loopEnabled: boolean;
}

/** The loop a preview repeats: the loop markers, or the whole selection while they are off. */
export const loopRange = (m: MarkerFrames) =>
  m.loopEnabled ? { start: m.loopStart, end: m.loopEnd } : { start: m.start, end: m.end };

/**
 * Where the playhead is `elapsed` seconds after a preview started at `from`: within a loop it
 * wraps from the loop's end to its start; without one it is gone (null) at `end`.
 */
export function playheadFrame(
  from: number,
  elapsed: number,
  rate: number,
  end: number,
  loop: { start: number; end: number } | null,
): number | null {
  const frame = from + elapsed * rate;
  if (!loop) return frame >= end ? null : frame;
  const span = loop.end - loop.start;
  if (frame <= loop.end || span <= 0) return frame;
  return loop.start + ((frame - loop.start) % span);
}

export const EDITOR_MARKER_LABELS: Record<EditorMarker, string> = {
  start: 'Sample Start',
  end: 'Sample End',
  loopStart: 'Loop Start',
  loopEnd: 'Loop End',
};

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
export const secondsToFrame = (seconds: number, rate: number) => Math.floor(seconds * rate);

/** Markers as the dialog opens; without a loop its points wait at 20 % and 80 %. */
export function openMarkers(
  frames: number,
  rate: number,
  initial: { inPoint: number; outPoint: number; loopStart: number; loopEnd: number },
): MarkerFrames {
  const start = clamp(secondsToFrame(initial.inPoint, rate), 0, Math.max(0, frames - 1));
  const end = clamp(secondsToFrame(initial.outPoint, rate), start + 1, Math.max(start + 1, frames));
  // A loop is a real span; −1/−1 (and an empty 0/0 left by older sessions) means none.
  if (initial.loopStart >= 0 && initial.loopEnd > initial.loopStart) {
    const loopStart = clamp(secondsToFrame(initial.loopStart, rate), start, end - 1);
    const loopEnd = clamp(secondsToFrame(initial.loopEnd, rate), loopStart + 1, end);
    return { start, end, loopStart, loopEnd, loopEnabled: true };
  }
  const span = end - start;
  return {
    start,
    end,
    loopStart: start + Math.floor(0.2 * span),
    loopEnd: start + Math.floor(0.8 * span),
    loopEnabled: false,
  };
}

export function toggleLoop(m: MarkerFrames): MarkerFrames {
  if (m.loopEnabled) return { ...m, loopEnabled: false };
  const span = m.end - m.start;
  const loopStart = Math.min(m.end - 1, m.start + Math.floor(0.2 * span));
  const loopEnd = Math.min(m.end, Math.max(loopStart + 1, m.start + Math.floor(0.8 * span)));
  return { ...m, loopStart, loopEnd, loopEnabled: true };
}

/** Moves one marker within its limits; with the loop on, neighbours are pushed along. */
export function moveMarker(
  m: MarkerFrames,
  marker: EditorMarker,
  target: number,
  frames: number,
): MarkerFrames {
  const v = Math.round(target);
  switch (marker) {
    case 'start': {
      const start = clamp(v, 0, (m.loopEnabled ? m.loopEnd : m.end) - 1);
      return { ...m, start, loopStart: m.loopEnabled ? Math.max(m.loopStart, start) : m.loopStart };
    }
    case 'end': {
      const end = clamp(v, (m.loopEnabled ? m.loopStart : m.start) + 1, Math.max(1, frames));
      return { ...m, end, loopEnd: m.loopEnabled ? Math.min(m.loopEnd, end) : m.loopEnd };
    }
    case 'loopStart': {
      const loopStart = clamp(v, 0, m.loopEnd - 1);
      return { ...m, loopStart, start: Math.min(m.start, loopStart) };
    }
    case 'loopEnd':
      return { ...m, loopEnd: clamp(v, m.loopStart + 1, m.end) };
  }
}

/**
 * The quietest frame among the next 500 searched towards the middle of the buffer,
 * stopping at the first one below 0.01.
 */
export function snapFrame(samples: Float32Array, target: number): number {
  const n = samples.length;
  if (n === 0) return 0;
  const from = clamp(Math.round(target), 0, n - 1);
  const step = from >= n / 2 ? -1 : 1;
  let best = from;
  for (let k = 0, i = from; k < 500 && i >= 0 && i < n; k++, i += step) {
    if (Math.abs(samples[i]) < Math.abs(samples[best])) best = i;
    if (Math.abs(samples[i]) < 0.01) return i;
  }
  return best;
}

export const isNearZeroCrossing = (samples: Float32Array, frame: number) =>
  Math.abs(samples[frame] ?? 1) < 0.01;

/** Markers a press at height `y` of a canvas `height` tall can reach. */
export function reachableMarkers(y: number, height: number, loopEnabled: boolean): EditorMarker[] {
  if (!loopEnabled) return ['start', 'end'];
  if (y < 0.2 * height) return ['loopStart', 'loopEnd'];
  if (y > 0.8 * height) return ['start', 'end'];
  return ['start', 'loopStart', 'loopEnd', 'end'];
}

/** The first reachable marker within `radius` pixels, or the nearest one (for a click). */
export function pickMarker(
  x: number,
  reachable: readonly EditorMarker[],
  xOf: (marker: EditorMarker) => number,
  radius = 40,
): { marker: EditorMarker; within: boolean } | null {
  if (reachable.length === 0) return null;
  const hit = reachable.find((m) => Math.abs(xOf(m) - x) <= radius);
  if (hit) return { marker: hit, within: true };
  const nearest = reachable.reduce((a, b) => (Math.abs(xOf(b) - x) < Math.abs(xOf(a) - x) ? b : a));
  return { marker: nearest, within: false };
}

/** Limits of each frame stepper. */
export function stepperBounds(
  m: MarkerFrames,
  frames: number,
): Record<EditorMarker, [number, number]> {
  return {
    start: [0, (m.loopEnabled ? m.loopEnd : m.end) - 1],
    end: [(m.loopEnabled ? m.loopStart : m.start) + 1, frames],
    loopStart: [m.start, Math.min(m.loopEnd - 1, m.end - 1)],
    loopEnd: [Math.max(m.loopStart + 1, m.start + 1), m.end],
  };
}

export type DialogCommand =
  | 'playSelection'
  | 'playLoop'
  | 'zoomIn'
  | 'zoomOut'
  | 'zoomReset'
  | 'panLeft'
  | 'panRight'
  | 'close';

/** True while typing goes to a field: its keys belong to the field, not to the dialog. */
export function isEditableTarget(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null;
  if (!element || typeof element.tagName !== 'string') return false;
  if (element.isContentEditable) return true;
  const tag = element.tagName.toLowerCase();
  if (tag === 'textarea' || tag === 'select') return true;
  if (tag !== 'input') return element.getAttribute?.('role') === 'textbox';
  const type = ((element as HTMLInputElement).type || 'text').toLowerCase();
  return ![
    'button',
    'checkbox',
    'radio',
    'range',
    'submit',
    'reset',
    'color',
    'file',
    'image',
  ].includes(type);
}

/** The dialog command of a key press, or null (held repeats only pan). */
export function dialogKeyCommand(event: {
  key: string;
  repeat: boolean;
  target: EventTarget | null;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
}): DialogCommand | null {
  if (isEditableTarget(event.target) || event.ctrlKey || event.metaKey || event.altKey) return null;
  const arrows: Record<string, DialogCommand> = { ArrowLeft: 'panLeft', ArrowRight: 'panRight' };
  if (arrows[event.key]) return arrows[event.key];
  if (event.repeat) return null;
  const keys: Record<string, DialogCommand> = {
    p: 'playSelection',
    P: 'playSelection',
    l: 'playLoop',
    L: 'playLoop',
    '+': 'zoomIn',
    '=': 'zoomIn',
    '-': 'zoomOut',
    '0': 'zoomReset',
    Escape: 'close',
  };
  return keys[event.key] ?? null;
}
