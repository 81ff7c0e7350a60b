import { describe, expect, it } from 'vitest';
import { int16Samples, readInt16Samples, wavFile } from '../testing/riffBuilder';
import { downmixS16ToStereo } from './downmix';
import { buildPcm16Wav, buildPcmWav, normaliseWavToS16 } from './pcm16Wav';
import {
  convertF32ToS16,
  convertF64ToS16,
  convertS24ToS16,
  convertS32ToS16,
  convertU8ToS16,
} from './sampleConversion';
import { parseWavHeader } from './wavHeader';
import { trackSessionLog } from '../testing/logLines';

const logLines = trackSessionLog();
const newWarnings = () => logLines('warn');

function s24(values: number[]): Uint8Array {
  const out = new Uint8Array(values.length * 3);
  values.forEach((v, i) => {
    const u = v & 0xffffff;
    out.set([u & 0xff, (u >> 8) & 0xff, (u >> 16) & 0xff], i * 3);
  });
  return out;
}
function typed(values: number[], width: 4 | 8, kind: 'int' | 'float'): Uint8Array {
  const out = new Uint8Array(values.length * width);
  const view = new DataView(out.buffer);
  values.forEach((v, i) => {
    if (kind === 'int') view.setInt32(i * 4, v, true);
    else if (width === 4) view.setFloat32(i * 4, v, true);
    else view.setFloat64(i * 8, v, true);
  });
  return out;
}

describe('sample conversions to 16-bit', () => {
  it.each([
    [
      '8-bit unsigned',
      convertU8ToS16(Uint8Array.from([128, 0, 255, 129])),
      [0, -32768, 32512, 256],
    ],
    [
      '24-bit extremes and rounding',
      convertS24ToS16(s24([0x800000, 0x7fffff, 128, 127, -129])),
      [-32768, 32767, 1, 0, -1],
    ],
    [
      '32-bit integer',
      convertS32ToS16(typed([-2147483648, 2147483647, 32768, -32769], 4, 'int')),
      [-32768, 32767, 1, -1],
    ],
    [
      '32-bit float',
      convertF32ToS16(typed([1.5, -1.5, NaN, Infinity, 0.5], 4, 'float')),
      [32767, -32767, 0, 0, 16384],
    ],
    ['64-bit float', convertF64ToS16(typed([-0.25, -Infinity, 1], 8, 'float')), [-8192, 0, 32767]],
  ])('%s', (_name, converted, expected) => {
    expect(readInt16Samples(converted)).toEqual(expected);
  });

  it('drops a trailing partial sample', () => {
    expect(convertS24ToS16(new Uint8Array(7)).length).toBe(4);
    expect(convertS32ToS16(new Uint8Array(6)).length).toBe(2);
  });
});

describe('downmixS16ToStereo', () => {
  const c = 0.7071067811865476;
  const side51 = 1 + 2 * c;
  const side71 = 1 + 3 * c;
  it('folds six channels without a mask as 5.1 (LFE left out, weights summing to 1), with a warning', () => {
    const frame = [1000, 2000, 3000, 400, 500, 600];
    const out = readInt16Samples(downmixS16ToStereo(int16Samples(frame), 6));
    expect(out).toEqual([
      Math.floor((1000 + c * 3000 + c * 500) / side51 + 0.5),
      Math.floor((2000 + c * 3000 + c * 600) / side51 + 0.5),
    ]);
    expect(newWarnings()).toEqual([
      '[downmixS16ToStereo] 6ch WAV with no channel mask — assuming 5.1 layout (ch3=LFE)',
    ]);
  });

  it.each([0xff, 0x63f])('folds 7.1 (mask 0x%s) with the side and back channels', (mask) => {
    const frame = [100, 200, 300, 400, 500, 600, 700, 800];
    const out = readInt16Samples(downmixS16ToStereo(int16Samples(frame), 8, mask));
    expect(out).toEqual([
      Math.floor((100 + c * 300 + c * (700 + 500)) / side71 + 0.5),
      Math.floor((200 + c * 300 + c * (800 + 600)) / side71 + 0.5),
    ]);
    expect(newWarnings()).toEqual([]);
  });

  it('folds four channels by parity, silently', () => {
    const out = readInt16Samples(downmixS16ToStereo(int16Samples([100, 10, 301, 30]), 4));
    expect(out).toEqual([201, 20]);
    expect(newWarnings()).toEqual([]);
  });

  it('falls back to parity for an unknown mask, naming it in hexadecimal', () => {
    downmixS16ToStereo(int16Samples(new Array(6).fill(0)), 6, 0x60f);
    expect(newWarnings()).toEqual([
      '[downmixS16ToStereo] Unrecognised channel mask 0x60f for 6ch — using parity-split fallback',
    ]);
  });

  it.each([
    ['5.1', 6, 0x3f],
    ['7.1', 8, 0x63f],
    ['parity', 5, 0],
  ])('never clips: every channel at full scale folds to full scale (%s)', (_name, n, mask) => {
    const loud = readInt16Samples(
      downmixS16ToStereo(int16Samples(new Array(n).fill(32767)), n, mask),
    );
    expect(loud).toEqual([32767, 32767]);
    const low = readInt16Samples(
      downmixS16ToStereo(int16Samples(new Array(n).fill(-32768)), n, mask),
    );
    expect(low).toEqual([-32768, -32768]);
  });

  it('keeps -6 dB surround at -6 dB: no sample reaches full scale', () => {
    const half = new Array(6).fill(16384);
    expect(readInt16Samples(downmixS16ToStereo(int16Samples(half), 6, 0x3f))).toEqual([
      16384, 16384,
    ]);
  });

  it('returns a copy for stereo input', () => {
    const input = int16Samples([1, 2]);
    const out = downmixS16ToStereo(input, 2);
    expect(out).toEqual(input);
    expect(out).not.toBe(input);
  });
});

