import { describe, expect, it } from 'vitest';
import { reduceBitDepth, type ReducedBitDepth } from './bitDepth';
import { compress, forwardWindowMinimum, gate, limit, saturate } from './dynamics';
import { fadeIn, fadeOut, fadeTable } from './fades';
import { dbToGain, gainToDb } from './gain';
import {
  applyGain,
  extractRegion,
  mixToMono,
  normalize,
  removeDcOffset,
  reverse,
  trimSilence,
} from './levelOps';
import { bufferOf, seededNoise, peakOf, seededRandom, sineTone } from '../testing/signals';

const channel = (buffer: AudioBuffer, c = 0) => Array.from(buffer.getChannelData(c));

describe('bit-depth reduction', () => {
  it.each([
    [8, 127.5, -1, 1],
    [10, 511, -512 / 511, 1],
    [12, 2047, -2048 / 2047, 1],
    [16, 32767, -32768 / 32767, 1],
    [24, 8388607, -8388608 / 8388607, 1],
  ] as const)('%i bits stays on the grid within its bounds', (bits, q, low, high) => {
    const input = seededNoise(20000, bits, 1.05);
    input.set([1, -1, 0.4 / q, -0.49 / q], 0);
    const out = reduceBitDepth(
      bufferOf([input]),
      bits as ReducedBitDepth,
      seededRandom(7),
    ).getChannelData(0);
    const codes = Array.from(out, (y) => (bits === 8 ? (y + 1) * 127.5 : y * q));
    expect(
      codes.every(
        (code, i) =>
          out[i] === 0 || Math.abs(code - Math.round(code)) < 1e-3 * Math.max(1, q / 32767),
      ),
    ).toBe(true);
    expect(Math.min(...out)).toBeGreaterThanOrEqual(low - 1e-7);
    expect(Math.max(...out)).toBeLessThanOrEqual(high + 1e-7);
    expect([out[2], out[3]]).toEqual([0, 0]);
  });

  it('8-bit full scale comes out as 1 or one step below', () => {
    const ones = new Float32Array(500).fill(1);
    const out = reduceBitDepth(bufferOf([ones]), 8, seededRandom(3)).getChannelData(0);
    expect(new Set(Array.from(out, (y) => Math.round((1 - y) * 127.5)))).toEqual(new Set([0, 1]));
  });

  it('dither averages out: a steady level keeps its mean', () => {
    const level = new Float32Array(20000).fill(0.3001);
    const out = reduceBitDepth(bufferOf([level]), 8, seededRandom(11)).getChannelData(0);
    const mean = out.reduce((s, y) => s + y, 0) / out.length;
    expect(Math.abs(mean - 0.3001)).toBeLessThan(0.002);
  });
});

describe('level operations', () => {
  it('normalises a 0.5 peak to −1 dB by about 1.782', () => {
    const out = normalize(bufferOf([new Float32Array([0.5, -0.25, 0])]), {
      mode: 'peak',
      targetLevel: -1,
    });
    expect(out.getChannelData(0)[0] / 0.5).toBeCloseTo(1.782, 2);
  });

  it('an RMS target that pushes peaks past full scale clips them, silence stays silent', () => {
    const spiky = new Float32Array(1000);
    spiky[10] = 0.9;
    const out = normalize(bufferOf([spiky]), { mode: 'rms', targetLevel: -6 });
    expect(peakOf(out.getChannelData(0))).toBe(1);
    expect(channel(normalize(bufferOf([new Float32Array(4)])))).toEqual([0, 0, 0, 0]);
  });

  it('measures lufs as 0.85 of the RMS over all channels', () => {
    const a = new Float32Array(100).fill(0.5);
    const b = new Float32Array(100).fill(-0.5);
    const out = normalize(bufferOf([a, b]), { mode: 'lufs', targetLevel: -12 });
    expect(out.getChannelData(1)[0]).toBeCloseTo((-0.5 * dbToGain(-12)) / (0.5 * 0.85), 5);
  });

  it.each([
    [
      'gain',
      (b: AudioBuffer) => applyGain(b, 6),
      [dbToGain(6) * 0.5, -dbToGain(6) * 0.8, dbToGain(6) * 0.1],
    ],
    ['reverse', reverse, [0.1, -0.8, 0.5]],
    ['dc offset', removeDcOffset, [0.5 + 0.2 / 3, -0.8 + 0.2 / 3, 0.1 + 0.2 / 3]],
  ] as const)('%s', (_name, op, expected) => {
    const input = bufferOf([new Float32Array([0.5, -0.8, 0.1])]);
    channel(op(input)).forEach((y, i) => expect(y).toBeCloseTo(expected[i], 6));
    expect(channel(input)[0]).toBeCloseTo(0.5, 6);
  });

  it('trims to the first and last frame above the threshold, keeps silence whole', () => {
    const data = new Float32Array(100);
    data[10] = 0.5;
    data[89] = -0.5;
    const trimmed = trimSilence(bufferOf([data], 100), -20);
    expect([trimmed.buffer.length, trimmed.startTrimmed, trimmed.endTrimmed]).toEqual([
      80, 0.1, 0.1,
    ]);
    const silent = trimSilence(bufferOf([new Float32Array(50)], 100));
    expect([silent.buffer.length, silent.startTrimmed]).toEqual([50, 0]);
  });

  it('extracts a region, and one silent frame for an empty span', () => {
    const data = Float32Array.from({ length: 100 }, (_, i) => i / 100);
    expect(extractRegion(bufferOf([data], 100), 0.105, 0.2).length).toBe(10);
    expect(channel(extractRegion(bufferOf([data], 100), 0.5, 0.5))).toEqual([0]);
  });

  it('mixes to the per-frame mean', () => {
    expect(
      channel(mixToMono(bufferOf([new Float32Array([1, 0]), new Float32Array([0, -0.5])]))),
    ).toEqual([0.5, -0.25]);
  });

  it('converts decibels both ways', () => {
    expect([dbToGain(0), gainToDb(0), gainToDb(10)]).toEqual([1, -Infinity, 20]);
  });
});

