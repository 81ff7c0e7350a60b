// The capture loop's audio input: opened whenever a session or retake records without one
// (a refusal stops the session), the monitor switched as set, and the input level measured
// afresh for each session.
import { useEffect, useRef, useState, type Dispatch, type RefObject } from 'react';
import type { AudioRecorderState } from '../capture/audioRecorder';
import type { useAudioRecorder } from '../capture/useAudioRecorder';
import type { notify as showNotification } from '../panel/notify';
import type { AutoSamplerAction, AutoSamplerState } from '../state/types';
import { NO_LEVEL, NoteLevelWatch, type LevelReading } from './recordingTexts';

export type LoopRecorder = Pick<
  ReturnType<typeof useAudioRecorder>,
  | 'initializeAudioStream'
  | 'recordNote'
  | 'setupLevelMonitor'
  | 'stopLevelMonitor'
  | 'setMonitorEnabled'
  | 'cleanupResources'
> & { state: Pick<AudioRecorderState, 'isInitialized' | 'currentPhase'> };

const STREAM_FAILED = 'Failed to initialize audio stream. Please check your audio input device.';

/** The input level as the session records; the input is opened and watched as it needs. */
export function useRecorderInput(
  recorder: LoopRecorder,
  state: AutoSamplerState,
  dispatch: Dispatch<AutoSamplerAction>,
  mounted: RefObject<boolean>,
  latestRef: RefObject<{
    recorder: LoopRecorder;
    state: AutoSamplerState;
    notify: typeof showNotification;
  }>,
): LevelReading {
  const [reading, setReading] = useState<LevelReading>(NO_LEVEL);
  const opening = useRef(false);
  const { config, isRecording } = state;
  const initialized = recorder.state.isInitialized;
  const inputId = config.audioInputDeviceId;

  // Open the input whenever a session or retake records without one.
  useEffect(() => {
    if (!isRecording || initialized || !inputId || opening.current) return;
    opening.current = true;
    void latestRef.current.recorder
      .initializeAudioStream(inputId, latestRef.current.state.config.inputGain)
      .then((ok) => {
        opening.current = false;
        if (ok || !mounted.current) return;
        dispatch({ type: 'ABORT_SESSION', payload: STREAM_FAILED });
        latestRef.current.notify(
          'red',
          'Audio Stream Error',
          'Failed to initialize audio stream. Recording stopped.',
        );
      });
  }, [isRecording, initialized, inputId, dispatch, latestRef, mounted]);

  useEffect(() => {
    if (initialized) recorder.setMonitorEnabled(config.monitorEnabled);
  }, [initialized, config.monitorEnabled, recorder]);

  useEffect(() => {
    if (!initialized || !isRecording) return;
    const { recorder: r } = latestRef.current;
    // Each session judges its level afresh, from what it measures.
    const watch = new NoteLevelWatch();
    r.setupLevelMonitor(
      (value) =>
        mounted.current &&
        setReading(watch.feed(value, latestRef.current.recorder.state.currentPhase)),
    );
    return () => {
      r.stopLevelMonitor();
      setReading(NO_LEVEL);
    };
  }, [initialized, isRecording, latestRef, mounted]);

  return reading;
}
