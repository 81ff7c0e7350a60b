import { describe, expect, it, vi } from 'vitest';
import { buildDeviceSampleWav, buildPcm16Wav, bufferFromChannels } from '../../audio';
import { decodePcmWav, pcm16 } from '../../audio/testing/wavDecoder';
import { crc32 } from '../../core';
import {
  deleteDecodedAudioIfGeneration,
  getDecodedAudio,
  getDecodedAudioBySoundId,
  purgeOldDecodedAudio,
  putDecodedAudio,
} from '../../device';
import { SOUNDS_ID } from '../../testing/device-emulator';
import { connectedSession } from '../../device/testing/emulatorSession';
import { PadSampleCache, followSoundWrites } from './padSampleCache';
import { thumbnailColumns, repeatedRangeReader } from './thumbnails';

const ramp = (n: number) => Array.from({ length: n }, (_, i) => (i / n) * 2 - 1);

/** Decodes 16-bit PCM WAVs like the audio context would, optionally held until released. */
function makeDecoder() {
  let hold: Promise<void> | null = null;
  let release = () => {};
  // Each wait for the n-th call settles when that call comes.
  const waits: Array<{ calls: number; arrived: () => void }> = [];
  const decode = vi.fn(async (bytes: Uint8Array) => {
    for (const wait of waits.filter((w) => decode.mock.calls.length >= w.calls)) {
      waits.splice(waits.indexOf(wait), 1);
      wait.arrived();
    }
    if (hold) await hold;
    return decodePcmWav(bytes);
  });
  return {
    decode,
    holdNext() {
      hold = new Promise((resolve) => (release = resolve));
    },
    release() {
      hold = null;
      release();
    },
    /** Settles once the decoder has been called `calls` times in all. */
    reached(calls: number): Promise<void> {
      if (decode.mock.calls.length >= calls) return Promise.resolve();
      return new Promise((arrived) => waits.push({ calls, arrived }));
    },
  };
}

function makeCache() {
  const decoder = makeDecoder();
  const painted: string[] = [];
  const warmUp = vi.fn();
  const cache = new PadSampleCache({
    decode: decoder.decode,
    bufferFromChannels,
    store: {
      getByCrc: getDecodedAudio,
      getBySoundId: getDecodedAudioBySoundId,
      put: putDecodedAudio,
      deleteIfGeneration: deleteDecodedAudioIfGeneration,
      purgeOld: () => purgeOldDecodedAudio(),
    },
    paint: (columns, scheme) => {
      const image = `png:${scheme}:${columns.length}:${painted.length}`;
      painted.push(image);
      return image;
    },
    warmUp,
    now: () => Date.now(),
  });
  return { cache, decoder, painted, warmUp };
}

/** Waits until the decoder has been reached (the load is past its stored-row lookup). */
async function untilDecoding(decoder: ReturnType<typeof makeDecoder>, calls = 1) {
  await decoder.reached(calls);
  expect(decoder.decode.mock.calls.length).toBeGreaterThanOrEqual(calls);
}

