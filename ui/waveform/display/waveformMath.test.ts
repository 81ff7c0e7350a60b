import { describe, expect, it } from 'vitest';
import { bufferOf } from '../../audio/testing/signals';
import {
  computePeaks,
  dragMarkerTo,
  formatRulerTime,
  hitTestMarker,
  timeToX,
  xToTime,
} from './waveformMath';

describe('waveform maths', () => {
  it('takes each column’s min and max over every channel', () => {
    const a = Float32Array.from([0.5, 0.2, -0.1, 0.3]);
    const b = Float32Array.from([-0.4, 0.1, 0.2, 0.9]);
    const peaks = computePeaks(bufferOf([a, b], 4), 2);
    expect(
      [Array.from(peaks.min), Array.from(peaks.max)].map((x) => x.map((v) => +v.toFixed(3))),
    ).toEqual([
      [-0.4, -0.1],
      [0.5, 0.9],
    ]);
  });

  it('lets one frame stand for a column when zoomed past the frames, and keeps 0 inside', () => {
    const peaks = computePeaks(bufferOf([Float32Array.from([0.5, 0.25])], 2), 4, 2, 0.5);
    expect(Array.from(peaks.max)).toEqual([0.25, 0.25, 0.25, 0.25]);
    expect(Array.from(peaks.min)).toEqual([0, 0, 0, 0]);
  });

  it('converts between time and pixels under zoom', () => {
    const view = { duration: 10, width: 500, zoomLevel: 4, zoomStart: 0.25 };
    expect(timeToX(3.75, view)).toBeCloseTo(250, 10);
    expect(xToTime(timeToX(4.2, view), view)).toBeCloseTo(4.2, 10);
  });

  it.each([
    [0.25, '250ms'],
    [0.9994, '999ms'],
    [1, '1.00s'],
    [12.345, '12.35s'],
  ])('ruler shows %f as %s', (t, label) => expect(formatRulerTime(t)).toBe(label));

  it('tries loop markers first and only draggable ones', () => {
    const view = { duration: 1, width: 100, zoomLevel: 1, zoomStart: 0 };
    const m = { inPoint: 0.5, outPoint: 0.9, loopStart: 0.52, loopEnd: 0.8 };
    const all = new Set(['inPoint', 'outPoint', 'loopStart', 'loopEnd'] as const);
    expect(hitTestMarker(51, m, view, 8, all)).toBe('loopStart');
    expect(hitTestMarker(51, m, view, 8, new Set(['inPoint', 'outPoint'] as const))).toBe(
      'inPoint',
    );
    expect(hitTestMarker(30, m, view, 8, all)).toBeNull();
  });

  it.each([
    ['inPoint', 5, 0.899],
    ['outPoint', 0, 0.101],
    ['loopStart', 0.95, 0.799],
    ['loopEnd', 0.1, 0.301],
  ] as const)('dragging %s to %f stops 1 ms from its partner', (marker, t, expected) => {
    const m = { inPoint: 0.1, outPoint: 0.9, loopStart: 0.3, loopEnd: 0.8 };
    expect(dragMarkerTo(marker, t, m, 1)).toBeCloseTo(expected, 10);
  });
});
