// A Vorbis stream shorter than one Ogg page, read by the audio input: FFmpeg's Ogg reader (the
// one the web engines decode with; here the ffmpeg program stands in for them) trims it short,
// libvorbisfile (sox) reads it whole. With its first audio packet on a page of its own both
// read every frame, and sox reads the same samples from both layouts.
import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import type { AudioBufferLike } from '../analysis/audioBufferLike';
import { audioFixtureBytes, audioFixtures, withTempFile } from '../testing/audioFixtures';
import { decodeAudioInput } from './decode';
import { withFirstVorbisPacketOnItsOwnPage } from './oggPages';
import type { AudioInputPlatform } from './platform';
import { resampleLinear } from './resample';

/** Interleaved 32-bit float samples of a file, decoded by `program` (ffmpeg or sox). */
function decodeWith(program: 'ffmpeg' | 'sox', bytes: Uint8Array, channels: number): Float32Array {
  return withTempFile(bytes, '.ogg', (path) => {
    const raw =
      program === 'ffmpeg'
        ? execFileSync('ffmpeg', ['-v', 'error', '-i', path, '-f', 'f32le', '-'], {
            maxBuffer: 1 << 26,
          })
        : execFileSync('sox', ['-D', path, '-e', 'floating-point', '-b', '32', '-t', 'raw', '-'], {
            maxBuffer: 1 << 26,
          });
    const samples = new Float32Array(raw.buffer, raw.byteOffset, raw.length / 4);
    expect(samples.length % channels).toBe(0);
    return samples;
  });
}

const frames = (samples: Float32Array, channels: number) => samples.length / channels;

/** The platform's decoder played by ffmpeg, which reads Ogg as the web engines do. */
const ffmpegPlatform: AudioInputPlatform = {
  async decodeAt(bytes) {
    const channels = bytes[27 + bytes[26] + 11];
    const samples = decodeWith('ffmpeg', bytes, channels);
    const length = frames(samples, channels);
    const planar = Array.from({ length: channels }, (_, c) =>
      Float32Array.from({ length }, (_, i) => samples[i * channels + c]),
    );
    const rate = new DataView(bytes.buffer, bytes.byteOffset).getUint32(27 + bytes[26] + 12, true);
    const buffer: AudioBufferLike = {
      sampleRate: rate,
      length,
      duration: length / rate,
      numberOfChannels: channels,
      getChannelData: (c) => planar[c],
    };
    return buffer;
  },
  resample: async (channels, from, to) => resampleLinear(channels, from, to),
};

const onePage = ['ogg-vorbis-stereo-44k.ogg', 'ogg-vorbis-mono-48k-short.ogg'];
const rows = audioFixtures().filter((f) => onePage.includes(f.file));

describe('a Vorbis stream of one page', () => {
  it.each(rows.map((f) => [f.file, f] as const))(
    '%s: every frame sox reads, read through the engines reader once its first packet has a page of its own',
    async (name, f) => {
      const bytes = audioFixtureBytes(name);
      const channels = f.channels!;
      const sox = decodeWith('sox', bytes, channels);
      expect(frames(sox, channels)).toBe(f.frames);
      // The fault: FFmpeg's reader trims the stream 128 frames short.
      expect(frames(decodeWith('ffmpeg', bytes, channels), channels)).toBe(f.frames! - 128);

      const split = withFirstVorbisPacketOnItsOwnPage(bytes);
      expect(split).not.toBe(bytes);
      // Only the layout changes: one page header more (27 bytes), the same lacing and packets.
      expect(split.length).toBe(bytes.length + 27);
      expect(
        Buffer.from(decodeWith('sox', split, channels).buffer).equals(Buffer.from(sox.buffer)),
      ).toBe(true);
      expect(frames(decodeWith('ffmpeg', split, channels), channels)).toBe(f.frames);

      // The audio input hands the decoder the split stream: the whole stream, sox's samples.
      const decoded = await decodeAudioInput(bytes, name, { platform: ffmpegPlatform });
      expect(decoded.frames).toBe(f.frames);
      let worst = 0;
      for (let i = 0; i < decoded.frames; i++)
        for (let c = 0; c < channels; c++)
          worst = Math.max(worst, Math.abs(decoded.channels[c][i] - sox[i * channels + c]));
      expect(worst).toBeLessThan(1e-3);
    },
  );

  it.each([
    'lossy-2s-vorbis-44.ogg',
    'lossy-2s-vorbis-48.ogg',
    'ogg-opus-mono-48k.ogg',
    'lossy-2s-opus-48.opus',
  ])('%s (audio over several pages, or not Vorbis) is left as it is', (name) => {
    const bytes = audioFixtureBytes(name);
    expect(withFirstVorbisPacketOnItsOwnPage(bytes)).toBe(bytes);
  });

  it('a stream chained after a one-page stream is left as it is', () => {
    const bytes = audioFixtureBytes('ogg-vorbis-stereo-44k.ogg');
    const chained = Uint8Array.from([...bytes, ...audioFixtureBytes('lossy-2s-vorbis-44.ogg')]);
    expect(withFirstVorbisPacketOnItsOwnPage(chained)).toBe(chained);
  });

  it.each([
    ['cut inside its last page', (b: Uint8Array) => b.subarray(0, b.length - 10)],
    ['with bytes after its last page', (b: Uint8Array) => Uint8Array.from([...b, 1, 2, 3])],
    [
      'with its first page damaged',
      (b: Uint8Array) => Uint8Array.from(b, (v, i) => (i < 4 ? 0 : v)),
    ],
  ])('a stream %s is left as it is', (_, change) => {
    const bytes = change(audioFixtureBytes('ogg-vorbis-stereo-44k.ogg'));
    expect(withFirstVorbisPacketOnItsOwnPage(bytes)).toBe(bytes);
  });
});
