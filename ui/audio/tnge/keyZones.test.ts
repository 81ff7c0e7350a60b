import { describe, expect, it } from 'vitest';
import { findHikeyOverrides, zonesNeedAdjustment } from './keyZones';

describe('imported regions', () => {
  it('records only the top keys that differ from the automatic ones', () => {
    const regions = [
      { rootNote: 60, lokey: 56, hikey: 127 },
      { rootNote: 48, lokey: 0, hikey: 55 },
    ];
    expect([...findHikeyOverrides(regions)]).toEqual([[1, 55]]);
    expect(zonesNeedAdjustment(regions)).toBe(false);
  });

  it.each([
    [
      'a gap below the first region',
      [
        { rootNote: 48, lokey: 10, hikey: 55 },
        { rootNote: 60, lokey: 56, hikey: 127 },
      ],
    ],
    [
      'a region that ends before 127',
      [
        { rootNote: 48, lokey: 0, hikey: 55 },
        { rootNote: 60, lokey: 56, hikey: 100 },
      ],
    ],
    [
      'a top key below the root',
      [
        { rootNote: 48, lokey: 0, hikey: 40 },
        { rootNote: 60, lokey: 41, hikey: 127 },
      ],
    ],
  ])('needs adjustment: %s', (_label, regions) => {
    expect(zonesNeedAdjustment(regions)).toBe(true);
  });

  it('a single region never needs adjustment', () => {
    expect(zonesNeedAdjustment([{ rootNote: 60, lokey: 40, hikey: 80 }])).toBe(false);
  });
});
