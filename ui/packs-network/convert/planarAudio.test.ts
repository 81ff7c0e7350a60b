import { describe, expect, it } from 'vitest';
import {
  assetToMono,
  concatAssets,
  conformAssetChannels,
  msToFrames,
  padAssetStart,
  resolveRegionAudio,
  sliceAssetFrames,
  truncateAsset,
} from './planarAudio';
import { LossReportBuilder, type Patch, type PatchRegion } from './patchModel';
import { makeAsset } from './testing/fixtures';

const ramp = (frames: number, channels = 1, rate = 44100) =>
  makeAsset(channels, frames, rate, (c, f) => c * 100 + f);

describe('loss report grading', () => {
  it.each([
    [[], 'full'],
    [['guard_silence_inserted'], 'good'],
    [['sample_rate_changed', 'channels_changed'], 'good'],
    [['sample_rate_changed', 'slot_dropped'], 'approximate'],
    [['duration_truncated'], 'approximate'],
    [['regions_merged'], 'approximate'],
    [['metadata_dropped', 'guard_silence_inserted'], 'approximate'],
  ] as const)('%j grades %s', (kinds, fidelity) => {
    const builder = new LossReportBuilder();
    for (const kind of kinds) builder.add(kind, kind);
    const report = builder.build();
    expect(report.fidelity).toBe(fidelity);
    expect(report.entries.map((entry) => entry.kind)).toEqual(kinds);
  });

  it('keeps data only when given', () => {
    const report = new LossReportBuilder()
      .add('slot_dropped', 'a')
      .add('slot_dropped', 'b', { n: 1 })
      .build();
    expect(report.entries).toEqual([
      { kind: 'slot_dropped', detail: 'a' },
      { kind: 'slot_dropped', detail: 'b', data: { n: 1 } },
    ]);
  });
});

describe('resolveRegionAudio', () => {
  const buffer = ramp(10, 2);
  const patch: Patch = {
    kind: 'drum',
    regions: [],
    sharedBuffers: [{ id: 'kit', asset: buffer }],
    sourceFormat: 'op1-drum',
  };
  const shared = (startFrame: number, endFrame: number, bufferId = 'kit'): PatchRegion => ({
    slot: 0,
    source: { kind: 'shared', bufferId, startFrame, endFrame },
  });

  it.each([
    [2, 5, [2, 3, 4]],
    [-4, 3, [0, 1, 2]],
    [8, 50, [8, 9]],
    [7, 3, []],
    [20, 30, []],
  ])('clamps frames [%d, %d)', (start, end, expected) => {
    const asset = resolveRegionAudio(patch, shared(start, end));
    expect(asset?.frameCount).toBe(expected.length);
    expect(Array.from(asset!.channels[0])).toEqual(expected);
    expect(Array.from(asset!.channels[1])).toEqual(expected.map((f) => 100 + f));
    expect(asset?.sampleRate).toBe(44100);
  });

  it('answers nothing for a missing buffer and the asset itself for a detached source', () => {
    expect(resolveRegionAudio(patch, shared(0, 5, 'other'))).toBeUndefined();
    const own = ramp(3);
    expect(resolveRegionAudio(patch, { slot: 0, source: { kind: 'detached', asset: own } })).toBe(
      own,
    );
  });
});

describe('asset operations', () => {
  it('folds to mono by the mean and fits channels to a target', () => {
    const stereo = makeAsset(2, 3, 44100, (c) => (c === 0 ? 1 : 0));
    expect(Array.from(assetToMono(stereo).channels[0])).toEqual([0.5, 0.5, 0.5]);
    const mono = ramp(3);
    expect(assetToMono(mono)).toBe(mono);

    const cases: [number, 1 | 2 | 'either', number, boolean][] = [
      [2, 1, 1, true],
      [1, 2, 2, true],
      [3, 2, 3, false],
      [2, 'either', 2, false],
      [1, 1, 1, false],
    ];
    for (const [channels, target, expected, changed] of cases) {
      const result = conformAssetChannels(makeAsset(channels, 4, 44100), target);
      expect([result.asset.channels.length, result.changed]).toEqual([expected, changed]);
    }
    const silent = conformAssetChannels({ channels: [], sampleRate: 8000, frameCount: 2 }, 2);
    expect(silent.asset.channels.map((c) => Array.from(c))).toEqual([
      [0, 0],
      [0, 0],
    ]);
  });

  it('slices with truncated, clamped and non-finite bounds', () => {
    const asset = ramp(10);
    const frames = (start: number, end: number) =>
      Array.from(sliceAssetFrames(asset, start, end).channels[0]);
    expect(frames(2.9, 5.9)).toEqual([2, 3, 4]);
    expect(frames(Number.NaN, 2)).toEqual([0, 1]);
    expect(frames(8, Number.POSITIVE_INFINITY)).toEqual([8, 9]);
    expect(frames(-3, -1)).toEqual([]);
    const copy = sliceAssetFrames(asset, 0, 10);
    copy.channels[0][0] = 99;
    expect(asset.channels[0][0]).toBe(0);
  });

  it('truncates and pads', () => {
    const asset = ramp(5);
    expect(truncateAsset(asset, 5)).toEqual({ asset, cut: false });
    const cut = truncateAsset(asset, 2);
    expect([cut.cut, Array.from(cut.asset.channels[0])]).toEqual([true, [0, 1]]);
    expect(padAssetStart(asset, 0)).toBe(asset);
    expect(Array.from(padAssetStart(asset, 2).channels[0])).toEqual([0, 0, 0, 1, 2, 3, 4]);
  });

  it('joins in the first asset layout, with silence for missing channels', () => {
    const joined = concatAssets([ramp(2, 1, 22050), ramp(2, 2)]);
    expect(joined.channels.length).toBe(1);
    expect(joined.sampleRate).toBe(22050);
    expect(Array.from(joined.channels[0])).toEqual([0, 1, 0, 1]);
    const widened = concatAssets([ramp(1, 2), ramp(2, 1)]);
    expect(widened.channels.map((c) => Array.from(c))).toEqual([
      [0, 0, 1],
      [100, 0, 0],
    ]);
    const empty = concatAssets([]);
    expect([empty.channels.length, empty.frameCount, empty.sampleRate]).toEqual([1, 0, 44100]);
  });

  it.each([
    [20, 46875, 938],
    [20, 44100, 882],
    [10, 48000, 480],
    [0.5, 1000, 1],
  ])('%d ms at %d Hz is %d frames', (ms, rate, frames) => {
    expect(msToFrames(ms, rate)).toBe(frames);
  });
});
