import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ImportProgress } from '../packImport';
import { throttleProgress } from './progressThrottle';

describe('throttleProgress', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows the first step, then the latest one per interval, and the end at once', () => {
    const shown: (ImportProgress | null)[] = [];
    const set = throttleProgress((p) => shown.push(p), 150);
    const step = (current: number) => set({ current, total: 10, fileName: `f${current}` });
    step(0);
    step(1);
    step(2);
    expect(shown.map((p) => p?.current)).toEqual([0]);
    vi.advanceTimersByTime(150);
    expect(shown.map((p) => p?.current)).toEqual([0, 2]);
    step(3);
    step(10);
    set(null);
    vi.advanceTimersByTime(1000);
    // The last file and the clearing are never held back, and nothing stale follows them.
    expect(shown.map((p) => p?.current ?? null)).toEqual([0, 2, 10, null]);
  });
});
