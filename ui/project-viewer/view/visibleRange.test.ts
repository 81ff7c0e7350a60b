// The timeline's drawing window, fit and keyboard walking between lanes.
import { describe, expect, it } from 'vitest';
import {
  adjacentLane,
  fitZoom,
  formatZoom,
  initialTickRange,
  nearestByTick,
  rangeNeedsUpdate,
  visibleTickRange,
} from './visibleRange';

describe('timeline view arithmetic', () => {
  it('widens the viewport by at least 4,000 px, more at high zoom', () => {
    // 80 px per beat: (10,000 − 160 − 4,000) px = 7,008 ticks
    expect(visibleTickRange(10000, 1000, 80)).toEqual({ startTick: 7008, endTick: 18000 });
    // 640 px per beat: margin 16 beats = 10,240 px
    expect(visibleTickRange(0, 1000, 640)).toEqual({ startTick: 0, endTick: 1686 });
    expect(initialTickRange(80)).toEqual({ startTick: 0, endTick: 7200 });
  });

  it.each([80, 640])(
    'keeps the viewport inside the drawn range while scrolling at %i px a beat, rebuilding it rarely',
    (ppb) => {
      const width = 1400;
      let drawnAt = 0;
      let rebuilds = 0;
      const steps = [...Array(2000).keys()].map((i) => i * 60);
      for (const scrollLeft of [...steps, ...steps.reverse()]) {
        if (rangeNeedsUpdate(drawnAt, scrollLeft, ppb)) {
          drawnAt = scrollLeft;
          rebuilds++;
        }
        const range = visibleTickRange(drawnAt, width, ppb);
        const toTick = (px: number) => (px / ppb) * 96;
        expect(range.startTick).toBeLessThanOrEqual(toTick(Math.max(0, scrollLeft - 160)));
        expect(range.endTick).toBeGreaterThanOrEqual(toTick(scrollLeft + width));
      }
      // 240,000 px of scrolling in 4,000 steps: a rebuild every few thousand pixels at most
      expect(rebuilds).toBeLessThan(ppb === 80 ? 130 : 50);
    },
  );

  it('fits a 2-bar scene into 840 px at 1.0x and clamps the extremes', () => {
    expect(fitZoom(840, 8)).toBe(1);
    expect(fitZoom(100000, 1)).toBe(8);
    expect(fitZoom(200, 64)).toBe(0.1);
  });

  it.each([
    [1, '1.0x'],
    [0.25, '0.25x'],
    [1.5, '1.5x'],
    [8, '8.0x'],
  ])('shows zoom %s as %s', (zoom, text) => {
    expect(formatZoom(zoom)).toBe(text);
  });

  it('walks lanes in pad order and picks the nearest note, later on a tie', () => {
    expect(adjacentLane([9, 0, 4], 0, 1)).toBe(4);
    expect(adjacentLane([9, 0, 4], 4, 1)).toBe(9);
    expect(adjacentLane([9, 0, 4], 9, 1)).toBeNull();
    expect(adjacentLane([9, 0, 4], 0, -1)).toBeNull();
    expect(nearestByTick([0, 96, 192], 144)).toBe(2);
    expect(nearestByTick([0, 96, 192], 100)).toBe(1);
  });
});