describe('pad-sample cache', () => {
  it('decodes, keeps root, metadata and play mode, and stores the decoded copy', async () => {
    const { cache, decoder, warmUp } = makeCache();
    const plain = buildPcm16Wav(pcm16(ramp(100)), 46875, 1);
    const tnge = buildDeviceSampleWav(pcm16(ramp(50)), {
      sampleRate: 46875,
      tngeMetadata: { 'sound.playmode': 'key', 'sound.rootnote': 50 },
    });
    const loaded = await cache.loadPadSamples([
      { soundId: 101, wavData: plain, metadata: { 'sound.playmode': 'legato' } },
      { soundId: 102, wavData: tnge },
    ]);
    expect(loaded).toBe(2);
    expect(warmUp).toHaveBeenCalled();
    expect(cache.getCachedPadBuffer(101)?.length).toBe(100);
    expect([cache.getCachedPadRootNote(101), cache.getCachedPadRootNote(102)]).toEqual([60, 50]);
    expect([cache.getCachedPadPlayMode(101), cache.getCachedPadPlayMode(102)]).toEqual([
      'legato',
      'key',
    ]);
    expect(cache.getCachedPadTngeMetadata(102)?.['sound.rootnote']).toBe(50);
    expect(cache.getCachedPadSampleRate(102)).toBe(46875);
    const row = await getDecodedAudio(102, crc32(tnge));
    expect(row?.rootNote).toBe(50);
    expect(row?.length).toBe(50);

    // A second process reads the stored copy instead of decoding again.
    const other = makeCache();
    expect(await other.cache.loadPadSamples([{ soundId: 102, wavData: tnge }])).toBe(1);
    expect(other.decoder.decode).not.toHaveBeenCalled();
    expect(other.cache.getCachedPadRootNote(102)).toBe(50);
    expect(decoder.decode).toHaveBeenCalledTimes(2);
  });

  it('a clear during a load keeps nothing in memory and leaves no stored row', async () => {
    const { cache, decoder } = makeCache();
    const wav = buildPcm16Wav(pcm16(ramp(64)), 44100, 1);
    decoder.holdNext();
    const loading = cache.loadPadSamples([{ soundId: 201, wavData: wav }]);
    await untilDecoding(decoder);
    cache.clearPadSampleCache();
    decoder.release();
    await loading;
    expect(cache.getCachedPadBuffer(201)).toBeNull();
    expect(await getDecodedAudioBySoundId(201)).toBeNull();
  });

  it('a clear while the row is being written deletes that row again', async () => {
    const { cache } = makeCache();
    const wav = buildPcm16Wav(pcm16(ramp(64)), 44100, 1);
    // The clear lands between the guard's answer and the end of the write.
    const cacheWithSlowPut = new PadSampleCache({
      ...(cache as unknown as { deps: ConstructorParameters<typeof PadSampleCache>[0] }).deps,
      store: {
        ...(cache as unknown as { deps: ConstructorParameters<typeof PadSampleCache>[0] }).deps
          .store,
        put: async (row, guard) => {
          await putDecodedAudio(row, guard);
          cacheWithSlowPut.clearPadSampleCache();
        },
      },
    });
    await cacheWithSlowPut.loadPadSamples([{ soundId: 202, wavData: wav }]);
    expect(cacheWithSlowPut.getCachedPadBuffer(202)).toBeNull();
    expect(await getDecodedAudioBySoundId(202)).toBeNull();
  });

  it('an eviction drops the sound and its thumbnails, and a load it overtook', async () => {
    const { cache, decoder } = makeCache();
    const a = buildPcm16Wav(pcm16(ramp(300)), 44100, 1);
    await cache.loadPadSamples([
      { soundId: 301, wavData: a },
      { soundId: 302, wavData: a },
    ]);
    expect(cache.renderPadThumbnails('dark', 't')).toBe(2);
    expect(cache.renderRangeThumbnail(301, 0, 100)).not.toBeNull();
    cache.evictPadSample(301);
    expect(cache.getCachedPadBuffer(301)).toBeNull();
    expect(cache.getPadThumbnail(301)).toBeNull();
    expect(cache.getPadThumbnail(302)).not.toBeNull();

    decoder.holdNext();
    const b = buildPcm16Wav(pcm16(ramp(10)), 44100, 1);
    const loading = cache.loadPadSamples([{ soundId: 303, wavData: b }]);
    await untilDecoding(decoder, 3);
    cache.evictPadSample(303);
    decoder.release();
    await loading;
    expect(cache.getCachedPadBuffer(303)).toBeNull();
    expect(await getDecodedAudioBySoundId(303)).toBeNull();
  });

  it('shares one load between concurrent requests and reads stored rows by id', async () => {
    const { cache, decoder } = makeCache();
    const wav = buildPcm16Wav(pcm16(ramp(20)), 44100, 1);
    decoder.holdNext();
    const loading = cache.loadPadSamples([{ soundId: 401, wavData: wav }]);
    await untilDecoding(decoder);
    const shared = cache.loadPadSampleFromCache(401);
    decoder.release();
    await loading;
    expect(await shared).toBe(cache.getCachedPadBuffer(401));
    expect(decoder.decode).toHaveBeenCalledTimes(1);

    const fresh = makeCache();
    const fromStore = await fresh.cache.loadPadSampleFromCache(401);
    expect(fromStore?.length).toBe(20);
    expect(await fresh.cache.loadPadSampleFromCache(99999)).toBeNull();
  });

  it('a failed decode is logged and not counted', async () => {
    const { cache } = makeCache();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const count = await cache.loadPadSamples([
      { soundId: 501, wavData: new Uint8Array([1, 2, 3]) },
    ]);
    expect(count).toBe(0);
    expect(error.mock.calls[0][0]).toBe('[useWaveformCache] Failed to load sample:');
    error.mockRestore();
  });

  it('project play modes and thumbnails follow the scheme', async () => {
    const { cache, painted } = makeCache();
    const wav = buildPcm16Wav(pcm16(ramp(30)), 44100, 1);
    await cache.loadPadSamples([{ soundId: 601, wavData: wav }]);
    cache.setPadPlayModes({
      a: [
        { soundId: 601, playMode: 2 },
        { soundId: 0, playMode: 1 },
      ],
    });
    expect(cache.getCachedPadPlayMode(601)).toBe('legato');

    expect(cache.renderPadThumbnails('dark', 'x')).toBe(1);
    expect(cache.renderPadThumbnails('dark', 'x')).toBe(0);
    expect(cache.renderPadThumbnails('light', 'x')).toBe(1);
    expect(cache.getPadThumbnail(601)).toMatch(/^png:light/);
    expect(painted).toHaveLength(2);

    const first = cache.renderPlaybackThumbnail(601, 1, 1, 0, 30);
    expect(cache.renderPlaybackThumbnail(601, 1, 1, 0, 30)).toBe(first);
    for (let i = 0; i < 512; i++) cache.renderPlaybackThumbnail(601, 1, 1, 0, 30, i + 1);
    // 513 distinct images were asked for; the oldest was dropped and is drawn again.
    const before = painted.length;
    cache.renderPlaybackThumbnail(601, 1, 1, 0, 30);
    expect(painted.length).toBe(before + 1);
  });
});

