import { describe, expect, it } from 'vitest';
import { conformPatchToDevice } from './conformPatch';
import { convertPatchKind } from './patchKind';
import type { AudioAsset, Patch, PatchRegion } from './patchModel';
import { detachedRegion as zone, linearResampler, makeAsset, patchOf } from './testing/fixtures';

const assetOf = (region: PatchRegion): AudioAsset => {
  if (region.source.kind !== 'detached') throw new Error('conformed regions are detached');
  return region.source.asset;
};

describe('conformPatchToDevice', () => {
  it('keeps the first 8 of 10 regions for the EP-40 and names the dropped slots', async () => {
    const regions = Array.from({ length: 10 }, (_, i) => zone(i + 10, makeAsset(1, 100, 44100)));
    const { patch, loss } = await conformPatchToDevice(
      patchOf(regions),
      'EP-40',
      linearResampler(),
    );
    expect(patch.regions.length).toBe(8);
    // Slots 10..17 are past the device's 8, so every region takes its list position.
    expect(patch.regions.map((r) => r.slot)).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
    expect(loss.entries[0]).toEqual({
      kind: 'slot_dropped',
      detail: 'target holds 8 slots; kept the first 8 of 10, dropped slots 18, 19',
      data: { kept: 8, total: 10, droppedSlots: [18, 19] },
    });
    expect(loss.fidelity).toBe('approximate');
    expect(patch.sharedBuffers).toEqual([]);
  });

  it('renders mixed 44.1/48 kHz sources at 46,875 Hz and keeps lower common rates', async () => {
    const engine = linearResampler();
    const mixed = patchOf([
      zone(0, makeAsset(1, 4410, 44100)),
      zone(1, makeAsset(2, 4800, 48000)),
      zone(2, makeAsset(1, 441, 44100)),
    ]);
    const { patch, loss } = await conformPatchToDevice(mixed, 'EP-40', engine);
    expect(patch.regions.map((r) => assetOf(r).sampleRate)).toEqual([46875, 46875, 46875]);
    expect(patch.regions.map((r) => assetOf(r).frameCount)).toEqual([4688, 4688, 469]);
    expect(patch.regions.map((r) => assetOf(r).channels.length)).toEqual([1, 2, 1]);
    expect(loss.entries.find((e) => e.kind === 'sample_rate_changed')).toEqual({
      kind: 'sample_rate_changed',
      detail: 'resampled 44100/48000Hz -> 46875Hz',
      data: { from: [44100, 48000], to: 46875 },
    });

    const low = await conformPatchToDevice(
      patchOf([zone(0, makeAsset(1, 100, 22050)), zone(1, makeAsset(1, 100, 22050))]),
      'EP-40',
      linearResampler(),
    );
    expect(low.patch.regions.map((r) => assetOf(r).sampleRate)).toEqual([22050, 22050]);
    expect(low.loss.entries.map((e) => e.kind)).toEqual(['guard_silence_inserted']);
    // Devices without a rate ceiling always write their own rate.
    const op1 = await conformPatchToDevice(
      patchOf([zone(0, makeAsset(1, 100, 22050))]),
      'op-1',
      engine,
    );
    expect(assetOf(op1.patch.regions[0]).sampleRate).toBe(44100);
  });

  it('cuts a 50 s region to 40 s for the EP-40', async () => {
    const rate = 8000;
    const { patch, loss } = await conformPatchToDevice(
      patchOf([zone(0, makeAsset(1, 50 * rate, rate))]),
      'EP-40',
      linearResampler(),
    );
    expect(assetOf(patch.regions[0]).frameCount).toBe(40 * rate);
    expect(loss.entries.map((e) => e.kind)).toEqual([
      'duration_truncated',
      'guard_silence_inserted',
    ]);
    expect(loss.entries[0].detail).toBe('audio capped to 40s for the target');
  });

  it('shares the OP-1 duration cap over the whole patch and folds to mono', async () => {
    const five = () => makeAsset(2, 5 * 44100, 44100);
    const kit = patchOf(
      [zone(0, five()), zone(1, five()), zone(2, five()), zone(3, five())],
      'drum',
    );
    const { patch, loss } = await conformPatchToDevice(kit, 'op-1', linearResampler());
    expect(patch.regions.map((r) => assetOf(r).frameCount)).toEqual([220500, 220500, 88200]);
    expect(patch.regions.every((r) => assetOf(r).channels.length === 1)).toBe(true);
    expect(loss.entries).toEqual([
      { kind: 'channels_changed', detail: 'folded stereo to mono', data: { to: 1 } },
      {
        kind: 'duration_truncated',
        detail: 'audio capped to 12s for the target',
        data: { maxDurationSec: 12 },
      },
    ]);
    expect(loss.fidelity).toBe('approximate');
  });

  it('duplicates mono for a stereo-only device', async () => {
    const { loss } = await conformPatchToDevice(
      patchOf([zone(0, makeAsset(1, 10, 44100))]),
      'op-1-field',
      linearResampler(),
    );
    expect(loss).toEqual({
      fidelity: 'good',
      entries: [{ kind: 'channels_changed', detail: 'duplicated mono to stereo', data: { to: 2 } }],
    });
  });

  it('folds a surround source to stereo, since no device plays more than two channels', async () => {
    const six = makeAsset(6, 10, 46875, (c) => c / 10);
    const { patch, loss } = await conformPatchToDevice(
      patchOf([zone(0, six)]),
      'EP-40',
      linearResampler(),
    );
    const [out] = patch.regions;
    if (out.source.kind !== 'detached') throw new Error('not detached');
    // Left is the mean of channels 0, 2, 4; right of 1, 3, 5.
    expect(out.source.asset.channels.map((c) => c[0])).toEqual([
      expect.closeTo(0.2, 6),
      expect.closeTo(0.3, 6),
    ]);
    expect(loss.entries[0]).toEqual({
      kind: 'channels_changed',
      detail: 'folded 6 channels to stereo',
      data: { to: 2 },
    });
  });

  it('renumbers when any slot is out of range, counting regions without audio', async () => {
    const shared: Patch = {
      ...patchOf([
        zone(-1, makeAsset(1, 10, 44100)),
        { slot: 3, source: { kind: 'shared', bufferId: 'gone', startFrame: 0, endFrame: 5 } },
        zone(5, makeAsset(1, 10, 44100)),
      ]),
    };
    const { patch, loss } = await conformPatchToDevice(shared, 'EP-40', linearResampler());
    expect(patch.regions.map((r) => r.slot)).toEqual([0, 2]);
    expect(loss.entries[0]).toEqual({
      kind: 'metadata_dropped',
      detail: '1 region(s) had no resolvable audio and were dropped',
      data: { regionsDropped: 1 },
    });
    const inRange = await conformPatchToDevice(
      patchOf([zone(6, makeAsset(1, 10, 44100)), zone(2, makeAsset(1, 10, 44100))]),
      'EP-40',
      linearResampler(),
    );
    expect(inRange.patch.regions.map((r) => r.slot)).toEqual([6, 2]);
  });

  it('drops regions without frames and says so, keeping the others', async () => {
    const { patch, loss } = await conformPatchToDevice(
      patchOf([
        zone(0, makeAsset(2, 0, 46875)),
        zone(1, makeAsset(1, 10, 46875)),
        zone(2, makeAsset(1, 0, 44100)),
      ]),
      'EP-40',
      linearResampler(),
    );
    expect(patch.regions.map((r) => [r.slot, assetOf(r).frameCount])).toEqual([[1, 10]]);
    expect(loss.entries).toContainEqual({
      kind: 'metadata_dropped',
      detail: '2 region(s) held no audio and were dropped',
      data: { regionsDropped: 2 },
    });
  });

  it('reports only the guard for a one-region patch with nothing to change', async () => {
    const region = zone(0, makeAsset(1, 10, 44100), { rootNote: 61, pan: 0.5 });
    const { patch, loss } = await conformPatchToDevice(
      patchOf([region], 'sampler'),
      'EP-40',
      linearResampler(),
    );
    expect(loss).toEqual({
      fidelity: 'good',
      entries: [
        {
          kind: 'guard_silence_inserted',
          detail: '~20ms guard added between zones',
          data: { ms: 20 },
        },
      ],
    });
    expect(patch.regions[0]).toMatchObject({ rootNote: 61, pan: 0.5 });
  });

  it('passes a resampler failure to the caller', async () => {
    const failing = { resample: () => Promise.reject(new Error('render failed')) };
    await expect(
      conformPatchToDevice(patchOf([zone(0, makeAsset(1, 10, 48000))]), 'EP-40', failing),
    ).rejects.toThrow('render failed');
  });
});

