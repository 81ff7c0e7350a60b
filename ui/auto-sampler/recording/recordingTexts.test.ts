// The panel's rules: failure texts (by the part that failed), remaining time, progress marks.
import { describe, expect, it } from 'vitest';
import {
  MidiValueRefusal,
  describeNoteFailure,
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
