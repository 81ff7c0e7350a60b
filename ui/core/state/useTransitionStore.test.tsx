// The page's view of a store: every change reaches it, changes during a burst through a
// transition and others at once, and a change before the subscription is not lost.
import { act, render, renderHook } from '@testing-library/react';
import { Profiler, startTransition, useState } from 'react';
import { describe, expect, it } from 'vitest';
import { BatchedNotifier } from './batchedNotifier';
import { useTransitionStore } from './useTransitionStore';

/** A store of one number whose changes are heard by its subscribers. */
function numberStore(first: number) {
  let value = first;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next: number) {
      value = next;
      for (const listener of listeners) listener();
    },
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    listeners,
  };
}

describe('useTransitionStore', () => {
  it.each([
    // burst at each of four changes, changes that went through a transition
    [[false, false, false, false], 0],
    // the change that ends a burst renders at once
    [[true, true, true, false], 3],
    [[true, false, true, true], 3],
  ])('with bursts %j shows every change, %i of them through transitions', (bursts, expected) => {
    const store = numberStore(1);
    let burst = false;
    let transitions = 0;
    const startTransition = (update: () => void) => {
      transitions++;
      update();
    };
    const { result } = renderHook(() =>
      useTransitionStore(store.subscribe, store.get, () => burst, startTransition),
    );
    expect(result.current).toBe(1);
    for (const [i, inBurst] of bursts.entries()) {
      burst = inBurst;
      act(() => store.set(i + 2));
      expect(result.current).toBe(i + 2);
    }
    expect(transitions).toBe(expected);
  });

  it('draws a store as it stands outside a burst, and as last handed during one', () => {
    const store = numberStore(1);
    let burst = false;
    let value = 1;
    // a store whose notice is held back (as a batching notifier holds it) until `notify`
    const held = { get: () => value, notify: () => store.set(value) };
    const { result, rerender } = renderHook(() =>
      useTransitionStore(store.subscribe, held.get, () => burst),
    );
    value = 2;
    rerender();
    expect(result.current).toBe(2);
    // the burst's first change is heard; later changes are drawn only when handed over
    burst = true;
    value = 3;
    act(() => held.notify());
    value = 4;
    rerender();
    expect(result.current).toBe(3);
    act(() => held.notify());
    expect(result.current).toBe(4);
    // the burst ends: drawn as it stands again
    burst = false;
    act(() => held.notify());
    value = 5;
    rerender();
    expect(result.current).toBe(5);
  });

  it('keeps a change made between the first render and the subscription', () => {
    const store = numberStore(1);
    const subscribe = (listener: () => void) => {
      // the store moves on before the page listens
      store.set(7);
      return store.subscribe(listener);
    };
    const { result } = renderHook(() => useTransitionStore(subscribe, store.get, () => false));
    expect(result.current).toBe(7);
  });

  it.each([false, true])(
    'draws a view mounted with a burst %s once when the store has not moved',
    (inBurst) => {
      // a row whose upload bar appears mid-transfer: its subscription finds the figure it drew
      const store = numberStore(3);
      let commits = 0;
      const { result } = renderHook(
        () => useTransitionStore(store.subscribe, store.get, () => inBurst),
        {
          wrapper: ({ children }) => (
            <Profiler id="view" onRender={() => commits++}>
              {children}
            </Profiler>
          ),
        },
      );
      expect(result.current).toBe(3);
      expect(commits).toBe(1);
      act(() => store.set(4));
      // a change after it is drawn
      expect(result.current).toBe(4);
    },
  );

  it('hands React no update for a notice that changes nothing, so a transition draws the view in one commit', () => {
    // React keeps an update equal to the state and replays it with the view's next render;
    // when that render is another update's transition, the replay is a commit of its own
    const store = numberStore(1);
    let commits = 0;
    let setTick: (tick: number) => void = () => undefined;
    function View({ tick }: { tick: number }) {
      const value = useTransitionStore(store.subscribe, store.get, () => false);
      return <p data-testid="view">{`${value} ${tick}`}</p>;
    }
    function Parent() {
      const [tick, set] = useState(0);
      setTick = set;
      return <View tick={tick} />;
    }
    const { getByTestId } = render(
      <Profiler id="view" onRender={() => commits++}>
        <Parent />
      </Profiler>,
    );
    expect(commits).toBe(1);
    // a notice without a change (a store telling its listeners of a write of the same value)
    act(() => store.listeners.forEach((listener) => listener()));
    act(() => startTransition(() => setTick(1)));
    expect(getByTestId('view').textContent).toBe('1 1');
    expect(commits).toBe(2);
  });

  it('draws a view in its burst at once when a change that cannot wait brings the flush', () => {
    const store = numberStore(1);
    const notifier = new BatchedNotifier(() => true, { intervalMs: 1000, now: () => 0 });
    const subscribe = notifier.wrap(store.subscribe);
    let transitions = 0;
    const { result } = renderHook(() =>
      useTransitionStore(
        subscribe,
        store.get,
        () => true,
        (update) => {
          transitions++;
          update();
        },
      ),
    );
    // the burst's first change: the interval has passed, a transition
    act(() => store.set(2));
    expect(result.current).toBe(2);
    expect(transitions).toBe(1);
    // held for the next redraw
    act(() => store.set(3));
    expect(result.current).toBe(2);
    // another store's change that cannot wait flushes it: drawn at once, beside that change
    const urgent = numberStore(0);
    notifier.wrap(urgent.subscribe, () => false)(() => undefined);
    act(() => urgent.set(1));
    expect(result.current).toBe(3);
    expect(transitions).toBe(1);
  });

  it('stops listening when the page goes', () => {
    const store = numberStore(1);
    const { unmount } = renderHook(() =>
      useTransitionStore(store.subscribe, store.get, () => true),
    );
    expect(store.listeners.size).toBe(1);
    unmount();
    expect(store.listeners.size).toBe(0);
  });

  it('keeps a snapshot that is a function as the value, not as an update', () => {
    const first = () => 'first';
    const second = () => 'second';
    let current = first;
    const listeners = new Set<() => void>();
    const { result } = renderHook(() =>
      useTransitionStore(
        (listener) => {
          listeners.add(listener);
          return () => void listeners.delete(listener);
        },
        () => current,
        () => true,
      ),
    );
    expect(result.current).toBe(first);
    current = second;
    act(() => listeners.forEach((listener) => listener()));
    expect(result.current).toBe(second);
  });
});
