// Thumbnail columns and the drawing cache.
import { describe, expect, it, vi } from 'vitest';
import { bufferFromChannels } from '../../audio';
import { columnExtremes, drawWaveformThumbnail } from './waveformPicture';

describe('waveform thumbnail columns', () => {
  it('takes the min and max of each block, both starting at zero', () => {
    const data = Float32Array.from([0, 0.5, -0.25, 1, -1, 0.2, 0, 0]);
    expect(columnExtremes(data, 4)).toEqual([
      { min: 0, max: 0.5 },
      { min: -0.25, max: 1 },
      { min: -1, max: expect.closeTo(0.2, 6) },
      { min: 0, max: 0 },
    ]);
    // an all-positive block still reaches down to the centre line
    expect(columnExtremes(Float32Array.from([0.3, 0.4]), 1)).toEqual([
      { min: 0, max: expect.closeTo(0.4, 6) },
    ]);
    // a buffer shorter than the picture fills one column per frame; the rest stay flat
    expect(columnExtremes(Float32Array.from([0.5]), 3).map((c) => c.max)).toEqual([0.5, 0, 0]);
  });
});

describe('thumbnail cache', () => {
  const fakeContext = () => {
    const image = { tag: 'pixels' } as unknown as ImageData;
    return {
      canvas: { width: 80, height: 40 },
      fillStyle: '' as string | CanvasGradient | CanvasPattern,
      fillRect: vi.fn(),
      setTransform: vi.fn(),
      getImageData: vi.fn(() => image),
      putImageData: vi.fn(),
      image,
    };
  };
  it('draws once per buffer, size, scheme and theme, then puts the stored pixels back', () => {
    const buffer = bufferFromChannels(
      [Float32Array.from({ length: 400 }, (_, i) => Math.sin(i))],
      8000,
    );
    const cache = new WeakMap<object, Map<string, ImageData>>();
    const size = { width: 40, height: 20, ratio: 2 };
    const first = fakeContext();
    expect(drawWaveformThumbnail(first, buffer, size, 'light', 'default', cache)).toBe('drawn');
    // background, one bar per column, centre line
    expect(first.fillRect).toHaveBeenCalledTimes(1 + 40 + 1);
    expect(first.setTransform).toHaveBeenCalledWith(2, 0, 0, 2, 0, 0);

    const again = fakeContext();
    expect(drawWaveformThumbnail(again, buffer, size, 'light', 'default', cache)).toBe('cached');
    expect(again.fillRect).not.toHaveBeenCalled();
    expect(again.putImageData).toHaveBeenCalledWith(first.image, 0, 0);

    for (const [scheme, theme, width] of [
      ['dark', 'default', 40],
      ['light', 'tape-hiss', 40],
      ['light', 'default', 41],
    ] as const) {
      const other = fakeContext();
      expect(drawWaveformThumbnail(other, buffer, { ...size, width }, scheme, theme, cache)).toBe(
        'drawn',
      );
    }
  });
});
