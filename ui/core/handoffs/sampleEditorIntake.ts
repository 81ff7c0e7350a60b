// The sample editor's intake: what other tools may read of the open document and the steps
// through which they replace it (a device slot opened, a recorded multisample, a stem). Offered
// by the sample editor as a hook over its document; taken by the file manager, the auto-sampler
// and the stem splitter, which then open SAMPLE_EDITOR_ROUTE. The editor's own actions include
// these steps as they are, so what a tool sends is exactly what the editor does.
import type { DeviceSoundRecord } from './deviceSoundRecord';
import { defineHandoff } from './handoff';
import { sampleEditorRoute } from './toolRoute';

export const SAMPLE_EDITOR_ROUTE = sampleEditorRoute.path;

export type EditorMode = 'single' | 'pitched' | 'loop' | 'multisample' | 'kit';

export type BitDepthSetting = 8 | 10 | 12 | 16 | 24;

/** The editor's sound parameters, by name (their values are the editor's to check). */
export type EditorParamKey =
  'rootNote' | 'pitch' | 'pan' | 'amplitude' | 'attack' | 'release' | 'bpm' | 'legato' | 'playMode';

export interface DeviceOrigin {
  slot: number;
  nodeId: number;
  /** Serial of the device the sample came from; writing back is offered only while it is connected. */
  serial?: string;
  /** The slot's sound as the device described it when it was opened: sending back states it. */
  record?: DeviceSoundRecord;
}

export interface LoadedAudioInfo {
  format?: string;
  sampleRate: number;
  /** The rate the file itself states, before decoding resampled it. */
  fileSampleRate?: number;
  bitDepth: number;
  channels: number;
  duration: number;
  fileSize?: number;
  audioBuffer?: AudioBuffer | null;
  midiNote?: number;
  rootNote?: number;
  loopStart?: number;
  loopEnd?: number;
  hasLoopData?: boolean;
  isFloat?: boolean;
}

export interface LoadFilePayload {
  file?: File | null;
  audioBuffer?: AudioBuffer | null;
  metadata?: LoadedAudioInfo;
  rootNoteOverride?: number;
  hikeyOverride?: number;
}

type Plain<T extends string> = { type: T };
type With<T extends string, P> = { type: T; payload: P };

/** One step another tool asks of the editor's document. */
export type EditorIntakeStep =
  | { type: 'SET_MODE'; payload: EditorMode; carrySample?: boolean }
  | Plain<'CLEAR_ALL_FILES'>
  | With<'LOAD_FILE', LoadFilePayload>
  | With<'SET_PRESET_NAME', string>
  | With<'SET_GLOBAL_PARAM', { key: EditorParamKey; value: unknown }>
  | With<'SET_SAMPLE_RATE' | 'SET_CHANNELS', number>
  | With<'SET_BIT_DEPTH', BitDepthSetting>
  | With<'SET_BPM', number>
  | With<'SET_BPM_SYNC_ENABLED', boolean>
  | With<'SET_TNGE_METADATA', Record<string, unknown> | null>
  | With<'SET_DEVICE_ORIGIN', DeviceOrigin | null>
  | With<'BATCH', { description: string; actions: EditorIntakeStep[] }>;

/** A sample open in the editor, as far as another tool may read it. */
export interface EditorSampleView {
  file?: File | null;
  audioBuffer?: AudioBuffer | null;
  name: string;
}

export interface SampleEditorIntake {
  /** The note naming the editor shows ("C3": middle C is C3; "C4": it is C4). */
  midiNoteMapping: 'C3' | 'C4';
  /** The samples of the open document. */
  activeFiles: readonly EditorSampleView[];
  dispatch(step: EditorIntakeStep): void;
  /** Reads bytes the way the editor reads a file it is given. */
  decodeForEditor(
    bytes: Uint8Array,
    fileName: string,
  ): Promise<LoadedAudioInfo & { audioBuffer: AudioBuffer }>;
}

export type UseSampleEditorIntake = () => SampleEditorIntake;

export const sampleEditorIntake = defineHandoff<UseSampleEditorIntake>('sample editor intake');

const noEditor = (): SampleEditorIntake | null => null;

/** The editor's intake inside a component, or null in a build without the sample editor. */
export function useSampleEditorIntake(): SampleEditorIntake | null {
  // Offered before the first render, so the same hook runs on every render.
  const useIntake = sampleEditorIntake.offered() ?? noEditor;
  return useIntake();
}
