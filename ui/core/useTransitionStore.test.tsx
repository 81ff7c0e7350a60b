// The page's view of a store: every change reaches it, changes during a burst through a
// transition and others at once, and a change before the subscription is not lost.
import { act, renderHook } from '@testing-library/react';
import { Profiler } from 'react';
import { describe, expect, it } from 'vitest';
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
