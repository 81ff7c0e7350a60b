// Reports the start, the end and the errors of sessions to the session log and to analytics.
import { useEffect, useRef } from 'react';
import { appAnalytics, sessionLog } from '../../core';
import type { AutoSamplerState } from './types';

const quietly = (promise: Promise<unknown> | undefined) => void promise?.catch(() => undefined);

export function useAutoSamplerTelemetry(state: AutoSamplerState, completedSamples: number): void {
  const wasRecording = useRef(state.isRecording);
  const lastStatus = useRef(state.recordingStatus);
  const lastError = useRef(state.error);

  const { isRecording, recordingStatus, totalNotes, config } = state;
  useEffect(() => {
    if (isRecording && !wasRecording.current && recordingStatus === 'recording') {
      sessionLog('info', `Auto-Sampler started: ${totalNotes} notes, interval=${config.interval}`);
      quietly(
        appAnalytics.trackAutoSamplerSessionStarted({
          noteCount: totalNotes,
          interval: config.interval,
          sustainTime: config.sustainTime,
          hasMidiOutput: config.midiOutputDeviceId !== null,
          hasAudioInput: config.audioInputDeviceId !== null,
        }),
      );
    }
    wasRecording.current = isRecording;
  }, [isRecording, recordingStatus, totalNotes, config]);

  useEffect(() => {
    if (recordingStatus === 'complete' && lastStatus.current !== 'complete') {
      sessionLog('info', `Auto-Sampler completed: ${completedSamples} samples`);
      quietly(appAnalytics.trackAutoSamplerCompleted(completedSamples));
    }
    lastStatus.current = recordingStatus;
    // Only a change of status reports; the count is read at that moment.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [recordingStatus]);

  const { error, currentNote, currentNoteIndex } = state;
  useEffect(() => {
    if (error && error !== lastError.current) {
      sessionLog(
        'error',
        `Auto-Sampler error: ${error} (note=${currentNote ?? 'null'}, index=${currentNoteIndex})`,
      );
      quietly(
        appAnalytics.trackAutoSamplerError({
          errorType: recordingStatus === 'error' ? 'recording_error' : 'general_error',
          errorMessage: error,
          currentNote,
          noteIndex: currentNoteIndex,
        }),
      );
    }
    lastError.current = error;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [error]);
}
