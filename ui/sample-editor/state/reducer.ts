// The one reducer that changes the editor's document. It never throws: an action that
// does not apply returns the state unchanged (and says why on the console where useful).
import {
  assignedCount,
  buildSample,
  distributeRootNotes,
  noteLabel,
  optimiseAssignments,
  reorderSamples,
  sortByRoot,
} from './fileList';
import {
  DEFAULT_PRESET_NAME,
  FACTORY_OUTPUT_SETTINGS,
  MULTISAMPLE_MAX_ASSIGNED,
  isListMode,
  modeFileLimit,
} from './initialState';
import { slotKey, switchMode } from './modeSwitch';
import { recoverSession } from './recovery';
import { isPlayMode } from '../../audio';
import { without } from './without';
import type {
  EditorMode,
  GlobalParams,
  MultisampleAction,
  MultisampleFile,
  MultisampleState,
  OutputSettings,
} from './types';

const isPositiveNumber = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value > 0;

const OUTPUT_FIELDS: Partial<Record<MultisampleAction['type'], keyof OutputSettings>> = {
  SET_SAMPLE_RATE: 'sampleRate',
  SET_BIT_DEPTH: 'bitDepth',
  SET_CHANNELS: 'channels',
  SET_PITCH_SHIFT_OCTAVES: 'pitchShiftOctaves',
  SET_NORMALIZE: 'normalize',
  SET_NORMALIZE_LEVEL: 'normalizeLevel',
};

const PARAM_FIELDS: Partial<Record<MultisampleAction['type'], keyof GlobalParams>> = {
  SET_ROOT_NOTE: 'rootNote',
  SET_AMPLITUDE: 'amplitude',
  SET_PAN: 'pan',
  SET_ATTACK: 'attack',
  SET_RELEASE: 'release',
  SET_PITCH: 'pitch',
  SET_LEGATO: 'legato',
  SET_PLAY_MODE: 'playMode',
};

function setParam(state: MultisampleState, key: keyof GlobalParams, value: unknown) {
  if (key === 'bpm' && !isPositiveNumber(value)) return state;
  return { ...state, globalParams: { ...state.globalParams, [key]: value } };
}

function withList(state: MultisampleState, files: MultisampleFile[]): MultisampleState {
  return { ...state, multisampleFiles: files };
}

function loadFile(state: MultisampleState, payload: MultisampleAction & { type: 'LOAD_FILE' }) {
  const sample = buildSample(payload.payload, state.midiNoteMapping);
  if (!sample) {
    console.error('Invalid metadata provided to LOAD_FILE');
    return state;
  }
  const slot = slotKey(state.mode);
  if (slot) {
    return { ...state, singleFile: null, loopFile: null, pitchedFile: null, [slot]: sample };
  }
  const limit = modeFileLimit(state.mode);
  if (state.multisampleFiles.length >= limit) {
    console.warn('Cannot add more than ', limit, ` samples in ${state.mode} mode`);
    return state;
  }
  sample.assigned = assignedCount(state.multisampleFiles) < MULTISAMPLE_MAX_ASSIGNED;
  return withList(state, sortByRoot([...state.multisampleFiles, sample]));
}

function updateFile(
  state: MultisampleState,
  index: number | undefined,
  updates: Partial<MultisampleFile>,
) {
  const slot = slotKey(state.mode);
  if (slot) {
    const sample = state[slot];
    return sample ? { ...state, [slot]: { ...sample, ...updates } } : state;
  }
  if (index === undefined || index === null) {
    console.warn('UPDATE_FILE requires index for multisample/kit mode');
    return state;
  }
  if (!state.multisampleFiles[index]) return state;
  const files = state.multisampleFiles.map((f, i) => (i === index ? { ...f, ...updates } : f));
  return withList(state, 'rootNote' in updates ? sortByRoot(files) : files);
}

function clearFile(state: MultisampleState, index: number | undefined) {
  const slot = slotKey(state.mode);
  if (slot) return { ...state, [slot]: null };
  if (index === undefined || index === null) {
    console.warn('CLEAR_FILE requires index for multisample/kit mode');
    return state;
  }
  return {
    ...state,
    multisampleFiles: state.multisampleFiles.filter((_, i) => i !== index),
    selectedMultisampleIndex:
      state.selectedMultisampleIndex === index ? null : state.selectedMultisampleIndex,
  };
}

