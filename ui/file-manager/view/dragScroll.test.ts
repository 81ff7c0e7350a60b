import { describe, expect, it } from 'vitest';
import { edgeScrollStep } from './dragScroll';

describe('scrolling while dragging near the table edges', () => {
  // a viewport from y = 100 to y = 600
  it.each([
    ['at the top edge: full speed upwards', 100, -15],
    ['half way into the top band', 140, -7.5],
    ['just past the top band', 180, 0],
    ['the middle', 350, 0],
    ['half way into the bottom band', 560, 7.5],
    ['at the bottom edge: full speed downwards', 600, 15],
    ['above the viewport', 90, 0],
    ['below the viewport', 610, 0],
  ])('%s', (_name, y, step) => {
    expect(edgeScrollStep(y, 100, 600)).toBeCloseTo(step, 6);
  });
});
