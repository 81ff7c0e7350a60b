// What the capture loop decides at each note: MIDI that cannot play, the processing asked
// for, and where a session goes after a failed note.
import { describe, expect, it } from 'vitest';
import { afterFailedNote, midiProblemOf, noteStartText, processOptionsOf } from './loopSteps';

const output = {
  id: 'o',
  name: 'Synth',
  manufacturer: 'M',
  type: 'output' as const,
  state: 'connected' as const,
};
const input = {
  id: 'i',
  name: 'Synth',
  manufacturer: 'M',
  type: 'input' as const,
  state: 'connected' as const,
};

describe('the capture loop at each note', () => {
  it.each([
    [false, [output], /not initialised/],
    [true, [], /No MIDI output/],
    [true, [input], /No MIDI output/],
  ])('refuses to play: initialised %s with %j', (isInitialized, devices, words) => {
    expect(midiProblemOf({ isInitialized, devices })).toMatch(words);
  });

  it('plays once MIDI is up with an output', () => {
    expect(midiProblemOf({ isInitialized: true, devices: [input, output] })).toBeNull();
  });

  it('says which note of how many, or that it is a retake', () => {
    expect(noteStartText(false, 'C4', 0, 12)).toBe('Recording note C4, 1 of 12');
    expect(noteStartText(true, 'C4', 5, 12)).toBe('Retaking note C4');
  });

  it('asks no normalising or trimming when they are off, and the set levels when on', () => {
    const config = {
      normalizeEnabled: false,
      normalizeLevel: -3,
      trimSilenceEnabled: false,
      trimSilenceThreshold: -50,
      outputSampleRate: 44100,
      outputChannels: 2 as const,
      inputGain: 1.5,
    };
    expect(processOptionsOf(config)).toEqual({
      normalizeDB: null,
      silenceThresholdDB: null,
      sampleRate: 44100,
      channels: 2,
      inputGain: 1.5,
    });
    expect(
      processOptionsOf({ ...config, normalizeEnabled: true, trimSilenceEnabled: true }),
    ).toMatchObject({ normalizeDB: -3, silenceThresholdDB: -50 });
  });

  it.each([
    [{ retake: true, isLast: false, recording: true, stage: 'capture' }, 'finishRetake'],
    [{ retake: true, isLast: true, recording: false, stage: 'process' }, 'finishRetake'],
    [{ retake: false, isLast: true, recording: true, stage: 'process' }, 'finishSession'],
    [{ retake: false, isLast: true, recording: false, stage: 'capture' }, 'none'],
    [{ retake: false, isLast: false, recording: true, stage: 'capture' }, 'skip'],
    [{ retake: false, isLast: false, recording: true, stage: 'process' }, 'none'],
    [{ retake: false, isLast: false, recording: false, stage: 'capture' }, 'none'],
  ] as const)('after a failed note %j: %s', (note, next) => {
    expect(afterFailedNote(note)).toBe(next);
  });
});
