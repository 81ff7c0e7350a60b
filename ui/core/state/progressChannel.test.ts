import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ProgressChannel } from './progressChannel';

describe('ProgressChannel', () => {
  let clock = 0;
  beforeEach(() => {
    vi.useFakeTimers();
    clock = 0;
  });
  afterEach(() => vi.useRealTimers());

  const channel = () => {
    const c = new ProgressChannel(0, { intervalMs: 100, now: () => clock });
    const seen: number[] = [];
    c.subscribe(() => seen.push(c.get()));
    return { c, seen };
  };

  it('publishes a burst of figures once, then the last one when the interval ends', () => {
    const { c, seen } = channel();
    for (let i = 1; i <= 1000; i++) c.update(i);
    expect(seen).toEqual([1]);
    clock = 100;
    vi.advanceTimersByTime(100);
    expect(seen).toEqual([1, 1000]);
    expect(c.get()).toBe(1000);
  });

  it.each([
    ['every 10 ms for 10 s', 10, 1000, 101],
    ['one every interval', 100, 50, 50],
    ['slower than the interval', 250, 20, 20],
  ])('caps publications by time, %s', (_, step, count, most) => {
    const { c, seen } = channel();
    for (let i = 1; i <= count; i++) {
      clock += step;
      vi.advanceTimersByTime(step);
      c.update(i);
    }
    vi.advanceTimersByTime(100);
    expect(seen.length).toBeLessThanOrEqual(most);
    expect(seen.at(-1)).toBe(count);
  });

  it('set publishes at once and drops a waiting figure', () => {
    const { c, seen } = channel();
    c.update(5);
    c.update(6);
    c.set(0);
    vi.advanceTimersByTime(500);
    expect(seen).toEqual([5, 0]);
  });

  it('a repeated figure publishes nothing', () => {
    const { c, seen } = channel();
    c.update(0);
    c.set(0);
    expect(seen).toEqual([]);
  });
});
