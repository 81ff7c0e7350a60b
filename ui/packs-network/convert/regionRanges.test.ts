import { describe, expect, it } from 'vitest';
import { fitRegionValues } from './regionRanges';
import { tngeMultisampleCodec } from './tngeMultisample';
import type { PatchRegion } from './patchModel';
import { detachedRegion, makeAsset, patchOf } from './testing/fixtures';

const asset = makeAsset(1, 1000, 46875);
const region = (extra: Partial<PatchRegion>) => detachedRegion(0, asset, extra);

describe('fitRegionValues', () => {
  it.each([
    ['values in range', { loKey: 0, hiKey: 127, rootNote: 60 }, {}, []],
    [
      'notes past both ends',
      { loKey: -1, hiKey: 128, rootNote: 300 },
      { loKey: 0, hiKey: 127, rootNote: 127 },
      ['low key -1 set to 0', 'high key 128 set to 127', 'root note 300 set to 127'],
    ],
    ['a fractional root', { rootNote: 60.5 }, { rootNote: 61 }, ['root note 60.5 set to 61']],
    [
      'a root that is no number',
      { rootNote: Infinity },
      { rootNote: undefined },
      ['root note Infinity is not a note and was dropped'],
    ],
    [
      'keys the wrong way round',
      { loKey: 72, hiKey: 48 },
      { loKey: 48, hiKey: 72 },
      ['key range 72–48 turned round'],
    ],
    [
      'a loop starting before the zone',
      { loop: { start: -5, end: 500, enabled: true } },
      { loop: { start: 0, end: 500, enabled: true } },
      ['loop start -5 set to 0'],
    ],
    [
      'a loop wholly past the zone',
      { loop: { start: 1000, end: 2000, enabled: true } },
      { loop: undefined },
      ["loop 1000–2000 holds no frame of the zone's 1000 and was dropped"],
    ],
    [
      'a loop ending where it starts',
      { loop: { start: 400, end: 400, enabled: true } },
      { loop: undefined },
      ["loop 400–400 holds no frame of the zone's 1000 and was dropped"],
    ],
  ])('%s', (_name, given, expected, changes) => {
    const fitted = fitRegionValues(region(given), 1000);
    expect(fitted.changes).toEqual(changes);
    for (const [key, value] of Object.entries(expected)) {
      expect(fitted.region[key as keyof PatchRegion]).toEqual(value);
    }
  });

  it('moves a loop with a rate change before clipping it', () => {
    const loop = { start: 4800, end: 24000, enabled: true };
    expect(
      fitRegionValues(region({ loop }), 50000, { from: 48000, to: 46875 }).region.loop,
    ).toEqual({ start: 4688, end: 23438, enabled: true });
  });
});

describe('the TNGE writer', () => {
  it.each([
    [{ rootNote: 200 }, 'region slot 0 has keys or a root note outside MIDI notes 0-127'],
    [{ loKey: 70, hiKey: 60 }, 'region slot 0 has keys or a root note outside MIDI notes 0-127'],
    [
      { loop: { start: 10, end: 5000, enabled: true } },
      'region slot 0 has a loop outside its 1000 frames',
    ],
  ])('refuses a region it cannot write as it is (%o)', (extra, error) => {
    const written = tngeMultisampleCodec.serialise!(patchOf([region(extra)]), 'EP-40');
    expect(written).toEqual({ ok: false, errors: [`${error}; fit the patch to the device first`] });
  });
});
