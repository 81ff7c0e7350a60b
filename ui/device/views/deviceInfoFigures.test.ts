import { describe, expect, it } from 'vitest';
import { backupAgeText, backupDot, devicePicture, storageCardFigures } from './deviceInfoFigures';

const DAY = 86_400_000;
/** The sound slots of every supported model. */
const SLOTS = 999;
const now = Date.UTC(2026, 0, 1);

describe('storage card', () => {
  it('estimates the room left from the average sample size', () => {
    expect(storageCardFigures(60_000_000, 100_000_000, 40_000_000, 500, SLOTS)).toMatchObject({
      room: 333,
      usedMb: 57,
      capacityMb: 95,
      freeMb: 38,
      usedPercent: 60,
    });
  });

  it('caps the room at the free slots and hides it when nothing fits', () => {
    expect(storageCardFigures(1_000, 100_000_000, 99_999_000, 990, SLOTS)?.room).toBe(9);
    expect(storageCardFigures(50, 100, 50, 999, SLOTS)?.room).toBeNull();
    expect(storageCardFigures(10, 100, 90, 0, SLOTS)?.room).toBeNull();
    // a model with fewer slots has fewer left
    expect(storageCardFigures(1_000, 100_000_000, 99_999_000, 90, 99)?.room).toBe(9);
  });

  it('works out free space from used when the device gave none, and needs a capacity', () => {
    expect(storageCardFigures(null, 2 * 1_048_576, null, null, SLOTS)).toMatchObject({
      usedMb: 0,
      freeMb: 2,
      room: null,
    });
    expect(storageCardFigures(150, 100, null, 1, SLOTS)).toMatchObject({
      usedPercent: 100,
      freeMb: 0,
    });
    expect(storageCardFigures(1, null, 1, 1, SLOTS)).toBeNull();
    expect(storageCardFigures(1, 0, 1, 1, SLOTS)).toBeNull();
  });
});

describe('backup age', () => {
  it.each([
    [now + 5_000, 'just now'],
    [now - 30_000, 'just now'],
    [now - 60_000, '1 minute ago'],
    [now - 5 * 3_600_000, '5 hours ago'],
    [now - DAY, '1 day ago'],
    [now - 45 * DAY, '1 month ago'],
    [now - 362 * DAY, '1 year ago'],
    [now - 800 * DAY, '2 years ago'],
  ])('%s reads %s', (createdAt, text) => {
    expect(backupAgeText(createdAt, now)).toBe(text);
  });

  it('colours the dot by age', () => {
    expect(backupDot(null, now)).toBe('red');
    expect(backupDot(now - 6 * DAY, now)).toBe('green');
    expect(backupDot(now - 7 * DAY, now)).toBe('amber');
    expect(backupDot(now - 30 * DAY, now)).toBe('red');
  });
});

it.each([
  ['EP-40 Riddim', 'ep40'],
  ['EP-133 K.O. II', 'ep133'],
  ['EP-1320', 'ep1320'],
  ['OP-1', null],
])('pictures %s as %s', (product, picture) => {
  expect(devicePicture(product)).toBe(picture);
});
