// The editor's loader: each file is recognised (OP-1 drum preset, TNGE single sample or
// multisample, plain audio), decoded and sent to the document as actions, one after the other.
import {
  type LeftOutFile,
  hasTngeChunk,
  leftOutFile,
  parseWavHeader,
  readTngeMetadata,
  isPlayMode,
  findHikeyOverrides,
  zonesNeedAdjustment,
} from '../../audio';
import {
  DEFAULT_PRESET_NAME,
  DEFAULT_ROOT_NOTE,
  KIT_MAX_FILES,
  MULTISAMPLE_MAX_FILES,
} from '../state/initialState';
import type { MidiNoteMapping } from '../state/notes';
import type { EditorMode, MultisampleAction, MultisampleState } from '../state/types';
import { type BytesDecoder, decodeBytesForEditor } from './decodeForEditor';
import { importOp1DrumKit, isOp1DrumKit } from './op1Import';
import { importTngeMultisample } from './tngeImport';

export const ZONES_ADJUSTED_TITLE = 'Zone ranges adjusted';
export const ZONES_ADJUSTED_TEXT =
  'Some zone ranges in this file were adjusted on import so every zone keeps its root note and key coverage stays gap-free. Check the Range column before re-exporting.';
const MAX_IMPORTED_REGIONS = 8;

export interface LoadContext {
  state: MultisampleState;
  dispatch(action: MultisampleAction): void;
  decode: BytesDecoder;
  /** A notice for the user (title, text). */
  notify?(title: string, text: string): void;
}

export interface LoadOutcome {
  loaded: number;
  /** The files that could not be opened, each with its reason; the others were loaded. */
  leftOut: LeftOutFile[];
  kinds: Set<'audio_file' | 'op1_drum_kit' | 'tnge_multisample'>;
  /** The limit message when the editor was already full. */
  limitMessage: string | null;
  plainLoaded: number;
}

/** The editor mode a TNGE play mode opens in. */
export function modeForPlayMode(playMode: unknown): EditorMode {
  if (playMode === 'loop') return 'loop';
  if (playMode === 'key' || playMode === 'legato') return 'pitched';
  return 'single';
}

const placeholder = (name: string) => new File([], name);

/** A file's name without its extension ("song.wav" → "song"), for naming what is saved. */
export function nameWithoutExtension(fileName: string): string {
  return fileName.replace(/\.[^./\\]+$/, '').trim();
}

export async function loadFilesIntoEditor(
  files: readonly File[],
  context: LoadContext,
): Promise<LoadOutcome> {
  const { state } = context;
  const limit = state.mode === 'kit' ? KIT_MAX_FILES : MULTISAMPLE_MAX_FILES;
  const outcome: LoadOutcome = {
    loaded: 0,
    leftOut: [],
    kinds: new Set(),
    limitMessage: null,
    plainLoaded: 0,
  };
  if (
    (state.mode === 'multisample' || state.mode === 'kit') &&
    state.multisampleFiles.length >= limit
  ) {
    outcome.limitMessage = `Maximum ${limit} samples allowed in ${state.mode} mode`;
    return outcome;
  }
  for (const file of files) {
    try {
      await loadOne(file, state, context, outcome);
    } catch (error) {
      // One file that cannot be opened leaves the others to load; it is named with its reason.
      console.warn('Error loading files:', error);
      outcome.leftOut.push(leftOutFile(file.name, error));
    }
  }
  return outcome;
}

/**
 * A mode that plays one sample takes that sample's own root note (its "smpl" unity note or its
 * device record's), so a save keeps it. In One-shot and Loop, which show no root of their own, a
 * sample without one plays and saves at the device's default C4; in Key mode the root the user
 * chose stays.
 */
function takeSampleRoot(
  dispatch: LoadContext['dispatch'],
  mode: EditorMode,
  root: number | undefined,
) {
  const known = typeof root === 'number' && root >= 0 && root <= 127;
  if (known && (mode === 'pitched' || mode === 'single' || mode === 'loop'))
    dispatch({ type: 'SET_ROOT_NOTE', payload: root });
  else if (!known && (mode === 'single' || mode === 'loop'))
    dispatch({ type: 'SET_ROOT_NOTE', payload: DEFAULT_ROOT_NOTE });
}

