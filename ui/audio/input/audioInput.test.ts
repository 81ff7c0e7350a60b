import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  audioFixtureBytes,
  audioFixtureDir,
  audioFixtures,
  readWavMeta,
  readWithSox,
} from '../testing/audioFixtures';
import { walkRiffChunks } from '../wav/riffChunks';
import { AudioInputError, NO_FORMAT_REASON, NOT_AUDIO_REASON, UNDECODABLE_REASON } from './facts';
import { decodeAudioInput, readAudioFacts } from './decode';
import { AUDIO_ACCEPT, isAudioFile, sniffAudioContainer } from './formats';
import { sortAudioFiles } from './leftOut';
import { audioInputAsPcm16Wav, deviceSlotWav } from './pcm16';
import type { AudioInputPlatform } from './platform';
import { resampleLinear, resampledLength } from './resample';

/** Node has no decoder: compressed files are refused as the page's decoder would refuse them. */
const nodePlatform: AudioInputPlatform = {
  decodeAt: async () => {
    throw new Error('no decoder in Node');
  },
  resample: async (channels, from, to) => resampleLinear(channels, from, to),
};

const fixtures = audioFixtures();
const ownReader = fixtures.filter((f) => f.container === 'wav' || f.container === 'aiff');
const coded = fixtures.filter((f) => f.container && !ownReader.includes(f));
const suffix = (name: string) => name.slice(name.lastIndexOf('.'));

describe('the audio input over the generated table', () => {
  it.each(ownReader.map((f) => [f.file, f] as const))(
    '%s decodes with its own rate, depth, channels, frames and root',
    async (name, f) => {
      const bytes = audioFixtureBytes(name);
      const decoded = await decodeAudioInput(bytes, name, { platform: nodePlatform });
      expect(decoded.facts).toMatchObject({
        container: f.container,
        sampleRate: f.rate,
        bitDepth: f.bits,
        channels: f.channels,
        frames: f.frames,
        rootNote: f.root,
      });
      expect(decoded.sampleRate).toBe(f.rate);
      expect(decoded.frames).toBe(f.frames);
      expect(decoded.channels).toHaveLength(Math.min(2, f.channels!));
      // soxi reads the same file the same way (sox reports 64-bit floats as 54 bits of precision)
      const sox = readWithSox(bytes, suffix(name));
      expect([sox.rate, sox.channels, sox.frames]).toEqual([f.rate, f.channels, f.frames]);
      // a quarter second of a -6 dB tone: the decoded peak is near half scale, never full
      const peak = Math.max(
        ...decoded.channels.map((c) => c.reduce((m, v) => Math.max(m, Math.abs(v)), 0)),
      );
      expect(peak).toBeGreaterThan(0.45);
      expect(peak).toBeLessThan(0.52);
    },
  );

  it.each(coded.map((f) => [f.file, f] as const))(
    '%s: its header gives its own rate and channels',
    (name, f) => {
      const facts = readAudioFacts(audioFixtureBytes(name), name);
      expect(facts).toMatchObject({
        container: f.container,
        sampleRate: f.rate,
        channels: f.channels,
      });
      // FLAC states its depth and length, an Ogg stream its length (the last granule
      // position, less Opus's pre-skip); the others leave the length to the decode.
      if (f.container === 'flac')
        expect([facts.bitDepth, facts.frames]).toEqual([f.bits, f.frames]);
      else if (f.container?.startsWith('ogg'))
        expect([facts.bitDepth, facts.frames]).toEqual([null, f.frames]);
      else expect([facts.bitDepth, facts.frames]).toEqual([null, null]);
    },
  );

  it.each(fixtures.filter((f) => f.refused).map((f) => [f.file, f.refused!] as const))(
    '%s is refused with its reason',
    async (name, reason) => {
      const attempt = decodeAudioInput(audioFixtureBytes(name), name, { platform: nodePlatform });
      await expect(attempt).rejects.toBeInstanceOf(AudioInputError);
      await expect(attempt).rejects.toThrow(reason);
    },
  );

  it('refuses a compressed file the decoder cannot read with the text the editor has always shown', async () => {
    const attempt = decodeAudioInput(audioFixtureBytes('mp3-stereo-44k.mp3'), 'a.mp3', {
      platform: nodePlatform,
    });
    await expect(attempt).rejects.toThrow(UNDECODABLE_REASON);
  });
});

