import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { parseWavFile } from '../wav/wavHeader';
import { readSmplChunk } from '../wav/smplChunk';
import { buildTngeMetadata, parseTngeMetadataBytes } from './tngeMetadata';
import { createTNGERegions } from './tngeRegions';
import {
  buildDeviceSampleWav,
  buildTngeWav,
  deviceMetadataToWavOptions,
  replaceTngeRecord,
} from './tngeWriters';
import { extractWavDataChunk, readTngeMetadata } from './tngeReader';

const text = (bytes: Uint8Array, at: number, n = 4) =>
  String.fromCharCode(...bytes.subarray(at, at + n));
const u32 = (bytes: Uint8Array, at: number) =>
  new DataView(bytes.buffer, bytes.byteOffset).getUint32(at, true);
const u16 = (bytes: Uint8Array, at: number) =>
  new DataView(bytes.buffer, bytes.byteOffset).getUint16(at, true);
const pcmOf = (length: number) => Uint8Array.from({ length }, (_, i) => (i * 7) & 0xff);

describe('buildTngeMetadata', () => {
  it('writes the editor defaults in order, and nothing else', () => {
    const bytes = buildTngeMetadata();
    const json =
      '{"sound.playmode":"key","sound.rootnote":60,"sound.pitch":0,"sound.pan":0,"sound.amplitude":100,' +
      '"envelope.attack":0,"envelope.release":15,"time.mode":"off","sample.mode":"single"}';
    expect(json.length).toBe(179);
    expect(new TextDecoder().decode(bytes.subarray(0, 179))).toBe(json);
    expect(bytes.length).toBe(180);
    expect(bytes[179]).toBe(0);
  });

  it('pads to an even length with one or two zero bytes', () => {
    const bytes = buildTngeMetadata([], { rootNote: 100 }); // one character longer than the defaults
    expect(bytes.length).toBe(182);
    expect([...bytes.subarray(180)]).toEqual([0, 0]);
  });

  it.each([0, -120, NaN, null, undefined])(
    'a tempo of %s gives "time.mode" "off" and no "sound.bpm"',
    (bpm) => {
      const meta = parseTngeMetadataBytes(buildTngeMetadata([], { bpm }));
      expect(meta['time.mode']).toBe('off');
      expect('sound.bpm' in meta).toBe(false);
    },
  );

  it('puts the tempo and the zones last, in that order', () => {
    const { regions } = createTNGERegions(
      [{ audioData: new Uint8Array(4), lokey: 0, hikey: 127, rootnote: 60 }],
      2,
    );
    const meta = parseTngeMetadataBytes(
      buildTngeMetadata(regions, {
        playmode: 'loop',
        bpm: 96.5,
        release: 40,
        amplitude: null,
        playmode2: 1,
      } as never),
    );
    expect(Object.keys(meta).slice(-4)).toEqual([
      'time.mode',
      'sample.mode',
      'sound.bpm',
      'regions',
    ]);
    expect(meta).toMatchObject({
      'sound.playmode': 'loop',
      'sound.amplitude': 100,
      'envelope.release': 40,
      'time.mode': 'bpm',
      'sample.mode': 'multi',
      'sound.bpm': 96.5,
    });
  });

  it('falls back to "key" for an empty play mode', () => {
    expect(parseTngeMetadataBytes(buildTngeMetadata([], { playmode: '' }))['sound.playmode']).toBe(
      'key',
    );
  });
});

