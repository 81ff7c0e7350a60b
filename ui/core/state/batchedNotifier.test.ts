import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BatchedNotifier, catchesUpWithNextFlush, inFlushAtOnce } from './batchedNotifier';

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

  it('calls a listener that subscribes mid-burst with the next flush, its store unchanged', () => {
    const notifier = new BatchedNotifier(() => busy, { intervalMs: 100, now: () => clock });
    const a = store();
    const b = store();
    const subscribeB = notifier.wrap(b.subscribe);
    const heard: string[] = [];
    notifier.wrap(a.subscribe)(() => heard.push('a'));
    busy = true;
    a.change();
    expect(heard).toEqual(['a']);
    // no flush due yet: a new listener looks for itself
    expect(catchesUpWithNextFlush(subscribeB)).toBe(false);
    a.change();
    // a view mounted now (an upload row's bar): it catches up with the others' next redraw
    expect(catchesUpWithNextFlush(subscribeB)).toBe(true);
    subscribeB(() => heard.push('b'));
    clock += 100;
    vi.advanceTimersByTime(100);
    expect(heard.slice(1).sort()).toEqual(['a', 'b']);
    // outside a burst nothing is owed to a new listener, and a store not wrapped owes nothing
    a.change();
    busy = false;
    expect(catchesUpWithNextFlush(subscribeB)).toBe(false);
    subscribeB(() => heard.push('late'));
    vi.runAllTimers();
    expect(heard).toHaveLength(4);
    expect(catchesUpWithNextFlush(a.subscribe)).toBe(false);
  });

  it('tells its listeners whether the flush calling them came at once or with the interval', () => {
    const notifier = new BatchedNotifier(() => false, { intervalMs: 100, now: () => clock });
    const a = store();
    const b = store();
    const subscribeA = notifier.wrap(a.subscribe);
    const subscribeB = notifier.wrap(b.subscribe, () => true);
    const heard: string[] = [];
    subscribeA(() => heard.push(`a ${inFlushAtOnce(subscribeA)}`));
    subscribeB(() => heard.push(`b ${inFlushAtOnce(subscribeB)}`));
    // the burst's first change goes at once because the interval has passed, not because it
    // cannot wait; the next waits for the interval
    b.change();
    b.change();
    clock += 100;
    vi.advanceTimersByTime(100);
    expect(heard).toEqual(['b false', 'b false']);
    // a change that cannot wait takes the held one along, both told so
    b.change();
    a.change();
    expect(heard.slice(2).sort()).toEqual(['a true', 'b true']);
    expect(inFlushAtOnce(subscribeA)).toBe(false);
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