/** `wav` with its chunks put in the order `order` gives (ids not named are left out). */
function reordered(wav: Uint8Array, order: string[]): Uint8Array {
  const chunks = new Map(
    [...walkRiffChunks(wav, 12)].map((c) => [
      c.id,
      wav.subarray(c.headerOffset, c.dataOffset + c.size + (c.size & 1)),
    ]),
  );
  const parts = order.map((id) => chunks.get(id)!);
  const body = Buffer.concat([Buffer.from('WAVE'), ...parts]);
  const head = Buffer.alloc(8);
  head.write('RIFF');
  head.writeUInt32LE(body.length, 4);
  return new Uint8Array(Buffer.concat([head, body]));
}

describe('chunk order', () => {
  // sox and the fixture script write "fmt " before "data"; RIFF lets a writer put it after.
  it.each([
    ['wav-s16-stereo-44k.wav', ['data', 'fmt ']],
    ['wav-smpl-root48-stereo.wav', ['data', 'smpl', 'cue ', 'junk', 'LIST', 'fmt ']],
  ])('%s with its chunks in the order %j decodes as in its own order', async (name, order) => {
    const usual = await decodeAudioInput(audioFixtureBytes(name), name, { platform: nodePlatform });
    const moved = reordered(audioFixtureBytes(name), order);
    const decoded = await decodeAudioInput(moved, name, { platform: nodePlatform });
    expect(decoded.facts).toEqual(usual.facts);
    expect(decoded.channels).toEqual(usual.channels);
    expect(decoded.facts).toMatchObject({ sampleRate: 44100, channels: 2, frames: 11025 });
  });

  it('names a missing format chunk instead of calling the file compressed', async () => {
    const name = 'wav-s16-stereo-44k.wav';
    const attempt = decodeAudioInput(reordered(audioFixtureBytes(name), ['data']), name, {
      platform: nodePlatform,
    });
    await expect(attempt).rejects.toThrow(NO_FORMAT_REASON);
  });
});

describe('folding surround', () => {
  it.each([
    ['wav-s16-6ch-48k.wav', 12000],
    ['wav-s24-8ch-44k.wav', 11025],
  ])(
    '%s at -6 dB per channel folds to stereo at -6 dB: no sample at full scale',
    async (name, frames) => {
      const { wav, channels } = await audioInputAsPcm16Wav(audioFixtureBytes(name), name, {
        platform: nodePlatform,
      });
      expect(channels).toBe(2);
      const sox = readWithSox(wav);
      expect([sox.channels, sox.bits, sox.frames]).toEqual([2, 16, frames]);
      expect(sox.peakDb).toBeGreaterThan(-6.2);
      expect(sox.peakDb).toBeLessThan(-5.8);
    },
  );
});

describe('resampled lengths', () => {
  it.each([
    [96000, 48000, 44100, 88200],
    [88200, 44100, 46875, 93750],
    [96000, 48000, 46875, 93750],
    [12000, 48000, 22050, 5513],
    [11025, 44100, 44100, 11025],
    [1, 192000, 8000, 1],
  ])('%d frames at %d Hz are %d Hz … %d frames', (frames, from, to, expected) => {
    expect(resampledLength(frames, from, to)).toBe(expected);
  });

  it('a 2 s file at 48 kHz read at 44.1 kHz and at 46.875 kHz keeps its 2 s exactly', async () => {
    const bytes = audioFixtureBytes('wav-s16-2s-48k.wav');
    for (const [rate, frames] of [
      [44100, 88200],
      [46875, 93750],
    ]) {
      const decoded = await decodeAudioInput(bytes, 'song.wav', {
        sampleRate: rate,
        platform: nodePlatform,
      });
      expect([decoded.sampleRate, decoded.frames, decoded.facts.sampleRate]).toEqual([
        rate,
        frames,
        48000,
      ]);
    }
  });
});