describe('convertPatchKind', () => {
  const keyed = (lo?: number, hi?: number, extra: Partial<PatchRegion> = {}) =>
    zone(9, makeAsset(1, 1, 44100), { loKey: lo, hiKey: hi, ...extra });

  it.each([
    ['the zone holding middle C', [keyed(0, 59), keyed(60, 127)], 1],
    ['the widest zone when none holds middle C', [keyed(0, 10), keyed(20, 50)], 1],
    ['the earliest of equally wide zones', [keyed(0, 10), keyed(70, 80)], 0],
    ['a zone without keys (it covers everything)', [keyed(0, 10), keyed()], 1],
  ])('to sampler chooses %s', (_, regions, chosen) => {
    const result = convertPatchKind(patchOf(regions), 'sampler');
    expect(result.regions).toEqual([
      { ...regions[chosen], slot: 0, rootNote: 60, loKey: 0, hiKey: 127, playmode: 'key' },
    ]);
    expect(result.kind).toBe('sampler');
  });

  it('to sampler of no regions stays empty; the same kind is unchanged', () => {
    expect(convertPatchKind(patchOf([]), 'sampler').regions).toEqual([]);
    const patch = patchOf([keyed(1, 2)]);
    expect(convertPatchKind(patch, 'multisample')).toBe(patch);
  });

  it('to multisample fills keys from roots and keys up one-shots', () => {
    const kit = patchOf(
      [
        keyed(undefined, undefined, { playmode: 'oneshot' }),
        keyed(undefined, undefined, { rootNote: 40, playmode: 'loop' }),
        keyed(70, undefined),
      ],
      'drum',
    );
    const result = convertPatchKind(kit, 'multisample');
    expect(
      result.regions.map(({ slot, rootNote, loKey, hiKey, playmode }) => ({
        slot,
        rootNote,
        loKey,
        hiKey,
        playmode,
      })),
    ).toEqual([
      { slot: 0, rootNote: 60, loKey: 60, hiKey: 60, playmode: 'key' },
      { slot: 1, rootNote: 40, loKey: 40, hiKey: 40, playmode: 'loop' },
      { slot: 2, rootNote: 62, loKey: 70, hiKey: 62, playmode: 'key' },
    ]);
  });

  it('to drum drops key ranges and lays pads up from middle C', () => {
    const result = convertPatchKind(
      patchOf([keyed(0, 50, { rootNote: 30, gain: -3 }), keyed(51, 127)]),
      'drum',
    );
    expect(
      result.regions.map((r) => [r.slot, r.rootNote, r.playmode, 'loKey' in r, 'hiKey' in r]),
    ).toEqual([
      [0, 60, 'oneshot', false, false],
      [1, 61, 'oneshot', false, false],
    ]);
    expect(result.regions[0].gain).toBe(-3);
  });
});

describe('conforming long sources', () => {
  it('resamples only what the cap keeps, so a 1 Hz source cannot blow up the render', async () => {
    const engine = linearResampler();
    const lowRate = makeAsset(1, 1_000_000, 1);
    const { patch, loss } = await conformPatchToDevice(
      patchOf([zone(0, makeAsset(1, 10, 46875)), zone(1, lowRate)]),
      'EP-40',
      engine,
    );
    const second = patch.regions[1].source;
    expect(second.kind === 'detached' && second.asset.frameCount).toBe(40 * 46875);
    expect(loss.entries.map((e) => e.kind)).toContain('duration_truncated');
  });
});
