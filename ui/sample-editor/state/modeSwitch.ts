// Switching the editor mode: per-mode names and output settings, envelope defaults, and
// carrying the current sample across.
import { assignedCount, sortByRoot } from './fileList';
import {
  DEFAULT_PRESET_NAME,
  FACTORY_OUTPUT_SETTINGS,
  MULTISAMPLE_MAX_ASSIGNED,
  isListMode,
  modeFileLimit,
} from './initialState';
import { without } from './without';
import type { EditorMode, GlobalParams, MultisampleFile, MultisampleState } from './types';

type SlotKey = 'singleFile' | 'loopFile' | 'pitchedFile';

export function slotKey(mode: EditorMode): SlotKey | null {
  if (mode === 'single') return 'singleFile';
  if (mode === 'loop') return 'loopFile';
  if (mode === 'pitched') return 'pitchedFile';
  return null;
}

function paramsForMode(mode: EditorMode, params: GlobalParams): GlobalParams {
  const next: GlobalParams = { ...params, attack: 0 };
  switch (mode) {
    case 'single':
      return { ...next, release: 255, playMode: 'oneshot' };
    case 'loop':
      return { ...next, release: 127, playMode: 'loop' };
    case 'pitched':
      return { ...without(next, 'playMode'), release: 15, legato: false };
    case 'multisample':
      return { ...next, release: 15, playMode: 'key' };
    case 'kit':
      return { ...next, release: 255, playMode: 'oneshot' };
  }
}

function carry(
  state: MultisampleState,
  from: EditorMode,
  to: EditorMode,
): Partial<MultisampleState> {
  const fromSlot = slotKey(from);
  const toSlot = slotKey(to);
  if (fromSlot && isListMode(to)) {
    const sample = state[fromSlot];
    if (!sample || state.multisampleFiles.length >= modeFileLimit(to)) return {};
    const carried: MultisampleFile = {
      ...sample,
      assigned: assignedCount(state.multisampleFiles) < MULTISAMPLE_MAX_ASSIGNED,
    };
    const files = sortByRoot([...state.multisampleFiles, carried]);
    return {
      multisampleFiles: files,
      selectedMultisampleIndex: files.indexOf(carried),
      [fromSlot]: null,
    };
  }
  if (fromSlot && toSlot) return { [toSlot]: state[fromSlot], [fromSlot]: null };
  if (isListMode(from) && toSlot && state.multisampleFiles.length === 1) {
    return {
      [toSlot]: without(state.multisampleFiles[0], 'assigned'),
      multisampleFiles: [],
      selectedMultisampleIndex: null,
    };
  }
  return {};
}

export function switchMode(
  state: MultisampleState,
  to: EditorMode,
  carrySample: boolean,
): MultisampleState {
  const from = state.mode;
  const saved = state.savedModeSettings[to];
  const next: MultisampleState = {
    ...state,
    mode: to,
    savedModeSettings: {
      ...state.savedModeSettings,
      [from]: {
        presetName: state.presetName,
        outputSettings: state.outputSettings,
        ...(state.deviceOrigin ? { deviceOrigin: state.deviceOrigin } : {}),
      },
    },
    presetName: saved?.presetName ?? DEFAULT_PRESET_NAME,
    outputSettings: saved?.outputSettings ?? { ...FACTORY_OUTPUT_SETTINGS },
    deviceOrigin: saved?.deviceOrigin ?? null,
    globalParams: paramsForMode(to, state.globalParams),
  };
  return carrySample && from !== to ? { ...next, ...carry(state, from, to) } : next;
}
