// The sample list of the multisample and kit modes: building samples, keeping the list
// sorted, choosing the assigned set, spreading roots and moving samples.
import {
  MULTISAMPLE_MAX_ASSIGNED,
  SAMPLE_DURATION_LIMIT,
  SAMPLE_DURATION_LIMIT_DOUBLE_SPEED,
} from './initialState';
import {
  isUsableRoot,
  midiNoteToName,
  parseRootNoteFromFileName,
  type MidiNoteMapping,
} from './notes';
import { without } from './without';
import type { DistributeRootNotesPayload, LoadFilePayload, MultisampleFile } from './types';

export const countsAsAssigned = (file: MultisampleFile) => file.assigned !== false;
export const assignedCount = (files: readonly MultisampleFile[]) =>
  files.filter(countsAsAssigned).length;

export const noteLabel = (root: number, mapping: MidiNoteMapping) =>
  root >= 0 ? midiNoteToName(root, mapping) : '';

/** Known roots ascending, unknown roots after them in their present order. */
export function sortByRoot(files: readonly MultisampleFile[]): MultisampleFile[] {
  return files
    .map((file, order) => ({ file, order }))
    .sort((a, b) => {
      const ra = a.file.rootNote < 0 ? Infinity : a.file.rootNote;
      const rb = b.file.rootNote < 0 ? Infinity : b.file.rootNote;
      return ra === rb ? a.order - b.order : ra - rb;
    })
    .map(({ file }) => file);
}

/** The sample a LOAD_FILE payload describes, or null when its metadata is unusable. */
export function buildSample(
  payload: LoadFilePayload,
  mapping: MidiNoteMapping,
): MultisampleFile | null {
  const metadata = payload.metadata;
  if (!metadata || typeof metadata.duration !== 'number' || Number.isNaN(metadata.duration)) {
    return null;
  }
  const name = payload.file?.name ?? '';
  const candidates = [
    payload.rootNoteOverride,
    metadata.midiNote,
    parseRootNoteFromFileName(name, mapping),
  ];
  const rootNote = candidates.find((n) => typeof n === 'number' && isUsableRoot(n)) ?? -1;
  const hasLoop = metadata.hasLoopData === true;
  return {
    file: payload.file ?? null,
    audioBuffer: payload.audioBuffer ?? null,
    name,
    isLoaded: !!payload.audioBuffer,
    rootNote,
    note: noteLabel(rootNote, mapping),
    inPoint: 0,
    outPoint: metadata.duration,
    loopStart: hasLoop ? (metadata.loopStart ?? -1) : -1,
    loopEnd: hasLoop ? (metadata.loopEnd ?? -1) : -1,
    ...(payload.hikeyOverride !== undefined ? { hikeyOverride: payload.hikeyOverride } : {}),
    originalBitDepth: metadata.bitDepth,
    originalSampleRate: metadata.sampleRate,
    ...(metadata.fileSampleRate ? { fileSampleRate: metadata.fileSampleRate } : {}),
    originalChannels: metadata.channels,
    fileSize: metadata.fileSize,
    duration: metadata.duration,
    isFloat: metadata.isFloat,
  };
}

/** Seconds of audio a sample contributes: its trimmed span, 0 when not loaded. */
export function sampleCost(file: MultisampleFile): number {
  if (!file.isLoaded || !file.duration) return 0;
  return (file.outPoint || file.duration) - (file.inPoint || 0);
}

/**
 * Picks which samples to export when there are more than fit: the lowest and highest
 * roots first, then the middle of the widest gap, within the duration budget.
 */
export function optimiseAssignments(
  files: readonly MultisampleFile[],
  pitchShiftOctaves: number,
): MultisampleFile[] {
  if (files.length <= MULTISAMPLE_MAX_ASSIGNED) return files.map((f) => ({ ...f, assigned: true }));
  const budget = pitchShiftOctaves > 0 ? SAMPLE_DURATION_LIMIT_DOUBLE_SPEED : SAMPLE_DURATION_LIMIT;
  const ranked = files.map((_, i) => i).sort((a, b) => files[a].rootNote - files[b].rootNote);
  const taken = new Set<number>();
  let used = 0;
  const take = (index: number) => {
    const cost = sampleCost(files[index]);
    if (used + cost > budget) return false;
    used += cost;
    taken.add(index);
    return true;
  };
  take(ranked[0]);
  const highest = ranked[ranked.length - 1];
  if (highest !== ranked[0] && taken.size < MULTISAMPLE_MAX_ASSIGNED) take(highest);
  while (taken.size < MULTISAMPLE_MAX_ASSIGNED && taken.size > 0) {
    const takenInOrder = ranked.filter((i) => taken.has(i));
    let candidate: number | undefined;
    let widest = -Infinity;
    for (let k = 0; k + 1 < takenInOrder.length; k++) {
      const low = files[takenInOrder[k]].rootNote;
      const high = files[takenInOrder[k + 1]].rootNote;
      const between = ranked.filter(
        (i) => !taken.has(i) && files[i].rootNote > low && files[i].rootNote < high,
      );
      if (between.length > 0 && high - low > widest) {
        widest = high - low;
        candidate = between[Math.floor(between.length / 2)];
      }
    }
    candidate ??= ranked.find((i) => !taken.has(i));
    if (candidate === undefined || !take(candidate)) break;
  }
  return files.map((f, i) => ({ ...f, assigned: taken.has(i) }));
}

/** New roots for the whole list; the list comes back in its new root order. */
export function distributeRootNotes(
  files: readonly MultisampleFile[],
  payload: DistributeRootNotesPayload,
  mapping: MidiNoteMapping,
): MultisampleFile[] {
  const ordered = files
    .map((file, order) => ({ file, order }))
    .sort((a, b) => a.file.rootNote - b.file.rootNote || a.order - b.order)
    .map(({ file }) => file);
  const count = ordered.length;
  let previous = -Infinity;
  return ordered.map((file, i) => {
    let root = file.rootNote;
    if (payload.mode === 'scale') {
      if (i < payload.notes.length) root = payload.notes[i];
    } else {
      const step = count > 1 ? (payload.endNote - payload.startNote) / (count - 1) : 0;
      root = Math.min(
        127 - (count - 1 - i),
        Math.max(Math.round(payload.startNote + step * i), previous + 1),
      );
      previous = root;
    }
    return { ...without(file, 'hikeyOverride'), rootNote: root, note: noteLabel(root, mapping) };
  });
}

export interface ReorderResult {
  files: MultisampleFile[];
  selected: number | null;
}

/** Moves one sample; the selection follows the sample it was on. Null when nothing moves. */
export function reorderSamples(
  files: readonly MultisampleFile[],
  selected: number | null,
  fromIndex: number,
  toIndex: number,
): ReorderResult | null {
  const inside = (i: number) => Number.isInteger(i) && i >= 0 && i < files.length;
  if (!inside(fromIndex) || !inside(toIndex) || fromIndex === toIndex) return null;
  const next = files.slice();
  const [moved] = next.splice(fromIndex, 1);
  next.splice(toIndex, 0, moved);
  let selection = selected;
  if (selection === fromIndex) selection = toIndex;
  else if (selection !== null) {
    if (selection > fromIndex) selection -= 1;
    if (selection >= toIndex) selection += 1;
  }
  return { files: next, selected: selection };
}
