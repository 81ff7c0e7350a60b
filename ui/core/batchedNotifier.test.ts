import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BatchedNotifier } from './batchedNotifier';

/** A store with a `subscribe` and a way to announce a change. */
function store() {
  const listeners = new Set<() => void>();
  return {
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    change: () => listeners.forEach((l) => l()),
    size: () => listeners.size,
  };
}

describe('BatchedNotifier', () => {
  let clock = 0;
  let busy = false;
  beforeEach(() => {
    vi.useFakeTimers();
    clock = 0;
    busy = false;
  });
  afterEach(() => vi.useRealTimers());

  const setup = () => {
    const notifier = new BatchedNotifier(() => busy, { intervalMs: 100, now: () => clock });
    const a = store();
    const b = store();
    const heard: string[] = [];
    const offA = notifier.wrap(a.subscribe)(() => heard.push('a'));
    const offB = notifier.wrap(b.subscribe)(() => heard.push('b'));
    const tick = (ms: number) => {
      clock += ms;
      vi.advanceTimersByTime(ms);
    };
    return { a, b, heard, offA, offB, tick };
  };

  it('passes every change on at once while no burst runs', () => {
    const { a, b, heard } = setup();
    a.change();
    a.change();
    b.change();
    expect(heard).toEqual(['a', 'a', 'b']);
  });

  it('during a burst hands the first change on at once, the rest of both stores together once the interval ends', () => {
    const { a, b, heard, tick } = setup();
    busy = true;
    a.change();
    expect(heard).toEqual(['a']);
    for (let i = 0; i < 50; i++) {
      a.change();
      b.change();
    }
    expect(heard).toEqual(['a']);
    tick(100);
    expect(heard).toEqual(['a', 'a', 'b']);
  });

  it('caps the flushes of a long burst by time, not by the number of changes', () => {
    const { a, heard, tick } = setup();
    busy = true;
    // 1,000 changes over 10 s (a file every 10 ms)
    for (let i = 0; i < 1000; i++) {
      a.change();
      tick(10);
    }
    expect(heard.length).toBeLessThanOrEqual(101);
    expect(heard.length).toBeGreaterThanOrEqual(99);
  });

  it('the change that ends a burst goes on at once with whatever waited', () => {
    const { a, b, heard } = setup();
    busy = true;
    a.change();
    b.change();
    expect(heard).toEqual(['a']);
    busy = false;
    a.change();
    expect(heard.sort()).toEqual(['a', 'a', 'b']);
    // nothing is left for the timer
    vi.runAllTimers();
    expect(heard).toHaveLength(3);
  });

  it('asks each store its own burst, and a change heard at once takes the held ones along', () => {
    const notifier = new BatchedNotifier(() => false, { intervalMs: 100, now: () => clock });
    const a = store();
    const b = store();
    let bBusy = true;
    const heard: string[] = [];
    notifier.wrap(a.subscribe)(() => heard.push('a'));
    notifier.wrap(b.subscribe, () => bBusy)(() => heard.push('b'));
    b.change();
    b.change();
    b.change();
    expect(heard).toEqual(['b']);
    a.change();
    expect(heard.slice(1).sort()).toEqual(['a', 'b']);
    bBusy = false;
    b.change();
    expect(heard).toHaveLength(4);
  });

  it('an unsubscribed listener is neither called later nor kept', () => {
    const { a, b, heard, offA, tick } = setup();
    busy = true;
    b.change();
    a.change();
    offA();
    expect(a.size()).toBe(0);
    tick(100);
    expect(heard).toEqual(['b']);
  });
});
