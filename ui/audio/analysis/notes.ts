// Note names and frequency ↔ MIDI note conversions (A = 440 Hz = note 69).

export type MidiNoteMapping = 'C3' | 'C4';

export const NOTE_NAMES = [
  'C',
  'C#',
  'D',
  'D#',
  'E',
  'F',
  'F#',
  'G',
  'G#',
  'A',
  'A#',
  'B',
] as const;

export function frequencyToMidiNote(frequency: number): number {
  if (!(frequency > 0)) return 0;
  return Math.round(12 * Math.log2(frequency / 440) + 69);
}

export function midiNoteToFrequency(note: number): number {
  return 440 * 2 ** ((note - 69) / 12);
}

/** Deviation of `frequency` from `note`, in whole cents. */
export function centsOffFromNote(frequency: number, note: number): number {
  const reference = midiNoteToFrequency(note);
  if (!(frequency > 0) || !(reference > 0)) return 0;
  return Math.round(1200 * Math.log2(frequency / reference));
}

/** Sharp name plus octave; under "C4" note 60 is "C4", under "C3" it is "C3". */
export function midiNoteToName(note: number, mapping: MidiNoteMapping = 'C4'): string {
  const pitchClass = ((note % 12) + 12) % 12;
  const octave = Math.floor(note / 12) - (mapping === 'C3' ? 2 : 1);
  return `${NOTE_NAMES[pitchClass]}${octave}`;
}
