// Column extremes: every pixel spans its block's lowest and highest sample.
import { describe, expect, it } from 'vitest';
import { columnExtremes } from './waveformPicture';

describe('waveform thumbnail columns', () => {
  it('takes the min and max of each block, and keeps short buffers drawable', () => {
    const data = Float32Array.from([0, 0.5, -0.25, 1, -1, 0.2, 0, 0]);
    expect(columnExtremes(data, 4)).toEqual([
      { min: 0, max: 0.5 },
      { min: -0.25, max: 1 },
      { min: -1, max: expect.closeTo(0.2, 6) },
      { min: 0, max: 0 },
    ]);
    // a buffer shorter than the picture stretches over every column instead of leaving gaps
    expect(columnExtremes(Float32Array.from([0.5]), 3).map((c) => c.max)).toEqual([0.5, 0.5, 0.5]);
  });
});
