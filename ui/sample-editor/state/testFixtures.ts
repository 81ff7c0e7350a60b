// Small builders for editor-state tests: samples, load actions and documents.
import { createInitialState } from './initialState';
import { multisampleReducer } from './reducer';
import type { EditorMode, LoadFilePayload, MultisampleAction, MultisampleState } from './types';

export const fakeBuffer = (seconds = 1) =>
  ({
    duration: seconds,
    length: seconds * 44100,
    sampleRate: 44100,
    numberOfChannels: 1,
    getChannelData: () => new Float32Array(seconds * 44100),
  }) as unknown as AudioBuffer;

export function loadAction(
  name: string,
  options: { root?: number; seconds?: number; loaded?: boolean } & Partial<LoadFilePayload> = {},
): MultisampleAction {
  const { root, seconds = 1, loaded = true, ...rest } = options;
  return {
    type: 'LOAD_FILE',
    payload: {
      file: { name } as File,
      audioBuffer: loaded ? fakeBuffer(seconds) : null,
      metadata: { sampleRate: 44100, bitDepth: 16, channels: 1, duration: seconds, midiNote: root },
      ...rest,
    },
  };
}

/** A document in `mode` after the given actions. */
export function stateWith(mode: EditorMode, ...actions: MultisampleAction[]): MultisampleState {
  const start = { ...createInitialState('C3'), mode };
  return actions.reduce(multisampleReducer, start);
}

/** A list of samples at the given roots (1 s each unless said). */
export function listOf(mode: EditorMode, roots: number[], seconds = 1): MultisampleState {
  return stateWith(mode, ...roots.map((root, i) => loadAction(`s${i}.wav`, { root, seconds })));
}

export const roots = (state: MultisampleState) => state.multisampleFiles.map((f) => f.rootNote);
export const assigned = (state: MultisampleState) => state.multisampleFiles.map((f) => f.assigned);
