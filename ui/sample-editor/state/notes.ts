// Note names under the user's octave convention, and root notes read from file names.
import { type MidiNoteMapping, NOTE_NAMES, midiNoteToName as nameUnderMapping } from '../../audio';

export type { MidiNoteMapping };

export const MIDI_NOTE_NAMES = NOTE_NAMES;
export const MIDI_NOTE_MAPPING_KEY = 'tamblewick_midi_note_mapping';

const SEMITONES: Record<string, number> = {
  C: 0,
  'C#': 1,
  DB: 1,
  D: 2,
  'D#': 3,
  EB: 3,
  E: 4,
  F: 5,
  'F#': 6,
  GB: 6,
  G: 7,
  'G#': 8,
  AB: 8,
  A: 9,
  'A#': 10,
  BB: 10,
  B: 11,
};

/** Semitone of a note name such as "Db" or "D#" (upper-cased lookup), or undefined. */
export function noteNameToSemitone(name: string): number | undefined {
  return SEMITONES[name.toUpperCase()];
}

export function getMidiNoteMapping(): MidiNoteMapping {
  try {
    const stored = localStorage.getItem(MIDI_NOTE_MAPPING_KEY);
    return stored === 'C3' || stored === 'C4' ? stored : 'C4';
  } catch {
    return 'C4';
  }
}

export function setMidiNoteMapping(mapping: MidiNoteMapping): void {
  try {
    localStorage.setItem(MIDI_NOTE_MAPPING_KEY, mapping);
  } catch {
    // A private window without storage keeps the choice for this run only.
  }
}

export function midiNoteToName(note: number, mapping: MidiNoteMapping = 'C3'): string {
  return nameUnderMapping(note, mapping);
}

const octaveOffset = (mapping: MidiNoteMapping) => (mapping === 'C3' ? -2 : -1);

/** "C#3", "eb-1"... to a MIDI note; anything unreadable gives 60. */
export function parseNoteName(text: string, mapping: MidiNoteMapping = 'C3'): number {
  const match = /^([A-Ga-g])([#b]?)(-?\d+)$/.exec(text.trim());
  if (!match) return 60;
  const semitone = noteNameToSemitone(match[1] + match[2]);
  if (semitone === undefined) return 60;
  return semitone + (Number(match[3]) - octaveOffset(mapping)) * 12;
}

const ROOT_MIN = 24;
const ROOT_MAX = 108;
export const isUsableRoot = (note: number) =>
  Number.isInteger(note) && note >= ROOT_MIN && note <= ROOT_MAX;

/**
 * The root note a file name announces ("Strings C1.wav", "Piano-060.wav"), or −1. Only the
 * first note-like token counts, so "Bass 2 A1" has no root: its first token is 2.
 */
export function parseRootNoteFromFileName(fileName: string, mapping: MidiNoteMapping): number {
  const stem = fileName.replace(/\.[^./\\]*$/, '');
  const token = /(?<![A-Za-z0-9])([A-Ga-g][b#]?\d(?!\d)|\d{1,3}(?!\d))/.exec(stem);
  if (!token) return -1;
  const text = token[1];
  const note = /^\d/.test(text) ? Number(text) : parseNoteName(text, mapping);
  return isUsableRoot(note) ? note : -1;
}
