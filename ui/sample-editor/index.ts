// The sample editor's public names: its document and actions, the DSP operations and
// time-stretch engines, and the waveform views other tools reuse.

// Editor state
export type {
  BitDepthSetting,
  DeviceOrigin,
  DistributeRootNotesPayload,
  EditorDefaults,
  EditorHistoryEntry,
  EditorMode,
  GlobalParams,
  LoadFilePayload,
  LoadedAudioInfo,
  MultisampleAction,
  MultisampleFile,
  MultisampleSessionState,
  MultisampleState,
  OutputSettings,
  SavedModeSettings,
} from './state/types';
export { EDITOR_MODES, EDITOR_MODE_LABELS } from './state/types';
export {
  type MidiNoteMapping,
  MIDI_NOTE_NAMES,
  MIDI_NOTE_MAPPING_KEY,
  getMidiNoteMapping,
  setMidiNoteMapping,
  midiNoteToName,
  parseNoteName,
  parseRootNoteFromFileName,
} from './state/notes';
export {
  type KitScaleType,
  KIT_SCALES,
  KIT_PAD_MIDI_NOTES,
  computeKitPadNotes,
  scaleNotesFrom,
  isPlayMode,
} from './state/scales';
export {
  MULTISAMPLE_MAX_FILES,
  KIT_MAX_FILES,
  MULTISAMPLE_MAX_ASSIGNED,
  SAMPLE_DURATION_LIMIT,
  UNDO_HISTORY_LIMIT,
  FACTORY_OUTPUT_SETTINGS,
  createInitialState,
} from './state/initialState';
export { multisampleReducer } from './state/reducer';
export { type MultisampleLimits, computeMultisampleLimits } from './state/limits';
export {
  type MultisampleContextValue,
  MultisampleProvider,
  useMultisample,
} from './state/MultisampleProvider';
export { saveCurrentAsEditorDefaults, resetEditorDefaults } from './state/editorDefaults';
export { registerSampleEditor } from './register';
