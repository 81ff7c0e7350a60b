// The saved form of an editor session and how a saved session comes back.
import type { RecoverableSession, SessionAudioItem } from '../../core';
import {
  EDITOR_MODES,
  type MultisampleFile,
  type MultisampleSessionState,
  type MultisampleState,
} from './types';
import { slotKey } from './modeSwitch';
import { isListMode } from './initialState';
import { without } from './without';
import { audioKeyOf, audioParts } from './sessionAudio';
import { describeEditorSession } from './sessionRestore';

/** The samples the current mode works on. */
export function activeFilesOf(state: MultisampleState): MultisampleFile[] {
  const slot = slotKey(state.mode);
  if (slot) return state[slot] ? [state[slot]] : [];
  return state.multisampleFiles;
}

/**
 * The stored record, which names each sample's audio by key, and the audio it refers to;
 * live objects (buffers, files) are left out and audio is read out only if it is written.
 */
export function buildMultisampleSession(state: MultisampleState): {
  record: MultisampleSessionState;
  audio: SessionAudioItem[];
} {
  const audio: SessionAudioItem[] = [];
  const files = activeFilesOf(state).map((f) => {
    const saved: MultisampleFile = {
      ...without(f, 'serialisedAudioBuffer'),
      audioBuffer: null,
      file: null,
    };
    const buffer = f.audioBuffer;
    const legacy = f.serialisedAudioBuffer;
    if (buffer) {
      saved.audioKey = audioKeyOf(buffer);
      audio.push({ key: saved.audioKey, parts: () => audioParts(buffer) });
    } else if (legacy) {
      saved.audioKey = audioKeyOf(legacy);
      audio.push({ key: saved.audioKey, parts: () => audioParts(legacy) });
    } else if (f.audioKey) {
      // Restored from a session and not decoded yet: its record is still stored.
      audio.push({ key: f.audioKey });
    }
    return saved;
  });
  return {
    record: {
      mode: state.mode,
      files,
      zones: state.multisampleFiles.map((f) => ({ rootNote: f.rootNote, assigned: f.assigned })),
      settings: { presetName: state.presetName, outputSettings: state.outputSettings },
    },
    audio,
  };
}

export const describeMultisampleSession = (count: number, state: MultisampleState) =>
  describeEditorSession(count, state.mode);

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
