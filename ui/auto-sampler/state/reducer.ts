// The session reducer: a pure function that never changes a state in place and hands back the
// very same state when an action changes nothing, so nothing watching it wakes for nothing.
import type { RecoverableSession } from '../../core';
import { buildNoteList } from './config';
import {
  INITIAL_AUTO_SAMPLER_STATE,
  type AutoSamplerAction,
  type AutoSamplerConfig,
  type AutoSamplerSessionState,
  type AutoSamplerState,
  type RecordedSample,
} from './types';

export const freshSample = (midiNote: number): RecordedSample => ({
  midiNote,
  audioBuffer: null,
  blob: null,
  wavData: null,
  status: 'pending',
});

/**
 * A stopped or failed session keeps no note half-recorded: the take that was running is lost,
 * so its sample goes back to pending (what was recorded and is processing still finishes).
 */
function dropUnfinishedTake(state: AutoSamplerState): AutoSamplerState {
  const unfinished = [...state.recordedSamples.values()].filter((s) => s.status === 'recording');
  if (unfinished.length === 0) return state;
  const recordedSamples = new Map(state.recordedSamples);
  for (const sample of unfinished)
    recordedSamples.set(sample.midiNote, freshSample(sample.midiNote));
  return { ...state, recordedSamples };
}

/** The first index from `from` on whose note has no complete sample; the list's length when none. */
export function nextToRecord(state: AutoSamplerState, from: number): number {
  let index = Math.max(0, from);
  while (
    index < state.noteList.length &&
    state.recordedSamples.get(state.noteList[index])?.status === 'complete'
  )
    index++;
  return index;
}

/** The session holds a sample for every note the settings name, and no other. */
export function holdsConfiguredNotes(state: AutoSamplerState): boolean {
  return (
    state.noteList.length > 0 &&
    state.recordedSamples.size === state.noteList.length &&
    state.noteList.every((note) => state.recordedSamples.has(note))
  );
}

function movedOn(state: AutoSamplerState, from: number): Partial<AutoSamplerState> {
  const index = nextToRecord(state, from);
  return { currentNoteIndex: index, currentNote: state.noteList[index] ?? null };
}

function withNotes(state: AutoSamplerState, config: AutoSamplerConfig): AutoSamplerState {
  const noteList = buildNoteList(
    config.noteRange.lowest,
    config.noteRange.highest,
    config.interval,
  );
  return { ...state, config, noteList, totalNotes: noteList.length };
}

function setField<K extends keyof AutoSamplerConfig>(
  state: AutoSamplerState,
  key: K,
  value: AutoSamplerConfig[K],
): AutoSamplerState {
  if (state.config[key] === value) return state;
  return { ...state, config: { ...state.config, [key]: value } };
}

function updateSample(
  state: AutoSamplerState,
  midiNote: number,
  change: (sample: RecordedSample) => RecordedSample,
  rest: Partial<AutoSamplerState> = {},
): AutoSamplerState {
  const sample = state.recordedSamples.get(midiNote);
  if (!sample) return state;
  const recordedSamples = new Map(state.recordedSamples);
  recordedSamples.set(midiNote, change(sample));
  return { ...state, ...rest, recordedSamples };
}

const FIELD_SETTERS = {
  SET_SUSTAIN_TIME: 'sustainTime',
  SET_PRE_ROLL_TIME: 'preRollTime',
  SET_POST_NOTE_TIME: 'postNoteTime',
  SET_AUDIO_INPUT_DEVICE: 'audioInputDeviceId',
  SET_MIDI_OUTPUT_DEVICE: 'midiOutputDeviceId',
  SET_MIDI_CHANNEL: 'midiChannel',
  SET_VELOCITY: 'velocity',
  SET_NORMALIZE_ENABLED: 'normalizeEnabled',
  SET_NORMALIZE_LEVEL: 'normalizeLevel',
  SET_TRIM_SILENCE_ENABLED: 'trimSilenceEnabled',
  SET_TRIM_SILENCE_THRESHOLD: 'trimSilenceThreshold',
  SET_OUTPUT_SAMPLE_RATE: 'outputSampleRate',
  SET_OUTPUT_CHANNELS: 'outputChannels',
  SET_INPUT_GAIN: 'inputGain',
  SET_MONITOR_ENABLED: 'monitorEnabled',
} as const satisfies Record<string, keyof AutoSamplerConfig>;

