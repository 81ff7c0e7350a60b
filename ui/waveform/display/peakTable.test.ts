// Peaks read from the per-buffer table equal those scanned from the samples, and a buffer's
// table is made once however many views draw it.
import { describe, expect, it } from 'vitest';
import { bufferOf } from '../../audio/testing/signals';
import { peakTableOf, readyPeakTable } from './peakTable';
import { PEAK_BLOCK, computePeaks } from './waveformMath';

function seededNoise(frames: number, seed: number): Float32Array {
  let x = seed;
  return Float32Array.from({ length: frames }, () => {
    x = (x * 1103515245 + 12345) >>> 0;
    return x / 2 ** 31 - 1;
  });
}

describe('peak table', () => {
  const frames = PEAK_BLOCK * 1500 + 77;
  const buffer = bufferOf([seededNoise(frames, 1), seededNoise(frames, 2)], frames);

  it.each([
    [800, 1, 0],
    [333, 1, 0],
    [1000, 4, 0.3],
    [640, 64, 0.9],
    [1400, 64, 0],
    [7, 2, 0.5],
  ])('width %i at zoom %i from %f gives the scanned columns', async (width, zoom, start) => {
    const table = await peakTableOf(buffer);
    const fromTable = computePeaks(buffer, width, zoom, start, table);
    const scanned = computePeaks(buffer, width, zoom, start);
    expect(Array.from(fromTable.min)).toEqual(Array.from(scanned.min));
    expect(Array.from(fromTable.max)).toEqual(Array.from(scanned.max));
  });

  it('is made once per buffer and shared by concurrent views', async () => {
    const other = bufferOf([seededNoise(frames, 3)], frames);
    let reads = 0;
    const counted = {
      ...other,
      numberOfChannels: 1,
      length: frames,
      getChannelData: (c: number) => (reads++, other.getChannelData(c)),
    };
    expect(readyPeakTable(counted)).toBeUndefined();
    const [a, b] = await Promise.all([peakTableOf(counted), peakTableOf(counted)]);
    const slices = reads;
    expect(a).toBe(b);
    expect(await peakTableOf(counted)).toBe(a);
    expect(readyPeakTable(counted)).toBe(a);
    expect(reads).toBe(slices);
  });
});
