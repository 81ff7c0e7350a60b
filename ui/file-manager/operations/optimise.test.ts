import { describe, expect, it } from 'vitest';
import { encodePcm16 } from '../../audio';
import { decodeRawPcm, isLoopOrMultiRegion, optimisePcm, planOptimisation } from './optimise';

const s24 = (values: number[]) => {
  const out = new Uint8Array(values.length * 3);
  values.forEach((v, i) => {
    const x = v < 0 ? v + 0x1000000 : v;
    out.set([x & 0xff, (x >> 8) & 0xff, (x >> 16) & 0xff], i * 3);
  });
  return out;
};
const s16 = (bytes: Uint8Array) =>
  Array.from(new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2));

describe('raw PCM', () => {
  it('decodes 24-bit extremes and re-encodes them to the 16-bit extremes', () => {
    const buffer = decodeRawPcm({
      data: s24([8388607, -8388608, 0, 4194304]),
      channels: 1,
      sampleRate: 48000,
      format: 's24',
    });
    expect(Array.from(buffer!.getChannelData(0))).toEqual([1, -1, 0, expect.closeTo(0.5, 5)]);
    expect(s16(encodePcm16(buffer!))).toEqual([32767, -32768, 0, 16384]);
  });

  it.each([
    ['u8 centre and ends', 'u8', new Uint8Array([128, 0, 255]), [0, -1, 127 / 128]],
    ['s16 asymmetric scale', 's16', new Uint8Array([0xff, 0x7f, 0x00, 0x80]), [1, -1]],
    ['s32 sign', 's32', new Uint8Array([0, 0, 0, 0x80]), [-1]],
  ])('%s', (_, format, data, expected) => {
    const buffer = decodeRawPcm({ data, channels: 1, sampleRate: 8000, format });
    Array.from(buffer!.getChannelData(0)).forEach((v, i) => expect(v).toBeCloseTo(expected[i], 6));
  });

  it('drops a trailing partial frame and refuses unknown formats or no whole frame', () => {
    const stereo = decodeRawPcm({
      data: new Uint8Array(10),
      channels: 2,
      sampleRate: 8000,
      format: 's16',
    });
    expect(stereo!.length).toBe(2);
    expect(
      decodeRawPcm({ data: new Uint8Array(8), channels: 1, sampleRate: 8000, format: 'f32' }),
    ).toBeNull();
    expect(
      decodeRawPcm({ data: new Uint8Array(3), channels: 2, sampleRate: 8000, format: 's16' }),
    ).toBeNull();
  });
});

describe('optimisation plan', () => {
  it.each([
    [
      'stereo 48 kHz s24 → everything',
      { channels: 2, sampleRate: 48000, format: 's24' },
      [true, true, true, false],
    ],
    [
      'mono 46.875 kHz s16 → already optimal',
      { channels: 1, sampleRate: 46875, format: 's16' },
      [false, false, false, true],
    ],
    [
      'mono 22.05 kHz → never upsampled',
      { channels: 1, sampleRate: 22050, format: 's16' },
      [false, false, false, true],
    ],
    [
      'mono s32 → bit depth only',
      { channels: 1, sampleRate: 44100, format: 's32' },
      [false, false, true, false],
    ],
  ])('%s', (_, sample, [mono, down, bits, optimal]) => {
    const plan = planOptimisation(sample);
    expect([
      plan!.willConvertToMono,
      plan!.willDownsample,
      plan!.willReduceBitDepth,
      plan!.alreadyOptimal,
    ]).toEqual([mono, down, bits, optimal]);
  });

  it('keeps stereo when mono is off, and has no plan without a rate or channels', () => {
    expect(
      planOptimisation({ channels: 2, sampleRate: 44100 }, { convertToMono: false })!
        .alreadyOptimal,
    ).toBe(true);
    expect(planOptimisation({ channels: 0, sampleRate: 44100 })).toBeNull();
    expect(planOptimisation({ channels: 1, sampleRate: 0 })).toBeNull();
  });
});

describe('optimisePcm', () => {
  it('brings a 24-bit mono sound to 16-bit at two thirds of its size', async () => {
    const data = s24(
      Array.from({ length: 300 }, (_, i) => Math.round(Math.sin(i / 5) * 8_000_000)),
    );
    const out = await optimisePcm({ data, channels: 1, sampleRate: 46875, format: 's24' });
    expect(out).toMatchObject({
      changed: true,
      channels: 1,
      sampleRate: 46875,
      format: 's16',
      originalBytes: 900,
      optimisedBytes: 600,
      bytesSaved: 300,
    });
    expect(s16(out.data)[5]).toBe(
      Math.round((Math.round(Math.sin(1) * 8_000_000) / 8388607) * 32767),
    );
  });

  it('sums stereo to mono by averaging', async () => {
    const data = new Uint8Array(new Int16Array([32767, -32767, 16384, 16384]).buffer);
    const out = await optimisePcm({ data, channels: 2, sampleRate: 44100, format: 's16' });
    expect(out.channels).toBe(1);
    expect(s16(out.data)).toEqual([0, 16384]);
  });

  it('reports an already optimal sound unchanged with its own bytes', async () => {
    const data = new Uint8Array(20);
    const out = await optimisePcm({ data, channels: 1, sampleRate: 44100, format: 's16' });
    expect(out.changed).toBe(false);
    expect(out.data).toBe(data);
    await expect(optimisePcm({ data, channels: 1, sampleRate: Number.NaN })).rejects.toThrow(
      'Source PCM has no usable channel count or sample rate.',
    );
  });
});

it.each([
  [{ regions: [{}] }, true],
  [{ regions: [], 'sound.playmode': 'oneshot' }, false],
  [{ 'sound.loopstart': 0, 'sound.loopend': 10 }, true],
  [{ 'sound.loopstart': -1, 'sound.loopend': 10 }, false],
  [{ samplemode: 'multi' }, true],
  [{ 'sound.playmode': 'loop' }, true],
])('looped or multi-region: %j → %s', (metadata, expected) => {
  expect(isLoopOrMultiRegion(metadata)).toBe(expected);
});