async function loadOne(
  file: File,
  state: MultisampleState,
  context: LoadContext,
  outcome: LoadOutcome,
): Promise<void> {
  const { dispatch, decode } = context;
  const mapping: MidiNoteMapping = state.midiNoteMapping;
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (isOp1DrumKit(bytes)) {
    const kit = importOp1DrumKit(bytes, file.name);
    dispatch({ type: 'CLEAR_ALL_FILES' });
    dispatch({ type: 'SET_MODE', payload: 'multisample' });
    for (const sample of kit.samples) {
      dispatch({
        type: 'LOAD_FILE',
        payload: {
          file: placeholder(sample.name),
          audioBuffer: sample.audioBuffer,
          metadata: sample.metadata,
          rootNoteOverride: 60 + sample.keyIndex,
        },
      });
    }
    dispatch({ type: 'SET_PRESET_NAME', payload: kit.name });
    outcome.loaded += kit.samples.length;
    outcome.kinds.add('op1_drum_kit');
    return;
  }
  if (hasTngeChunk(bytes)) {
    const metadata = await readTngeMetadata(bytes);
    const regions = Array.isArray(metadata?.regions) ? metadata.regions : [];
    const playMode = metadata?.['sound.playmode'];
    if (metadata && (metadata['sample.mode'] === 'single' || regions.length === 0)) {
      const info = await decodeBytesForEditor(bytes, file.name, decode);
      const loopStart = metadata['sound.loopstart'];
      const loopEnd = metadata['sound.loopend'];
      if (
        !info.hasLoopData &&
        typeof loopStart === 'number' &&
        typeof loopEnd === 'number' &&
        loopStart >= 0 &&
        loopEnd > loopStart
      ) {
        // The sample keeps the loop the device stored, in seconds of the file's own rate.
        const rate = parseWavHeader(bytes)?.sampleRate || info.sampleRate;
        Object.assign(info, {
          loopStart: loopStart / rate,
          loopEnd: loopEnd / rate,
          hasLoopData: true,
        });
      }
      dispatch({ type: 'SET_TNGE_METADATA', payload: metadata });
      dispatch({ type: 'SET_MODE', payload: modeForPlayMode(playMode) });
      if (isPlayMode(playMode)) dispatch({ type: 'SET_PLAY_MODE', payload: playMode });
      const root = metadata['sound.rootnote'];
      dispatch({
        type: 'LOAD_FILE',
        payload: {
          file,
          audioBuffer: info.audioBuffer,
          metadata: info,
          ...(typeof root === 'number' ? { rootNoteOverride: root } : {}),
        },
      });
      takeSampleRoot(
        dispatch,
        modeForPlayMode(playMode),
        typeof root === 'number' ? root : info.midiNote,
      );
      dispatch({ type: 'SET_PRESET_NAME', payload: file.name.replace(/\.wav$/i, '') });
      outcome.loaded++;
      outcome.kinds.add('audio_file');
      return;
    }
    const imported = await importTngeMultisample(bytes, file.name, decode, mapping);
    dispatch({ type: 'CLEAR_ALL_FILES' });
    dispatch({ type: 'SET_TNGE_METADATA', payload: metadata });
    const target: EditorMode =
      imported.regions.length === 1
        ? modeForPlayMode(playMode)
        : playMode === 'oneshot'
          ? 'kit'
          : 'multisample';
    dispatch({ type: 'SET_MODE', payload: target });
    if (isPlayMode(playMode)) dispatch({ type: 'SET_PLAY_MODE', payload: playMode });
    const taken = imported.regions.slice(0, MAX_IMPORTED_REGIONS);
    const overrides =
      target === 'multisample' ? findHikeyOverrides(taken) : new Map<number, number>();
    if (target === 'multisample' && zonesNeedAdjustment(taken))
      context.notify?.(ZONES_ADJUSTED_TITLE, ZONES_ADJUSTED_TEXT);
    if (imported.skippedRegions > 0)
      context.notify?.(
        'Some regions skipped',
        `${imported.skippedRegions} of ${imported.totalRegions} regions in ${file.name} point outside the file's audio and were left out.`,
      );
    taken.forEach((region, i) => {
      dispatch({
        type: 'LOAD_FILE',
        payload: {
          file: placeholder(region.name),
          audioBuffer: region.audioBuffer,
          metadata: region.metadata,
          rootNoteOverride: region.rootNote,
          ...(overrides.has(i) ? { hikeyOverride: overrides.get(i) } : {}),
        },
      });
    });
    dispatch({ type: 'SET_PRESET_NAME', payload: imported.name });
    outcome.loaded += taken.length;
    outcome.kinds.add('tnge_multisample');
    return;
  }
  const info = await decodeBytesForEditor(bytes, file.name, decode);
  dispatch({
    type: 'LOAD_FILE',
    payload: { file, audioBuffer: info.audioBuffer, metadata: info },
  });
  // An unnamed document takes the name of the first audio file loaded into it, so saving
  // "song.wav" offers "song.wav" rather than the placeholder name.
  const base = nameWithoutExtension(file.name);
  if (outcome.loaded === 0 && state.presetName === DEFAULT_PRESET_NAME && base !== '')
    dispatch({ type: 'SET_PRESET_NAME', payload: base });
  takeSampleRoot(dispatch, state.mode, info.midiNote);
  outcome.loaded++;
  outcome.plainLoaded++;
  outcome.kinds.add('audio_file');
}
