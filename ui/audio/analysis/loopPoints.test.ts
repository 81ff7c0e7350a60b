import { describe, expect, it } from 'vitest';
import { makeBuffer, seededNoise, sineTone } from '../testing/signals';
import {
  createSeamlessLoop,
  detectLoopPoints,
  normalisedCorrelation,
  optimiseLoopPoints,
} from './loopPoints';
import { computePadStretchRatio } from './padStretch';
import { findZeroCrossing, snapToZeroCrossing } from './zeroCrossing';

const RATE = 44100;
const isCrossing = (x: Float32Array, f: number) => f >= 1 && x[f - 1] >= 0 !== x[f] >= 0;

describe('findZeroCrossing', () => {
  // crossings at 2 (steepness 0.5), 4 (0.8) and 7 (1)
  const x = Float32Array.from([0.05, 0.04, -0.01, -0.02, 0.06, 0.02, 0.01, -0.09, -0.08]);

  it.each([
    ['nearest, closer crossing wins', 1, 3, 'nearest', 2, 0.5],
    ['nearest, steeper wins at equal distance', 3, 3, 'nearest', 4, 0.8],
    ['forward starts at the index itself', 4, 3, 'forward', 4, 0.8],
    ['forward skips earlier crossings', 5, 3, 'forward', 7, 1],
    ['backward excludes the index', 4, 3, 'backward', 2, 0.5],
    ['nothing in range keeps the index', 6, 0, 'nearest', 6, 0],
  ] as const)('%s', (_name, index, radius, direction, sampleIndex, quality) => {
    const point = findZeroCrossing(x, index, radius, direction);
    expect(point).toEqual({
      sampleIndex,
      time: 0,
      zeroCrossingOffset: 0,
      quality: expect.closeTo(quality, 6),
    });
  });

  it('never looks at the last sample or before the first', () => {
    const edge = Float32Array.from([1, -1, -1, 1]);
    expect(findZeroCrossing(edge, 3, 5).sampleIndex).toBe(1); // position 3 is outside the range
  });

  it('snapToZeroCrossing works in seconds on the mono mix', () => {
    const tone = makeBuffer([sineTone(100, 0.1)]); // crossings every 220.5 frames
    const snapped = snapToZeroCrossing(tone, 0.0048);
    const frame = Math.round(snapped * RATE);
    expect(Math.abs(frame - 441 / 2)).toBeLessThanOrEqual(1);
    expect(snapToZeroCrossing(makeBuffer([new Float32Array(441)]), 0.005)).toBeCloseTo(
      Math.floor(0.005 * RATE) / RATE,
      12,
    );
  });
});

describe('normalisedCorrelation', () => {
  it.each([
    ['identical stretches', 0, 100, 1],
    ['opposite stretches', 0, 50, -1],
  ])('of %s', (_n, a, b, expected) => {
    const tone = sineTone(441, 0.1); // period of 100 frames
    expect(normalisedCorrelation(tone, a, b, 1000)).toBeCloseTo(expected, 3);
  });

  it('is 0 when one side is silent or past the end', () => {
    const x = new Float32Array(100).fill(0.5);
    x.fill(0, 50);
    expect(normalisedCorrelation(x, 0, 60, 20)).toBe(0);
    expect(normalisedCorrelation(x, 0, 200, 20)).toBe(0);
  });
});

