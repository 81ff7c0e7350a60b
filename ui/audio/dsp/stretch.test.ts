import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { detectPitch } from '../analysis/pitch';
import { planStretch, stretchChannels } from './olaStretch';
import { setStretchWorkerFactory } from './stretchRunner';
import { bufferOf, seededNoise, sineTone } from '../testing/signals';
import { timeStretch } from './timeStretch';
import { getStretchedSegment, wsolaStretch } from './wsola';

beforeAll(() => setStretchWorkerFactory(null));
afterAll(() => setStretchWorkerFactory(null));

describe('overlap-add stretch', () => {
  it.each([
    [100, 2, {}, 200, 50],
    [44100, 0.5, { quality: 'fast' as const }, 22050, 1024],
    [44100, 1.5, { quality: 'high' as const }, 66150, 4096],
    [10, 3, { windowSize: 8 }, 30, 5],
    [1, 0.5, {}, 1, 2],
    [0, 2, {}, 1, 2],
  ])(
    '%i frames × %f (%o) gives %i frames, window %i',
    (length, factor, options, frames, window) => {
      const plan = planStretch(length, factor, options);
      expect([plan.outputLength, plan.windowSize]).toEqual([frames, window]);
    },
  );

  it.each([
    [0, {}, 'Stretch factor must be between 0 and 10'],
    [11, {}, 'Stretch factor must be between 0 and 10'],
    [Number.NaN, {}, 'Stretch factor must be between 0 and 10'],
    [2, { windowSize: 1 }, 'windowSize must be an integer of at least 2'],
    [2, { windowSize: 100.5 }, 'windowSize must be an integer of at least 2'],
    [2, { overlapRatio: 1 }, 'overlapRatio must be in [0, 1)'],
  ])('factor %f with %o fails with "%s"', async (factor, options, message) => {
    await expect(timeStretch(bufferOf([seededNoise(1000, 1)]), factor, options)).rejects.toThrow(
      message,
    );
  });

  it('a factor within 0.001 of 1 gives a copy', async () => {
    const input = bufferOf([seededNoise(1000, 1)]);
    const out = await timeStretch(input, 1.0005);
    expect(out).not.toBe(input);
    expect(Array.from(out.getChannelData(0))).toEqual(Array.from(input.getChannelData(0)));
  });

  it('a tiny input still gives a frame', async () => {
    const out = await timeStretch(bufferOf([new Float32Array([0.5])]), 0.5);
    expect(out.length).toBe(1);
  });

  it.each(['balanced', 'high'] as const)(
    '%s keeps the pitch of a tone stretched by 2 and 0.6',
    (quality) => {
      for (const factor of [2, 0.6]) {
        const [out] = stretchChannels([sineTone(440, 1)], factor, { quality });
        expect(out.length).toBe(Math.floor(44100 * factor));
        const pitch = detectPitch(bufferOf([out]));
        expect(pitch?.midiNote).toBe(69);
      }
    },
  );

  it('keeps silence silent and stereo channels apart', async () => {
    const out = await timeStretch(
      bufferOf([new Float32Array(5000), sineTone(300, 5000 / 44100)]),
      1.7,
    );
    expect(out.numberOfChannels).toBe(2);
    expect(out.getChannelData(0).every((x) => x === 0)).toBe(true);
    expect(out.getChannelData(1).some((x) => Math.abs(x) > 0.5)).toBe(true);
  });
});

describe('WSOLA engine and segment cache', () => {
  it.each([
    [[], 2, 0],
    [[new Float32Array(0)], 2, 1],
    [[new Float32Array(100)], 2, 200],
    [[seededNoise(44100, 2), seededNoise(44100, 3)], 1.5, 66150],
    [[seededNoise(44100, 2)], 0.25, 11025],
  ])('%#: output length follows the ratio', (channels, ratio, length) => {
    const out = wsolaStretch(channels, 44100, ratio);
    expect(out.length).toBe(channels.length);
    out.forEach((c) => expect(c.length).toBe(length));
  });

  it('keeps the pitch of a tone', () => {
    const [out] = wsolaStretch([sineTone(330, 1)], 44100, 1.8);
    expect(detectPitch(bufferOf([out]))?.midiNote).toBe(64);
  });

  it('answers the same segment from its cache and drops the oldest of nine', () => {
    const source = bufferOf([seededNoise(44100, 4)]);
    const first = getStretchedSegment(source, 0, 0.1, 1.5);
    expect(getStretchedSegment(source, 0, 0.1, 1.5)).toBe(first);
    expect(first.length).toBe(Math.round(4410 * 1.5));
    for (let i = 1; i <= 8; i++) getStretchedSegment(source, i * 0.01, 0.1, 1.5);
    expect(getStretchedSegment(source, 0, 0.1, 1.5)).not.toBe(first);
  });

  it('a segment outside the buffer is one silent frame', () => {
    const out = getStretchedSegment(bufferOf([seededNoise(100, 4)]), 5, 1, 2);
    expect([out.length, out.numberOfChannels, out.getChannelData(0)[0]]).toEqual([1, 1, 0]);
  });
});