describe('buildPcm16Wav', () => {
  it('writes the 44-byte header', () => {
    const wav = buildPcm16Wav(int16Samples([1, 2, 3]), 22050, 1);
    const view = new DataView(wav.buffer);
    expect(wav.length).toBe(50);
    expect(view.getUint32(4, true)).toBe(42);
    expect(view.getUint32(28, true)).toBe(44100);
    expect(view.getUint16(32, true)).toBe(2);
    expect(view.getUint32(40, true)).toBe(6);
    expect(parseWavHeader(wav)).toMatchObject({
      channels: 1,
      sampleRate: 22050,
      bitsPerSample: 16,
      dataStart: 44,
    });
  });
});

describe('buildPcmWav', () => {
  it.each([
    ['24-bit stereo, odd data length padded', 24, false, 2, 9, 1, 44],
    ['32-bit float mono', 32, true, 1, 8, 3, 58],
    ['8-bit mono', 8, false, 1, 3, 1, 44],
  ])('writes %s', (_name, bits, float, channels, dataLength, formatTag, dataAt) => {
    const data = new Uint8Array(dataLength).map((_, i) => i + 1);
    const wav = buildPcmWav(data, 46875, channels, bits, float);
    const view = new DataView(wav.buffer);
    expect(wav.length % 2).toBe(0);
    expect(view.getUint32(4, true)).toBe(wav.length - 8);
    expect(view.getUint16(20, true)).toBe(formatTag);
    expect(view.getUint32(28, true)).toBe((46875 * channels * bits) / 8);
    expect(view.getUint16(32, true)).toBe((channels * bits) / 8);
    expect(view.getUint16(34, true)).toBe(bits);
    expect(view.getUint32(dataAt - 4, true)).toBe(dataLength);
    expect(Array.from(wav.subarray(dataAt, dataAt + dataLength))).toEqual(Array.from(data));
    expect(parseWavHeader(wav)).toMatchObject({ audioFormat: formatTag, dataStart: dataAt });
  });
});

describe('normaliseWavToS16', () => {
  it.each([
    ['8-bit', { bitsPerSample: 8 }, Uint8Array.from([128, 255])],
    ['24-bit', { bitsPerSample: 24 }, s24([0x7fffff, 0])],
    ['float 32', { format: 3, bitsPerSample: 32 }, typed([1, 0], 4, 'float')],
    ['float 64', { format: 3, bitsPerSample: 64 }, typed([1, 0], 8, 'float')],
  ])('turns %s mono into a 16-bit WAV', (_name, fmt, samples) => {
    const result = normaliseWavToS16(wavFile({ channels: 1, sampleRate: 32000, ...fmt }, samples));
    expect(result).toMatchObject({
      sampleRate: 32000,
      channels: 1,
      sourceBitDepth: fmt.bitsPerSample,
    });
    expect(parseWavHeader(result!.wav)).toMatchObject({
      bitsPerSample: 16,
      channels: 1,
      dataSize: 4,
    });
  });

  it('folds surround down to two channels', () => {
    const result = normaliseWavToS16(
      wavFile(
        {
          format: 65534,
          channels: 6,
          sampleRate: 48000,
          bitsPerSample: 16,
          channelMask: 0x3f,
          subFormat: 1,
        },
        int16Samples([1000, 1000, 0, 0, 0, 0]),
      ),
    );
    expect(result?.channels).toBe(2);
    // each front channel is weighted 1 / (1 + 2 × 0.7071) on its side
    expect(readInt16Samples(result!.wav.subarray(44))).toEqual([414, 414]);
  });

  it.each([
    ['12-bit PCM', { channels: 1, sampleRate: 44100, bitsPerSample: 12 }],
    ['16-bit float', { format: 3, channels: 1, sampleRate: 44100, bitsPerSample: 16 }],
    ['A-law', { format: 6, channels: 1, sampleRate: 8000, bitsPerSample: 8 }],
    ['zero channels', { channels: 0, sampleRate: 44100, bitsPerSample: 16 }],
    ['rate 0', { channels: 1, sampleRate: 0, bitsPerSample: 16 }],
  ])('refuses %s', (_name, fmt) => {
    expect(normaliseWavToS16(wavFile(fmt, new Uint8Array(8)))).toBeNull();
  });

  it('answers null for bytes that are not a WAV', () => {
    expect(normaliseWavToS16(new Uint8Array([1, 2, 3]))).toBeNull();
  });
});
