// The kit's 4 × 3 pad grid: root-pad labels, which sample a pad holds, scale-root moves and
// long an editor pad shows as playing.
import type { MidiNoteMapping } from '../state/notes';

/** Labels of the root-pad choice by `kitRootPad` 0–11 (the scale order of the pads). */
export const ROOT_PAD_LABELS = ['.', '0', 'ENTER', '1', '2', '3', '4', '5', '6', '7', '8', '9'];
export const KIT_EXPORT_LIMIT = 8;

/**
 * The first list sample on `note`, or −1. `padRoots` are the kit's notes per list position
 * (`kitPadRoots`), so a sample without a root shows on the pad the export will put it on.
 */
export function padSampleIndex(padRoots: readonly number[], note: number): number {
  return padRoots.indexOf(note);
}

/** The note of pitch class `pitchClass` nearest to `current` (same, lower or upper octave). */
export function nearestRootOfPitchClass(current: number, pitchClass: number): number {
  const base = Math.floor(current / 12) * 12 + pitchClass;
  const candidates = [base - 12, base, base + 12].filter((n) => n >= 0 && n <= 127);
  return candidates.reduce((best, n) =>
    Math.abs(n - current) < Math.abs(best - current) ? n : best,
  );
}

export function noteOctave(note: number, mapping: MidiNoteMapping): number {
  return Math.floor(note / 12) - (mapping === 'C4' ? 1 : 2);
}

/** The root moved by whole octaves, or unchanged when that leaves octaves −2…8 or 0…127. */
export function shiftRootByOctave(root: number, by: number, mapping: MidiNoteMapping): number {
  const next = root + by * 12;
  const octave = noteOctave(next, mapping);
  return next < 0 || next > 127 || octave < -2 || octave > 8 ? root : next;
}

/** Milliseconds an editor pad stays lit: its span plus its release tail. */
export function editorPadPlayMs(seconds: number, release: number): number {
  return seconds * 1000 + (release / 255) * 2000;
}
