// Keeps what a device file records about a region inside what devices accept: key ranges
// and root notes are MIDI notes 0–127, and a loop lies inside the zone's own audio with
// its start before its end. Whatever had to change is described for the loss report.
import type { PatchRegion, RegionLoop } from './patchModel';

export const LOWEST_MIDI_NOTE = 0;
export const HIGHEST_MIDI_NOTE = 127;

export function isMidiNote(value: unknown): value is number {
  return (
    typeof value === 'number' &&
    Number.isInteger(value) &&
    value >= LOWEST_MIDI_NOTE &&
    value <= HIGHEST_MIDI_NOTE
  );
}

export interface FittedRegion {
  region: PatchRegion;
  /** One sentence part per change, in field order; empty when nothing changed. */
  changes: string[];
}

const NOTE_FIELDS = [
  ['loKey', 'low key'],
  ['hiKey', 'high key'],
  ['rootNote', 'root note'],
] as const;

function fitNote(value: number, label: string, changes: string[]): number | undefined {
  if (!Number.isFinite(value)) {
    changes.push(`${label} ${value} is not a note and was dropped`);
    return undefined;
  }
  const note = Math.min(HIGHEST_MIDI_NOTE, Math.max(LOWEST_MIDI_NOTE, Math.round(value)));
  if (note !== value) changes.push(`${label} ${value} set to ${note}`);
  return note;
}

/** A rate change a zone went through: source rate and output rate. */
export interface RateChange {
  from: number;
  to: number;
}

/**
 * The loop in the zone's own frames after `rate`, clipped to `frameCount`; undefined
 * when no frame of it remains.
 */
function fitLoop(
  loop: RegionLoop,
  frameCount: number,
  rate: RateChange,
  changes: string[],
): RegionLoop | undefined {
  if (!Number.isFinite(loop.start) || !Number.isFinite(loop.end)) {
    changes.push(`loop ${loop.start}–${loop.end} is not a frame range and was dropped`);
    return undefined;
  }
  // Multiply before dividing, so a point that falls on a half frame rounds as it should.
  const start = Math.round((loop.start * rate.to) / rate.from);
  const end = Math.round((loop.end * rate.to) / rate.from);
  const clippedStart = Math.max(0, start);
  const clippedEnd = Math.min(frameCount, end);
  if (clippedStart >= clippedEnd) {
    changes.push(`loop ${start}–${end} holds no frame of the zone's ${frameCount} and was dropped`);
    return undefined;
  }
  if (clippedStart !== start) changes.push(`loop start ${start} set to ${clippedStart}`);
  if (clippedEnd !== end) {
    changes.push(`loop end ${end} lies past the zone's ${frameCount} frames, set to ${clippedEnd}`);
  }
  return { ...loop, start: clippedStart, end: clippedEnd };
}

/**
 * `region` with its notes rounded and clamped into 0–127, a low key above the high key
 * swapped with it, and its loop moved with the `rate` change and clipped to the `frameCount`
 * frames the zone kept. Values that are not numbers, and loops that keep no frame, are
 * dropped.
 */
export function fitRegionValues(
  region: PatchRegion,
  frameCount: number,
  rate: RateChange = { from: 1, to: 1 },
): FittedRegion {
  const changes: string[] = [];
  const fitted: PatchRegion = { ...region };
  for (const [field, label] of NOTE_FIELDS) {
    const value = region[field];
    if (value === undefined) continue;
    const note = fitNote(value, label, changes);
    if (note === undefined) delete fitted[field];
    else fitted[field] = note;
  }
  if (fitted.loKey !== undefined && fitted.hiKey !== undefined && fitted.loKey > fitted.hiKey) {
    changes.push(`key range ${fitted.loKey}–${fitted.hiKey} turned round`);
    [fitted.loKey, fitted.hiKey] = [fitted.hiKey, fitted.loKey];
  }
  if (region.loop) {
    const loop = fitLoop(region.loop, frameCount, rate, changes);
    if (loop) fitted.loop = loop;
    else delete fitted.loop;
  }
  return { region: fitted, changes };
}
