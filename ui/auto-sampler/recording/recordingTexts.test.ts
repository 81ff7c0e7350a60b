// The panel's rules: failure texts (by the part that failed), remaining time, progress marks.
import { describe, expect, it } from 'vitest';
import {
  MidiValueRefusal,
  NoteLevelWatch,
  describeNoteFailure,
  levelAlert,
  sessionOutcome,
  formatTimeRemaining,
  nextProgressMark,
  progressPercent,
  remainingSeconds,
} from './recordingTexts';
import { RecordingFailure } from '../capture/recordingFailure';

describe('failure texts', () => {
  it.each([
    [
      new RecordingFailure('audio-stream', 'Audio stream not initialized'),
      'Audio input stream was interrupted. Please check your audio device connection.',
      false,
    ],
    [
      new RecordingFailure(
        'midi-output-gone',
        'MIDI output disconnected during recording. Please reconnect and try again.',
      ),
      'MIDI output disconnected during recording. Please reconnect and try again.',
      true,
    ],
    [
      new RecordingFailure('midi', 'MIDI device error: port closed'),
      'MIDI device disconnected. Please check your MIDI connection.',
      false,
    ],
    [
      new RecordingFailure('recorder', 'MediaRecorder failed to start within timeout'),
      'MediaRecorder failed. Your browser may not support the selected audio format.',
      false,
    ],
    // The words alone decide nothing: another failure reads as written.
    [new Error('MediaStream device MIDI gone'), 'MediaStream device MIDI gone', false],
    [
      new Error('MIDI output disconnected during recording.'),
      'MIDI output disconnected during recording.',
      false,
    ],
    [new Error('Failed to decode audio blob: bad'), 'Failed to decode audio blob: bad', false],
    [new Error(''), 'Recording failed', false],
    ['a thrown text', 'Recording failed', false],
  ])('%s -> %j', (error, text, fatal) => {
    expect(describeNoteFailure(error)).toEqual({ text, fatal });
  });

  it('shows a refusal as written even though it names MIDI', () => {
    const refusal = new MidiValueRefusal('Invalid MIDI note: 130. Must be 0-127.');
    expect(describeNoteFailure(refusal)).toEqual({
      text: 'Invalid MIDI note: 130. Must be 0-127.',
      fatal: false,
    });
  });
});

describe('time and progress', () => {
  it('three notes left at 200 + 2,000 + 500 ms read "~9s remaining"', () => {
    const timing = { preRollTime: 200, sustainTime: 2000, postNoteTime: 500 };
    expect(formatTimeRemaining(remainingSeconds(1, 4, timing, true))).toBe('~9s remaining');
    expect(remainingSeconds(4, 4, timing, true)).toBe(0);
    expect(remainingSeconds(0, 4, timing, false)).toBe(0);
    expect(formatTimeRemaining(61.2)).toBe('~1m 2s remaining');
    expect(formatTimeRemaining(120)).toBe('~2m 0s remaining');
  });

  it.each([
    [2, [50, 100]],
    [8, [25, 50, 75, 100]],
    [3, [25, 50, 100]],
  ])('a session of %i notes announces the marks %j once each', (total, expected) => {
    const announced: number[] = [];
    let last = 0;
    for (let done = 0; done <= total; done++) {
      const mark = nextProgressMark(progressPercent(done, total), last);
      if (mark !== null) announced.push((last = mark));
      // a re-render at the same progress announces nothing again
      expect(nextProgressMark(progressPercent(done, total), last)).toBeNull();
    }
    expect(announced).toEqual(expected);
  });
});

describe('the level alert', () => {
  type Step = [number, 'idle' | 'pre-roll' | 'recording' | 'post-note'];
  // Each row feeds a session's readings in order and reads the alert after the last one.
  it.each<[string, Step[], string]>([
    ['before anything was measured', [], ''],
    [
      'in the silence before the first note sounds',
      [
        [0, 'pre-roll'],
        [0.01, 'pre-roll'],
      ],
      '',
    ],
    [
      'while the first note sounds, quietly so far',
      [
        [0, 'pre-roll'],
        [0.02, 'recording'],
      ],
      '',
    ],
    [
      'once a note was heard and stayed quiet',
      [
        [0.02, 'recording'],
        [0.05, 'recording'],
        [0, 'post-note'],
      ],
      'Audio level too low - increase gain',
    ],
    [
      'once a note was heard at a good level, in the quiet after it',
      [
        [0.6, 'recording'],
        [0.01, 'post-note'],
        [0, 'pre-roll'],
      ],
      '',
    ],
    [
      'a quiet note after a good one',
      [
        [0.6, 'recording'],
        [0, 'post-note'],
        [0.04, 'recording'],
        [0, 'post-note'],
      ],
      'Audio level too low - increase gain',
    ],
    ['as soon as it clips', [[0.97, 'pre-roll']], 'Audio level clipping - reduce gain'],
  ])('%s', (_name, steps, alert) => {
    const watch = new NoteLevelWatch();
    let reading = { notePeak: null as number | null, level: 0 };
    for (const [level, phase] of steps) reading = watch.feed(level, phase);
    expect(levelAlert(reading, true)).toBe(alert);
  });

  it('says nothing while no session records', () => {
    expect(levelAlert({ notePeak: 0.01, level: 0.99 }, false)).toBe('');
  });
});

describe('how a session that ran to its end is told', () => {
  it.each([
    [
      { complete: 3, silent: 0, total: 3 },
      'green',
      'Recording Complete',
      'Successfully recorded 3 samples',
    ],
    [
      { complete: 0, silent: 3, total: 3 },
      'red',
      'Nothing Recorded',
      'No sound reached the audio input on any of the 3 notes: check the audio input and its level, then record again.',
    ],
    [
      { complete: 0, silent: 1, total: 3 },
      'red',
      'Nothing Recorded',
      'None of the 3 notes was recorded. 1 note recorded nothing: check the audio input. Retake the notes from the list below.',
    ],
    [
      { complete: 2, silent: 0, total: 3 },
      'orange',
      'Recording Finished',
      'Recorded 2 of 3 samples. Retake the other notes from the list below.',
    ],
  ])('%j', (counts, colour, title, message) => {
    const outcome = sessionOutcome(counts);
    expect([outcome.colour, outcome.title, outcome.message]).toEqual([colour, title, message]);
    const success = /success|complete/i;
    if (counts.complete < counts.total) {
      expect(outcome.announcement).not.toMatch(success);
      expect(outcome.line).not.toMatch(success);
    }
  });
});
