// The source preview is read and decoded once per file, however often it is shown.
import { afterEach, describe, expect, it } from 'vitest';
import { type ArrivingBytes, arrivedBytes } from '../host';
import { PreviewRefusedError } from './limits';
import { decodePreviewArriving, forgetSourcePreview, loadSourcePreview } from './previewCache';
import { headerlessMp3 } from '../audio/testing/audioFixtures';

function setup() {
  const files = new Map([
    ['/a.wav', { bytes: new Uint8Array(8), mtime: 1 }],
    ['/b.wav', { bytes: new Uint8Array(4), mtime: 1 }],
  ]);
  const work = { reads: 0, decodes: 0 };
  const fs = {
    stat: async (path: string) => ({
      size: files.get(path)!.bytes.length,
      mtime: files.get(path)!.mtime,
    }),
    readFileArriving: async (path: string) => {
      work.reads++;
      return arrivedBytes(files.get(path)!.bytes);
    },
  };
  const decode = async (arriving: ArrivingBytes) => {
    work.decodes++;
    return { length: (await arriving.whole).length } as unknown as AudioBuffer;
  };
  const show = (path: string) => loadSourcePreview(path, fs, decode);
  return { files, work, show };
}

afterEach(() => forgetSourcePreview());

describe('source preview', () => {
  it('decodes a file once while it stays chosen, again when it changed or another was shown', async () => {
    const { files, work, show } = setup();
    const first = await show('/a.wav');
    expect(await show('/a.wav')).toBe(first);
    expect(work).toEqual({ reads: 1, decodes: 1 });
    files.set('/a.wav', { bytes: new Uint8Array(8), mtime: 2 });
    expect(await show('/a.wav')).not.toBe(first);
    await show('/b.wav');
    await show('/a.wav');
    expect(work).toEqual({ reads: 4, decodes: 4 });
  });

  it('decodes again after the preview was dropped, and keeps nothing when decoding fails', async () => {
    const { work, show } = setup();
    await show('/a.wav');
    forgetSourcePreview();
    await show('/a.wav');
    expect(work.decodes).toBe(2);
    const failing = () =>
      loadSourcePreview(
        '/a.wav',
        {
          stat: async () => ({ size: 9, mtime: 1 }),
          readFileArriving: async () => arrivedBytes(new Uint8Array(9)),
        },
        async () => {
          throw new Error('undecodable');
        },
      );
    await expect(failing()).rejects.toThrow('undecodable');
    await show('/a.wav');
    expect(work.decodes).toBe(3);
  });

  it('refuses a song stating a length too long to preview without reading it', async () => {
    const { work } = setup();
    const fs = {
      stat: async () => ({ size: 36_000_000, mtime: 1 }),
      readFileArriving: async () => {
        work.reads++;
        return arrivedBytes(new Uint8Array(1));
      },
    };
    await expect(
      loadSourcePreview('/ten-hours.mp3', fs, async () => ({}) as AudioBuffer, 36_000),
    ).rejects.toThrow(PreviewRefusedError);
    expect(work.reads).toBe(0);
  });
});

describe('a song longer than a preview holds', () => {
  it('an hour of MP3 with no length header is refused by its counted length before it is decoded', async () => {
    // Outside a page the decoder refuses everything, so a refusal that names the length was
    // made without decoding.
    const bytes = headerlessMp3(60);
    const refusal = await decodePreviewArriving(arrivedBytes(bytes), 'hour.mp3').catch(
      (error: unknown) => error,
    );
    expect(refusal).toBeInstanceOf(PreviewRefusedError);
    const { seconds, message } = refusal as PreviewRefusedError;
    expect(seconds).toBeGreaterThan(3600);
    // (each looped minute keeps its encoder's padding: 60.19 s)
    expect(message).toBe('This song is 1:00:12 long; songs up to 33:04 are previewed.');
  }, 60_000);
});