describe('16-bit output', () => {
  it('a 16-bit AIFF and AIFF-C sowt come out sample for sample as sox converts them', async () => {
    for (const name of [
      'aiff-s16-stereo-44k.aiff',
      'aifc-sowt-stereo-48k.aifc',
      'aifc-none-s16-mono-44k.aifc',
    ]) {
      const { wav } = await audioInputAsPcm16Wav(audioFixtureBytes(name), name);
      const dir = mkdtempSync(join(tmpdir(), 'tw-aiff-'));
      try {
        const converted = join(dir, 'sox.wav');
        execFileSync('sox', [join(audioFixtureDir(), name), '-b', '16', converted]);
        const theirs = readFileSync(converted);
        expect(
          Buffer.from(wav.subarray(44)).equals(theirs.subarray(theirs.length - (wav.length - 44))),
          name,
        ).toBe(true);
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    }
  });
});

describe('files made ready for a device slot', () => {
  it.each([
    ['wav-s16-6ch-48k.wav', 2, 48000, 12000, null],
    ['wav-f32-stereo-48k.wav', 2, 48000, 12000, null],
    ['wav-s24-8ch-44k.wav', 2, 44100, 11025, null],
    ['aifc-fl64-stereo-96k.aifc', 2, 96000, 24000, null],
    ['wav-smpl-root48-stereo.wav', 2, 44100, 11025, 48],
  ])(
    '%s becomes 16-bit PCM of %d channels at %d Hz, %d frames, root %s',
    async (name, ch, rate, frames, root) => {
      const out = await deviceSlotWav(audioFixtureBytes(name), name);
      const meta = readWavMeta(out);
      expect([meta.code, meta.bits, meta.channels, meta.rate, meta.frames]).toEqual([
        1,
        16,
        ch,
        rate,
        frames,
      ]);
      expect(meta.record?.['sound.rootnote'] ?? null).toBe(root);
      if (root !== null) expect(meta.unity).toBe(root);
    },
  );

  it('a mono or stereo integer WAV without a stray root is sent as it is', async () => {
    for (const name of [
      'wav-s16-stereo-44k.wav',
      'wav-s24-mono-48k.wav',
      'wav-tnge-root50-mono.wav',
    ]) {
      const bytes = audioFixtureBytes(name);
      expect(await deviceSlotWav(bytes, name)).toBe(bytes);
    }
  });
});

describe('names and contents', () => {
  it.each([
    [{ name: 'a.WAV', type: '' }, true],
    [{ name: 'a.aifc', type: '' }, true],
    [{ name: 'a.opus', type: '' }, true],
    [{ name: 'a.m4a', type: '' }, true],
    [{ name: 'a', type: 'audio/flac' }, true],
    [{ name: 'notes.txt', type: 'text/plain' }, false],
    [{ name: '.wav', type: '' }, false],
    [{ name: 'a.wma', type: 'audio/x-ms-wma' }, false],
  ])('%j is an audio file: %s', (file, expected) => {
    expect(isAudioFile(file)).toBe(expected);
  });

  it('the picker offers every extension the reader takes', () => {
    for (const ext of [
      '.wav',
      '.aif',
      '.aiff',
      '.aifc',
      '.flac',
      '.mp3',
      '.ogg',
      '.opus',
      '.m4a',
    ]) {
      expect(AUDIO_ACCEPT.split(',')).toContain(ext);
    }
  });

  it('names every file it leaves out, with its reason', () => {
    const files = [
      { name: 'kick.wav', type: '' },
      { name: 'readme.md', type: '' },
      { name: 'x.mid', type: 'audio/midi' },
    ];
    const { accepted, leftOut } = sortAudioFiles(files);
    expect(accepted.map((f) => f.name)).toEqual(['kick.wav']);
    expect(leftOut).toEqual([
      { filename: 'readme.md', reason: NOT_AUDIO_REASON },
      { filename: 'x.mid', reason: NOT_AUDIO_REASON },
    ]);
  });

  it.each(fixtures.filter((f) => f.container).map((f) => [f.file, f.container] as const))(
    '%s is recognised by its content as %s',
    (name, container) => {
      expect(sniffAudioContainer(audioFixtureBytes(name))).toBe(container);
    },
  );
});
