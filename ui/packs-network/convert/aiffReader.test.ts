import { describe, expect, it } from 'vitest';
import { readAiff } from './aiffReader';
import { readExtended80 } from '../../audio';
import { commData, extended80, markData } from '../../audio/testing/aiffBuilder';
import { concatBytes } from '../../audio/testing/riffBuilder';
import { fixture, soxi } from './testing/fixtures';

const ascii = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));

function be32(value: number): Uint8Array {
  const out = new Uint8Array(4);
  new DataView(out.buffer).setUint32(0, value >>> 0, false);
  return out;
}

function aiffChunk(id: string, body: Uint8Array, declared = body.length): Uint8Array {
  return concatBytes([ascii(id), be32(declared), body, new Uint8Array(body.length & 1)]);
}

function form(type: string, chunks: Uint8Array[]): Uint8Array {
  const body = concatBytes(chunks);
  return concatBytes([ascii('FORM'), be32(body.length + 4), ascii(type), body]);
}

const ssnd = (samples: number[], offset = 0) =>
  aiffChunk(
    'SSND',
    concatBytes([be32(offset), be32(0), new Uint8Array(offset), Uint8Array.from(samples)]),
  );

function read(bytes: Uint8Array) {
  const result = readAiff(bytes);
  if (!result.ok) throw new Error(result.errors.join(', '));
  return result.value;
}

describe('readExtended80', () => {
  it.each([
    [[0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0], 44100],
    [[0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0], 48000],
    [[0xc0, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0], -44100],
    [[0, 0, 0, 0, 0, 0, 0, 0, 0, 0], 0],
  ])('%j reads as %d', (bytes, value) => {
    expect(readExtended80(concatBytes([new Uint8Array(3), Uint8Array.from(bytes)]), 3)).toBe(value);
  });
});

