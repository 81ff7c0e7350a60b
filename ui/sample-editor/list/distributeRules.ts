// The "Distribute" tool's arithmetic: the chromatic range check, the scale notes and hints.
import { KIT_SCALES, type KitScaleType, scaleNotesFrom } from '../state/scales';

export const NOTE_MIN = 24;
export const NOTE_MAX = 108;

export interface DistributeCheck {
  text: string;
  error: boolean;
  canApply: boolean;
}

export function chromaticCheck(
  from: number,
  to: number,
  count: number,
  noteName: (n: number) => string,
): DistributeCheck {
  if (to - from < count - 1) {
    return {
      text: `Range too narrow for ${count} samples (need at least ${count - 1} semitones)`,
      error: true,
      canApply: false,
    };
  }
  return {
    text: `${count} samples from ${noteName(from)} to ${noteName(to)}`,
    error: false,
    canApply: from < to,
  };
}

export function scaleCheck(
  notes: readonly number[],
  count: number,
  scale: KitScaleType,
): DistributeCheck {
  if (notes.length < count) {
    return {
      text: `Only ${notes.length} in-scale notes available (need ${count})`,
      error: true,
      canApply: false,
    };
  }
  return {
    text: `${count} samples across ${KIT_SCALES[scale].label}`,
    error: false,
    canApply: true,
  };
}

export const scaleNotes = (root: number, scale: KitScaleType, start: number, count: number) =>
  scaleNotesFrom(root, scale, start, count);

/** The start moved down to the nearest note of `pitchClass` (an octave up below 24, at most 108). */
export function startForRoot(start: number, pitchClass: number): number {
  let note = start - ((((start - pitchClass) % 12) + 12) % 12);
  if (note < NOTE_MIN) note += 12;
  return Math.min(NOTE_MAX, note);
}
