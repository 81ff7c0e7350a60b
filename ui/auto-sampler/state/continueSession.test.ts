// A session brought back after the page went, and "Start Recording" over a session that holds
// recorded samples: interrupted notes can be recorded again, the session goes on from its first
// missing note, and nothing recorded is discarded without a question.
import { describe, expect, it } from 'vitest';
import type { RecoverableSession } from '../../core';
import { autoSamplerReducer as reduce } from './reducer';
import { clearingQuestion, startChoice, startQuestion } from './sessionQuestion';
import {
  DEFAULT_AUTO_SAMPLER_CONFIG as DEFAULTS,
  INITIAL_AUTO_SAMPLER_STATE as INITIAL,
  type AutoSamplerAction,
  type AutoSamplerState,
  type RecordedSample,
  type SampleStatus,
} from './types';

const config = {
  ...DEFAULTS,
  audioInputDeviceId: 'mic',
  midiOutputDeviceId: 'synth',
  noteRange: { lowest: 48, highest: 54 },
  interval: 3,
};
const run = (state: AutoSamplerState, ...actions: AutoSamplerAction[]) =>
  actions.reduce(reduce, state);

const sample = (midiNote: number, status: SampleStatus): RecordedSample => ({
  midiNote,
  audioBuffer: null,
  blob: null,
  wavData: status === 'complete' ? Uint8Array.of(midiNote) : null,
  status,
  ...(status === 'complete' ? { duration: 0.5 } : {}),
});

/** The state a recovery of these saved notes gives (notes 48, 51 and 54 configured). */
function recovered(statuses: SampleStatus[], saved = config): AutoSamplerState {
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
      config: saved,
      samples: statuses.map((status, i) => sample(48 + 3 * i, status)),
      recordingState: { currentNoteIndex: 1, isRecording: true, recordingStatus: 'recording' },
    },
  } as unknown as RecoverableSession;
  return reduce(INITIAL, { type: 'RECOVER_SESSION', payload: session });
}

const statusesOf = (state: AutoSamplerState) =>
  [...state.recordedSamples.values()].map((s) => s.status);

describe('a recovered session', () => {
  it.each<[string, SampleStatus, SampleStatus]>([
    ['a take that was recording', 'recording', 'pending'],
    ['a take that was processing', 'processing', 'pending'],
    ['a failed note', 'error', 'error'],
    ['a silent note', 'silent', 'silent'],
    ['a pending note', 'pending', 'pending'],
  ])('brings %s back as %s', (_name, saved, back) => {
    const state = recovered(['complete', saved, 'pending']);
    expect(statusesOf(state)).toEqual(['complete', back, 'pending']);
    expect(state.recordedSamples.get(48)?.wavData).toEqual(Uint8Array.of(48));
  });
});

describe('continuing a session', () => {
  it('records only the missing notes, skipping the ones it holds, and keeps the kept ones', () => {
    const state = recovered(['complete', 'recording', 'complete']);
    const kept = state.recordedSamples.get(48);
    const going = run(state, { type: 'CONTINUE_SESSION' });
    expect(going).toMatchObject({
      isRecording: true,
      recordingStatus: 'recording',
      currentNoteIndex: 1,
      currentNote: 51,
    });
    expect(going.recordedSamples.get(48)).toBe(kept);
    // After note 51 the next missing note is past the end: 54 is held already.
    const after = run(
      going,
      { type: 'RECORD_NOTE_START', payload: 51 },
      { type: 'RECORD_NOTE_COMPLETE', payload: { midiNote: 51, blob: new Blob() } },
    );
    expect([after.currentNoteIndex, after.currentNote]).toEqual([3, null]);
  });

  it('starts at the first missing note, and a failed or silent note is recorded again', () => {
    const going = run(recovered(['error', 'complete', 'silent']), { type: 'CONTINUE_SESSION' });
    expect([going.currentNoteIndex, going.currentNote]).toEqual([0, 48]);
    expect(statusesOf(going)).toEqual(['pending', 'complete', 'pending']);
    const skipped = run(going, { type: 'SKIP_NOTE' });
    expect([skipped.currentNoteIndex, skipped.currentNote]).toEqual([2, 54]);
  });

  it('changes nothing when the notes set up are not the session’s, or none is missing', () => {
    const moved = run(recovered(['complete', 'pending', 'pending']), {
      type: 'SET_NOTE_RANGE',
      payload: { lowest: 48, highest: 57 },
    });
    expect(run(moved, { type: 'CONTINUE_SESSION' })).toBe(moved);
    const done = recovered(['complete', 'complete', 'complete']);
    expect(run(done, { type: 'CONTINUE_SESSION' })).toBe(done);
  });
});

describe('what Start Recording does', () => {
  it.each<[string, () => AutoSamplerState, ReturnType<typeof startChoice>]>([
    [
      'a fresh page',
      () => run(INITIAL, { type: 'SET_CONFIG', payload: config }),
      { kind: 'start' },
    ],
    [
      'a session with nothing recorded',
      () => recovered(['error', 'pending', 'recording']),
      { kind: 'start' },
    ],
    [
      'a session holding some of its notes',
      () => recovered(['complete', 'recording', 'pending']),
      { kind: 'continue', kept: 1, missing: 2 },
    ],
    [
      'a session holding every note',
      () => recovered(['complete', 'complete', 'complete']),
      { kind: 'replace', kept: 3 },
    ],
    [
      'a session of other notes than those set up now',
      () =>
        run(recovered(['complete', 'pending', 'pending']), { type: 'SET_INTERVAL', payload: 2 }),
      { kind: 'replace', kept: 1 },
    ],
  ])('over %s', (_name, state, choice) => {
    expect(startChoice(state())).toEqual(choice);
  });

  it('says what is kept and what would be discarded', () => {
    expect(startQuestion({ kind: 'continue', kept: 1, missing: 2 })).toEqual({
      title: 'Continue This Session?',
      text: 'This session already holds 1 sample. Record the 2 notes still missing and keep them, or start over: every note is recorded again and the 1 sample recorded so far is discarded.',
      discard: 'Start Over',
      keep: 'Record Missing Notes',
    });
    expect(clearingQuestion('new-session', 1)).toEqual({
      title: 'Discard the Recorded Samples?',
      text: 'This session holds 1 sample. A new session starts empty and discards it. Export it first to keep it.',
      discard: 'New Session',
    });
    expect(startQuestion({ kind: 'replace', kept: 3 }).text).toBe(
      'This session holds 3 samples. A new session records every note again and discards them. Export them first to keep them.',
    );
  });
});