describe('createTNGERegions', () => {
  it('lays zones out with guard frames before every zone but the first', () => {
    const { regions, concatenatedAudio } = createTNGERegions(
      [
        { audioData: new Uint8Array(200).fill(1), lokey: 0, hikey: 59, rootnote: 48 },
        {
          audioData: new Uint8Array(100).fill(2),
          lokey: 60,
          hikey: 71,
          rootnote: 60,
          loopStart: 5,
          loopEnd: 40,
        },
        {
          audioData: new Uint8Array(20).fill(3),
          lokey: 72,
          hikey: 127,
          rootnote: 84,
          loopStart: -1,
        },
      ],
      2,
      882,
    );
    expect(regions.map((r) => [r['sample.start'], r['sample.end']])).toEqual([
      [0, 100],
      [100, 1032],
      [1032, 1924],
    ]);
    expect(regions[1]).toMatchObject({
      'sound.loopstart': 987,
      'sound.loopend': 1022,
      'sample.lokey': 60,
    });
    expect(regions[2]).toMatchObject({ 'sound.loopstart': -1, 'sound.loopend': -1 });
    expect(concatenatedAudio.length).toBe(1924 * 2);
    expect(concatenatedAudio[982 * 2 - 1]).toBe(0); // last guard byte
    expect(concatenatedAudio[982 * 2]).toBe(2); // second zone's audio
    expect(concatenatedAudio[1914 * 2]).toBe(3);
    expect(Object.keys(regions[0])).toEqual([
      'sample.start',
      'sample.end',
      'sample.lokey',
      'sample.hikey',
      'sound.rootnote',
      'sound.loopstart',
      'sound.loopend',
    ]);
  });

  it.each([
    [
      [{ audioData: new Uint8Array(5) }],
      2,
      0,
      'createTNGERegions: audio data length 5 is not a multiple of bytesPerFrame 2',
    ],
    [[], 0, 0, 'createTNGERegions: bytesPerFrame must be a positive integer, got 0'],
    [[], 1.5, 0, 'createTNGERegions: bytesPerFrame must be a positive integer, got 1.5'],
    [[], 2, -1, 'createTNGERegions: guardFrames must be a non-negative integer, got -1'],
  ])('refuses bad input (%#)', (zones, bytesPerFrame, guard, message) => {
    const inputs = zones.map((z) => ({ lokey: 0, hikey: 127, rootnote: 60, ...z }));
    expect(() => createTNGERegions(inputs, bytesPerFrame, guard)).toThrow(message);
  });
});

describe('buildTngeWav (golden layout)', () => {
  const pcm = pcmOf(1000);
  const file = buildTngeWav(pcm, buildTngeMetadata(), 1, 44100, 16, 64);

  it('writes every header field where the layout puts it', () => {
    expect(file.length).toBe(1288);
    const expected: Array<[number, string | number, 'text' | 'u32' | 'u16']> = [
      [0, 'RIFF', 'text'],
      [4, 1280, 'u32'],
      [8, 'WAVE', 'text'],
      [12, 'fmt ', 'text'],
      [16, 16, 'u32'],
      [20, 1, 'u16'],
      [22, 1, 'u16'],
      [24, 44100, 'u32'],
      [28, 88200, 'u32'],
      [32, 2, 'u16'],
      [34, 16, 'u16'],
      [36, 'smpl', 'text'],
      [40, 36, 'u32'],
      [56, 64, 'u32'],
      [80, 'LIST', 'text'],
      [84, 192, 'u32'],
      [88, 'INFO', 'text'],
      [92, 'TNGE', 'text'],
      [96, 180, 'u32'],
      [280, 'data', 'text'],
      [284, 1000, 'u32'],
    ];
    for (const [at, value, kind] of expected) {
      const actual =
        kind === 'text' ? text(file, at) : kind === 'u32' ? u32(file, at) : u16(file, at);
      expect([at, actual]).toEqual([at, value]);
    }
    // the smpl fields other than the unity note are zero
    expect([...file.subarray(44, 80)].filter((b, i) => i !== 12 && b !== 0)).toEqual([]);
    expect(file.subarray(288)).toEqual(pcm);
  });

  it('writes no pad byte after odd-length 24-bit data', () => {
    const odd = buildTngeWav(pcmOf(3 * 333), buildTngeMetadata(), 1, 46875, 24);
    expect(odd.length).toBe(108 + 180 + 999);
    expect(u32(odd, 28)).toBe(46875 * 3);
    expect(u16(odd, 32)).toBe(3);
  });
});

