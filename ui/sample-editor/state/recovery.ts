// The saved form of an editor session and how a saved session comes back.
import { serialiseAudioBuffer } from '../../audio';
import type { RecoverableSession } from '../../core';
import {
  EDITOR_MODES,
  type MultisampleFile,
  type MultisampleSessionState,
  type MultisampleState,
} from './types';
import { slotKey } from './modeSwitch';
import { isListMode } from './initialState';
import { without } from './without';

/** The samples the current mode works on. */
export function activeFilesOf(state: MultisampleState): MultisampleFile[] {
  const slot = slotKey(state.mode);
  if (slot) return state[slot] ? [state[slot]] : [];
  return state.multisampleFiles;
}

/** The stored record: audio serialised, live objects (buffers, files) left out. */
export function buildMultisampleSession(state: MultisampleState): MultisampleSessionState {
  return {
    mode: state.mode,
    files: activeFilesOf(state).map((f) => {
      const serialised =
        f.serialisedAudioBuffer ??
        (f.audioBuffer ? serialiseAudioBuffer(f.audioBuffer) : undefined);
      return {
        ...f,
        audioBuffer: null,
        file: null,
        ...(serialised ? { serialisedAudioBuffer: serialised } : {}),
      };
    }),
    zones: state.multisampleFiles.map((f) => ({ rootNote: f.rootNote, assigned: f.assigned })),
    settings: { presetName: state.presetName, outputSettings: state.outputSettings },
  };
}

export const describeMultisampleSession = (count: number, state: MultisampleState) =>
  `${count} files loaded in ${state.mode} mode`;

export function recoverSession(
  state: MultisampleState,
  session: RecoverableSession<Partial<MultisampleSessionState>>,
): MultisampleState {
  if (session?.metadata?.type !== 'multisample') return state;
  const saved = session.state ?? {};
  const mode = saved.mode && EDITOR_MODES.includes(saved.mode) ? saved.mode : state.mode;
  const files: MultisampleFile[] = (Array.isArray(saved.files) ? saved.files : []).map((f) => ({
    ...f,
    audioBuffer: null,
    file: null,
    isLoaded: false,
  }));
  const globalParams = without(state.globalParams, 'playMode');
  const slot = slotKey(mode);
  return {
    ...state,
    mode,
    globalParams,
    singleFile: slot === 'singleFile' ? (files[0] ?? null) : state.singleFile,
    loopFile: slot === 'loopFile' ? (files[0] ?? null) : state.loopFile,
    pitchedFile: slot === 'pitchedFile' ? (files[0] ?? null) : state.pitchedFile,
    multisampleFiles: isListMode(mode) ? files : [],
    outputSettings: saved.settings?.outputSettings ?? state.outputSettings,
    presetName: saved.settings?.presetName ?? state.presetName,
    selectedMultisampleIndex: null,
    playingFileIndices: new Set(),
  };
}