describe('detectLoopPoints', () => {
  it('finds a loop whose ends correlate on a steady tone', () => {
    const tone = makeBuffer([sineTone(220, 2), sineTone(220, 2)]);
    const result = detectLoopPoints(tone, { maxLoopLength: 1 });
    const x = tone.getChannelData(0);
    expect(result.start.sampleIndex).toBeLessThan(result.end.sampleIndex);
    expect(isCrossing(x, result.start.sampleIndex)).toBe(true);
    expect(isCrossing(x, result.end.sampleIndex)).toBe(true);
    expect(result.quality).toBeGreaterThan(0.99);
    expect(result.crossfadeNeeded).toBe(false);
    expect(result.start.time).toBe(result.start.sampleIndex / RATE);
  });

  it('asks for a crossfade on noise', () => {
    const result = detectLoopPoints(makeBuffer([seededNoise(RATE * 2, 11)]), { maxLoopLength: 1 });
    expect(result.crossfadeNeeded).toBe(true);
    expect(result.quality).toBeLessThan(0.9);
  });

  it.each([0, 1, 2, 100, 1500, 2047])('keeps the loop inside a buffer of %d frames', (frames) => {
    const result = detectLoopPoints(makeBuffer([seededNoise(frames, 5)]));
    if (frames >= 2) {
      expect(result.start.sampleIndex).toBeGreaterThanOrEqual(0);
      expect(result.start.sampleIndex).toBeLessThan(result.end.sampleIndex);
      expect(result.end.sampleIndex).toBeLessThanOrEqual(frames);
    } else {
      expect([result.start.sampleIndex, result.end.sampleIndex]).toEqual([0, frames]);
    }
    expect(Number.isFinite(result.quality)).toBe(true);
  });

  it('prefers loop lengths of whole beats when given a tempo', () => {
    // Noise repeating every 0.25 s: every multiple correlates perfectly, and the tempo
    // bonus (× 1.2 at 120 BPM) lifts the whole-beat lengths above the others.
    const rate = 8000;
    const cell = seededNoise(rate / 4, 8);
    const x = new Float32Array(rate * 3);
    for (let i = 0; i < x.length; i++) x[i] = cell[i % cell.length];
    const plain = detectLoopPoints(makeBuffer([x], rate), { maxLoopLength: 2 });
    const aligned = detectLoopPoints(makeBuffer([x], rate), { maxLoopLength: 2, bpmAlign: 120 });
    const length = (r: typeof plain) => (r.end.sampleIndex - r.start.sampleIndex) / rate;
    // Without the bonus the best of the equal-scoring multiples falls on 1.25 s (rounding
    // decides); with it, only whole beats can win.
    expect(length(plain)).toBe(1.25);
    expect(plain.quality).toBeGreaterThan(0.999);
    expect((length(aligned) * 2) % 1).toBe(0);
    expect(aligned.quality).toBe(1);
  });
});

describe('optimiseLoopPoints', () => {
  it('moves both points to crossings within twice the search range and scores them', () => {
    const tone = makeBuffer([sineTone(100, 1)]);
    const result = optimiseLoopPoints(tone, 0.1003, 0.5004);
    const x = tone.getChannelData(0);
    expect(isCrossing(x, result.start.sampleIndex)).toBe(true);
    expect(isCrossing(x, result.end.sampleIndex)).toBe(true);
    expect(result.quality).toBeGreaterThan(0.99);
    expect(result.crossfadeNeeded).toBe(false);
  });
});

describe('createSeamlessLoop', () => {
  const ramp = Float32Array.from({ length: 1000 }, (_, i) => i);
  const buffer = makeBuffer([ramp, ramp.map((v) => -v)], 1000);

  it('copies the loop and fades its end into its start', () => {
    const loop = createSeamlessLoop(buffer, 0.1, 0.5, 0.02); // s = 100, n = 400, L = 20
    expect(loop.frameCount).toBe(400);
    expect(loop.sampleRate).toBe(1000);
    const left = loop.channels[0];
    expect(left[0]).toBe(100);
    expect(left[379]).toBe(479);
    expect(left[380]).toBe(480); // y = 0: all loop
    expect(left[390]).toBeCloseTo(490 * 0.5 + 110 * 0.5, 4);
    expect(loop.channels[1][390]).toBeCloseTo(-(490 * 0.5 + 110 * 0.5), 4);
  });

  it('limits the crossfade to a quarter of the loop', () => {
    const loop = createSeamlessLoop(buffer, 0, 0.04, 1); // n = 40, L = 10
    expect(loop.channels[0][29]).toBe(29);
    expect(loop.channels[0][35]).toBeCloseTo(35 * 0.5 + 5 * 0.5, 4);
  });

  it('returns the whole buffer copied when end ≤ start', () => {
    const loop = createSeamlessLoop(buffer, 0.5, 0.5);
    expect(loop.frameCount).toBe(1000);
    expect(loop.channels[0]).toEqual(ramp);
    expect(loop.channels[0]).not.toBe(ramp);
  });
});

describe('computePadStretchRatio', () => {
  const base = { padTimeMode: 1, padBpm: 90, padBars: 0, projectBpm: 120, trimmedDurationSec: 2 };
  it.each([
    ['tempo mode', base, 0.75],
    ['bars mode', { ...base, padTimeMode: 2, padBars: 4 }, 4],
    ['a raw factor of 20', { ...base, padBpm: 2400 }, 8],
    ['a raw factor of 1/20', { ...base, padBpm: 6 }, 1 / 8],
    ['a factor within 0.001 of 1', { ...base, padBpm: 120.06 }, 1],
    ['a non-positive project tempo', { ...base, projectBpm: 0 }, 1],
    ['bars with no duration', { ...base, padTimeMode: 2, padBars: 4, trimmedDurationSec: 0 }, 1],
    ['time mode off', { ...base, padTimeMode: 0 }, 1],
    ['a NaN pad tempo', { ...base, padBpm: NaN }, 1],
  ])('%s', (_name, input, expected) => {
    expect(computePadStretchRatio(input)).toBeCloseTo(expected, 12);
  });
});
