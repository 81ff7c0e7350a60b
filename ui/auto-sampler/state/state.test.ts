import { describe, expect, it } from 'vitest';
import type { RecoverableSession } from '../../core';
import { buildNoteList, validateAutoSamplerConfig } from './config';
import { autoSamplerReducer as reduce } from './reducer';
import { deriveAutoSamplerStatus } from './derive';
import {
  DEFAULT_AUTO_SAMPLER_CONFIG as DEFAULTS,
  INITIAL_AUTO_SAMPLER_STATE as INITIAL,
  type AutoSamplerAction,
  type AutoSamplerConfig,
  type AutoSamplerState,
} from './types';

const withDevices: AutoSamplerConfig = {
  ...DEFAULTS,
  audioInputDeviceId: 'mic',
  midiOutputDeviceId: 'synth',
};
const fakeBuffer = (duration: number) => ({ duration }) as AudioBuffer;
const run = (state: AutoSamplerState, ...actions: AutoSamplerAction[]) =>
  actions.reduce(reduce, state);
const started = () =>
  run(INITIAL, { type: 'SET_CONFIG', payload: withDevices }, { type: 'START_SESSION' });

describe('buildNoteList', () => {
  it.each([
    [48, 69, 3, [48, 51, 54, 57, 60, 63, 66, 69]],
    [60, 64, 12, [60]],
    [70, 60, 3, []],
    [60, 72, 0, []],
    [60, 62, -1, []],
    [0, 2, 1, [0, 1, 2]],
  ])('(%i, %i, step %i) gives %j', (lowest, highest, step, notes) => {
    expect(buildNoteList(lowest, highest, step)).toEqual(notes);
  });
});

describe('validateAutoSamplerConfig', () => {
  const cases: [string, Partial<AutoSamplerConfig>, string | null][] = [
    ['both devices chosen', {}, null],
    [
      'lowest below 0',
      { noteRange: { lowest: -1, highest: 60 } },
      'Lowest note must be between 0 and 127',
    ],
    [
      'highest above 127',
      { noteRange: { lowest: 120, highest: 128 } },
      'Highest note must be between 0 and 127',
    ],
    // The order shows: a reversed range is named before any note count.
    [
      'range reversed',
      { noteRange: { lowest: 70, highest: 60 } },
      'Lowest note must be less than or equal to highest note',
    ],
    ['interval 0', { interval: 0 }, 'Interval must be between 1 and 12 semitones'],
    ['interval 13', { interval: 13 }, 'Interval must be between 1 and 12 semitones'],
    [
      'one note',
      { noteRange: { lowest: 60, highest: 60 } },
      'Configuration creates only 1 sample(s). Minimum is 2.',
    ],
    [
      'nine notes',
      { noteRange: { lowest: 48, highest: 72 } },
      'Configuration creates 9 samples. Maximum is 8 (EP-40 Riddim limit).',
    ],
    [
      'eleven notes',
      { interval: 2 },
      'Configuration creates 11 samples. Maximum is 8 (EP-40 Riddim limit).',
    ],
    ['sustain 499', { sustainTime: 499 }, 'Sustain time must be between 500 and 5000ms'],
    ['sustain 5001', { sustainTime: 5001 }, 'Sustain time must be between 500 and 5000ms'],
    ['pre-roll 99', { preRollTime: 99 }, 'Pre-roll time must be between 100 and 500ms'],
    ['post-note 2001', { postNoteTime: 2001 }, 'Post-note time must be between 200 and 2000ms'],
    ['channel 0', { midiChannel: 0 }, 'MIDI channel must be between 1 and 16'],
    ['channel 17', { midiChannel: 17 }, 'MIDI channel must be between 1 and 16'],
    ['velocity 0', { velocity: 0 }, 'Velocity must be between 1 and 127'],
    ['velocity 128', { velocity: 128 }, 'Velocity must be between 1 and 127'],
    // Both ids missing: the input is named first.
    [
      'no devices',
      { audioInputDeviceId: null, midiOutputDeviceId: null },
      'Please select an audio input device',
    ],
    ['empty input id', { audioInputDeviceId: '' }, 'Please select an audio input device'],
    ['no output', { midiOutputDeviceId: null }, 'Please select a MIDI output device'],
    [
      'bounds themselves',
      { sustainTime: 5000, preRollTime: 100, postNoteTime: 2000, velocity: 127, midiChannel: 16 },
      null,
    ],
    [
      'processing values are not checked',
      { normalizeLevel: 12, inputGain: -3, outputChannels: 7 },
      null,
    ],
  ];
  it.each(cases)('%s', (_name, change, expected) => {
    expect(validateAutoSamplerConfig({ ...withDevices, ...change })).toBe(expected);
  });

  it('rejects the defaults until both devices are chosen', () => {
    expect(validateAutoSamplerConfig(DEFAULTS)).toBe('Please select an audio input device');
  });
});

