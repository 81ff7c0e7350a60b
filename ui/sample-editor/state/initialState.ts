// The editor's limits, factory settings and the document it starts with.
import { getMidiNoteMapping, type MidiNoteMapping } from './notes';
import type { EditorMode, MultisampleState, OutputSettings } from './types';

export const MULTISAMPLE_MAX_FILES = 24;
export const KIT_MAX_FILES = 12;
export const MULTISAMPLE_MAX_ASSIGNED = 8;
export const SAMPLE_DURATION_LIMIT = 20;
export const SAMPLE_DURATION_LIMIT_DOUBLE_SPEED = 40;
export const UNDO_HISTORY_LIMIT = 20;
export const DEFAULT_PRESET_NAME = 'New Sample';
/** The root a sample plays at when nothing names one: C4, the device's default. */
export const DEFAULT_ROOT_NOTE = 60;

export const FACTORY_OUTPUT_SETTINGS: Readonly<OutputSettings> = Object.freeze({
  sampleRate: 44100,
  bitDepth: 16,
  channels: 1,
  normalize: false,
  normalizeLevel: -1,
  pitchShiftOctaves: 0,
});

/** How many samples a mode can hold. */
export function modeFileLimit(mode: EditorMode): number {
  if (mode === 'multisample') return MULTISAMPLE_MAX_FILES;
  if (mode === 'kit') return KIT_MAX_FILES;
  return 1;
}

export const isListMode = (mode: EditorMode): mode is 'multisample' | 'kit' =>
  mode === 'multisample' || mode === 'kit';

export function createInitialState(
  mapping: MidiNoteMapping = getMidiNoteMapping(),
): MultisampleState {
  return {
    mode: 'multisample',
    presetName: DEFAULT_PRESET_NAME,
    globalParams: {
      rootNote: DEFAULT_ROOT_NOTE,
      pitch: 0,
      pan: 0,
      amplitude: 100,
      attack: 0,
      release: 15,
      legato: false,
    },
    outputSettings: { ...FACTORY_OUTPUT_SETTINGS },
    singleFile: null,
    loopFile: null,
    pitchedFile: null,
    multisampleFiles: [],
    selectedMultisampleIndex: null,
    kitScaleRoot: 60,
    kitScaleType: 'chromatic',
    kitRootPad: 3,
    midiNoteMapping: mapping,
    bpmSyncEnabled: false,
    loadedTngeMetadata: null,
    deviceOrigin: null,
    playingFileIndices: new Set(),
    hoveredFileIndex: null,
    savedModeSettings: {},
  };
}
