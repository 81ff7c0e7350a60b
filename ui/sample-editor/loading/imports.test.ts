import { describe, expect, it, vi } from 'vitest';
import {
  type TngeRegionInput,
  buildPcm16Wav,
  buildTngeMetadata,
  buildTngeWav,
  createTNGERegions,
} from '../../audio';
import { commData, markData } from '../../audio/testing/aiffBuilder';
import { chunk, concatBytes, le16, le32 } from '../../audio/testing/riffBuilder';
import { audioFixtureBytes } from '../../audio/testing/audioFixtures';
import { decodePcmWav, pcm16 } from '../../audio/testing/wavDecoder';
import { decodeBytesForEditor } from './decodeForEditor';
import { importOp1DrumKit, isOp1DrumKit } from './op1Import';
import { importTngeMultisample } from './tngeImport';

const tone = (frames: number, level: number) =>
  Float32Array.from({ length: frames }, (_, i) => level * (i % 2 ? 1 : -1) || 0.01);

/** A TNGE multisample: each zone is `frames` frames at `level`, laid out with guards. */
function tngeFile(
  zones: {
    root: number;
    lokey: number;
    hikey: number;
    frames: number;
    level: number;
    loop?: [number, number];
  }[],
  guard = 441,
  rate = 44100,
) {
  const inputs: TngeRegionInput[] = zones.map((z) => ({
    audioData: pcm16(tone(z.frames, z.level)),
    lokey: z.lokey,
    hikey: z.hikey,
    rootnote: z.root,
    loopStart: z.loop?.[0],
    loopEnd: z.loop?.[1],
  }));
  const { regions, concatenatedAudio } = createTNGERegions(inputs, 2, guard);
  return {
    regions,
    wav: (r = regions) =>
      buildTngeWav(concatenatedAudio, buildTngeMetadata(r, { playmode: 'key' }), 1, rate, 16),
  };
}

describe('TNGE multisample import', () => {
  it('cuts each region, skips guard silence, keeps keys and converts loops to seconds', async () => {
    const { wav } = tngeFile([
      { root: 48, lokey: 0, hikey: 53, frames: 4410, level: 0.25 },
      { root: 60, lokey: 54, hikey: 127, frames: 8820, level: 0.5, loop: [441, 4410] },
    ]);
    const result = await importTngeMultisample(wav(), 'Keys.wav', decodePcmWav, 'C3');
    expect(result).toMatchObject({
      name: 'Keys',
      totalRegions: 2,
      channels: 1,
      sampleRate: 44100,
      bitDepth: 16,
      playmode: 'key',
    });
    expect(result.regions.map((r) => [r.rootNote, r.lokey, r.hikey, r.name])).toEqual([
      [48, 0, 53, 'Keys C2'],
      [60, 54, 127, 'Keys C3'],
    ]);
    // The second zone's 441 guard frames are not part of its sample.
    expect(result.regions[1].audioBuffer.length).toBe(8820);
    expect(Math.abs(result.regions[1].audioBuffer.getChannelData(0)[0])).toBeCloseTo(0.5, 3);
    expect(result.regions[1].loopStart).toBeCloseTo(0.01, 6);
    expect(result.regions[1].loopEnd).toBeCloseTo(0.1, 6);
    expect(result.regions[0].loopStart).toBe(-1);
    expect(Object.keys(result.metadata)).toEqual(
      expect.arrayContaining(['sound.playmode', 'sample.mode']),
    );
  });

  it('skips hostile regions with a warning, clamps loops into the zone and keeps the rest', async () => {
    const { regions, wav } = tngeFile(
      [
        { root: 48, lokey: 0, hikey: 50, frames: 1000, level: 0.25 },
        { root: 60, lokey: 51, hikey: 127, frames: 1000, level: 0.5 },
      ],
      0,
    );
    const frames = 2000;
    const hostile = [
      { ...regions[0], 'sound.loopstart': -50, 'sound.loopend': 5000 },
      regions[1],
      { ...regions[1], 'sample.start': 1500, 'sample.end': 900 },
      { ...regions[1], 'sample.start': 0, 'sample.end': frames + 1 },
      { ...regions[1], 'sample.start': -10, 'sample.end': 100 },
      { ...regions[1], 'sample.start': 0.5, 'sample.end': 100 },
      { ...regions[1], 'sample.start': 10, 'sample.end': 10 },
      { ...regions[1], 'sample.start': '0', 'sample.end': 100 } as never,
      { ...regions[1], 'sound.rootnote': 300 },
    ];
    const result = await importTngeMultisample(wav(hostile), 'x.wav', decodePcmWav);
    expect(result.regions.map((r) => r.regionIndex)).toEqual([0, 1]);
    expect(result.skippedRegions).toBe(7);
    // A loop reaching past both ends is pulled to the zone's edges.
    expect(result.regions[0].loopStart).toBe(0);
    expect(result.regions[0].loopEnd).toBeCloseTo(1000 / 44100, 9);
  });

  it.each([
    [
      'no TNGE metadata',
      () => buildPcm16Wav(pcm16([0.1, 0.2]), 44100, 1),
      'No TNGE metadata found in file',
    ],
    [
      'no regions',
      () => buildTngeWav(pcm16([0.1]), buildTngeMetadata([], {}), 1, 44100, 16),
      'TNGE file contains no regions',
    ],
    [
      'only invalid regions',
      () =>
        tngeFile([{ root: 60, lokey: 0, hikey: 127, frames: 10, level: 0.5 }]).wav([
          {
            'sample.start': 5,
            'sample.end': 999,
            'sample.lokey': 0,
            'sample.hikey': 127,
            'sound.rootnote': 60,
            'sound.loopstart': -1,
            'sound.loopend': -1,
          },
        ]),
      'TNGE file contains no valid regions',
    ],
  ])('refuses a file with %s', async (_label, build, message) => {
    await expect(importTngeMultisample(build(), 'f.wav', decodePcmWav)).rejects.toThrow(message);
  });
});