describe('pad-sample cache after device writes', () => {
  it.each([
    [
      'a sound uploaded over the slot',
      (c: Awaited<ReturnType<typeof connectedSession>>['connection']) =>
        c.uploadRawFile(pcm16(ramp(300)), '950.pcm', SOUNDS_ID, 950, undefined, false, {
          name: 'new take',
          channels: 1,
          samplerate: 46875,
        }),
    ],
    [
      'the slot deleted',
      (c: Awaited<ReturnType<typeof connectedSession>>['connection']) => c.deleteFile(950),
    ],
  ])('drops the old audio of %s, kept and stored, and no other', async (_name, write) => {
    const { cache } = makeCache();
    const stop = followSoundWrites(cache);
    const { connection } = await connectedSession({ model: 'EP-40' });
    const old = buildPcm16Wav(pcm16(ramp(200)), 46875, 1);
    await cache.loadPadSamples([
      { soundId: 950, wavData: old },
      { soundId: 3, wavData: old },
    ]);
    expect(cache.getCachedPadBuffer(950)).not.toBeNull();
    await write(connection);
    expect(cache.getCachedPadBuffer(950)).toBeNull();
    expect(await getDecodedAudioBySoundId(950)).toBeNull();
    expect(cache.getCachedPadBuffer(3)).not.toBeNull();
    expect(await getDecodedAudioBySoundId(3)).not.toBeNull();
    stop();
  });
});

describe('thumbnail columns', () => {
  it('takes min and max per column and at least one frame each', () => {
    const data = Float32Array.from([0, 1, -1, 0.5, -0.25, 0]);
    expect(thumbnailColumns((i) => data[i], 6, 3)).toEqual([
      { min: 0, max: 1 },
      { min: -1, max: 0.5 },
      { min: -0.25, max: 0 },
    ]);
    expect(thumbnailColumns((i) => data[i], 2, 4).map((c) => c.max)).toEqual([0, 0, 1, 1]);
  });

  it('repeats a range from its phase', () => {
    const data = Float32Array.from([9, 1, 2, 3, 9]);
    const reader = repeatedRangeReader(data, 1, 3, 1, 7);
    expect(Array.from({ length: reader.frames }, (_, i) => reader.frameAt(i))).toEqual([
      2, 3, 1, 2, 3, 1, 2,
    ]);
  });
});
