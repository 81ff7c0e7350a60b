import { describe, expect, it } from 'vitest';
import { listOf } from '../state/testFixtures';
import {
  nearestRootOfPitchClass,
  padSampleIndex,
  projectPadPlayMs,
  shiftRootByOctave,
  UNSET_OFFSET,
} from './padLayout';

describe('pad layout', () => {
  it.each([
    [60, 2, 62],
    [60, 11, 59],
    [67, 0, 72],
    [66, 0, 60], // a tie keeps the octave of the current root
    [65, 0, 60],
    [2, 11, 11], // the B below does not exist
    [126, 1, 121],
  ])('root %i moved to pitch class %i gives %i', (current, pc, expected) => {
    expect(nearestRootOfPitchClass(current, pc)).toBe(expected);
  });

  it.each([
    [60, 1, 'C3', 72],
    [120, 1, 'C3', 120], // 132 is past the last key
    [0, -1, 'C3', 0],
    [12, -1, 'C4', 0],
    [107, 1, 'C4', 119],
    [115, 1, 'C4', 115], // would be octave 9 under C4
  ] as const)('root %i by %i octaves under %s is %i', (root, by, mapping, expected) => {
    expect(shiftRootByOctave(root, by, mapping)).toBe(expected);
  });

  it('a pad holds the first list sample on its note', () => {
    const state = listOf('kit', [60, 62, 60]);
    expect(padSampleIndex(state.multisampleFiles, 60)).toBe(0);
    expect(padSampleIndex(state.multisampleFiles, 61)).toBe(-1);
  });

  it('a project pad stays lit for its range, the whole sample, or 2 s when not cached', () => {
    const cached = { duration: 3, nativeRate: 46875 };
    expect(projectPadPlayMs(cached, 0, 46875)).toBe(1000);
    expect(projectPadPlayMs(cached, UNSET_OFFSET, UNSET_OFFSET)).toBe(3000);
    expect(projectPadPlayMs(null, 0, 46875)).toBe(2000);
  });
});
