// Where each MIDI key sits on the on-screen keyboard, and the computer keys that play it.
export const WHITE_KEY_WIDTH = 24;
export const WHITE_KEY_HEIGHT = 120;
export const BLACK_KEY_WIDTH = 14;
export const BLACK_KEY_HEIGHT = 75;
export const OCTAVE_WIDTH = 168;

const BLACK_OFFSETS: Record<number, number> = { 1: 17, 3: 41, 6: 89, 8: 113, 10: 137 };
const WHITE_INDEX: Record<number, number> = { 0: 0, 2: 1, 4: 2, 5: 3, 7: 4, 9: 5, 11: 6 };

export function isBlackKey(note: number): boolean {
  return ((note % 12) + 12) % 12 in BLACK_OFFSETS;
}

/** Left edge of key `note` from the keyboard's left edge (key 0 sits at 0). */
export function keyX(note: number): number {
  const octave = Math.floor((note - 24) / 12);
  const pitchClass = (((note - 24) % 12) + 12) % 12;
  const origin = (octave + 2) * OCTAVE_WIDTH;
  return pitchClass in BLACK_OFFSETS
    ? origin + BLACK_OFFSETS[pitchClass]
    : origin + WHITE_KEY_WIDTH * WHITE_INDEX[pitchClass];
}

export function keyWidth(note: number): number {
  return isBlackKey(note) ? BLACK_KEY_WIDTH : WHITE_KEY_WIDTH;
}

/** The x between key `note` and the next one: the midpoint of the right edge and the next left edge. */
export function keyBoundaryX(note: number): number {
  const right = keyX(note) + keyWidth(note);
  if (note >= 127) return right;
  return (right + keyX(note + 1)) / 2;
}

export const KEYBOARD_WIDTH = keyBoundaryX(127);

/** The key whose boundary lies nearest to `x`, kept within lo … hi. */
export function nearestBoundaryKey(x: number, lo: number, hi: number): number {
  let best = lo;
  for (let key = lo; key <= hi; key++) {
    if (Math.abs(keyBoundaryX(key) - x) < Math.abs(keyBoundaryX(best) - x)) best = key;
  }
  return best;
}

/** Scroll position that centres the given computer-keyboard octave in a view of `width`. */
export function octaveScrollLeft(octave: number, width: number): number {
  return Math.max(0, (octave + 2) * OCTAVE_WIDTH - width / 2 + OCTAVE_WIDTH / 2);
}

export type KeyboardLayout = 'qwerty' | 'qwertz' | 'azerty';
export const KEYBOARD_LAYOUT_KEY = 'tamblewick_keyboard_layout';
export const KEYBOARD_LAYOUT_EVENT = 'keyboard-layout-changed';
export const MIDI_CHANNEL_KEY = 'midi-channel';

/** Physical key codes playing semitones 0–11 of the current octave. */
export const NOTE_KEY_CODES = [
  'KeyA',
  'KeyW',
  'KeyS',
  'KeyE',
  'KeyD',
  'KeyF',
  'KeyT',
  'KeyG',
  'KeyY',
  'KeyH',
  'KeyU',
  'KeyJ',
] as const;
export const OCTAVE_DOWN_CODE = 'KeyZ';
export const OCTAVE_UP_CODE = 'KeyX';
export const MIN_OCTAVE = -2;
export const MAX_OCTAVE = 8;
export const START_OCTAVE = 3;

const LAYOUT_LETTERS: Record<KeyboardLayout, Partial<Record<string, string>>> = {
  qwerty: {},
  qwertz: { KeyY: 'Z', KeyZ: 'Y' },
  azerty: { KeyA: 'Q', KeyW: 'Z', KeyZ: 'W' },
};

export function parseKeyboardLayout(value: unknown): KeyboardLayout {
  return value === 'qwertz' || value === 'azerty' ? value : 'qwerty';
}

export function readKeyboardLayout(storage: Pick<Storage, 'getItem'> | null): KeyboardLayout {
  try {
    return parseKeyboardLayout(storage?.getItem(KEYBOARD_LAYOUT_KEY));
  } catch {
    return 'qwerty';
  }
}

/** The letter printed on a physical key under a layout. */
export function keyLetter(code: string, layout: KeyboardLayout): string {
  return LAYOUT_LETTERS[layout][code] ?? code.replace(/^Key/, '');
}

/** MIDI note a computer key plays at `octave`, or none for other keys and notes above 127. */
export function computerKeyNote(code: string, octave: number): number | null {
  const semitone = (NOTE_KEY_CODES as readonly string[]).indexOf(code);
  if (semitone < 0) return null;
  const note = octave * 12 + 24 + semitone;
  return note >= 0 && note <= 127 ? note : null;
}

export interface KeyStripLabel {
  code: string;
  letter: string;
  note: number;
}

/** The letters shown over the current octave: only keys whose note exists. */
export function octaveStrip(octave: number, layout: KeyboardLayout): KeyStripLabel[] {
  return NOTE_KEY_CODES.flatMap((code) => {
    const note = computerKeyNote(code, octave);
    return note === null ? [] : [{ code, letter: keyLetter(code, layout), note }];
  });
}

export function shiftOctave(octave: number, by: number): number {
  return Math.min(MAX_OCTAVE, Math.max(MIN_OCTAVE, octave + by));
}
