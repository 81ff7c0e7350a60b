// The session's capture loop: one note at a time, played on the chosen MIDI output while the
// input records it, handed to processing while the next note is already being captured, each
// capture guarded by its own watchdog. Every step is reported to the session reducer.
import { useCallback, useEffect, useRef, useState } from 'react';
import { afterFailedNote, midiProblemOf, noteStartText, processOptionsOf } from './loopSteps';
import { useRecorderInput, type LoopRecorder } from './useRecorderInput';
import { useLatest } from '../../core';
import { midiNoteToName, type MidiNoteMapping } from '../../audio';
import { isRecordingCancelled } from '../capture/audioRecorder';
import type { WebMidiApi } from '../../midi-input';
import { notify as showNotification } from '../panel/notify';
import { processRecording } from '../processing/processRecording';
import { useAutoSampler } from '../state/AutoSamplerProvider';
import { nextToRecord } from '../state/reducer';
import type { AutoSamplerState, SampleStatus } from '../state/types';
import {
  FAILED_NOTE_NOTICE_MS,
  TIMEOUT_TEXT,
  WATCHDOG_MS,
  checkMidiValues,
  describeNoteFailure,
  sessionOutcome,
} from './recordingTexts';

export interface RecordingLoopOptions {
  webMidi: WebMidiApi | null;
  recorder: LoopRecorder;
  mapping: MidiNoteMapping;
  announce(text: string): void;
  process?: typeof processRecording;
  notify?: typeof showNotification;
}

const countIn = (state: AutoSamplerState, except: number, status: SampleStatus) =>
  [...state.recordedSamples.values()].filter((s) => s.midiNote !== except && s.status === status)
    .length;
const completedIn = (state: AutoSamplerState, except: number) => countIn(state, except, 'complete');

type NoteEnd = 'complete' | 'silent' | 'failed';

