// Where a restored sound goes when its own slot is ROM or taken.
import { describe, expect, it } from 'vitest';
import type { CachedFileEntry } from '../../device';
import { findFreeSlotInCategory, findFreeUserSlot } from './freeSlots';
import { buildSlotMap } from './slotModel';

const occupied = (...slots: number[]) =>
  buildSlotMap(
    slots.map((slot): CachedFileEntry => ({
      nodeId: slot,
      name: `${String(slot).padStart(3, '0')}.pcm`,
      size: 1,
      isDirectory: false,
      flags: 0,
      slot,
      cachedAt: 0,
    })),
  );

describe('free slots', () => {
  it.each<[string, number[], number[], number | null]>([
    ['first writable Medieval slot', [40], [], 221],
    ['skips occupied and reserved', [221, 222], [223], 224],
  ])('EP-1320: %s', (_name, used, reserved, expected) => {
    expect(findFreeUserSlot('EP-1320', occupied(...used), new Set(reserved))).toBe(expected);
  });

  it('finds none on a full device', () => {
    const all = Array.from({ length: 999 }, (_, i) => i + 1);
    expect(findFreeUserSlot('EP-133', occupied(...all))).toBeNull();
  });

  it('looks within the slot category only', () => {
    expect(findFreeSlotInCategory('EP-133', occupied(5, 1, 2), 5)).toBe(3);
    const kicksFull = Array.from({ length: 99 }, (_, i) => i + 1);
    expect(findFreeSlotInCategory('EP-133', occupied(...kicksFull), 5)).toBeNull();
  });
});
