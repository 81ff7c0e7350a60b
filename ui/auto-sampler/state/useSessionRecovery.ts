// Saves a running or finished session as a recoverable record and rebuilds one, audio included.
import { useCallback, useEffect, type Dispatch } from 'react';
import { audioContextManager } from '../../audio';
import { useSessionPersistence, type RecoverableSession } from '../../core';
import type {
  AutoSamplerAction,
  AutoSamplerSessionState,
  AutoSamplerState,
  RecordedSample,
} from './types';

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
    enabled: true,
    onError: (error) => console.error('[AutoSamplerContext] Session persistence error:', error),
  });
  const { saveCurrentSession, getMostRecent } = persistence;

  const { totalNotes, isRecording, recordingStatus } = state;
  useEffect(() => {
    if (!isRecording && completedSamples === 0) return;
    void saveCurrentSession(
      buildAutoSamplerSessionState(state, completedSamples),
      completedSamples,
      `Recorded ${completedSamples} of ${totalNotes} samples`,
    );
    // Saves follow the progress, not every state change (levels change many times a second).
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [completedSamples, totalNotes, isRecording, recordingStatus, saveCurrentSession]);

  const recoverSession = useCallback(
    async (session: RecoverableSession) => {
      if (session.metadata.type !== AUTO_SAMPLER_SESSION_TYPE) return;
      dispatch({ type: 'RECOVER_SESSION', payload: session });
      const samples = (session.state as { samples?: unknown }).samples;
      for (const entry of Array.isArray(samples) ? samples : []) {
        const sample = entry as Partial<RecordedSample> | null;
        if (!sample || typeof sample !== 'object') continue;
        const note = sample.midiNote;
        if (typeof note !== 'number' || note < 0 || note > 127) continue;
        if (!sample.wavData || sample.status !== 'complete') continue;
        const bytes = storedBytes(sample.wavData);
        if (!bytes) {
          console.warn(
            `[AutoSamplerContext] Unexpected wavData type for note ${note}:`,
            typeof sample.wavData,
          );
          continue;
        }
        try {
          const audioBuffer = await audioContextManager.decodeAudioData(bytes.slice(0));
          dispatch({ type: 'RESTORE_AUDIO_BUFFER', payload: { midiNote: note, audioBuffer } });
        } catch (error) {
          console.error(
            `[AutoSamplerContext] Failed to restore audio buffer for note ${note}:`,
            error,
          );
        }
      }
    },
    [dispatch],
  );

  return { recoverSession, checkForRecoverableSession: getMostRecent };
}