/** A session record as read back from the store: any part of it may be missing. */
type StoredSessionState = Partial<Omit<AutoSamplerSessionState, 'recordingState'>> & {
  recordingState?: Partial<AutoSamplerSessionState['recordingState']>;
};

function recover(state: AutoSamplerState, session: RecoverableSession): AutoSamplerState {
  const stored = (session.state ?? {}) as StoredSessionState;
  const recordedSamples = new Map<number, RecordedSample>();
  // A take that was running or processing when the page went is lost with it: the note is
  // to be recorded again, so it comes back pending and can be retaken or continued.
  for (const sample of Array.isArray(stored.samples) ? stored.samples : [])
    recordedSamples.set(
      sample.midiNote,
      sample.status === 'recording' || sample.status === 'processing'
        ? freshSample(sample.midiNote)
        : sample,
    );
  const config = stored.config ?? state.config;
  const next = withNotes(
    {
      ...state,
      recordedSamples,
      currentNoteIndex: stored.recordingState?.currentNoteIndex ?? 0,
      isRecording: false,
      isPaused: false,
      isRetaking: false,
      retakeNote: null,
      recordingStatus: 'idle',
      currentNote: null,
      audioLevel: 0,
      error: null,
    },
    config,
  );
  // A session whose every note was recorded is finished, whenever it was saved: it is
  // delivered (ZIP, editor) like one that just ended.
  const finished =
    next.noteList.length > 0 &&
    next.noteList.every((note) => recordedSamples.get(note)?.status === 'complete');
  return finished ? { ...next, recordingStatus: 'complete' } : next;
}

