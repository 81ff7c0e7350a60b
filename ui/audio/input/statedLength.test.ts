// The length a file states or counts before it is decoded: a decoder that gives more than an
// Ogg stream's length is cut to it, and a caller's longest length refuses a longer file
// before any of it is decoded (an hour of MP3 with no length header included).
import { describe, expect, it } from 'vitest';
import type { AudioBufferLike } from '../analysis/audioBufferLike';
import { audioFixtureBytes, audioFixtures, headerlessMp3 } from '../testing/audioFixtures';
import { AudioTooLongError, statedSeconds } from './codedLength';
import { decodeAudioInput, readAudioFacts } from './decode';
import type { AudioInputPlatform } from './platform';
import { resampleLinear } from './resample';

/** A decoder that gives `frames(stated)` frames of silence and counts what it decodes. */
function fakeDecoder(frames: (stated: number | null) => number) {
  const work = { decodes: 0, framesDecoded: 0 };
  const platform = (bytes: Uint8Array, name: string): AudioInputPlatform => ({
    decodeAt: async (_bytes, sampleRate): Promise<AudioBufferLike> => {
      const length = frames(readAudioFacts(bytes, name).frames);
      work.decodes++;
      work.framesDecoded += length;
      const data = new Float32Array(length);
      return {
        numberOfChannels: 1,
        sampleRate,
        length,
        duration: length / sampleRate,
        getChannelData: () => data,
      };
    },
    resample: async (channels, from, to) => resampleLinear(channels, from, to),
  });
  return { work, platform };
}

const oggRows = audioFixtures().filter((f) => f.container?.startsWith('ogg'));

describe('an Ogg stream is as long as its last granule position says', () => {
  it.each(oggRows.map((f) => [f.file, f.frames!] as const))(
    '%s: a decoder that keeps 832 frames of end padding gives %d frames',
    async (name, frames) => {
      // What the desktop web engine's Vorbis decoder does: the padding is kept.
      const { platform } = fakeDecoder((stated) => stated! + 832);
      const bytes = audioFixtureBytes(name);
      const decoded = await decodeAudioInput(bytes, name, { platform: platform(bytes, name) });
      expect(decoded.frames).toBe(frames);
    },
  );

  it('a decoder that gives fewer frames than stated is never lengthened', async () => {
    const name = 'lossy-2s-vorbis-48.ogg';
    const bytes = audioFixtureBytes(name);
    const { platform } = fakeDecoder((stated) => stated! - 10);
    const decoded = await decodeAudioInput(bytes, name, { platform: platform(bytes, name) });
    expect(decoded.frames).toBe(96000 - 10);
  });
});

describe('AAC whose priming only iTunes gapless data names', () => {
  it.each([
    // file, frames the decoder gives, the first of them kept
    ['lossy-2s-aac-itunes-44.m4a', 88200 + 1024, 1024],
    ['lossy-2s-aac-itunes-44.m4a', 88200 + 1024 + 888, 1024],
    // a decoder that left the priming out itself is only cut to the song
    ['lossy-2s-aac-itunes-44.m4a', 88200 + 888, 0],
    // an edit list has the decoder leave the priming out: nothing is skipped
    ['lossy-2s-aac-44.m4a', 88200 + 888, 0],
  ] as const)('%s decoded to %d frames keeps 88,200 from frame %d', async (name, given, first) => {
    const bytes = audioFixtureBytes(name);
    const platform: AudioInputPlatform = {
      decodeAt: async (_bytes, sampleRate) => {
        // each frame holds its own number, so the frames kept show where they came from
        const data = Float32Array.from({ length: given }, (_, i) => i);
        return {
          numberOfChannels: 1,
          sampleRate,
          length: given,
          duration: given / sampleRate,
          getChannelData: () => data,
        };
      },
      resample: async (channels, from, to) => resampleLinear(channels, from, to),
    };
    const decoded = await decodeAudioInput(bytes, name, { platform });
    const expected = name.includes('itunes') ? 88200 : given;
    expect(decoded.frames).toBe(expected);
    expect(decoded.channels[0][0]).toBe(first);
  });
});

describe('the longest a caller holds', () => {
  it('an hour of MP3 with no length header is refused with its counted length, nothing decoded', async () => {
    const bytes = headerlessMp3(60);
    expect(bytes.length).toBeLessThan(4_000_000);
    const { work, platform } = fakeDecoder(() => 3600 * 8000);
    const refusal = await decodeAudioInput(bytes, 'hour.mp3', {
      platform: platform(bytes, 'hour.mp3'),
      maxSeconds: 1984,
    }).catch((error: unknown) => error);
    expect(refusal).toBeInstanceOf(AudioTooLongError);
    // each looped minute keeps its encoder's delay and padding
    expect((refusal as AudioTooLongError).seconds).toBeGreaterThan(3600);
    expect((refusal as AudioTooLongError).seconds).toBeLessThan(3620);
    expect(work).toEqual({ decodes: 0, framesDecoded: 0 });
  }, 60_000);

  it.each([
    // file, the longest held (s), refused?
    ['lossy-2s-mp3-44.mp3', 1.9, true],
    ['lossy-2s-mp3-44.mp3', 2.1, false],
    ['lossy-2s-aac-48.m4a', 1.9, true],
    ['lossy-2s-vorbis-44.ogg', 1.99, true],
    ['lossy-2s-opus-48.opus', 2.01, false],
    ['wav-s16-2s-48k.wav', 1.99, true],
    ['wav-s16-2s-48k.wav', 2, false],
  ] as const)(
    '%s against %d s: refused %s, decoded only when taken',
    async (name, max, refused) => {
      const bytes = audioFixtureBytes(name);
      // the decoder gives the source's frames at the file's own rate
      const { frames } = audioFixtures().find((f) => f.file === name)!;
      const { work, platform } = fakeDecoder(() => frames!);
      const outcome = await decodeAudioInput(bytes, name, {
        platform: platform(bytes, name),
        maxSeconds: max,
      }).catch((error: unknown) => error);
      expect(outcome instanceof AudioTooLongError).toBe(refused);
      if (refused) expect(work.decodes).toBe(0);
    },
  );

  it('a file whose length is known only once decoded is refused then', async () => {
    // unknown content under an audio name: the decoder decides, and gives three seconds
    const bytes = new TextEncoder().encode('not a container this reader knows');
    const { platform } = fakeDecoder(() => 3 * 44100);
    const facts = readAudioFacts(bytes, 'odd.mp3');
    expect(statedSeconds(bytes, facts)).toBeNull();
    await expect(
      decodeAudioInput(bytes, 'odd.mp3', { platform: platform(bytes, 'odd.mp3'), maxSeconds: 2 }),
    ).rejects.toBeInstanceOf(AudioTooLongError);
  });
});
