import { describe, expect, it } from 'vitest';
import { parseWavAsset, writeWavAsset } from './wavAsset';
import {
  chunk,
  concatBytes,
  dataChunk,
  fmtChunk,
  int16Samples,
  le32,
  riffWave,
  wavFile,
} from '../../audio/testing/riffBuilder';
import { fixture, makeAsset, soxi } from './testing/fixtures';

const bytesOf = (values: number[]) => Uint8Array.from(values);

function parsed(bytes: Uint8Array) {
  const result = parseWavAsset(bytes);
  if (!result.ok) throw new Error(result.errors.join(', '));
  return result.value;
}

describe('parseWavAsset', () => {
  it('keeps unknown chunks, skips their pad byte, and drops fact and a full smpl', () => {
    const smpl = chunk({ id: 'smpl', data: new Uint8Array(36) });
    const shortSmpl = chunk({ id: 'smpl', data: new Uint8Array(8) });
    const wav = riffWave([
      fmtChunk({ channels: 1, sampleRate: 22050, bitsPerSample: 16 }),
      chunk({ id: 'junk', data: bytesOf([1, 2, 3]) }),
      chunk({ id: 'fact', data: le32(2) }),
      smpl,
      shortSmpl,
      dataChunk(int16Samples([16384, -32768])),
    ]);
    const info = parsed(wav);
    expect(info.extraChunks.map((c) => [c.id, Array.from(c.bytes)])).toEqual([
      ['junk', [1, 2, 3]],
      ['smpl', [0, 0, 0, 0, 0, 0, 0, 0]],
    ]);
    expect(Array.from(info.asset.channels[0])).toEqual([0.5, -1]);
    expect(info.asset.sampleRate).toBe(22050);
    expect(info.bitDepth).toBe(16);
  });

  it.each([
    [
      '24-bit',
      1,
      24,
      [0x00, 0x00, 0x80, 0xff, 0xff, 0x7f, 0x00, 0x00, 0x00],
      [-1, 8388607 / 8388608, 0],
    ],
    ['32-bit integer', 1, 32, [0, 0, 0, 0x80, 0, 0, 0, 0x40], [-1, 0.5]],
    ['32-bit float', 3, 32, [0, 0, 0x80, 0x3f, 0, 0, 0, 0xbf], [1, -0.5]],
    ['8-bit unsigned', 1, 8, [0, 128, 192], [-1, 0, 0.5]],
    ['extensible 32-bit float', 0xfffe, 32, [0, 0, 0x80, 0x3f], [1], 3],
    ['extensible 32-bit integer', 0xfffe, 32, [0, 0, 0, 0x40], [0.5], 1],
    [
      'an unknown layout as silence, one byte a sample',
      1,
      12,
      [0xff, 0x7f, 0xff, 0x7f],
      [0, 0, 0, 0],
    ],
  ])('decodes %s', (_, format, bits, data, expected, subFormat?: number) => {
    const wav = riffWave([
      fmtChunk({ format, subFormat, channels: 1, sampleRate: 8000, bitsPerSample: bits }),
      dataChunk(bytesOf(data)),
    ]);
    const channel = Array.from(parsed(wav).asset.channels[0]);
    expect(channel.length).toBe(expected.length);
    channel.forEach((value, i) => expect(value).toBeCloseTo(expected[i], 7));
  });

  it('reads the generated fixtures the way soxi does', () => {
    for (const name of ['plain.wav', 'junk_chunk.wav', 'float32.wav', 'int32.wav', 'pcm8.wav']) {
      const bytes = fixture(name);
      const ours = parsed(bytes).asset;
      const theirs = soxi(bytes);
      expect(theirs, name).toMatchObject({
        channels: ours.channels.length,
        rate: ours.sampleRate,
        frames: ours.frameCount,
      });
    }
    expect(parsed(fixture('junk_chunk.wav')).extraChunks.map((c) => c.id)).toEqual(['junk']);
  });

  it('defaults to 16-bit mono at 44.1 kHz without a fmt chunk', () => {
    const info = parsed(riffWave([dataChunk(int16Samples([0, 8192, -8192]))]));
    expect([info.asset.sampleRate, info.asset.channels.length, info.bitDepth]).toEqual([
      44100, 1, 16,
    ]);
    expect(Array.from(info.asset.channels[0])).toEqual([0, 0.25, -0.25]);
  });

  it('takes the last data chunk and cuts a declared size to the file', () => {
    const twoData = riffWave([
      fmtChunk({ channels: 1, sampleRate: 8000, bitsPerSample: 16 }),
      dataChunk(int16Samples([1, 2, 3])),
      dataChunk(int16Samples([16384])),
    ]);
    expect(Array.from(parsed(twoData).asset.channels[0])).toEqual([0.5]);
    const lying = riffWave([
      fmtChunk({ channels: 2, sampleRate: 8000, bitsPerSample: 16 }),
      dataChunk(int16Samples([1, 2, 3, 4, 5]), 1_000_000),
    ]);
    expect(parsed(lying).asset.frameCount).toBe(2);
  });

  it.each([
    ['not RIFF', new TextEncoder().encode('RIFX....WAVEfmt '), 'not a RIFF/WAVE file'],
    ['too short', new TextEncoder().encode('RIFF'), 'not a RIFF/WAVE file'],
    [
      'no data',
      riffWave([fmtChunk({ channels: 1, sampleRate: 8000, bitsPerSample: 16 })]),
      'WAV has no data chunk',
    ],
    [
      'a chunk size past the end',
      riffWave([
        fmtChunk({ channels: 1, sampleRate: 8000, bitsPerSample: 16 }),
        chunk({ id: 'junk', data: new Uint8Array(4), declaredSize: 0xfffffff0 }),
        dataChunk(int16Samples([1])),
      ]),
      'WAV has no data chunk',
    ],
    [
      'zero channels',
      wavFile({ channels: 0, sampleRate: 8000, bitsPerSample: 16 }, int16Samples([1])),
      'WAV "fmt " declares no channels',
    ],
    [
      '4-bit samples',
      wavFile({ channels: 1, sampleRate: 8000, bitsPerSample: 4 }, bytesOf([1, 2])),
      'WAV "fmt " declares 4-bit samples (at least 8 needed)',
    ],
    [
      'a zero rate',
      wavFile({ channels: 1, sampleRate: 0, bitsPerSample: 16 }, int16Samples([1])),
      'WAV "fmt " declares no sample rate',
    ],
    [
      '65,535 channels',
      wavFile({ channels: 65535, sampleRate: 44100, bitsPerSample: 16 }, int16Samples([1])),
      'WAV "fmt " declares 65535 channels (at most 32 supported)',
    ],
    [
      'a rate of 4,294,967,295 Hz',
      wavFile({ channels: 1, sampleRate: 4294967295, bitsPerSample: 16 }, int16Samples([1])),
      'WAV "fmt " declares a sample rate of 4294967295 Hz (1000 to 768000 Hz supported)',
    ],
    [
      'a rate of 999 Hz',
      wavFile({ channels: 1, sampleRate: 999, bitsPerSample: 16 }, int16Samples([1])),
      'WAV "fmt " declares a sample rate of 999 Hz (1000 to 768000 Hz supported)',
    ],
    [
      'a truncated fmt',
      riffWave([chunk({ id: 'fmt ', data: new Uint8Array(6) }), dataChunk(int16Samples([1]))]),
      'WAV "fmt " chunk is truncated',
    ],
  ])('refuses %s', (_, bytes, error) => {
    expect(parseWavAsset(bytes)).toEqual({ ok: false, errors: [error] });
  });

  it('answers every truncation of a valid file without throwing', () => {
    const whole = fixture('junk_chunk.wav');
    for (let length = 0; length < whole.length; length++) {
      const result = parseWavAsset(whole.subarray(0, length));
      if (result.ok) expect(result.value.asset.frameCount).toBeLessThanOrEqual(100);
    }
  });
});