function clearAll(state: MultisampleState): MultisampleState {
  const slot = slotKey(state.mode);
  const savedModeSettings = without(state.savedModeSettings, state.mode);
  return {
    ...state,
    ...(slot ? { [slot]: null } : { multisampleFiles: [] }),
    selectedMultisampleIndex: null,
    presetName: DEFAULT_PRESET_NAME,
    outputSettings: { ...FACTORY_OUTPUT_SETTINGS },
    deviceOrigin: null,
    loadedTngeMetadata: null,
    savedModeSettings,
  };
}

function setAssigned(state: MultisampleState, index: number, assigned: boolean) {
  const sample = state.multisampleFiles[index];
  if (!sample) return state;
  if (
    assigned &&
    sample.assigned === false &&
    assignedCount(state.multisampleFiles) >= MULTISAMPLE_MAX_ASSIGNED
  ) {
    console.warn('Cannot assign more than ', MULTISAMPLE_MAX_ASSIGNED, ' samples');
    return state;
  }
  return withList(
    state,
    state.multisampleFiles.map((f, i) => (i === index ? { ...f, assigned } : f)),
  );
}

function restoreBuffer(state: MultisampleState, index: number, audioBuffer: AudioBuffer) {
  const attach = (f: MultisampleFile): MultisampleFile => {
    return { ...without(f, 'serialisedAudioBuffer'), audioBuffer, isLoaded: true };
  };
  const slot = slotKey(state.mode);
  if (slot) {
    const sample = state[slot];
    return sample && index === 0 ? { ...state, [slot]: attach(sample) } : state;
  }
  if (!state.multisampleFiles[index]) return state;
  return withList(
    state,
    state.multisampleFiles.map((f, i) => (i === index ? attach(f) : f)),
  );
}

function applyDefaults(
  state: MultisampleState,
  action: MultisampleAction & { type: 'APPLY_EDITOR_DEFAULTS' },
) {
  const d = action.payload;
  const outputSettings: OutputSettings = {
    ...state.outputSettings,
    sampleRate: d.sampleRate,
    bitDepth: d.bitDepth,
    channels: d.channels,
    normalize: d.normalize,
    normalizeLevel: d.normalizeLevel,
    pitchShiftOctaves: d.pitchShiftOctaves,
  };
  const modes: EditorMode[] = ['single', 'pitched', 'loop', 'multisample', 'kit'];
  const savedModeSettings = Object.fromEntries(
    modes.map((mode) => {
      const saved = state.savedModeSettings[mode];
      return [
        mode,
        {
          presetName: saved?.presetName ?? DEFAULT_PRESET_NAME,
          outputSettings,
          ...(saved?.deviceOrigin ? { deviceOrigin: saved.deviceOrigin } : {}),
        },
      ];
    }),
  );
  return {
    ...state,
    kitScaleRoot: d.kitScaleRoot,
    kitScaleType: d.kitScaleType,
    kitRootPad: d.kitRootPad,
    globalParams: { ...state.globalParams, attack: d.attack, release: d.release },
    outputSettings,
    savedModeSettings,
  };
}

function listAction(state: MultisampleState, action: MultisampleAction): MultisampleState {
  const files = state.multisampleFiles;
  switch (action.type) {
    case 'ASSIGN_SAMPLE':
      return setAssigned(state, action.payload, true);
    case 'UNASSIGN_SAMPLE':
      return setAssigned(state, action.payload, false);
    case 'REORDER_SAMPLES': {
      const moved = reorderSamples(
        files,
        state.selectedMultisampleIndex,
        action.payload.fromIndex,
        action.payload.toIndex,
      );
      return moved
        ? {
            ...state,
            multisampleFiles: moved.files,
            selectedMultisampleIndex: moved.selected,
            hoveredFileIndex: null,
          }
        : state;
    }
    case 'OPTIMIZE_ASSIGNMENTS':
      return withList(state, optimiseAssignments(files, state.outputSettings.pitchShiftOctaves));
    case 'DISTRIBUTE_ROOT_NOTES':
      return files.length === 0
        ? state
        : withList(state, distributeRootNotes(files, action.payload, state.midiNoteMapping));
    case 'SET_ZONE_BOUNDARY': {
      const { fileIndex, hikey } = action.payload;
      if (state.mode !== 'multisample' || !files[fileIndex] || !Number.isFinite(hikey))
        return state;
      const clamped = Math.min(127, Math.max(0, Math.round(hikey)));
      return withList(
        state,
        files.map((f, i) => (i === fileIndex ? { ...f, hikeyOverride: clamped } : f)),
      );
    }
    case 'RESET_ZONE_RANGES': {
      if (state.mode !== 'multisample' || !files.some((f) => f.hikeyOverride !== undefined))
        return state;
      return withList(
        state,
        files.map((f) => without(f, 'hikeyOverride')),
      );
    }
    default:
      return state;
  }
}

