import { describe, expect, it } from 'vitest';
import { applyRenamePattern, planBatchRename } from './renamePattern';

describe('batch rename pattern', () => {
  it('numbers slots in ascending order from the start number', () => {
    const names: Record<number, string> = { 1: 'Kick', 3: 'Snare' };
    expect(planBatchRename([3, 1], 'Kit {nn} {name}', 9, (s) => names[s]).renames).toEqual([
      { slot: 1, current: 'Kick', newName: 'Kit 09 Kick' },
      { slot: 3, current: 'Snare', newName: 'Kit 10 Snare' },
    ]);
  });

  it.each([
    ['{n}-{n}', 0, 7, '7-7'],
    ['{slot}:{nn}', 2, 1, '42:03'],
    ['{nn}', 0, 100, '100'],
    ['{name} with a long suffix', 0, 1, 'Tom with a long '],
  ])('%s (index %i, start %i) → %s', (pattern, index, start, expected) => {
    expect(applyRenamePattern(pattern, index, start, 'Tom', 42)).toBe(expected);
  });

  it('flags names that coincide after cutting to 16 characters', () => {
    const plan = planBatchRename([1, 2], '{name} suffix that is long', 1, () => 'Same');
    expect(plan.hasDuplicates).toBe(true);
  });
});
