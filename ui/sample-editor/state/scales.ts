// Kit scales and the pad notes they give, the device's default pad notes, play modes.

export type KitScaleType =
  | 'chromatic'
  | 'major'
  | 'minor'
  | 'dorian'
  | 'phrygian'
  | 'lydian'
  | 'mixolydian'
  | 'locrian'
  | 'major_pentatonic'
  | 'minor_pentatonic';

export const KIT_SCALES: Record<KitScaleType, { label: string; steps: readonly number[] }> = {
  chromatic: { label: 'Chromatic (12T)', steps: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11] },
  major: { label: 'Major', steps: [0, 2, 4, 5, 7, 9, 11] },
  minor: { label: 'Minor', steps: [0, 2, 3, 5, 7, 8, 10] },
  dorian: { label: 'Dorian', steps: [0, 2, 3, 5, 7, 9, 10] },
  phrygian: { label: 'Phrygian', steps: [0, 1, 3, 5, 7, 8, 10] },
  lydian: { label: 'Lydian', steps: [0, 2, 4, 6, 7, 9, 11] },
  mixolydian: { label: 'Mixolydian', steps: [0, 2, 4, 5, 7, 9, 10] },
  locrian: { label: 'Locrian', steps: [0, 1, 3, 5, 6, 8, 10] },
  major_pentatonic: { label: 'Major Pentatonic', steps: [0, 2, 4, 7, 9] },
  minor_pentatonic: { label: 'Minor Pentatonic', steps: [0, 3, 5, 7, 10] },
};

/** Pads 1–9 play 60–68 and pads 10–12 play 57–59 on the device. */
export const KIT_PAD_MIDI_NOTES: readonly number[] = [
  60, 61, 62, 63, 64, 65, 66, 67, 68, 57, 58, 59,
];

/** Twelve pad notes: the pad at `rootPad` plays the root, earlier pads go down the scale. */
export function computeKitPadNotes(
  scaleRoot: number,
  scaleType: KitScaleType,
  rootPad = 3,
): number[] {
  const steps = (KIT_SCALES[scaleType] ?? KIT_SCALES.chromatic).steps;
  const length = steps.length;
  return Array.from({ length: 12 }, (_, pad) => {
    const d = pad - rootPad;
    const c = ((d % length) + length) % length;
    const octave = (d - c) / length;
    return scaleRoot + 12 * octave + steps[c];
  });
}

/** The first `count` notes from `startNote` upward (≤ 127) that lie in the scale. */
export function scaleNotesFrom(
  rootPitchClass: number,
  scaleType: KitScaleType,
  startNote: number,
  count: number,
): number[] {
  const steps = new Set((KIT_SCALES[scaleType] ?? KIT_SCALES.chromatic).steps);
  const notes: number[] = [];
  for (let note = startNote; note <= 127 && notes.length < count; note++) {
    if (steps.has((((note - rootPitchClass) % 12) + 12) % 12)) notes.push(note);
  }
  return notes;
}
