import { describe, expect, it, vi } from 'vitest';
import {
  PREVIEW_MEMORY_LIMIT,
  PREVIEW_MAX_SECONDS,
  PreviewRefusedError,
  previewRefusal,
  readPreviewSource,
} from './limits';

describe('source preview size check', () => {
  it('refuses an oversized file from its size without reading it', async () => {
    const fs = {
      stat: vi.fn(async () => ({ size: 70_000_000 })),
      readFile: vi.fn(async () => new Uint8Array(1)),
    };
    await expect(readPreviewSource('/big.wav', fs)).rejects.toThrow(
      'This file is 67 MB; files up to 60 MB are previewed.',
    );
    expect(fs.readFile).not.toHaveBeenCalled();
  });

  it('reads a file within the limit, and refuses one that grew past it meanwhile', async () => {
    const small = { stat: async () => ({ size: 4 }), readFile: async () => new Uint8Array(4) };
    expect(await readPreviewSource('/s.wav', small, 10)).toHaveLength(4);
    const grown = { stat: async () => ({ size: 4 }), readFile: async () => new Uint8Array(11) };
    await expect(readPreviewSource('/s.wav', grown, 10)).rejects.toThrow(PreviewRefusedError);
  });

  it('refuses, unread, a small file whose stated length would not fit once decoded', async () => {
    // Ten hours of 8 kbit/s MP3: 36 MB on disk, about 12 GB once decoded for the page.
    const fs = {
      stat: vi.fn(async () => ({ size: 36_000_000 })),
      readFile: vi.fn(async () => new Uint8Array(1)),
    };
    await expect(readPreviewSource('/ten-hours.mp3', fs, undefined, 36_000)).rejects.toThrow(
      'This song is 10:00:00 long; songs up to 33:04 are previewed.',
    );
    expect(fs.readFile).not.toHaveBeenCalled();
  });

  it.each([
    ['a four-minute song', 9_000_000, 240, null],
    ['the longest song previewed', 9_000_000, PREVIEW_MAX_SECONDS, null],
    ['a second longer', 9_000_000, PREVIEW_MAX_SECONDS + 1, 'This song is 33:05 long'],
    ['a small file that states no length', 9_000_000, null, null],
    [
      'a large file that states no length',
      40_000_000,
      null,
      'This file does not say how long it is, and at 38 MB it may be longer than the 33:04 a preview holds.',
    ],
  ])('%s', (_, size, seconds, refusal) => {
    const text = previewRefusal(size, seconds);
    if (refusal === null) expect(text).toBeNull();
    else expect(text).toContain(refusal);
  });

  it('lets no previewed song decode past the memory a preview may hold', () => {
    expect(PREVIEW_MAX_SECONDS * 44_100 * 2 * 4).toBeLessThanOrEqual(PREVIEW_MEMORY_LIMIT);
    expect((PREVIEW_MAX_SECONDS + 1) * 44_100 * 2 * 4).toBeGreaterThan(PREVIEW_MEMORY_LIMIT);
  });
});
