import { describe, expect, it } from 'vitest';
import { makeBuffer, seededNoise, sineTone } from '../testing/signals';
import {
  centsOffFromNote,
  frequencyToMidiNote,
  midiNoteToFrequency,
  midiNoteToName,
} from './notes';
import {
  YinWorkspace,
  detectPitch,
  differenceFunction,
  isPitched,
  refineLag,
  suggestRootNote,
} from './pitch';

const RATE = 44100;
const tone = (hz: number, seconds = 1, amplitude = 0.8) =>
  makeBuffer([sineTone(hz, seconds, RATE, amplitude)]);

describe('note names and conversions', () => {
  it.each([
    [69, 'C4', 'A4'],
    [69, 'C3', 'A3'],
    [60, 'C4', 'C4'],
    [60, 'C3', 'C3'],
    [0, 'C3', 'C-2'],
    [127, 'C4', 'G9'],
  ] as const)('note %d under %s is %s', (note, mapping, name) => {
    expect(midiNoteToName(note, mapping)).toBe(name);
  });

  it('defaults to the "C4" convention', () => {
    expect(midiNoteToName(69)).toBe('A4');
  });

  it.each([
    [440, 69],
    [261.63, 60],
    [0, 0],
    [-5, 0],
  ])('%d Hz is note %d', (hz, note) => {
    expect(frequencyToMidiNote(hz)).toBe(note);
  });

  it('converts notes to frequencies and measures cents', () => {
    expect(midiNoteToFrequency(81)).toBeCloseTo(880, 9);
    expect(centsOffFromNote(445, 69)).toBe(20);
    expect(centsOffFromNote(0, 69)).toBe(0);
  });
});

describe('detectPitch', () => {
  it('names a 440 Hz sine "A3" (note 69) with cents near 0', () => {
    const pitch = detectPitch(tone(440));
    expect(pitch).toMatchObject({ midiNote: 69, noteName: 'A3' });
    expect(Math.abs(pitch!.cents)).toBeLessThanOrEqual(2);
    expect(pitch!.frequency).toBeCloseTo(440, 0);
    expect(pitch!.confidence).toBeGreaterThan(0.9);
  });

  it.each([55, 110, 261.63, 987.77, 1760])('finds %d Hz', (hz) => {
    expect(detectPitch(tone(hz))?.midiNote).toBe(frequencyToMidiNote(hz));
  });

  it.each([
    ['below 50 Hz', tone(40)],
    ['above 2000 Hz', tone(3000)],
    ['noise', makeBuffer([seededNoise(RATE, 9)])],
    ['silence', makeBuffer([new Float32Array(RATE)])],
    ['an empty buffer', makeBuffer([new Float32Array(0)])],
  ])('finds nothing for %s', (_name, buffer) => {
    expect(detectPitch(buffer)).toBeNull();
  });

  it('uses the mean of the channels', () => {
    const left = sineTone(220, 0.5);
    expect(detectPitch(makeBuffer([left, left]))?.midiNote).toBe(57);
  });

  it('computes the difference function by FFT exactly as the direct sum', () => {
    const size = 1000;
    const lags = 300;
    const width = size - lags;
    const work = new YinWorkspace();
    work.prepare(size);
    work.frame.set(seededNoise(size, 21));
    const d = differenceFunction(work, lags, width);
    for (const tau of [0, 1, 2, 57, 150, 299]) {
      let direct = 0;
      for (let j = 0; j < width; j++) direct += (work.frame[j] - work.frame[j + tau]) ** 2;
      expect(d[tau]).toBeCloseTo(direct, 8);
    }
  });

  it.each([
    ['a straight line (denominator 0)', [1, 0.5, 0.25, 0], 2, 2],
    ['a non-finite neighbour', [1, NaN, 0.05, 0.2], 2, 2],
    ['a proper minimum', [1, 0.4, 0.1, 0.2], 2, 2 + (0.4 - 0.2) / (2 * (0.4 - 0.2 + 0.2))],
    ['a lag without a right neighbour', [1, 0.4, 0.1], 2, 2],
  ])('refines the lag of %s', (_name, curve, tau, expected) => {
    expect(refineLag(Float64Array.from(curve), tau)).toBeCloseTo(expected, 12);
  });

  it('looks only at the first twenty frames (about the first second)', () => {
    const head = sineTone(440, 1.05);
    const tail = sineTone(110, 4);
    const joined = new Float32Array(head.length + tail.length);
    joined.set(head);
    joined.set(tail, head.length);
    expect(detectPitch(makeBuffer([joined]))?.midiNote).toBe(69);
  });
});

describe('suggestRootNote and isPitched', () => {
  it('suggests the detected note with its name and confidence', () => {
    expect(suggestRootNote(tone(440))).toMatchObject({ midiNote: 69, noteName: 'A3' });
    expect(suggestRootNote(tone(440)).alternative).toBeUndefined();
  });

  it('falls back to C3 with confidence 0 when nothing is found', () => {
    expect(suggestRootNote(tone(30))).toEqual({ midiNote: 60, noteName: 'C3', confidence: 0 });
  });

  it.each([
    ['a sine', tone(330), true],
    ['noise', makeBuffer([seededNoise(RATE, 2)]), false],
  ])('%s is pitched: %s', (_name, buffer, pitched) => {
    expect(isPitched(buffer).isPitched).toBe(pitched);
  });

  it('answers unpitched with confidence 0.8 when no pitch is found', () => {
    expect(isPitched(makeBuffer([new Float32Array(RATE)]))).toEqual({
      isPitched: false,
      confidence: 0.8,
    });
  });
});
