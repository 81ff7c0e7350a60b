// Duplicate groups from cached bytes, and which copies are offered for deletion.
import { describe, expect, it } from 'vitest';
import type { CachedFileEntry } from '../../device';
import {
  autoSelectDuplicates,
  canSelectDuplicate,
  findDuplicateSamples,
  type DuplicateGroup,
} from './duplicates';
import { buildSlotMap } from './slotModel';

const row = (slot: number, size: number, name = ''): CachedFileEntry => ({
  nodeId: slot,
  flags: 0,
  size,
  name: `${slot}.pcm`,
  isDirectory: false,
  slot,
  metadata: name ? { name } : null,
  sampleName: name,
  cachedAt: 0,
});

const filled = (size: number, seed: number) =>
  Uint8Array.from({ length: size }, (_, i) => (i * 31 + seed) & 0xff);

describe('findDuplicateSamples', () => {
  it('groups equal bytes per size; large sounds compare their first and last 8 KiB only', async () => {
    const big = filled(40000, 1);
    const bigOtherMiddle = big.slice();
    bigOtherMiddle[20000] ^= 0xff;
    const bigOtherEnd = big.slice();
    bigOtherEnd[39999] ^= 0xff;
    const small = filled(100, 2);
    const smallOther = small.slice();
    smallOther[50] ^= 1;
    const stored: Record<number, Uint8Array | null> = {
      1: big,
      2: bigOtherMiddle,
      3: bigOtherEnd,
      4: small,
      5: small.slice(),
      6: smallOther,
      7: small.slice(), // the store holds it, but the listed size differs: not compared
      8: null, // not cached: left out
    };
    const slotMap = buildSlotMap([
      row(1, 40000, 'Big'),
      row(2, 40000),
      row(3, 40000),
      row(4, 100, 'Snare'),
      row(5, 100, 'Snare copy'),
      row(6, 100),
      row(7, 101),
      row(8, 100),
      row(9, 0),
      row(10, 0),
    ]);
    const groups = await findDuplicateSamples(
      slotMap,
      async (_serial, slot, { expectedSize }) => {
        const data = stored[slot];
        return data && data.length === expectedSize ? { data } : null;
      },
      'S',
    );
    expect(groups.map((g) => [g.slots, g.sampleName, g.slotNames, g.size])).toEqual([
      [[1, 2], 'Big', ['Big', 'Slot 2'], 40000],
      [[4, 5], 'Snare', ['Snare', 'Snare copy'], 100],
    ]);
    expect(groups[0].hash).toMatch(/^[0-9a-f]{64}$/);
  });
});

describe('choosing copies to delete', () => {
  const group = (slots: number[]): DuplicateGroup => ({
    hash: 'h',
    slots,
    sampleName: '',
    slotNames: [],
    size: 1,
  });
  it.each<[string, number[], number[], number[]]>([
    ['mixed: the unused ones', [5, 6, 7], [5], [6, 7]],
    ['none used: all but the first', [5, 6, 7], [], [6, 7]],
    ['all used: all but the first', [5, 6, 7], [5, 6, 7], [6, 7]],
    ['the used one second', [5, 6], [6], [5]],
  ])('%s', (_name, slots, used, expected) => {
    expect(autoSelectDuplicates([group(slots)], (s) => used.includes(s))).toEqual(expected);
  });

  it('a hand tick that would select a whole group is refused', () => {
    const groups = [group([5, 6, 7])];
    expect(canSelectDuplicate(groups, new Set([6]), 7)).toBe(true);
    expect(canSelectDuplicate(groups, new Set([6, 7]), 5)).toBe(false);
    expect(canSelectDuplicate(groups, new Set(), 99)).toBe(false);
  });
});
