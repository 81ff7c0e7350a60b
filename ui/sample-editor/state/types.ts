// The editor's one document, the samples in it and the actions that change it.
import type { PlayMode, SerialisedAudioBuffer, TngeMetadata } from '../../audio';
import type {
  BitDepthSetting,
  DeviceOrigin,
  EditorIntakeStep,
  EditorMode,
  EditorParamKey,
  LoadFilePayload,
  LoadedAudioInfo,
  RecoverableSession,
} from '../../core';
import type { MidiNoteMapping } from './notes';
import type { KitScaleType } from './scales';

// The intake's message types are declared with the hand-off in core; the editor uses them as
// its own.
export type { BitDepthSetting, DeviceOrigin, EditorMode, LoadFilePayload, LoadedAudioInfo };

export const EDITOR_MODES: readonly EditorMode[] = [
  'single',
  'pitched',
  'loop',
  'multisample',
  'kit',
];
export const EDITOR_MODE_LABELS: Record<EditorMode, string> = {
  single: 'Oneshot',
  pitched: 'Key',
  loop: 'Loop',
  multisample: 'Multisample',
  kit: 'Drum Kit',
};

// Its keys are the intake's parameter names (`EditorParamKey`), checked below.
export interface GlobalParams {
  rootNote: number;
  pitch: number;
  pan: number;
  /** Device scale 0–127, shown as 0–100 %. */
  amplitude: number;
  attack: number;
  release: number;
  bpm?: number;
  legato: boolean;
  /** An explicit play mode overriding the mode's own. */
  playMode?: PlayMode;
}

export interface OutputSettings {
  sampleRate: number;
  bitDepth: BitDepthSetting;
  channels: number;
  normalize: boolean;
  normalizeLevel: number;
  /** 1 = "2x Speed". */
  pitchShiftOctaves: number;
}

export interface SavedModeSettings {
  presetName: string;
  outputSettings: OutputSettings;
  deviceOrigin?: DeviceOrigin;
}

export interface MultisampleFile {
  file?: File | null;
  audioBuffer?: AudioBuffer | null;
  name: string;
  isLoaded: boolean;
  /** MIDI 24–108, or −1 when unknown. */
  rootNote: number;
  note: string;
  inPoint: number;
  outPoint: number;
  loopStart: number;
  loopEnd: number;
  hikeyOverride?: number;
  /** Undecided counts as assigned. */
  assigned?: boolean;
  originalBitDepth?: number;
  originalSampleRate?: number;
  /** The rate written in the source file, when it was read (WAV); the audio plays at `originalSampleRate`. */
  fileSampleRate?: number;
  originalChannels?: number;
  fileSize?: number;
  duration: number;
  isFloat?: boolean;
  /** Audio of a session saved before audio was stored apart, until it is decoded again. */
  serialisedAudioBuffer?: SerialisedAudioBuffer;
  /** The key of this sample's audio in the session store (saved and restored sessions). */
  audioKey?: string;
}

export interface MultisampleState {
  mode: EditorMode;
  presetName: string;
  globalParams: GlobalParams;
  outputSettings: OutputSettings;
  singleFile: MultisampleFile | null;
  loopFile: MultisampleFile | null;
  pitchedFile: MultisampleFile | null;
  multisampleFiles: MultisampleFile[];
  selectedMultisampleIndex: number | null;
  kitScaleRoot: number;
  kitScaleType: KitScaleType;
  kitRootPad: number;
  midiNoteMapping: MidiNoteMapping;
  bpmSyncEnabled: boolean;
  loadedTngeMetadata: TngeMetadata | null;
  deviceOrigin: DeviceOrigin | null;
  playingFileIndices: ReadonlySet<number>;
  hoveredFileIndex: number | null;
  savedModeSettings: Partial<Record<EditorMode, SavedModeSettings>>;
}

export interface EditorDefaults {
  kitScaleRoot: number;
  kitScaleType: KitScaleType;
  kitRootPad: number;
  attack: number;
  release: number;
  sampleRate: number;
  bitDepth: BitDepthSetting;
  channels: number;
  normalize: boolean;
  normalizeLevel: number;
  pitchShiftOctaves: number;
}

export interface EditorHistoryEntry {
  state: MultisampleState;
  timestamp: number;
  description: string;
  /** Set on a knob's entry: further turns of the same knob soon after join this step. */
  knob?: MultisampleActionType;
}

export type DistributeRootNotesPayload =
  { mode: 'scale'; notes: number[] } | { mode: 'chromatic'; startNote: number; endNote: number };

/** The saved form of an editor session. */
export interface MultisampleSessionState {
  mode: EditorMode;
  files: MultisampleFile[];
  zones: Array<{ rootNote: number; assigned?: boolean }>;
  settings: { presetName: string; outputSettings: OutputSettings };
}

type Plain<T extends string> = { type: T };
type With<T extends string, P> = { type: T; payload: P };

// Every step another tool may send is one of these actions, exactly as the intake declares it.
export type MultisampleAction =
  | Exclude<EditorIntakeStep, { type: 'BATCH' }>
  | { type: 'CLEAR_FILE'; payload?: number }
  | With<'UPDATE_FILE', { index?: number; updates: Partial<MultisampleFile> }>
  | With<'SELECT_FILE', number | null>
  | With<'SET_KIT_SCALE_ROOT', number>
  | With<'SET_KIT_SCALE_TYPE', KitScaleType>
  | With<'SET_KIT_ROOT_PAD', number>
  | With<'SET_ROOT_NOTE', number>
  | With<'SET_AMPLITUDE' | 'SET_PAN' | 'SET_ATTACK' | 'SET_RELEASE' | 'SET_PITCH', number>
  | With<'SET_LEGATO', boolean>
  | With<'SET_PLAY_MODE', PlayMode | undefined>
  | With<'SET_NORMALIZE_LEVEL' | 'SET_PITCH_SHIFT_OCTAVES', number>
  | With<'SET_NORMALIZE', boolean>
  | With<'SET_TNGE_METADATA', TngeMetadata | null>
  | With<'SET_MIDI_NOTE_MAPPING', MidiNoteMapping>
  | With<'RESTORE_STATE', MultisampleState>
  | With<'START_PLAYING_FILE' | 'STOP_PLAYING_FILE', number>
  | With<'SET_HOVERED_FILE', number | null>
  | With<'APPLY_EDITOR_DEFAULTS', EditorDefaults>
  | With<'RECOVER_SESSION', RecoverableSession<Partial<MultisampleSessionState>>>
  | With<'RESTORE_AUDIO_BUFFER', { index: number; audioBuffer: AudioBuffer }>
  | With<'ASSIGN_SAMPLE' | 'UNASSIGN_SAMPLE', number>
  | With<'REORDER_SAMPLES', { fromIndex: number; toIndex: number }>
  | Plain<'OPTIMIZE_ASSIGNMENTS'>
  | With<'SET_ZONE_BOUNDARY', { fileIndex: number; hikey: number }>
  | Plain<'RESET_ZONE_RANGES'>
  | With<'DISTRIBUTE_ROOT_NOTES', DistributeRootNotesPayload>
  /** Several actions applied as one change, recorded as one undo step. */
  | With<'BATCH', { description: string; actions: MultisampleAction[] }>;

export type MultisampleActionType = MultisampleAction['type'];

/** True only while the intake's parameter names and GlobalParams' keys are the same list. */
type ParamKeysAgree = [keyof GlobalParams] extends [EditorParamKey]
  ? [EditorParamKey] extends [keyof GlobalParams]
    ? true
    : false
  : false;
void (true satisfies ParamKeysAgree);