export function autoSamplerReducer(
  state: AutoSamplerState,
  action: AutoSamplerAction,
): AutoSamplerState {
  if (action.type in FIELD_SETTERS) {
    const key = FIELD_SETTERS[action.type as keyof typeof FIELD_SETTERS];
    return setField(state, key, (action as unknown as { payload: never }).payload);
  }
  switch (action.type) {
    case 'SET_NOTE_RANGE': {
      const { lowest, highest } = action.payload;
      const range = state.config.noteRange;
      if (range.lowest === lowest && range.highest === highest) return state;
      return withNotes(state, { ...state.config, noteRange: { lowest, highest } });
    }
    case 'SET_INTERVAL':
      if (state.config.interval === action.payload) return state;
      return withNotes(state, { ...state.config, interval: action.payload });
    case 'SET_CONFIG':
      return withNotes(state, { ...state.config, ...action.payload });
    case 'START_SESSION': {
      const next = withNotes(state, state.config);
      return {
        ...next,
        recordedSamples: new Map(next.noteList.map((note) => [note, freshSample(note)])),
        isRecording: true,
        isPaused: false,
        isRetaking: false,
        retakeNote: null,
        currentNoteIndex: 0,
        recordingStatus: 'recording',
        currentNote: next.noteList[0] ?? null,
        error: null,
      };
    }
    case 'CONTINUE_SESSION': {
      const next = withNotes(state, state.config);
      if (!holdsConfiguredNotes(next)) return state;
      const recordedSamples = new Map(
        [...next.recordedSamples].map(([note, sample]) => [
          note,
          sample.status === 'complete' ? sample : freshSample(note),
        ]),
      );
      const resumed = { ...next, recordedSamples };
      const index = nextToRecord(resumed, 0);
      if (index >= resumed.noteList.length) return state;
      return {
        ...resumed,
        isRecording: true,
        isPaused: false,
        isRetaking: false,
        retakeNote: null,
        currentNoteIndex: index,
        recordingStatus: 'recording',
        currentNote: resumed.noteList[index],
        error: null,
      };
    }
    case 'STOP_SESSION':
      return {
        ...dropUnfinishedTake(state),
        isRecording: false,
        isPaused: false,
        recordingStatus: 'idle',
        currentNote: null,
      };
    case 'ABORT_SESSION':
      return {
        ...dropUnfinishedTake(state),
        isRecording: false,
        isPaused: false,
        recordingStatus: 'error',
        currentNote: null,
        error: action.payload,
      };
    case 'PAUSE_SESSION':
      return { ...state, isPaused: true, recordingStatus: 'recording' };
    case 'RESUME_SESSION':
      return { ...state, isPaused: false, recordingStatus: 'recording' };
    case 'RESET_SESSION':
      return { ...INITIAL_AUTO_SAMPLER_STATE, recordedSamples: new Map(), config: state.config };
    case 'COMPLETE_SESSION':
      return {
        ...state,
        isRecording: false,
        isPaused: false,
        recordingStatus: 'complete',
        currentNote: null,
      };
    case 'RECOVER_SESSION':
      return recover(state, action.payload);
    case 'RECORD_NOTE_START':
      return updateSample(state, action.payload, (s) => ({ ...s, status: 'recording' }), {
        currentNote: action.payload,
      });
    case 'RECORD_NOTE_COMPLETE':
      return updateSample(
        state,
        action.payload.midiNote,
        (s) => ({ ...s, blob: action.payload.blob, status: 'processing' }),
        movedOn(state, state.currentNoteIndex + 1),
      );
    case 'SKIP_NOTE':
      return { ...state, ...movedOn(state, state.currentNoteIndex + 1) };
    case 'PROCESS_SAMPLE_START':
      return updateSample(state, action.payload, (s) => ({ ...s, status: 'processing' }));
    case 'PROCESS_SAMPLE_COMPLETE': {
      const { midiNote, audioBuffer, wavData } = action.payload;
      return updateSample(state, midiNote, (s) => ({
        ...s,
        audioBuffer,
        wavData,
        duration: audioBuffer.duration,
        status: 'complete',
      }));
    }
    case 'PROCESS_SAMPLE_ERROR':
      return updateSample(state, action.payload.midiNote, (s) => ({
        ...s,
        status: 'error',
        error: action.payload.error,
      }));
    case 'PROCESS_SAMPLE_SILENT':
      return updateSample(state, action.payload, (s) => ({
        ...freshSample(s.midiNote),
        status: 'silent',
      }));
    case 'RETRY_NOTE':
      return updateSample(state, action.payload, () => freshSample(action.payload), {
        error: null,
      });
    case 'RETAKE_SINGLE_NOTE':
      return updateSample(state, action.payload, () => freshSample(action.payload), {
        isRecording: true,
        isRetaking: true,
        retakeNote: action.payload,
        currentNote: action.payload,
        recordingStatus: 'recording',
        error: null,
      });
    case 'RETAKE_COMPLETE':
      return {
        ...state,
        isRecording: false,
        isRetaking: false,
        retakeNote: null,
        currentNote: null,
        recordingStatus: 'complete',
      };
    case 'SET_AUDIO_LEVEL':
      return { ...state, audioLevel: Math.min(1, Math.max(0, action.payload)) };
    case 'SET_ERROR':
      return {
        ...state,
        error: action.payload,
        recordingStatus: action.payload ? 'error' : state.recordingStatus,
      };
    case 'RESTORE_AUDIO_BUFFER': {
      const { midiNote, audioBuffer } = action.payload;
      return updateSample(state, midiNote, (s) => ({
        ...s,
        audioBuffer,
        duration: audioBuffer.duration,
      }));
    }
    default:
      return state;
  }
}