export function multisampleReducer(
  state: MultisampleState,
  action: MultisampleAction,
): MultisampleState {
  const outputField = OUTPUT_FIELDS[action.type];
  if (outputField && 'payload' in action) {
    return { ...state, outputSettings: { ...state.outputSettings, [outputField]: action.payload } };
  }
  const paramField = PARAM_FIELDS[action.type];
  if (paramField && 'payload' in action) {
    if (paramField === 'playMode' && action.payload !== undefined && !isPlayMode(action.payload))
      return state;
    return setParam(state, paramField, action.payload);
  }
  switch (action.type) {
    case 'SET_MODE':
      return switchMode(state, action.payload, action.carrySample === true);
    case 'LOAD_FILE':
      return loadFile(state, action);
    case 'CLEAR_FILE':
      return clearFile(state, action.payload);
    case 'CLEAR_ALL_FILES':
      return clearAll(state);
    case 'UPDATE_FILE':
      return updateFile(state, action.payload.index, action.payload.updates);
    case 'SELECT_FILE':
      return { ...state, selectedMultisampleIndex: action.payload };
    case 'SET_KIT_SCALE_ROOT':
      return { ...state, kitScaleRoot: action.payload };
    case 'SET_KIT_SCALE_TYPE':
      return { ...state, kitScaleType: action.payload };
    case 'SET_KIT_ROOT_PAD':
      return { ...state, kitRootPad: action.payload };
    case 'SET_GLOBAL_PARAM':
      return setParam(state, action.payload.key, action.payload.value);
    case 'SET_BPM':
      return setParam(state, 'bpm', action.payload);
    case 'SET_PRESET_NAME':
      return { ...state, presetName: action.payload };
    case 'SET_BPM_SYNC_ENABLED':
      return { ...state, bpmSyncEnabled: action.payload };
    case 'SET_TNGE_METADATA':
      return { ...state, loadedTngeMetadata: action.payload };
    case 'SET_DEVICE_ORIGIN':
      return { ...state, deviceOrigin: action.payload };
    case 'SET_MIDI_NOTE_MAPPING': {
      const mapping = action.payload;
      const rename = (f: MultisampleFile | null) =>
        f && { ...f, note: noteLabel(f.rootNote, mapping) };
      return {
        ...state,
        midiNoteMapping: mapping,
        singleFile: rename(state.singleFile),
        loopFile: rename(state.loopFile),
        pitchedFile: rename(state.pitchedFile),
        multisampleFiles: state.multisampleFiles.map((f) => rename(f) as MultisampleFile),
      };
    }
    case 'RESTORE_STATE':
      return action.payload;
    case 'START_PLAYING_FILE':
      return {
        ...state,
        playingFileIndices: new Set([...state.playingFileIndices, action.payload]),
      };
    case 'STOP_PLAYING_FILE': {
      const playing = new Set(state.playingFileIndices);
      playing.delete(action.payload);
      return { ...state, playingFileIndices: playing };
    }
    case 'SET_HOVERED_FILE':
      return { ...state, hoveredFileIndex: action.payload };
    case 'APPLY_EDITOR_DEFAULTS':
      return applyDefaults(state, action);
    case 'RECOVER_SESSION':
      return recoverSession(state, action.payload);
    case 'RESTORE_AUDIO_BUFFER':
      return restoreBuffer(state, action.payload.index, action.payload.audioBuffer);
    case 'BATCH':
      return action.payload.actions.reduce(multisampleReducer, state);
    default:
      return isListMode(state.mode) ? listAction(state, action) : state;
  }
}