describe('autoSamplerReducer', () => {
  it('starts the initial state with no note list although the defaults describe eight', () => {
    expect(INITIAL.noteList).toEqual([]);
    expect(INITIAL.totalNotes).toBe(0);
    expect(DEFAULTS.inputGain).toBe(1.4125375446227544);
  });

  it('returns the very same state for a setter that changes nothing', () => {
    const same: AutoSamplerAction[] = [
      { type: 'SET_NOTE_RANGE', payload: { lowest: 48, highest: 69 } },
      { type: 'SET_INTERVAL', payload: 3 },
      { type: 'SET_SUSTAIN_TIME', payload: 2000 },
      { type: 'SET_PRE_ROLL_TIME', payload: 200 },
      { type: 'SET_POST_NOTE_TIME', payload: 500 },
      { type: 'SET_AUDIO_INPUT_DEVICE', payload: null },
      { type: 'SET_MIDI_OUTPUT_DEVICE', payload: null },
      { type: 'SET_MIDI_CHANNEL', payload: 1 },
      { type: 'SET_VELOCITY', payload: 100 },
      { type: 'SET_NORMALIZE_ENABLED', payload: true },
      { type: 'SET_NORMALIZE_LEVEL', payload: 0 },
      { type: 'SET_TRIM_SILENCE_ENABLED', payload: true },
      { type: 'SET_TRIM_SILENCE_THRESHOLD', payload: -60 },
      { type: 'SET_OUTPUT_SAMPLE_RATE', payload: 22050 },
      { type: 'SET_OUTPUT_CHANNELS', payload: 1 },
      { type: 'SET_INPUT_GAIN', payload: DEFAULTS.inputGain },
      { type: 'SET_MONITOR_ENABLED', payload: false },
      { type: 'RECORD_NOTE_START', payload: 48 },
      {
        type: 'PROCESS_SAMPLE_COMPLETE',
        payload: { midiNote: 48, audioBuffer: fakeBuffer(1), wavData: new Uint8Array(2) },
      },
      { type: 'RETAKE_SINGLE_NOTE', payload: 48 },
      { type: 'RESTORE_AUDIO_BUFFER', payload: { midiNote: 48, audioBuffer: fakeBuffer(1) } },
      { type: 'UNKNOWN' } as unknown as AutoSamplerAction,
    ];
    for (const action of same) expect(reduce(INITIAL, action), action.type).toBe(INITIAL);
    const next = reduce(INITIAL, { type: 'SET_CONFIG', payload: {} });
    expect(next).not.toBe(INITIAL);
    expect(next.noteList).toEqual([48, 51, 54, 57, 60, 63, 66, 69]);
  });

  it('changes one field in a new config and rebuilds the note list only for range, interval and config', () => {
    const setters: [AutoSamplerAction, keyof AutoSamplerConfig, unknown][] = [
      [{ type: 'SET_SUSTAIN_TIME', payload: 3000 }, 'sustainTime', 3000],
      [{ type: 'SET_MIDI_OUTPUT_DEVICE', payload: 'x' }, 'midiOutputDeviceId', 'x'],
      [{ type: 'SET_OUTPUT_CHANNELS', payload: 2 }, 'outputChannels', 2],
      [{ type: 'SET_MONITOR_ENABLED', payload: true }, 'monitorEnabled', true],
    ];
    for (const [action, key, value] of setters) {
      const next = reduce(INITIAL, action);
      expect(next.config[key]).toBe(value);
      expect(INITIAL.config[key]).not.toBe(value);
      expect(next.noteList).toBe(INITIAL.noteList);
    }
    const range = reduce(INITIAL, { type: 'SET_NOTE_RANGE', payload: { lowest: 60, highest: 66 } });
    expect([range.noteList, range.totalNotes]).toEqual([[60, 63, 66], 3]);
    const interval = reduce(range, { type: 'SET_INTERVAL', payload: 6 });
    expect([interval.noteList, interval.totalNotes]).toEqual([[60, 66], 2]);
    expect(range.config.interval).toBe(3);
  });

  it('starts a session with one pending sample per note', () => {
    const state = started();
    expect(state.noteList).toEqual([48, 51, 54, 57, 60, 63, 66, 69]);
    expect([...state.recordedSamples.values()]).toEqual(
      state.noteList.map((midiNote) => ({
        midiNote,
        audioBuffer: null,
        blob: null,
        wavData: null,
        status: 'pending',
      })),
    );
    expect(state).toMatchObject({
      isRecording: true,
      recordingStatus: 'recording',
      currentNote: 48,
      currentNoteIndex: 0,
    });
  });

  it('walks a sample through recording and processing, copying only the one entry', () => {
    const start = started();
    const blob = new Blob([Uint8Array.of(1)]);
    const recording = reduce(start, { type: 'RECORD_NOTE_START', payload: 48 });
    expect(recording.recordedSamples).not.toBe(start.recordedSamples);
    expect(recording.recordedSamples.get(51)).toBe(start.recordedSamples.get(51));
    expect(start.recordedSamples.get(48)!.status).toBe('pending');

    const recorded = reduce(recording, {
      type: 'RECORD_NOTE_COMPLETE',
      payload: { midiNote: 48, blob },
    });
    expect(recorded.recordedSamples.get(48)).toMatchObject({ status: 'processing', blob });
    expect([recorded.currentNoteIndex, recorded.currentNote]).toEqual([1, 51]);

    const wavData = Uint8Array.of(9);
    const done = reduce(recorded, {
      type: 'PROCESS_SAMPLE_COMPLETE',
      payload: { midiNote: 48, audioBuffer: fakeBuffer(2.5), wavData },
    });
    expect(done.recordedSamples.get(48)).toMatchObject({
      status: 'complete',
      duration: 2.5,
      wavData,
    });

    const failed = reduce(done, {
      type: 'PROCESS_SAMPLE_ERROR',
      payload: { midiNote: 51, error: 'bad' },
    });
    expect(failed.recordedSamples.get(51)).toMatchObject({ status: 'error', error: 'bad' });
    const retried = reduce({ ...failed, error: 'x' }, { type: 'RETRY_NOTE', payload: 51 });
    expect(retried.recordedSamples.get(51)).toEqual({
      midiNote: 51,
      audioBuffer: null,
      blob: null,
      wavData: null,
      status: 'pending',
    });
    expect(retried.error).toBeNull();
  });

  it('leaves the index at the end of the list after the last note', () => {
    let state = run(
      INITIAL,
      { type: 'SET_CONFIG', payload: { ...withDevices, noteRange: { lowest: 60, highest: 63 } } },
      { type: 'START_SESSION' },
    );
    const blob = new Blob([]);
    state = run(
      state,
      { type: 'RECORD_NOTE_COMPLETE', payload: { midiNote: 60, blob } },
      { type: 'RECORD_NOTE_COMPLETE', payload: { midiNote: 63, blob } },
    );
    expect([state.currentNoteIndex, state.totalNotes, state.currentNote]).toEqual([2, 2, null]);
  });

  it('puts the note being recorded back to pending on stop and on abort, keeping the others', () => {
    const blob = new Blob([Uint8Array.of(1)]);
    const midway = run(
      started(),
      { type: 'RECORD_NOTE_START', payload: 48 },
      { type: 'RECORD_NOTE_COMPLETE', payload: { midiNote: 48, blob } },
      { type: 'RECORD_NOTE_START', payload: 51 },
    );
    expect(midway.recordedSamples.get(51)!.status).toBe('recording');
    for (const action of [
      { type: 'STOP_SESSION' },
      { type: 'ABORT_SESSION', payload: 'gone' },
    ] as const) {
      const ended = reduce(midway, action);
      expect(ended.recordedSamples.get(51)).toEqual({
        midiNote: 51,
        audioBuffer: null,
        blob: null,
        wavData: null,
        status: 'pending',
      });
      expect(ended.recordedSamples.get(48)).toMatchObject({ status: 'processing', blob });
      expect([...ended.recordedSamples.values()].some((s) => s.status === 'recording')).toBe(false);
    }
    const retaking = run(
      started(),
      { type: 'COMPLETE_SESSION' },
      { type: 'RETAKE_SINGLE_NOTE', payload: 54 },
      { type: 'RECORD_NOTE_START', payload: 54 },
    );
    const stopped = reduce(retaking, { type: 'STOP_SESSION' });
    expect(stopped.recordedSamples.get(54)!.status).toBe('pending');
  });

  it('keeps the retake flag after a stopped retake until the next full start', () => {
    const done = run(started(), { type: 'COMPLETE_SESSION' });
    const retaking = reduce(done, { type: 'RETAKE_SINGLE_NOTE', payload: 54 });
    expect(retaking).toMatchObject({
      isRecording: true,
      isRetaking: true,
      retakeNote: 54,
      currentNote: 54,
      recordingStatus: 'recording',
    });
    const stopped = reduce(retaking, { type: 'STOP_SESSION' });
    expect(stopped).toMatchObject({
      isRetaking: true,
      isRecording: false,
      recordingStatus: 'idle',
    });
    expect(reduce(stopped, { type: 'START_SESSION' })).toMatchObject({
      isRetaking: false,
      retakeNote: null,
    });
    const finished = reduce(retaking, { type: 'RETAKE_COMPLETE' });
    expect(finished).toMatchObject({
      isRetaking: false,
      retakeNote: null,
      recordingStatus: 'complete',
    });
  });

  it('clamps the level, sets and clears errors, aborts and resets', () => {
    expect(reduce(INITIAL, { type: 'SET_AUDIO_LEVEL', payload: 1.7 }).audioLevel).toBe(1);
    expect(reduce(INITIAL, { type: 'SET_AUDIO_LEVEL', payload: -0.2 }).audioLevel).toBe(0);
    const errored = reduce(started(), { type: 'SET_ERROR', payload: 'boom' });
    expect([errored.error, errored.recordingStatus]).toEqual(['boom', 'error']);
    const cleared = reduce(started(), { type: 'SET_ERROR', payload: null });
    expect([cleared.error, cleared.recordingStatus]).toEqual([null, 'recording']);
    const aborted = reduce(started(), { type: 'ABORT_SESSION', payload: 'gone' });
    expect(aborted).toMatchObject({
      isRecording: false,
      recordingStatus: 'error',
      currentNote: null,
      error: 'gone',
    });
    const paused = reduce(started(), { type: 'PAUSE_SESSION' });
    expect([paused.isPaused, reduce(paused, { type: 'RESUME_SESSION' }).isPaused]).toEqual([
      true,
      false,
    ]);

    const finished = run(
      started(),
      { type: 'SET_SUSTAIN_TIME', payload: 1500 },
      { type: 'COMPLETE_SESSION' },
    );
    const reset = reduce(finished, { type: 'RESET_SESSION' });
    expect(reset.config).toBe(finished.config);
    expect([
      reset.recordedSamples.size,
      reset.totalNotes,
      reset.noteList,
      reset.recordingStatus,
    ]).toEqual([0, 0, [], 'idle']);
  });

  it('recovers a stored session as a whole new idle state, keeping the stored samples', () => {
    const samples = [
      {
        midiNote: 60,
        audioBuffer: null,
        blob: null,
        wavData: Uint8Array.of(1),
        duration: 1,
        status: 'complete',
      },
      { midiNote: 63, audioBuffer: null, blob: null, wavData: null, status: 'error', error: 'bad' },
      {
        midiNote: 60,
        audioBuffer: null,
        blob: null,
        wavData: Uint8Array.of(2),
        duration: 2,
        status: 'complete',
      },
    ];
    const config = { ...withDevices, noteRange: { lowest: 60, highest: 66 } };
    const session = {
      metadata: {
        id: 'autosampler-1',
        type: 'autosampler',
        createdAt: 1,
        updatedAt: 2,
        lastAction: '',
        itemCount: 1,
      },
      state: {
        config,
        samples,
        recordingState: { currentNoteIndex: 2, isRecording: true, recordingStatus: 'recording' },
      },
    } as unknown as RecoverableSession;
    const recovered = reduce(
      { ...started(), audioLevel: 0.5, error: 'old' },
      { type: 'RECOVER_SESSION', payload: session },
    );
    expect(recovered).toMatchObject({
      config,
      noteList: [60, 63, 66],
      totalNotes: 3,
      currentNoteIndex: 2,
      isRecording: false,
      recordingStatus: 'idle',
      currentNote: null,
      audioLevel: 0,
      error: null,
    });
    expect([...recovered.recordedSamples.keys()]).toEqual([60, 63]);
    expect(recovered.recordedSamples.get(60)).toBe(samples[2]);
    expect(recovered.recordedSamples.get(63)).toMatchObject({ status: 'error', error: 'bad' });

    // Every note recorded: the recovered session is complete and can be delivered.
    const all = [60, 63, 66].map((midiNote) => ({ ...samples[0], midiNote }));
    for (const [stored, status] of [
      [all, 'complete'],
      [all.slice(0, 2), 'idle'],
      [[...all.slice(0, 2), { ...all[2], status: 'error' }], 'idle'],
    ] as const) {
      const again = reduce(INITIAL, {
        type: 'RECOVER_SESSION',
        payload: { ...session, state: { config, samples: stored } } as RecoverableSession,
      });
      expect(again.recordingStatus).toBe(status);
      expect(deriveAutoSamplerStatus(again).isSessionComplete).toBe(status === 'complete');
    }

    const bare = { ...session, state: {} } as RecoverableSession;
    const fromBare = reduce(INITIAL, { type: 'RECOVER_SESSION', payload: bare });
    expect([fromBare.recordedSamples.size, fromBare.config, fromBare.totalNotes]).toEqual([
      0,
      DEFAULTS,
      8,
    ]);
  });
});