describe('buildDeviceSampleWav (golden layout)', () => {
  it('writes the device defaults with a 4-byte-padded metadata chunk', () => {
    const file = buildDeviceSampleWav(pcmOf(1000));
    expect(file.length).toBe(1296);
    expect(u32(file, 4)).toBe(1288);
    expect(u32(file, 24)).toBe(46875);
    expect(u32(file, 56)).toBe(60);
    expect(u32(file, 84)).toBe(200);
    expect(u32(file, 96)).toBe(188);
    const json = new TextDecoder().decode(file.subarray(100, 100 + 184));
    expect(json).toBe(
      '{"sound.playmode":"oneshot","sound.rootnote":60,"sound.pitch":0,"sound.pan":0,"sound.amplitude":100,' +
        '"envelope.attack":0,"envelope.release":255,"time.mode":"off","sample.mode":"single"}',
    );
    expect([...file.subarray(284, 288)]).toEqual([0, 0, 0, 0]);
    expect(text(file, 288)).toBe('data');
  });

  it.each([
    ['', 191, 192], // one zero byte ends it exactly on a multiple of 4
    ['a', 192, 196], // a whole 4 bytes of zeros follow
    ['abc', 194, 196],
  ])(
    'an extra key of value %j makes %d bytes of JSON and a "TNGE" size of %d',
    (value, jsonLength, padded) => {
      const file = buildDeviceSampleWav(pcmOf(2), { tngeMetadata: { x: value } });
      expect(u32(file, 96)).toBe(padded);
      expect(u32(file, 84)).toBe(12 + padded);
      expect(file[100 + jsonLength - 1]).toBe('}'.charCodeAt(0));
      expect([...file.subarray(100 + jsonLength, 100 + padded)].every((b) => b === 0)).toBe(true);
      expect(text(file, 100 + padded)).toBe('data');
    },
  );

  it('lays given keys over the defaults and keeps new keys after them', async () => {
    const file = buildDeviceSampleWav(pcmOf(10), {
      channels: 2,
      sampleRate: 32000,
      tngeMetadata: { 'sound.bars': 2, 'sound.rootnote': 64, 'sound.playmode': 'key' },
    });
    const meta = await readTngeMetadata(file);
    expect(Object.keys(meta!)).toEqual([
      'sound.playmode',
      'sound.rootnote',
      'sound.pitch',
      'sound.pan',
      'sound.amplitude',
      'envelope.attack',
      'envelope.release',
      'time.mode',
      'sample.mode',
      'sound.bars',
    ]);
    expect(meta).toMatchObject({ 'sound.playmode': 'key', 'sound.rootnote': 64, 'sound.bars': 2 });
    expect(readSmplChunk(file).midiNote).toBe(64);
    expect(parseWavFile(file)).toMatchObject({ channels: 2, sampleRate: 32000, bitsPerSample: 16 });
  });

  it('pads odd-length data with one byte counted in the RIFF size only', () => {
    const file = buildDeviceSampleWav(pcmOf(999), { bitsPerSample: 24 });
    expect(file.length).toBe(108 + 188 + 999 + 1);
    expect(u32(file, 4)).toBe(file.length - 8);
    expect(u32(file, 288 + 4)).toBe(999);
    expect(file[file.length - 1]).toBe(0);
    expect(extractWavDataChunk(file)?.size).toBe(999);
  });

  it('never lets a "__proto__" key change the metadata object', async () => {
    const hostile = JSON.parse('{"__proto__":{"polluted":true},"sound.pitch":3}');
    const file = buildDeviceSampleWav(pcmOf(4), { tngeMetadata: hostile });
    const meta = await readTngeMetadata(file);
    expect(meta).toMatchObject({ 'sound.pitch': 3 });
    expect(Object.getPrototypeOf(meta)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it('is read by an independent WAV reader', (ctx) => {
    const tool = ['/usr/bin/soxi', '/usr/bin/ffprobe'].find((path) => existsSync(path));
    if (!tool) {
      ctx.skip(
        'neither soxi (sox) nor ffprobe (ffmpeg) is installed; cannot cross-check the device WAV',
      );
      return;
    }
    const dir = mkdtempSync(join(tmpdir(), 'tw-audio-'));
    try {
      const path = join(dir, 'device.wav');
      const frames = 4687;
      writeFileSync(
        path,
        buildDeviceSampleWav(pcmOf(frames * 2 * 2), {
          channels: 2,
          tngeMetadata: { 'sound.rootnote': 61 },
        }),
      );
      if (tool.endsWith('soxi')) {
        const info = execFileSync(tool, [path], { encoding: 'utf8' });
        expect(info).toMatch(/Channels\s*:\s*2/);
        expect(info).toMatch(/Sample Rate\s*:\s*46875/);
        expect(info).toMatch(/Precision\s*:\s*16-bit/);
        expect(info).toMatch(new RegExp(`Duration\\s*:.*= ${frames} samples`));
      } else {
        const info = execFileSync(
          tool,
          [
            '-v',
            'error',
            '-show_entries',
            'stream=channels,sample_rate,bits_per_sample,duration_ts',
            '-of',
            'json',
            path,
          ],
          { encoding: 'utf8' },
        );
        expect(JSON.parse(info).streams[0]).toMatchObject({
          channels: 2,
          sample_rate: '46875',
          bits_per_sample: 16,
        });
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('deviceMetadataToWavOptions', () => {
  it.each([
    ['no metadata', undefined, {}],
    [
      'rate and channels when non-zero',
      { samplerate: 32000, channels: 2, playmode: 'key' },
      {
        sampleRate: 32000,
        channels: 2,
        bitsPerSample: 16,
        tngeMetadata: { 'sound.playmode': 'key' },
      },
    ],
    [
      'zero rate and channels left to the writer',
      { samplerate: 0, channels: 0 },
      { bitsPerSample: 16, tngeMetadata: {} },
    ],
  ])('%s', (_name, meta, expected) => {
    expect(deviceMetadataToWavOptions(meta)).toEqual(expected);
  });
});

describe('replaceTngeRecord', () => {
  // an odd-length chunk after the record and the samples after that: every byte around the
  // record stays where the file had it, relative to the record's end
  const withTrailer = (wav: Uint8Array) => {
    const extra = new Uint8Array([...new TextEncoder().encode('note'), 3, 0, 0, 0, 1, 2, 3, 0]);
    const out = new Uint8Array(wav.length + extra.length);
    out.set(wav);
    out.set(extra, wav.length);
    new DataView(out.buffer).setUint32(4, out.length - 8, true);
    return out;
  };

  it.each([
    ['a shorter record', { 'sound.playmode': 'key' }],
    ['a longer record', { 'sound.playmode': 'oneshot', 'sound.pitch': 3, 'sound.pan': -20 }],
  ])('writes %s in place of the old one, the other chunks kept', (_name, record) => {
    const pcm = pcmOf(2 * 101);
    const wav = withTrailer(
      buildTngeWav(pcm, buildTngeMetadata([], { pitch: 2, release: 40 }), 1, 46875, 16),
    );
    const out = replaceTngeRecord(wav, record);
    expect(parseTngeMetadataBytes(readTngeChunk(out))).toEqual(record);
    expect(extractWavDataChunk(out)?.audioData).toEqual(pcm);
    expect(Array.from(out.subarray(out.length - 16))).toEqual(
      Array.from(wav.subarray(wav.length - 16)),
    );
    // read back by Python's own chunk walk: the RIFF and list sizes hold what follows them
    const dir = mkdtempSync(join(tmpdir(), 'tw-tnge-'));
    try {
      const path = join(dir, 'replaced.wav');
      writeFileSync(path, out);
      const chunks = execFileSync(
        'python3',
        [
          '-c',
          `import struct,sys
b=open(sys.argv[1],'rb').read()
assert b[:4]==b'RIFF' and struct.unpack('<I',b[4:8])[0]==len(b)-8
p=12;ids=[]
while p+8<=len(b):
  i=b[p:p+4].decode();n=struct.unpack('<I',b[p+4:p+8])[0]
  if i=='LIST':
    q=p+12
    while q+8<=p+8+n:
      j=b[q:q+4].decode();m=struct.unpack('<I',b[q+4:q+8])[0];ids.append('LIST/'+j+':'+str(m));q+=8+m+(m&1)
    assert q==p+8+n
  else: ids.append(i+':'+str(n))
  p+=8+n+(n&1)
assert p==len(b)
print('|'.join(ids))`,
          path,
        ],
        { encoding: 'utf8' },
      ).trim();
      expect(chunks.split('|').map((c) => c.split(':')[0])).toEqual([
        'fmt ',
        'smpl',
        'LIST/TNGE',
        'data',
        'note',
      ]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('leaves a WAV without a record, or with one cut short, as it is', () => {
    const plain = buildTngeWav(pcmOf(8), buildTngeMetadata(), 1, 46875, 16);
    const cut = plain.subarray(0, 120);
    expect(replaceTngeRecord(cut, { name: 'x' })).toBe(cut);
    const noList = new Uint8Array([
      ...new TextEncoder().encode('RIFF'),
      4,
      0,
      0,
      0,
      ...new TextEncoder().encode('WAVE'),
    ]);
    expect(replaceTngeRecord(noList, { name: 'x' })).toBe(noList);
  });
});

/** The payload of the first TNGE sub-chunk. */
function readTngeChunk(wav: Uint8Array): Uint8Array {
  const at = 88 + 4;
  expect(text(wav, at)).toBe('TNGE');
  return wav.subarray(at + 8, at + 8 + u32(wav, at + 4));
}