describe('writeWavAsset', () => {
  it('lays out fmt, smpl, extra chunks and data, with pad bytes counted', () => {
    const asset = makeAsset(1, 3, 32000, (_, f) => [1, -1, 0.5][f]);
    const bytes = writeWavAsset(asset, {
      rootNote: 62,
      extraChunks: [{ id: 'abcd', bytes: bytesOf([7, 8, 9]) }],
    });
    const view = new DataView(bytes.buffer);
    const text = (at: number) => new TextDecoder().decode(bytes.subarray(at, at + 4));
    expect([text(0), view.getUint32(4, true), text(8)]).toEqual(['RIFF', bytes.length - 8, 'WAVE']);
    expect([text(12), view.getUint32(16, true)]).toEqual(['fmt ', 16]);
    expect([
      view.getUint16(20, true),
      view.getUint16(22, true),
      view.getUint32(24, true),
      view.getUint32(28, true),
      view.getUint16(32, true),
      view.getUint16(34, true),
    ]).toEqual([1, 1, 32000, 64000, 2, 16]);
    expect([text(36), view.getUint32(40, true), view.getUint32(44 + 12, true)]).toEqual([
      'smpl',
      36,
      62,
    ]);
    expect([text(80), view.getUint32(84, true), Array.from(bytes.subarray(88, 92))]).toEqual([
      'abcd',
      3,
      [7, 8, 9, 0],
    ]);
    expect([text(92), view.getUint32(96, true)]).toEqual(['data', 6]);
    expect([view.getInt16(100, true), view.getInt16(102, true), view.getInt16(104, true)]).toEqual([
      32767, -32767, 16384,
    ]);
    expect(bytes.length).toBe(106);
  });

  it('clamps, rounds halves up, fills missing samples with zero and pads odd data', () => {
    const ragged = {
      channels: [Float32Array.from([2, -3, Number.NaN]), Float32Array.from([0.25])],
      sampleRate: 8000,
      frameCount: 3,
    };
    const bytes = writeWavAsset(ragged);
    const data = parsed(bytes);
    expect(Array.from(data.asset.channels[0]).map((v) => Math.round(v * 32768))).toEqual([
      32767, -32767, 0,
    ]);
    expect(Array.from(data.asset.channels[1]).map((v) => Math.round(v * 32768))).toEqual([
      8192, 0, 0,
    ]);
    expect(data.extraChunks).toEqual([]);
    // No smpl chunk without a root note: fmt straight to data.
    expect(new TextDecoder().decode(bytes.subarray(36, 40))).toBe('data');
  });

  it('round-trips through the reader and soxi', () => {
    const asset = makeAsset(2, 1001, 46875, (c, f) => Math.sin(f / (10 + c)) * 0.8);
    const bytes = writeWavAsset(asset, {
      rootNote: 60,
      extraChunks: [{ id: 'LIST', bytes: concatBytes([new TextEncoder().encode('INFOxxxx')]) }],
    });
    expect(soxi(bytes)).toEqual({ channels: 2, rate: 46875, frames: 1001, precision: 16 });
    const back = parsed(bytes);
    back.asset.channels.forEach((channel, c) =>
      channel.forEach((value, f) =>
        expect(Math.abs(value - asset.channels[c][f])).toBeLessThan(1 / 16384),
      ),
    );
    expect(back.extraChunks.map((c) => c.id)).toEqual(['LIST']);
  });
});