describe('readAiff', () => {
  it('reads the generated fixtures as soxi does, with markers and APPL records', () => {
    for (const name of [
      'plain.aif',
      'op1_drum_mono.aif',
      'op1_drum_stereo_sowt.aif',
      'op1_sampler_48k_24bit.aif',
      'short_ssnd.aif',
    ]) {
      const bytes = fixture(name);
      const { asset } = read(bytes);
      expect(soxi(bytes, '.aif'), name).toMatchObject({
        channels: asset.channels.length,
        rate: asset.sampleRate,
        frames: asset.frameCount,
      });
    }
    const drum = read(fixture('op1_drum_mono.aif'));
    expect(drum.markers).toEqual([
      { id: 1, position: 100, name: 'start' },
      { id: 2, position: 200, name: 'end' },
    ]);
    expect(drum.appl.map((a) => a.signature)).toEqual(['op-1']);
    expect(new TextDecoder().decode(drum.appl[0].bytes.subarray(0, 5))).toBe('op-1\u0001');
    expect([drum.isAifc, drum.compressionType, drum.bitDepth]).toEqual([false, undefined, 16]);
  });

  it('gives the COMM count when SSND holds more, and what SSND holds when it holds less', () => {
    expect(read(fixture('short_ssnd.aif')).asset.frameCount).toBe(800);
    const longer = form('AIFF', [
      aiffChunk('COMM', commData({ channels: 1, frames: 2, bitDepth: 8, sampleRate: 8000 })),
      ssnd([1, 2, 3, 4]),
    ]);
    expect(read(longer).asset.frameCount).toBe(2);
  });

  it.each([
    ['big-endian 16-bit', 'AIFF', undefined, 16, [0x40, 0x00, 0x80, 0x00], [0.5, -1]],
    ['"sowt" little-endian 16-bit', 'AIFC', 'sowt', 16, [0x00, 0x40, 0x00, 0x80], [0.5, -1]],
    ['"twos" 16-bit', 'AIFC', 'twos', 16, [0x40, 0x00], [0.5]],
    [
      '12-bit in 2-byte words',
      'AIFF',
      undefined,
      12,
      [0x7f, 0xf0, 0x80, 0x00],
      [0x7ff0 / 32768, -1],
    ],
    ['24-bit', 'AIFF', undefined, 24, [0x80, 0, 0, 0x40, 0, 0], [-1, 0.5]],
    ['"sowt" 24-bit', 'AIFC', 'sowt', 24, [0, 0, 0x40], [0.5]],
    ['8-bit', 'AIFF', undefined, 8, [0x80, 0x40], [-1, 0.5]],
    ['32-bit', 'AIFF', undefined, 32, [0xc0, 0, 0, 0], [-0.5]],
    ['"fl32" floats', 'AIFC', 'fl32', 32, [0x3f, 0x00, 0x00, 0x00], [0.5]],
    ['"FL64" floats', 'AIFC', 'FL64', 64, [0xbf, 0xe0, 0, 0, 0, 0, 0, 0], [-0.5]],
  ])('decodes %s', (_, type, compression, bits, data, expected) => {
    const bytes = form(type, [
      aiffChunk(
        'COMM',
        commData({ channels: 1, frames: 0, bitDepth: bits, sampleRate: 8000, compression }),
      ),
      ssnd(data),
    ]);
    const info = read(bytes);
    expect(Array.from(info.asset.channels[0])).toEqual(expected);
    expect(info.isAifc).toBe(type === 'AIFC');
    expect(info.compressionType).toBe(compression);
  });

  it('honours the SSND offset and keeps an odd rate exactly', () => {
    const bytes = form('AIFF', [
      aiffChunk('COMM', commData({ channels: 2, frames: 0, bitDepth: 8, sampleRate: 22222.5 })),
      ssnd([0x40, 0xc0, 0x20, 0xe0], 3),
    ]);
    const info = read(bytes);
    expect(info.asset.sampleRate).toBe(22222.5);
    expect(info.asset.channels.map((c) => Array.from(c))).toEqual([
      [0.5, 0.25],
      [-0.5, -0.25],
    ]);
  });

  it.each([
    ['no FORM', ascii('RIFF0000AIFF'), 'not an AIFF (no FORM)'],
    ['another form type', form('WAVE', []), 'unexpected FORM type WAVE'],
    [
      'no SSND',
      form('AIFF', [
        aiffChunk('COMM', commData({ channels: 1, frames: 0, bitDepth: 16, sampleRate: 8000 })),
      ]),
      'AIFF has no SSND',
    ],
    [
      'zero channels',
      form('AIFF', [
        aiffChunk('COMM', commData({ channels: 0, frames: 0, bitDepth: 16, sampleRate: 8000 })),
        ssnd([0, 0]),
      ]),
      'AIFF COMM declares no channels',
    ],
    [
      '33-bit samples',
      form('AIFF', [
        aiffChunk('COMM', commData({ channels: 1, frames: 0, bitDepth: 33, sampleRate: 8000 })),
        ssnd([0, 0, 0, 0, 0]),
      ]),
      'unsupported AIFF sample size 33 bits',
    ],
    [
      '0-bit samples',
      form('AIFF', [
        aiffChunk('COMM', commData({ channels: 1, frames: 0, bitDepth: 0, sampleRate: 8000 })),
        ssnd([0]),
      ]),
      'unsupported AIFF sample size 0 bits',
    ],
    ['a short SSND', form('AIFF', [aiffChunk('SSND', new Uint8Array(6))]), 'invalid SSND chunk'],
    [
      'an SSND offset past its body',
      form('AIFF', [aiffChunk('SSND', concatBytes([be32(5), be32(0), new Uint8Array(4)]))]),
      'invalid SSND chunk',
    ],
    [
      'a MARK running past the file',
      form('AIFF', [
        aiffChunk('MARK', markData([{ id: 1, position: 0, name: 'x' }], 3)),
        ssnd([0, 0]),
      ]),
      'AIFF MARK chunk runs past the end of the file',
    ],
    [
      'a zero rate',
      form('AIFF', [
        aiffChunk(
          'COMM',
          commData({ channels: 1, frames: 0, bitDepth: 16, sampleRate: extended80(0) }),
        ),
        ssnd([0, 0]),
      ]),
      'AIFF COMM declares no usable sample rate',
    ],
    [
      'a rate of 8.99e307 Hz',
      form('AIFF', [
        aiffChunk('COMM', commData({ channels: 1, frames: 0, bitDepth: 16, sampleRate: 8.99e307 })),
        ssnd([0, 0]),
      ]),
      `AIFF COMM declares a sample rate of ${readExtended80(extended80(8.99e307), 0)} Hz (1000 to 768000 Hz supported)`,
    ],
    [
      '65,535 channels',
      form('AIFF', [
        aiffChunk('COMM', commData({ channels: 65535, frames: 0, bitDepth: 16, sampleRate: 8000 })),
        ssnd([0, 0]),
      ]),
      'AIFF COMM declares 65535 channels (at most 32 supported)',
    ],
    [
      'a truncated COMM',
      form('AIFF', [aiffChunk('COMM', new Uint8Array(10)), ssnd([0, 0])]),
      'AIFF COMM chunk is truncated',
    ],
  ])('refuses %s', (_, bytes, error) => {
    expect(readAiff(bytes)).toEqual({ ok: false, errors: [error] });
  });

  it('names a compression type it does not decode, as soxi refuses it too', () => {
    const bytes = fixture('op1_sampler_ulaw.aif');
    expect(readAiff(bytes)).toEqual({
      ok: false,
      errors: ["unsupported AIFF-C compression type 'ulaw'"],
    });
    expect(soxi(bytes, '.aif')).toMatch(/ulaw/);
  });

  it('answers every truncation of a valid file without throwing', () => {
    const whole = fixture('op1_drum_stereo_sowt.aif');
    for (let length = 0; length < 400; length++) readAiff(whole.subarray(0, length));
    const result = readAiff(whole.subarray(0, whole.length - 1001));
    expect(result.ok && result.value.asset.frameCount).toBe(Math.floor((9000 * 4 - 1001) / 4));
  });
});
