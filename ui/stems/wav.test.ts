import { describe, expect, it } from 'vitest';
import {
  audioBufferToWav16,
  computeWavPeaks,
  convertStemBitDepth,
  decodeStemWav,
  encodeStemWav,
  mixStems,
  stemFormatOf,
  stemFramesInto,
  wavLayoutOf,
} from './wav';

// A WAV with the given format fields and raw data bytes; `extensible` wraps the tag.
function wav(opts: {
  tag: number;
  bits: number;
  channels?: number;
  rate?: number;
  data: number[];
  extensible?: boolean;
  dataSize?: number;
}) {
  const channels = opts.channels ?? 1;
  const rate = opts.rate ?? 44100;
  const fmtSize = opts.extensible ? 40 : 16;
  const out = new Uint8Array(12 + 8 + fmtSize + 8 + opts.data.length);
  const v = new DataView(out.buffer);
  const text = (at: number, s: string) => [...s].forEach((c, i) => (out[at + i] = c.charCodeAt(0)));
  text(0, 'RIFF');
  v.setUint32(4, out.length - 8, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  v.setUint32(16, fmtSize, true);
  v.setUint16(20, opts.extensible ? 65534 : opts.tag, true);
  v.setUint16(22, channels, true);
  v.setUint32(24, rate, true);
  v.setUint16(34, opts.bits, true);
  if (opts.extensible) v.setUint16(20 + 24, opts.tag, true);
  const dataAt = 20 + fmtSize;
  text(dataAt, 'data');
  v.setUint32(dataAt + 4, opts.dataSize ?? opts.data.length, true);
  out.set(opts.data, dataAt + 8);
  return out;
}

const float32 = (...xs: number[]) => [...new Uint8Array(new Float32Array(xs).buffer)];

describe('reading stem WAV files', () => {
  it.each([
    ['16-bit PCM', { tag: 1, bits: 16, data: [0x00, 0x80, 0xff, 0x7f] }, [-1, 32767 / 32768]],
    [
      '24-bit PCM',
      { tag: 1, bits: 24, data: [0x00, 0x00, 0x80, 0xff, 0xff, 0x7f] },
      [-1, 8388607 / 8388608],
    ],
    ['float', { tag: 3, bits: 32, data: float32(0.5, -0.25) }, [0.5, -0.25]],
    ['extensible float', { tag: 3, bits: 32, data: float32(0.75), extensible: true }, [0.75]],
    ['extensible 24-bit', { tag: 1, bits: 24, data: [0, 0, 0x40], extensible: true }, [0.5]],
    ['empty data', { tag: 1, bits: 16, data: [] }, []],
    ['data size past the end', { tag: 1, bits: 16, data: [0, 0x40], dataSize: 1000 }, [0.5]],
  ])('decodes %s', (_, opts, samples) => {
    expect(Array.from(decodeStemWav(wav(opts)).samples)).toEqual(samples);
  });

  it.each([
    [new Uint8Array(10), 'Not a WAV file'],
    [wav({ tag: 1, bits: 8, data: [128, 255] }), 'Unsupported WAV format (tag 1, 8-bit)'],
    [wav({ tag: 1, bits: 16, channels: 0, data: [0, 0] }), 'WAV file has no audio data'],
  ])('refuses a bad file with a clear text (%#)', (bytes, text) => {
    expect(() => decodeStemWav(bytes)).toThrow(text);
  });

  it.each([
    ['16-bit', 1, 16, [0x00, 0x80, 0xff, 0x7f, 0x00, 0x40, 0x00, 0xc0, 0x12]],
    ['24-bit', 1, 24, [0, 0, 0x80, 0xff, 0xff, 0x7f, 0, 0, 0x40, 0, 0, 0xc0, 0x12]],
    ['float', 3, 32, [...float32(0.5, -0.25, 1, -1), 0x12]],
  ])('writes the whole %s stereo frames into their channels as decoded', (_, tag, bits, data) => {
    const file = wav({ tag, bits, channels: 2, data });
    const decoded = decodeStemWav(file);
    const format = stemFormatOf(wavLayoutOf(file));
    const channels = [new Float32Array(3).fill(9), new Float32Array(3).fill(9)];
    // The stray byte after the last whole frame is no sample.
    stemFramesInto(file.subarray(format.dataOffset), format, channels);
    const left = decoded.samples.filter((_, i) => i % 2 === 0);
    const right = decoded.samples.filter((_, i) => i % 2 === 1);
    expect(channels.map((c) => Array.from(c))).toEqual([
      [...left, 9],
      [...right, 9],
    ]);
    expect(left).toHaveLength(2);
  });
});

describe('writing stem WAV files', () => {
  it('writes the 44-byte PCM header and full scale without overflow', () => {
    const bytes = encodeStemWav([1, 1.5, -1, 0.5], 48000, 2, 24);
    const v = new DataView(bytes.buffer);
    expect(bytes.length).toBe(44 + 12);
    expect([
      v.getUint32(28, true),
      v.getUint16(32, true),
      v.getUint16(34, true),
      v.getUint32(40, true),
    ]).toEqual([48000 * 2 * 3, 6, 24, 12]);
    const back = decodeStemWav(bytes);
    expect(back).toMatchObject({ sampleRate: 48000, channels: 2, bitDepth: 24, formatTag: 1 });
    expect(Array.from(back.samples, (s) => Math.round(s * 8388608))).toEqual([
      8388607, 8388607, -8388607, 4194304,
    ]);
    const sixteen = decodeStemWav(encodeStemWav([1, -1], 44100, 1, 16)).samples;
    expect(Array.from(sixteen, (s) => s * 32768)).toEqual([32767, -32767]);
  });

  it('keeps PCM of the wanted depth byte for byte and re-encodes anything else', () => {
    const pcm24 = encodeStemWav([0.1, -0.2], 44100, 1, 24);
    expect(convertStemBitDepth(pcm24, 24).bytes).toBe(pcm24);
    const floatStem = wav({ tag: 3, bits: 32, channels: 2, data: float32(0.5, -0.5) });
    const converted = convertStemBitDepth(floatStem, 16);
    expect(converted).toMatchObject({ sampleRate: 44100, channels: 2 });
    expect(decodeStemWav(converted.bytes).bitDepth).toBe(16);
  });

  it('turns a decoded buffer of more than two channels into 16-bit stereo', () => {
    const data = [
      new Float32Array([0.5, 0.5]),
      new Float32Array([-0.5, -0.5]),
      new Float32Array([1, 1]),
    ];
    const bytes = audioBufferToWav16({
      numberOfChannels: 3,
      sampleRate: 22050,
      length: 2,
      getChannelData: (c) => data[c],
    });
    const back = decodeStemWav(bytes);
    expect(back).toMatchObject({ channels: 2, sampleRate: 22050 });
    expect(Array.from(back.samples, (s) => Math.round(s * 2))).toEqual([1, -1, 1, -1]);
  });
});

describe('mixing stems', () => {
  const stem =
    (values: number[], rate = 44100) =>
    () =>
      encodeStemWav(values, rate, 1, 24);

  it('sums stems of different lengths into the longest, clipping at full scale', async () => {
    const mix = decodeStemWav(await mixStems([stem([0.25, 0.75]), stem([0.25, 0.5, -0.5])], 24));
    expect(Array.from(mix.samples, (s) => Math.round(s * 100) / 100)).toEqual([0.5, 1, -0.5]);
  });

  it.each([
    [[], 'Nothing to mix'],
    [[stem([0.1], 48000), stem([0.1], 44100)], 'Stems disagree on sample rate or channel count'],
  ])('refuses %#', async (loaders, text) => {
    await expect(mixStems(loaders, 16)).rejects.toThrow(text);
  });
});

describe('thumbnail peaks', () => {
  it('gives every column a frame even with more columns than frames', () => {
    const peaks = computeWavPeaks(encodeStemWav([0.5, -0.5], 44100, 1, 16), 4);
    // Neighbouring columns repeat the same frame; none is left empty.
    expect(peaks.map((p) => [Math.round(p.min * 10) / 10, Math.round(p.max * 10) / 10])).toEqual([
      [0, 0.5],
      [0, 0.5],
      [-0.5, 0],
      [-0.5, 0],
    ]);
  });

  it.each([
    ['float', { tag: 3, bits: 32, data: float32(0.5, -0.25) }],
    ['extensible float', { tag: 3, bits: 32, data: float32(0.5, -0.25), extensible: true }],
    [
      'extensible 32-bit integers',
      { tag: 1, bits: 32, data: [0, 0, 0, 0x40, 0, 0, 0, 0xe0], extensible: true },
    ],
  ])('reads the samples of %s as the decoder does', (_, opts) => {
    const peaks = computeWavPeaks(wav(opts), 2).map((p) => [p.min, p.max]);
    const samples = opts.tag === 1 ? [0.5, -0.25] : Array.from(decodeStemWav(wav(opts)).samples);
    expect(peaks).toEqual([
      [0, samples[0]],
      [samples[1], 0],
    ]);
  });

  it('reads 8-bit files the decoder refuses, and flattens malformed input', () => {
    const eight = wav({ tag: 1, bits: 8, data: [255, 0] });
    expect(computeWavPeaks(eight, 2).map((p) => [p.min, p.max])).toEqual([
      [0, 127 / 128],
      [-1, 0],
    ]);
    expect(computeWavPeaks(new Uint8Array(20), 3)).toEqual([
      { min: 0, max: 0 },
      { min: 0, max: 0 },
      { min: 0, max: 0 },
    ]);
  });
});
