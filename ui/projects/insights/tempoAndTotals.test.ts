import { describe, expect, it } from 'vitest';
import { computeBpmHistogram } from './tempoAndTotals';

describe('BPM histogram', () => {
  it('bins tempos by tens and counts a missing tempo at 134', () => {
    const histogram = computeBpmHistogram([
      { bpm: 92 },
      { bpm: 0 },
      { bpm: Number.NaN },
      { bpm: 139.9 },
      { bpm: 100 },
    ]);
    expect(histogram.bins).toEqual([
      { rangeStart: 90, rangeEnd: 100, count: 1, label: '90-99' },
      { rangeStart: 100, rangeEnd: 110, count: 1, label: '100-109' },
      { rangeStart: 110, rangeEnd: 120, count: 0, label: '110-119' },
      { rangeStart: 120, rangeEnd: 130, count: 0, label: '120-129' },
      { rangeStart: 130, rangeEnd: 140, count: 3, label: '130-139' },
    ]);
    expect(histogram).toMatchObject({ min: 92, max: 139.9, mode: '130-139', total: 5 });
    expect(histogram.mean).toBeCloseTo((92 + 134 + 134 + 139.9 + 100) / 5);
  });

  it('gives a top tempo on a bin edge a bin of its own and the first fullest bin as mode', () => {
    const histogram = computeBpmHistogram([{ bpm: 120 }, { bpm: 130 }]);
    expect(histogram.bins.map((b) => [b.label, b.count])).toEqual([
      ['120-129', 1],
      ['130-139', 1],
    ]);
    expect(histogram.mode).toBe('120-129');
    expect(computeBpmHistogram([])).toEqual({
      bins: [],
      mean: 0,
      min: 0,
      max: 0,
      mode: '',
      total: 0,
    });
  });
});
