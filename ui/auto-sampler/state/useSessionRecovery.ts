// Saves a running or finished session as a recoverable record and rebuilds one, audio included.
import { useCallback, useEffect, useRef, type Dispatch } from 'react';
import { audioContextManager } from '../../audio';
import {
  readSavedSession,
  savedSessionName,
  SessionRestoreError,
  useLatest,
  useSessionPersistence,
  type RecoverableSession,
  type SessionSummary,
} from '../../core';
import { autoSamplerSessionStateSchema, type SavedAutoSamplerSession } from './sessionSchema';
import type {
  AutoSamplerAction,
  AutoSamplerSessionState,
  AutoSamplerState,
  RecordedSample,
} from './types';

/** A note's finished audio, on its way into the session. */
export type FinishedSample = Pick<RecordedSample, 'audioBuffer' | 'wavData'> & {
  audioBuffer: AudioBuffer;
};

const inFlight = (sample: RecordedSample | undefined) =>
  sample?.status === 'recording' || sample?.status === 'processing';

/**
 * The state as it is to be saved: a note whose take is still in flight (the state may not
 * show its processing yet) and whose finished audio is being kept is saved complete, so no
 * save made meanwhile (a Stop, a pause) leaves it out.
 */
export function withFinishing(
  state: AutoSamplerState,
  finishing: ReadonlyMap<number, FinishedSample>,
): AutoSamplerState {
  if (finishing.size === 0) return state;
  let recordedSamples: Map<number, RecordedSample> | null = null;
  for (const [note, done] of finishing) {
    const sample = state.recordedSamples.get(note);
    if (!sample || !inFlight(sample)) continue;
    recordedSamples ??= new Map(state.recordedSamples);
    recordedSamples.set(note, {
      ...sample,
      ...done,
      blob: null,
      duration: done.audioBuffer.duration,
      status: 'complete',
    });
  }
  return recordedSamples ? { ...state, recordedSamples } : state;
}

const completeIn = (state: AutoSamplerState) =>
  [...state.recordedSamples.values()].filter((s) => s.status === 'complete').length;

export const AUTO_SAMPLER_SESSION_TYPE = 'autosampler';

/** The record's state: samples without decoded audio or raw recordings, in insertion order. */
export function buildAutoSamplerSessionState(
  state: AutoSamplerState,
  completedSamples: number,
): AutoSamplerSessionState {
  return {
    config: state.config,
    samples: [...state.recordedSamples.values()].map((s) => ({
      ...s,
      audioBuffer: null,
      blob: null,
    })),
    recordingState: {
      currentNoteIndex: state.currentNoteIndex,
      isRecording: state.isRecording,
      recordingStatus: state.recordingStatus,
    },
    progress: { completedSamples, totalNotes: state.totalNotes },
  };
}

export interface RestoredAutoSamplerSession {
  session: RecoverableSession;
  buffers: { midiNote: number; audioBuffer: AudioBuffer }[];
}

/**
 * Reads a saved session and decodes every complete sample's WAV before anything is restored;
 * a record that does not fit, or a WAV that does not decode, throws a `SessionRestoreError`
 * naming it. Samples saved pending, recording, processing or failed come back without audio.
 */
export async function readAutoSamplerSession(
  session: RecoverableSession,
  decode: (bytes: ArrayBuffer) => Promise<AudioBuffer>,
): Promise<RestoredAutoSamplerSession> {
  const reading = readSavedSession(
    AUTO_SAMPLER_SESSION_TYPE,
    autoSamplerSessionStateSchema,
    session,
  );
  if (!reading.ok) throw new SessionRestoreError(AUTO_SAMPLER_SESSION_TYPE, reading.damaged.reason);
  const state = reading.session.state as unknown as SavedAutoSamplerSession;
  const buffers: RestoredAutoSamplerSession['buffers'] = [];
  for (const sample of state.samples) {
    if (sample.status !== 'complete' || !sample.wavData) continue;
    const bytes = storedBytes(sample.wavData)!;
    try {
      buffers.push({ midiNote: sample.midiNote, audioBuffer: await decode(bytes.slice(0)) });
    } catch (error) {
      const why = error instanceof Error && error.message ? ` (${error.message})` : '';
      throw new SessionRestoreError(
        AUTO_SAMPLER_SESSION_TYPE,
        `${savedSessionName(AUTO_SAMPLER_SESSION_TYPE)} is damaged: the recording of note ${sample.midiNote} does not decode${why}.`,
      );
    }
  }
  return { session: reading.session, buffers };
}

