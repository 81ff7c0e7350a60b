import { describe, expect, it, vi } from 'vitest';
import {
  PLAY_ALL_MEMORY_LIMIT,
  playAllMemoryNeeded,
  playAllRefused,
  readPreviewSource,
} from './limits';

describe('source preview size check', () => {
  it('refuses an oversized file from its size without reading it', async () => {
    const fs = {
      stat: vi.fn(async () => ({ size: 70_000_000 })),
      readFile: vi.fn(async () => new Uint8Array(1)),
    };
    await expect(readPreviewSource('/big.wav', fs)).rejects.toThrow('source too large for preview');
    expect(fs.readFile).not.toHaveBeenCalled();
  });

  it('reads a file within the limit, and refuses one that grew past it meanwhile', async () => {
    const small = { stat: async () => ({ size: 4 }), readFile: async () => new Uint8Array(4) };
    expect(await readPreviewSource('/s.wav', small, 10)).toHaveLength(4);
    const grown = { stat: async () => ({ size: 4 }), readFile: async () => new Uint8Array(11) };
    await expect(readPreviewSource('/s.wav', grown, 10)).rejects.toThrow('source too large');
  });
});

describe('play-all memory check', () => {
  it.each([
    ['four minutes, four stems', 240, 4, 338_688_000, false],
    ['nine minutes, six stems', 540, 6, 1_143_072_000, true],
  ])('%s from the duration', (_, seconds, stems, bytes, refused) => {
    const needed = playAllMemoryNeeded(seconds, stems, []);
    expect(needed).toBe(bytes);
    expect(playAllRefused(needed)).toBe(refused);
  });

  it('uses the stem files when the duration is unknown', () => {
    // Ten minutes of float stereo stems: each file already as large as its decoded buffer.
    const tenMinutesFloat = 600 * 44_100 * 2 * 4 + 44;
    const needed = playAllMemoryNeeded(null, 4, Array(4).fill(tenMinutesFloat));
    expect(needed).toBeGreaterThan(PLAY_ALL_MEMORY_LIMIT);
    expect(playAllRefused(needed)).toBe(true);
    expect(playAllRefused(playAllMemoryNeeded(null, 2, [1_000_000, 1_000_000]))).toBe(false);
  });

  it('refuses when neither the duration nor every file size is known', () => {
    expect(playAllRefused(playAllMemoryNeeded(null, 2, [1000, null]))).toBe(true);
  });
});
