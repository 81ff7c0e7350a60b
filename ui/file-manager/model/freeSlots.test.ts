// Where a restored sound goes when its own slot is ROM or taken.
import { describe, expect, it } from 'vitest';
import type { CachedFileEntry } from '../../device';
import { findDuplicateTarget, findFreeSlotInCategory, findFreeUserSlot } from './freeSlots';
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

describe('duplicate target', () => {
  const range = (a: number, b: number) => Array.from({ length: b - a + 1 }, (_, i) => a + i);
  it.each<[string, string, number[], number, number | null]>([
    ['the next empty slot after the source', 'EP-133', [5, 6], 5, 7],
    ['wraps to before the source when the end is full', 'EP-133', [...range(50, 99), 3], 60, 1],
    ['none when KICK is full but for the source', 'EP-133', range(1, 99), 99, null],
    ['from a ROM bank into the first writable slot', 'EP-1320', [10], 10, 221],
  ])('%s', (_name, product, used, source, expected) => {
    const isRom = (s: number) => product === 'EP-1320' && s <= 220;
    expect(findDuplicateTarget(product, occupied(...used), source, isRom)).toBe(expected);
  });
});
