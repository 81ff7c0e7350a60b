import { describe, expect, it } from 'vitest';
import { nextRow } from './rowDrag';

describe('stepping through the rows', () => {
  it.each([
    ['down from nothing takes the first row', null, 4, 1, 0],
    ['up from nothing takes the last row', null, 4, -1, 3],
    ['down in the middle', 1, 4, 1, 2],
    ['up in the middle', 2, 4, -1, 1],
    ['down from the last row wraps to the first', 3, 4, 1, 0],
    ['up from the first row wraps to the last', 0, 4, -1, 3],
    ['a single row stays selected either way', 0, 1, -1, 0],
    ['an empty list has no row', null, 0, 1, -1],
  ] as const)('%s', (_, current, count, direction, expected) => {
    expect(nextRow(current, count, direction)).toBe(expected);
  });
});
