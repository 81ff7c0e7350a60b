// Where files dropped on a keyboard key go, and which files are already loaded: pure rules
// the loader follows and tells the user about, so no dropped file is lost without a word.
import { isListMode, modeFileLimit } from '../state/initialState';
import { midiNoteToName } from '../state/notes';
import type { MultisampleFile, MultisampleState } from '../state/types';

export interface KeyPlacement {
  file: File;
  note: number;
}

export interface KeyDropPlan {
  placements: KeyPlacement[];
  /** What to tell the user when not every file found a key; null when all did. */
  notice: { title: string; message: string } | null;
}

const MAX_NOTE = 127;

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/**
 * Multisample mode: the first file goes on the key it was dropped on, each further one on the
 * next key up that is no sample's root yet, while the list has room. A mode of one sample
 * takes the first file. Every file left over is named in the notice with the reason.
 */
export function planKeyDrop(
  state: MultisampleState,
  note: number,
  files: readonly File[],
): KeyDropPlan {
  if (files.length === 0) return { placements: [], notice: null };
  const name = (n: number) => midiNoteToName(n, state.midiNoteMapping);
  if (!isListMode(state.mode)) {
    const placements = [{ file: files[0], note }];
    if (files.length === 1) return { placements, notice: null };
    return {
      placements,
      notice: {
        title: 'One sample in this mode',
        message: `This mode holds one sample, so only ${files[0].name} was loaded. Switch to Multisample to load ${plural(files.length, 'file')} onto the keyboard at once.`,
      },
    };
  }
  const limit = modeFileLimit(state.mode);
  const room = Math.max(0, limit - state.multisampleFiles.length);
  const taken = new Set(state.multisampleFiles.map((f) => f.rootNote));
  const placements: KeyPlacement[] = [];
  let key = note;
  for (const file of files) {
    if (placements.length >= room) break;
    // The key dropped on takes the first file even if a sample sits there: that was asked.
    while (placements.length > 0 && key <= MAX_NOTE && taken.has(key)) key++;
    if (key > MAX_NOTE) break;
    placements.push({ file, note: key });
    taken.add(key);
    key++;
  }
  const left = files.length - placements.length;
  if (left === 0) return { placements, notice: null };
  const why =
    placements.length >= room
      ? `the list holds at most ${limit} samples`
      : `no free key was left above ${name(placements.at(-1)?.note ?? note)}`;
  const loaded = placements.length
    ? `Loaded ${plural(placements.length, 'file')} from ${name(placements[0].note)}`
    : 'Nothing was loaded';
  return {
    placements,
    notice: {
      title: 'Not every file was loaded',
      message: `${loaded}; ${plural(left, 'file')} did not fit because ${why}.`,
    },
  };
}

const sameSource = (sample: MultisampleFile, file: File) =>
  sample.name === file.name && (sample.fileSize ?? sample.file?.size) === file.size;

/** Names of the files that are already in the editor's list (or twice in this load). */
export function alreadyLoaded(state: MultisampleState, files: readonly File[]): string[] {
  if (!isListMode(state.mode)) return [];
  const seen: MultisampleFile[] = [...state.multisampleFiles];
  const again: string[] = [];
  for (const file of files) {
    if (seen.some((s) => sameSource(s, file)) && !again.includes(file.name)) again.push(file.name);
    seen.push({ name: file.name, fileSize: file.size } as MultisampleFile);
  }
  return again;
}

/** The notice for files loaded a second time, or null. */
export function loadedAgainNotice(
  names: readonly string[],
): { title: string; message: string } | null {
  if (names.length === 0) return null;
  const list =
    names.length === 1 ? names[0] : `${names.slice(0, -1).join(', ')} and ${names.at(-1)}`;
  return {
    title: 'Loaded again',
    message: `${list} ${names.length === 1 ? 'was' : 'were'} already loaded and ${names.length === 1 ? 'is' : 'are'} now in the list twice. Remove the extra row if you did not mean to add ${names.length === 1 ? 'it' : 'them'} again.`,
  };
}