export function useRecordingLoop({
  webMidi,
  recorder,
  mapping,
  announce,
  process = processRecording,
  notify = showNotification,
}: RecordingLoopOptions) {
  const { state, dispatch, completedSamples, keepFinishedSample } = useAutoSampler();
  const [lastBuffer, setLastBuffer] = useState<AudioBuffer | null>(null);
  const [kick, setKick] = useState(0);
  const latestRef = useLatest({
    state,
    webMidi,
    recorder,
    mapping,
    announce,
    notify,
    process,
    keepFinishedSample,
  });
  const mounted = useRef(true);
  const inFlight = useRef(false);
  const retakeStarted = useRef(false);
  const watchdog = useRef<ReturnType<typeof setTimeout> | null>(null);

  const disarm = useCallback(() => {
    if (watchdog.current !== null) clearTimeout(watchdog.current);
    watchdog.current = null;
  }, []);
  const nameOf = useCallback(
    (note: number) => midiNoteToName(note, latestRef.current.mapping),
    [latestRef],
  );

  useEffect(() => {
    mounted.current = true;
    // The release operation keeps its identity for the recorder's whole life.
    const release = latestRef.current.recorder.cleanupResources;
    return () => {
      mounted.current = false;
      disarm();
      release();
    };
  }, [disarm, latestRef]);

  const { config, isRecording, isRetaking } = state;
  const initialized = recorder.state.isInitialized;
  const inputId = config.audioInputDeviceId;

  const reading = useRecorderInput(recorder, state, dispatch, mounted, latestRef);

  useEffect(() => {
    if (!isRecording) disarm();
  }, [isRecording, disarm]);
  useEffect(() => {
    if (!isRetaking) retakeStarted.current = false;
  }, [isRetaking]);

  const finishSession = useCallback(
    (note: number, end: NoteEnd) => {
      const { state: s, recorder: r, announce: say, notify: tell } = latestRef.current;
      dispatch({ type: 'COMPLETE_SESSION' });
      r.cleanupResources();
      const outcome = sessionOutcome({
        complete: completedIn(s, note) + (end === 'complete' ? 1 : 0),
        silent: countIn(s, note, 'silent') + (end === 'silent' ? 1 : 0),
        total: s.totalNotes,
      });
      say(outcome.announcement);
      tell(
        outcome.colour,
        outcome.title,
        outcome.message,
        outcome.colour === 'green' ? 5000 : FAILED_NOTE_NOTICE_MS,
      );
    },
    [dispatch, latestRef],
  );

  const finishRetake = useCallback(
    (note: number, succeeded: boolean) => {
      const { recorder: r, announce: say, notify: tell } = latestRef.current;
      dispatch({ type: 'RETAKE_COMPLETE' });
      r.cleanupResources();
      if (!succeeded) return;
      say(`Retake of ${nameOf(note)} complete.`);
      tell('green', 'Retake Complete', `Successfully re-recorded ${nameOf(note)}`, 5000);
    },
    [dispatch, latestRef, nameOf],
  );

  const runStep = useCallback(async () => {
    const s = latestRef.current.state;
    const { config: c } = s;
    if (!s.isRecording || s.isPaused || s.currentNote === null || inFlight.current) return;
    if (!latestRef.current.recorder.state.isInitialized) return;
    if (s.isRetaking && retakeStarted.current) return;
    const note = s.isRetaking && s.retakeNote !== null ? s.retakeNote : s.currentNote;
    const { webMidi: midi, recorder: r, notify: tell, announce: say } = latestRef.current;
    if (!mounted.current || !c.audioInputDeviceId || !midi) return;
    const midiProblem = midiProblemOf(midi.state);
    if (midiProblem) {
      tell('red', 'MIDI Device Error', midiProblem);
      dispatch({ type: 'ABORT_SESSION', payload: midiProblem });
      return;
    }
    inFlight.current = true;
    const retake = s.isRetaking;
    if (retake) retakeStarted.current = true;
    // The last note still to record (a continued session skips the notes it holds).
    const isLast = nextToRecord(s, s.currentNoteIndex + 1) >= s.totalNotes;
    const name = nameOf(note);
    let stage: 'capture' | 'process' = 'capture';
    let timer: ReturnType<typeof setTimeout> | null = null;
    const stopTimer = () => {
      if (timer === null) return;
      clearTimeout(timer);
      if (watchdog.current === timer) watchdog.current = null;
      timer = null;
    };
    dispatch({ type: 'RECORD_NOTE_START', payload: note });
    say(noteStartText(retake, name, s.currentNoteIndex, s.totalNotes));
    try {
      checkMidiValues(note, c.velocity, c.midiChannel);
      timer = setTimeout(() => {
        timer = null;
        if (watchdog.current !== null) watchdog.current = null;
        if (!mounted.current) return;
        latestRef.current.notify(
          'red',
          'Recording Timeout',
          `Recording of note ${name} exceeded ${WATCHDOG_MS / 1000} seconds`,
        );
        dispatch({
          type: 'PROCESS_SAMPLE_ERROR',
          payload: { midiNote: note, error: TIMEOUT_TEXT },
        });
        dispatch({ type: 'ABORT_SESSION', payload: TIMEOUT_TEXT });
        latestRef.current.recorder.cleanupResources();
      }, WATCHDOG_MS);
      watchdog.current = timer;
      // The output and the hook are read at the moment of sending, not when the step began.
      const send = (kind: 'sendNoteOn' | 'sendNoteOff') => (n: number, v: number, ch: number) => {
        const id = latestRef.current.state.config.midiOutputDeviceId;
        const hook = latestRef.current.webMidi;
        return !!id && !!hook && hook[kind](n, v, ch, id);
      };
      // Opened before the capture starts, so the first note of a session is not cut short.
      const outputId = c.midiOutputDeviceId;
      if (outputId) await midi.openOutput(outputId);
      if (!mounted.current) return stopTimer();
      const blob = await r.recordNote(
        note,
        c.velocity,
        c.midiChannel,
        { preRollTime: c.preRollTime, sustainTime: c.sustainTime, postNoteTime: c.postNoteTime },
        send('sendNoteOn'),
        send('sendNoteOff'),
      );
      stopTimer();
      if (!mounted.current) return;
      inFlight.current = false;
      dispatch({ type: 'RECORD_NOTE_COMPLETE', payload: { midiNote: note, blob } });
      stage = 'process';
      dispatch({ type: 'PROCESS_SAMPLE_START', payload: note });
      say(`Processing note ${name}`);
      const result = await latestRef.current.process(blob, note, processOptionsOf(c));
      if (!mounted.current) return;
      setLastBuffer(result.audioBuffer);
      if (result.silent) {
        dispatch({ type: 'PROCESS_SAMPLE_SILENT', payload: note });
        latestRef.current.announce(`Nothing recorded for note ${name}: check the audio input`);
        if (retake) finishRetake(note, false);
        else if (isLast) finishSession(note, 'silent');
        return;
      }
      const { audioBuffer, wavData } = result;
      // Shown as complete only once it is in the saved session: a reload from then on
      // brings the note back.
      await latestRef.current.keepFinishedSample(note, { audioBuffer, wavData });
      if (!mounted.current) return;
      dispatch({
        type: 'PROCESS_SAMPLE_COMPLETE',
        payload: { midiNote: note, audioBuffer, wavData },
      });
      latestRef.current.announce(`Completed note ${name}`);
      if (retake) finishRetake(note, true);
      else if (isLast) finishSession(note, 'complete');
    } catch (error) {
      stopTimer();
      inFlight.current = false;
      if (isRecordingCancelled(error) || !mounted.current) return;
      const { text, fatal } = describeNoteFailure(error);
      const now = latestRef.current;
      if (fatal) now.notify('red', 'MIDI Output Disconnected', text, FAILED_NOTE_NOTICE_MS);
      else
        now.notify(
          'red',
          'Recording Error',
          `Failed to record ${name}: ${text}`,
          FAILED_NOTE_NOTICE_MS,
        );
      dispatch({ type: 'PROCESS_SAMPLE_ERROR', payload: { midiNote: note, error: text } });
      if (fatal) {
        dispatch({ type: 'ABORT_SESSION', payload: text });
        now.recorder.cleanupResources();
      }
      now.announce(`Error recording note ${name}: ${text}`);
      if (fatal) return;
      // A failed note does not hold the session up: the loop goes on.
      const next = afterFailedNote({ retake, isLast, recording: now.state.isRecording, stage });
      if (next === 'finishRetake') finishRetake(note, false);
      else if (next === 'finishSession') finishSession(note, 'failed');
      else if (next === 'skip') dispatch({ type: 'SKIP_NOTE' });
    } finally {
      if (stage === 'capture') inFlight.current = false;
      if (mounted.current) setKick((k) => k + 1);
    }
  }, [dispatch, finishRetake, finishSession, latestRef, nameOf]);

  useEffect(() => {
    void runStep();
  }, [
    runStep,
    kick,
    state.isRecording,
    state.isPaused,
    state.isRetaking,
    state.currentNote,
    state.currentNoteIndex,
    state.totalNotes,
    initialized,
    inputId,
    config.velocity,
    config.midiChannel,
    config.preRollTime,
    config.sustainTime,
    config.postNoteTime,
    config.normalizeEnabled,
    config.normalizeLevel,
    config.trimSilenceEnabled,
    config.trimSilenceThreshold,
    config.outputSampleRate,
    config.outputChannels,
  ]);

  const pause = useCallback(() => {
    dispatch({ type: 'PAUSE_SESSION' });
    announce('Recording paused');
    latestRef.current.notify(
      'orange',
      'Recording Paused',
      'The current sample will finish, then recording will pause.',
      5000,
    );
  }, [announce, dispatch, latestRef]);

  const resume = useCallback(() => {
    dispatch({ type: 'RESUME_SESSION' });
    announce('Recording resumed');
    latestRef.current.notify('green', 'Recording Resumed', 'Continuing recording session', 5000);
  }, [announce, dispatch, latestRef]);

  const stop = useCallback(() => {
    const s = latestRef.current.state;
    dispatch({ type: 'STOP_SESSION' });
    latestRef.current.recorder.cleanupResources();
    disarm();
    announce('Recording session stopped by user');
    latestRef.current.notify(
      'orange',
      'Recording Stopped',
      `Stopped after ${completedIn(s, -1)} of ${s.totalNotes} samples`,
      5000,
    );
  }, [announce, disarm, dispatch, latestRef]);

  return { level: reading.level, reading, lastBuffer, pause, resume, stop, completedSamples };
}
