// What an auto-sampler session is made of: its settings with their limits and defaults, one
// recorded note, the session state and the actions that change it.
import type * as z from 'zod';
import type { RecoverableSession } from '../../core';
import type {
  autoSamplerConfigSchema,
  noteRangeSchema,
  recordingStatusSchema,
  sampleStatusSchema,
} from './sessionSchema';

export const AutoSamplerLimits = {
  minSamples: 2,
  // The EP-40 Riddim holds eight zones per multisample.
  maxSamples: 8,
  minInterval: 1,
  maxInterval: 12,
  minSustainTime: 500,
  maxSustainTime: 5000,
  minPreRollTime: 100,
  maxPreRollTime: 500,
  minPostNoteTime: 200,
  maxPostNoteTime: 2000,
  minMidiChannel: 1,
  maxMidiChannel: 16,
  minVelocity: 1,
  maxVelocity: 127,
  minNote: 0,
  maxNote: 127,
  minNormalizeLevel: -6,
  maxNormalizeLevel: 0,
  minTrimThreshold: -80,
  maxTrimThreshold: -40,
  outputSampleRates: [11025, 22050, 44100],
} as const;

export type NoteRange = z.infer<typeof noteRangeSchema>;

/** The settings of a session, as saved and restored. */
export type AutoSamplerConfig = z.infer<typeof autoSamplerConfigSchema>;

export const DEFAULT_AUTO_SAMPLER_CONFIG: AutoSamplerConfig = {
  noteRange: { lowest: 48, highest: 69 },
  interval: 3,
  sustainTime: 2000,
  preRollTime: 200,
  postNoteTime: 500,
  audioInputDeviceId: null,
  midiOutputDeviceId: null,
  midiChannel: 1,
  velocity: 100,
  normalizeEnabled: true,
  normalizeLevel: 0,
  trimSilenceEnabled: true,
  trimSilenceThreshold: -60,
  outputSampleRate: 22050,
  outputChannels: 1,
  // +3 dB: most line-level sources record a little quiet.
  inputGain: Math.pow(10, 3 / 20),
  monitorEnabled: false,
};

export type SampleStatus = z.infer<typeof sampleStatusSchema>;

export interface RecordedSample {
  midiNote: number;
  audioBuffer: AudioBuffer | null;
  blob: Blob | null;
  wavData: Uint8Array | ArrayBuffer | null;
  duration?: number;
  status: SampleStatus;
  error?: string;
}

export type RecordingStatus = z.infer<typeof recordingStatusSchema>;

export interface AutoSamplerState {
  config: AutoSamplerConfig;
  isRecording: boolean;
  isPaused: boolean;
  isRetaking: boolean;
  retakeNote: number | null;
  currentNoteIndex: number;
  totalNotes: number;
  noteList: number[];
  recordedSamples: Map<number, RecordedSample>;
  recordingStatus: RecordingStatus;
  currentNote: number | null;
  audioLevel: number;
  error: string | null;
}

/**
 * The state part of a recoverable session record: the settings, every sample without its
 * decoded audio or raw recording (the finished WAV stays), and where the run stood.
 * A type rather than an interface so it can be stored as a plain record.
 */
export type AutoSamplerSessionState = {
  config: AutoSamplerConfig;
  samples: RecordedSample[];
  recordingState: Pick<AutoSamplerState, 'currentNoteIndex' | 'isRecording' | 'recordingStatus'>;
  progress: { completedSamples: number; totalNotes: number };
};

export const INITIAL_AUTO_SAMPLER_STATE: AutoSamplerState = {
  config: DEFAULT_AUTO_SAMPLER_CONFIG,
  isRecording: false,
  isPaused: false,
  isRetaking: false,
  retakeNote: null,
  currentNoteIndex: 0,
  totalNotes: 0,
  noteList: [],
  recordedSamples: new Map(),
  recordingStatus: 'idle',
  currentNote: null,
  audioLevel: 0,
  error: null,
};

export type AutoSamplerAction =
  | { type: 'SET_NOTE_RANGE'; payload: NoteRange }
  | { type: 'SET_INTERVAL'; payload: number }
  | { type: 'SET_SUSTAIN_TIME'; payload: number }
  | { type: 'SET_PRE_ROLL_TIME'; payload: number }
  | { type: 'SET_POST_NOTE_TIME'; payload: number }
  | { type: 'SET_AUDIO_INPUT_DEVICE'; payload: string | null }
  | { type: 'SET_MIDI_OUTPUT_DEVICE'; payload: string | null }
  | { type: 'SET_MIDI_CHANNEL'; payload: number }
  | { type: 'SET_VELOCITY'; payload: number }
  | { type: 'SET_CONFIG'; payload: Partial<AutoSamplerConfig> }
  | { type: 'SET_NORMALIZE_ENABLED'; payload: boolean }
  | { type: 'SET_NORMALIZE_LEVEL'; payload: number }
  | { type: 'SET_TRIM_SILENCE_ENABLED'; payload: boolean }
  | { type: 'SET_TRIM_SILENCE_THRESHOLD'; payload: number }
  | { type: 'SET_OUTPUT_SAMPLE_RATE'; payload: number }
  | { type: 'SET_OUTPUT_CHANNELS'; payload: number }
  | { type: 'SET_INPUT_GAIN'; payload: number }
  | { type: 'SET_MONITOR_ENABLED'; payload: boolean }
  | { type: 'START_SESSION' }
  | { type: 'STOP_SESSION' }
  | { type: 'ABORT_SESSION'; payload: string }
  | { type: 'PAUSE_SESSION' }
  | { type: 'RESUME_SESSION' }
  | { type: 'RESET_SESSION' }
  // Records the notes of the session still missing, keeping every complete sample.
  | { type: 'CONTINUE_SESSION' }
  | { type: 'COMPLETE_SESSION' }
  | { type: 'RECOVER_SESSION'; payload: RecoverableSession }
  | { type: 'RECORD_NOTE_START'; payload: number }
  | { type: 'RECORD_NOTE_COMPLETE'; payload: { midiNote: number; blob: Blob } }
  // Moves past a note whose capture failed, leaving its row as it is.
  | { type: 'SKIP_NOTE' }
  | { type: 'PROCESS_SAMPLE_START'; payload: number }
  | {
      type: 'PROCESS_SAMPLE_COMPLETE';
      payload: { midiNote: number; audioBuffer: AudioBuffer; wavData: Uint8Array | ArrayBuffer };
    }
  | { type: 'PROCESS_SAMPLE_ERROR'; payload: { midiNote: number; error: string } }
  // The take held nothing above the threshold: the row says so and keeps no audio.
  | { type: 'PROCESS_SAMPLE_SILENT'; payload: number }
  | { type: 'RETRY_NOTE'; payload: number }
  | { type: 'RETAKE_SINGLE_NOTE'; payload: number }
  | { type: 'RETAKE_COMPLETE' }
  | { type: 'SET_AUDIO_LEVEL'; payload: number }
  | { type: 'SET_ERROR'; payload: string | null }
  | { type: 'RESTORE_AUDIO_BUFFER'; payload: { midiNote: number; audioBuffer: AudioBuffer } };
