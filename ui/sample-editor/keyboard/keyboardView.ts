// What the on-screen keyboard shows and takes, apart from drawing it: how many samples are
// loaded, whether the ranges can be reset, each key's spoken name and C label, and what a
// drop on a key holds (a list row moved, or audio files).
import { isAudioFile, SAMPLE_ROW_DRAG_TYPE } from '../loading/audioFiles';
import type { MidiNoteMapping } from '../state/notes';
import type { EditorMode, MultisampleFile } from '../state/types';

/** Loaded samples: the list's in the multisample and kit modes, else the mode's one file. */
export function loadedSampleCount(state: {
  mode: EditorMode;
  multisampleFiles: readonly Pick<MultisampleFile, 'isLoaded'>[];
  singleFile: Pick<MultisampleFile, 'isLoaded'> | null;
  loopFile: Pick<MultisampleFile, 'isLoaded'> | null;
  pitchedFile: Pick<MultisampleFile, 'isLoaded'> | null;
}): number {
  if (state.mode === 'multisample' || state.mode === 'kit')
    return state.multisampleFiles.filter((f) => f.isLoaded).length;
  return [state.singleFile, state.loopFile, state.pitchedFile].filter((f) => f?.isLoaded).length;
}

/** "Reset Ranges" is offered in the multisample mode once a zone's top key was moved. */
export const offersRangeReset = (mode: EditorMode, zones: readonly { isOverridden: boolean }[]) =>
  mode === 'multisample' && zones.length >= 2 && zones.some((z) => z.isOverridden);

/** What a screen reader says of a key. */
export const keyAriaLabel = (name: string, mapped: boolean, playing: boolean) =>
  `${name}, ${mapped ? `sample loaded${playing ? ', playing' : ''}` : 'empty'}`;

/** The octave name printed on each C, in the chosen octave convention; other keys show none. */
export function cKeyLabel(note: number, mapping: MidiNoteMapping): string | null {
  if (note % 12 !== 0) return null;
  return `C${Math.floor(note / 12) - (mapping === 'C4' ? 1 : 2)}`;
}

/** A drop on a key: a list row (its file's index), the audio files among the dropped, or none. */
export function droppedOnKey(
  data: Pick<DataTransfer, 'getData' | 'files'>,
): { kind: 'row'; fileIndex: number } | { kind: 'files'; files: File[] } | null {
  const row = data.getData(SAMPLE_ROW_DRAG_TYPE);
  if (row !== '' && Number.isInteger(Number(row))) return { kind: 'row', fileIndex: Number(row) };
  const files = Array.from(data.files).filter(isAudioFile);
  return files.length > 0 ? { kind: 'files', files } : null;
}