describe('fades', () => {
  it.each([
    ['linear', 0.5],
    ['exponential', 0.125],
    ['logarithmic', Math.cbrt(0.5)],
    ['s-curve', 0.5],
    ['equal-power', Math.sqrt(0.5)],
    ['unknown', 0.5],
  ])('%s is %f at the middle and runs 0 → 1', (curve, middle) => {
    const table = fadeTable(5, curve, 'in');
    expect([table[0], table[4]]).toEqual([0, 1]);
    expect(table[2]).toBeCloseTo(middle, 6);
  });

  it('a fade-out ends in silence and touches only its frames', () => {
    const out = channel(fadeOut(bufferOf([new Float32Array(10).fill(1)], 10), 0.5));
    expect(out).toEqual([1, 1, 1, 1, 1, 1, 0.75, 0.5, 0.25, 0]);
  });

  it('a one-frame fade silences that frame, a long one covers the buffer', () => {
    expect(channel(fadeIn(bufferOf([new Float32Array(4).fill(1)], 10), 0.1))).toEqual([0, 1, 1, 1]);
    expect(channel(fadeIn(bufferOf([new Float32Array(3).fill(1)], 10), 9))).toEqual([0, 0.5, 1]);
  });
});

describe('dynamics', () => {
  const loud = () => {
    const data = seededNoise(44100, 5, 0.6);
    for (let i = 3000; i < 44100; i += 4000) data[i] = i % 8000 === 3000 ? 1 : -0.99;
    return data;
  };

  it.each([
    [{}, -0.3],
    [{ ceiling: -6, lookahead: 0 }, -6],
    [{ ceiling: -3, lookahead: 5, release: 200 }, -3],
    [{ ceiling: -1, lookahead: 1, release: 1 }, -1],
  ])('the limiter %o never passes %f dB', (options, ceiling) => {
    const out = limit(bufferOf([loud(), seededNoise(44100, 9, 1)]), options);
    for (const c of [0, 1])
      expect(peakOf(out.getChannelData(c))).toBeLessThanOrEqual(dbToGain(ceiling) * (1 + 1e-6));
  });

  it('the limiter leaves quiet audio alone', () => {
    const quiet = seededNoise(4410, 2, 0.5);
    expect(channel(limit(bufferOf([quiet])))).toEqual(Array.from(quiet));
  });

  it('takes the lowest value of each look-ahead window', () => {
    expect(Array.from(forwardWindowMinimum(Float32Array.from([5, 3, 4, 1, 6, 7]), 2))).toEqual([
      3, 1, 1, 1, 6, 7,
    ]);
  });

  it('the compressor turns a loud tone down and leaves one under the threshold', () => {
    const hot = peakOf(
      compress(bufferOf([sineTone(220, 0.5, 44100, 0.9)]), { threshold: -20, ratio: 4 })
        .getChannelData(0)
        .subarray(22050),
    );
    const soft = peakOf(
      compress(bufferOf([sineTone(220, 0.5, 44100, 0.05)]), { threshold: -20 }).getChannelData(0),
    );
    expect(hot).toBeLessThan(0.4);
    expect(soft).toBeCloseTo(0.05, 3);
  });

  it('the gate lowers a quiet tail by its range and keeps the loud part', () => {
    const data = new Float32Array(44100);
    data.set(sineTone(220, 0.25, 44100, 0.8));
    data.set(sineTone(220, 0.5, 44100, 0.001), 22050);
    const out = gate(bufferOf([data]), { threshold: -40, range: -60 }).getChannelData(0);
    expect(peakOf(out.subarray(2000, 10000))).toBeGreaterThan(0.7);
    expect(peakOf(out.subarray(40000))).toBeLessThan(0.001 * dbToGain(-50));
  });

  it('saturation keeps full scale at full scale', () => {
    expect(channel(saturate(bufferOf([new Float32Array([1, -1, 0])]), 0.5))).toEqual([1, -1, 0]);
  });
});