/** The stored bytes as a fresh buffer, or null for a value that holds no bytes. */
export function storedBytes(value: unknown): ArrayBuffer | null {
  if (value instanceof ArrayBuffer) return value;
  if (ArrayBuffer.isView(value)) {
    const view = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return view.slice().buffer;
  }
  if (value && typeof value === 'object' && 'byteLength' in value) {
    // A structured-clone survivor that lost its prototype: copy its indexed bytes.
    const length = Number((value as { byteLength: unknown }).byteLength);
    const source = value as Record<number, number>;
    const out = new Uint8Array(length);
    for (let i = 0; i < length; i++) out[i] = source[i] ?? 0;
    return out.buffer;
  }
  return null;
}

export function useAutoSamplerSessionRecovery(
  state: AutoSamplerState,
  dispatch: Dispatch<AutoSamplerAction>,
  completedSamples: number,
) {
  const persistence = useSessionPersistence({
    type: AUTO_SAMPLER_SESSION_TYPE,
    stateSchema: autoSamplerSessionStateSchema,
    enabled: true,
    onError: (error) => console.error('[AutoSamplerContext] Session persistence error:', error),
  });
  const { saveCurrentSession, getMostRecent } = persistence;
  const finishing = useRef(new Map<number, FinishedSample>());
  const latestState = useLatest(state);

  const save = useCallback(
    (current: AutoSamplerState) => {
      const saved = withFinishing(current, finishing.current);
      const completed = completeIn(saved);
      if (!saved.isRecording && completed === 0) return Promise.resolve(null);
      return saveCurrentSession(
        buildAutoSamplerSessionState(saved, completed),
        completed,
        `Recorded ${completed} of ${saved.totalNotes} samples`,
      );
    },
    [saveCurrentSession],
  );

  // A kept note leaves the list once the state no longer holds its take in flight.
  useEffect(() => {
    for (const note of [...finishing.current.keys()])
      if (!inFlight(state.recordedSamples.get(note))) finishing.current.delete(note);
  }, [state.recordedSamples]);

  const { totalNotes, isRecording, recordingStatus } = state;
  useEffect(() => {
    void save(state);
    // Saves follow the progress, not every state change (levels change many times a second).
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [completedSamples, totalNotes, isRecording, recordingStatus, save]);

  /**
   * Saves the session with this note complete and answers once that save is written (or has
   * failed, which the persistence reports): the note is shown complete only after it.
   */
  const keepFinishedSample = useCallback(
    async (midiNote: number, done: FinishedSample) => {
      finishing.current.set(midiNote, done);
      await save(latestState.current);
    },
    [save, latestState],
  );

  const recoverSession = useCallback(
    async (session: RecoverableSession) => {
      if (session.metadata.type !== AUTO_SAMPLER_SESSION_TYPE) return;
      const restored = await readAutoSamplerSession(session, (bytes) =>
        audioContextManager.decodeAudioData(bytes),
      );
      dispatch({ type: 'RECOVER_SESSION', payload: restored.session });
      for (const { midiNote, audioBuffer } of restored.buffers)
        dispatch({ type: 'RESTORE_AUDIO_BUFFER', payload: { midiNote, audioBuffer } });
    },
    [dispatch],
  );

  return { recoverSession, checkForRecoverableSession: getMostRecent, keepFinishedSample };
}

/** The recovery offer's words for a saved auto-sampler session. */
export function summariseAutoSamplerSession(session: RecoverableSession): SessionSummary {
  const n = session.metadata.itemCount;
  return {
    kind: 'Auto-Sampler',
    items: `${n} ${n === 1 ? 'sample' : 'samples'}`,
    restores: ['Recorded samples', 'Recording configuration', 'Progress state'],
  };
}
