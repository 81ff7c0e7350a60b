// The inspector's texts and the one trim reading it shares with playback.
import { describe, expect, it } from 'vitest';
import { pad } from '../testing/projectBuilder';
import { basicRows, padPreviewSettings, padTrim, technicalRows } from './inspectorRows';

const value = (rows: [string, string][], name: string) =>
  rows.find(([label]) => label === name)?.[1];

describe('sound inspector texts', () => {
  it.each([
    ['Volume', { volume: 163 }, '163 (100%)'],
    ['Pitch (Fine)', { pitchFine: 150 }, '+2 semitones'],
    ['Pitch (Fine)', { pitchFine: -260 }, '-3 semitones'],
    ['Pitch (Fine)', { pitchFine: 20 }, '0 (no pitch shift)'],
    ['MIDI Note', { midiNote: 60 }, 'C4 (MIDI 60)'],
    ['Play Mode', { playMode: 5 }, 'Unknown (5)'],
    ['Mute Group', { chokeGroup: 1 }, 'Yes'],
  ])('%s of %o reads %s', (name, fields, text) => {
    expect(value(basicRows(pad(1, 5, fields)), name)).toBe(text);
  });

  it('shows the time mode only for loop pads', () => {
    expect(value(basicRows(pad(1, 5, { padType: 'loop', timeMode: 2 })), 'Time Mode')).toBe('Bars');
    expect(value(basicRows(pad(1, 5)), 'Time Mode')).toBeUndefined();
  });

  it('reads the trim as end − start frames from the start, like the timeline', () => {
    const trimmed = pad(1, 5, { startOffset: 1000, endOffset: 45100 });
    expect(padTrim(trimmed)).toEqual({ start: 1000, length: 44100 });
    expect(value(technicalRows(trimmed), 'Trim Start')).toBe('1,000 samples');
    expect(value(technicalRows(trimmed), 'Trim Length')).toBe('44,100 samples');
    const synth = pad(1, 1001, { startOffset: 0xffffffff, endOffset: 0xffffffff });
    expect(padTrim(synth)).toBeNull();
    expect(value(technicalRows(synth), 'Trim Length')).toBe('N/A (synth pad)');
    expect(padTrim(pad(1, 5, { startOffset: 500, endOffset: 400 }))).toBeNull();
  });

  it('previews at the pad volume in dB and its fine pitch as a rate', () => {
    expect(padPreviewSettings({ volume: 163, pitchFine: 1200 })).toEqual({
      gainDb: 6,
      playbackRate: 2,
    });
  });
});