const be16 = (v: number) => Uint8Array.of((v >> 8) & 0xff, v & 0xff);
const be32 = (v: number) =>
  Uint8Array.of((v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff);
const text = (s: string) => Uint8Array.from(s, (c) => c.charCodeAt(0));
function aiffChunk(id: string, data: Uint8Array, declared = data.length) {
  return concatBytes([
    text(id),
    be32(declared),
    data,
    ...(data.length % 2 ? [new Uint8Array(1)] : []),
  ]);
}
function aiff(chunks: Uint8Array[], form = 'AIFF') {
  const body = concatBytes(chunks);
  return concatBytes([text('FORM'), be32(body.length + 4), text(form), body]);
}
/** Big-endian 16-bit mono sound of `frames` frames, frame i = i (as a small ramp). */
function ssnd(frames: number) {
  const data = new Uint8Array(8 + frames * 2);
  const view = new DataView(data.buffer);
  for (let i = 0; i < frames; i++) view.setInt16(8 + i * 2, i * 10, false);
  return aiffChunk('SSND', data);
}
const comm = (frames: number) =>
  aiffChunk('COMM', commData({ channels: 1, frames, bitDepth: 16, sampleRate: 44100 }));
function op1Table(entries: { key: number; start: number; end: number; name: string }[]) {
  return aiffChunk(
    'OP1D',
    concatBytes([
      be16(entries.length),
      ...entries.map((e) =>
        concatBytes([
          Uint8Array.of(e.key),
          be32(e.start),
          be32(e.end),
          Uint8Array.of(e.name.length),
          text(e.name),
        ]),
      ),
    ]),
  );
}

describe('OP-1 drum presets', () => {
  it('reads an OP1D table of frame ranges into samples on 60 + key index', () => {
    const file = aiff([
      comm(1000),
      ssnd(1000),
      op1Table([
        { key: 0, start: 0, end: 400, name: 'kick' },
        { key: 5, start: 400, end: 1000, name: '' },
        { key: 30, start: 0, end: 10, name: 'out of range' },
      ]),
    ]);
    expect(isOp1DrumKit(file)).toBe(true);
    const kit = importOp1DrumKit(file, 'Drums.aif');
    expect(kit.name).toBe('Drums');
    expect(
      kit.samples.map((s) => [s.keyIndex, s.name, s.audioBuffer.length, s.metadata.midiNote]),
    ).toEqual([
      [0, 'kick', 400, 60],
      [5, 'Drums sample 2', 600, 65],
    ]);
    expect(kit.samples[1].audioBuffer.getChannelData(0)[0]).toBeCloseTo((400 * 10) / 32768, 6);
  });

  it('reads the op-1 JSON of an APPL chunk, dropping empty and repeated ranges', () => {
    const json =
      'op-1{"type":"drum","drum_version":2,"start":[0,100,100,50],"end":[100,300,300,50]}\u0000\u0000';
    const file = aiff([comm(1000), ssnd(1000), aiffChunk('APPL', text(json))]);
    expect(isOp1DrumKit(file)).toBe(true);
    expect(
      importOp1DrumKit(file, 'J.aiff').samples.map((s) => [s.keyIndex, s.audioBuffer.length]),
    ).toEqual([
      [0, 100],
      [1, 200],
    ]);
  });

  it('maps markers by number, id, then drum name', () => {
    const file = aiff([
      comm(1000),
      ssnd(1000),
      aiffChunk(
        'MARK',
        markData([
          { id: 100, position: 0, name: 'Kick' },
          { id: 101, position: 200, name: 'Snare alt' },
          { id: 7, position: 500, name: 'whatever' },
          { id: 102, position: 700, name: 'pad 12' },
        ]),
      ),
    ]);
    expect(
      importOp1DrumKit(file, 'M.aif').samples.map((s) => [s.keyIndex, s.startSample, s.endSample]),
    ).toEqual([
      [0, 0, 200],
      [3, 200, 500],
      [7, 500, 700],
      [12, 700, 1000],
    ]);
  });

  it('rescales byte offsets into the sound data', () => {
    // Positions far beyond the frame count are byte offsets; the largest end exceeds the sound
    // bytes (200), so they are scaled down by 200 / 4000.
    const file = aiff([
      comm(100),
      ssnd(100),
      op1Table(
        [
          { key: 1, start: 0, end: 2000 },
          { key: 2, start: 2000, end: 4000 },
        ].map((e) => ({ ...e, name: '' })),
      ),
    ]);
    expect(importOp1DrumKit(file, 'B.aif').samples.map((s) => s.audioBuffer.length)).toEqual([
      50, 50,
    ]);
  });

  it('never reads past a chunk: a table whose count overruns its chunk is refused, not read from the next chunk', () => {
    const table = concatBytes([be16(3), Uint8Array.of(0), be32(0), be32(100), Uint8Array.of(0)]);
    const file = aiff([comm(1000), aiffChunk('OP1D', table), ssnd(1000)]);
    expect(() => importOp1DrumKit(file, 'T.aif')).toThrow(/^Failed to parse OP-1 drum preset: /);
  });

  it.each<[string, Uint8Array, string]>([
    [
      'not a FORM file',
      buildPcm16Wav(pcm16([0]), 44100, 1),
      'Invalid AIFF file: missing FORM header',
    ],
    [
      'another form type',
      aiff([], 'WAVE'),
      'Invalid AIFF file: expected AIFF or AIFC format identifier, got "WAVE"',
    ],
    [
      'no sample list',
      aiff([comm(10), ssnd(10)]),
      'No sample metadata found in OP-1 drum preset file',
    ],
    ...(
      [
        [
          'sixty-four channels',
          { channels: 64, frames: 10, bitDepth: 16, sampleRate: 44100 },
          'AIFF COMM declares 64 channels (at most 32 supported)',
        ],
        [
          'no channels',
          { channels: 0, frames: 10, bitDepth: 16, sampleRate: 44100 },
          'AIFF COMM declares no channels',
        ],
        [
          '8-bit sound',
          { channels: 1, frames: 10, bitDepth: 8, sampleRate: 44100 },
          'its sound is 8-bit; OP-1 drum presets are read as 16 or 24-bit samples',
        ],
        [
          'no bit depth',
          { channels: 1, frames: 10, bitDepth: 0, sampleRate: 44100 },
          'unsupported AIFF sample size 0 bits',
        ],
        [
          'a-law sound',
          { channels: 1, frames: 10, bitDepth: 16, sampleRate: 44100, compression: 'alaw' },
          "unsupported AIFF-C compression type 'alaw'",
        ],
      ] as const
    ).map(
      ([label, layout, message]) =>
        [
          label,
          aiff(
            [
              aiffChunk('COMM', commData(layout)),
              ssnd(10),
              op1Table([{ key: 0, start: 0, end: 10, name: 'k' }]),
            ],
            'compression' in layout ? 'AIFC' : 'AIFF',
          ),
          message,
        ] as [string, Uint8Array, string],
    ),
    [
      'JSON nested past the limit',
      aiff([
        comm(10),
        ssnd(10),
        aiffChunk(
          'APPL',
          // whole and valid but for its depth: without the bound it would import one sample
          text(
            `op-1{"type":"drum","drum_version":1,"start":[0],"end":[10],"x":${'['.repeat(70)}${']'.repeat(70)}}`,
          ),
        ),
      ]),
      'No sample metadata found in OP-1 drum preset file',
    ],
  ])('refuses %s', (_label, file, message) => {
    expect(() => importOp1DrumKit(file, 'x.aif')).toThrow(
      `Failed to parse OP-1 drum preset: ${message}`,
    );
  });

  it('recognises only AIFFs with OP-1 data', () => {
    const drumJson = (body: string) =>
      aiff([comm(10), ssnd(10), aiffChunk('APPL', text(`op-1${body}`))]);
    expect(isOp1DrumKit(aiff([comm(10), ssnd(10)]))).toBe(false);
    expect(isOp1DrumKit(drumJson('{"type":"synth","drum_version":1}'))).toBe(false);
    expect(isOp1DrumKit(drumJson('{"type":"drum","drum_version":1,"start":[5],"end":[5]}'))).toBe(
      false,
    );
    expect(isOp1DrumKit(drumJson('{"type":"drum","drum_version":1}'))).toBe(true);
    expect(isOp1DrumKit(drumJson('{broken'))).toBe(false);
    expect(isOp1DrumKit(buildPcm16Wav(pcm16([0]), 44100, 1))).toBe(false);
  });
});

describe('plain files', () => {
  it('takes the unity note and converts the sampler loop at the file rate', async () => {
    // 48 kHz file, loop frames 48000–96000.
    const smpl = new Uint8Array(60);
    const view = new DataView(smpl.buffer);
    view.setUint32(12, 62, true);
    view.setUint32(28, 1, true);
    view.setUint32(44, 48000, true);
    view.setUint32(48, 96000, true);
    const pcm = pcm16(new Float32Array(96000));
    const fmt = concatBytes([le16(1), le16(1), le32(48000), le32(96000), le16(2), le16(16)]);
    const wav = concatBytes([
      text('RIFF'),
      le32(4 + 8 + 16 + 8 + 60 + 8 + pcm.length),
      text('WAVE'),
      chunk({ id: 'fmt ', data: fmt }),
      chunk({ id: 'smpl', data: smpl }),
      chunk({ id: 'data', data: pcm }),
    ]);
    const info = await decodeBytesForEditor(wav, 'loop.wav', decodePcmWav);
    expect(info).toMatchObject({
      midiNote: 62,
      loopStart: 1,
      loopEnd: 2,
      hasLoopData: true,
      channels: 1,
    });
  });

  const noise = Uint8Array.from({ length: 4096 }, (_, i) => (i * 7919 + 13) % 251);
  it.each<[string, Uint8Array, string, string]>([
    [
      'a few bytes under an Ogg name',
      new Uint8Array([1, 2, 3]),
      'song.ogg',
      'Could not decode "song.ogg". Its contents are not audio in any format this program reads (WAV, AIFF, FLAC, MP3, Ogg Vorbis, Opus or M4A (AAC)): the file may be damaged, or not an audio file despite its name.',
    ],
    [
      'random bytes under a WAV name',
      noise,
      'noise.wav',
      'Could not decode "noise.wav". Its contents are not audio in any format',
    ],
    [
      'an MP3 the decoder cannot read',
      audioFixtureBytes('mp3-stereo-44k.mp3'),
      'song.mp3',
      'Could not decode "song.mp3". The format may not be supported. Try converting to 16-bit WAV first.',
    ],
  ])('explains an undecodable file: %s', async (_, bytes, name, text) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(decodeBytesForEditor(bytes, name, decodePcmWav)).rejects.toThrow(text);
    expect(error).toHaveBeenCalledWith('decodeAudioData failed:', expect.any(Error));
    error.mockRestore();
  });
});
