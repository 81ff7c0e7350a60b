// Listeners and the value store: who is told, in which order, what a failing listener does to
// the others, and a component that follows a store.
import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { createValueStore, Listeners, useValueStore } from './valueStore';

describe('Listeners', () => {
  it('tells those subscribed when a change begins, in order, with its arguments', () => {
    const listeners = new Listeners<[number]>();
    const heard: string[] = [];
    const stopA = listeners.subscribe((n) => heard.push(`a${n}`));
    listeners.subscribe((n) => {
      heard.push(`b${n}`);
      // one that subscribes while the others are told hears the next change
      if (n === 1) listeners.subscribe((m) => heard.push(`c${m}`));
    });
    listeners.notify(1);
    stopA();
    listeners.notify(2);
    expect(heard).toEqual(['a1', 'b1', 'b2', 'c2']);
    expect(listeners.size).toBe(2);
  });

  it('hands a failure to onError and still tells the rest; without onError it throws', () => {
    const failures: unknown[] = [];
    const guarded = new Listeners({ onError: (error) => failures.push(error) });
    const plain = new Listeners();
    let told = 0;
    for (const listeners of [guarded, plain]) {
      listeners.subscribe(() => {
        throw new Error('broken view');
      });
      listeners.subscribe(() => void (told += 1));
    }
    guarded.notify();
    expect(failures).toEqual([new Error('broken view')]);
    expect(told).toBe(1);
    expect(() => plain.notify()).toThrow('broken view');
  });

  it('settles once every listener has finished; a rejection goes to onError', async () => {
    const failures: unknown[] = [];
    const listeners = new Listeners<[string]>({ onError: (error) => failures.push(error) });
    const finished: string[] = [];
    listeners.subscribe(async (id) => {
      await Promise.resolve();
      await Promise.resolve();
      finished.push(`slow ${id}`);
    });
    listeners.subscribe(async () => Promise.reject(new Error('cache gone')));
    listeners.subscribe((id) => void finished.push(`quick ${id}`));
    await listeners.settle('12');
    expect(finished.sort()).toEqual(['quick 12', 'slow 12']);
    expect(failures).toEqual([new Error('cache gone')]);
  });
});

describe('createValueStore', () => {
  it('tells its listeners of a new value, not of the value it holds', () => {
    const store = createValueStore({ tab: 'KICK' });
    let told = 0;
    store.subscribe(() => void (told += 1));
    const held = store.get();
    store.set(held);
    expect(told).toBe(0);
    store.update((value) => ({ ...value, tab: 'SNARE' }));
    expect([told, store.get()]).toEqual([1, { tab: 'SNARE' }]);
  });

  it('re-renders a component that follows it, and stops once it unmounts', () => {
    const store = createValueStore(1);
    let renders = 0;
    const view = renderHook(() => {
      renders += 1;
      return useValueStore(store);
    });
    expect(view.result.current).toBe(1);
    act(() => store.set(2));
    expect(view.result.current).toBe(2);
    const rendered = renders;
    view.unmount();
    act(() => store.set(3));
    expect(renders).toBe(rendered);
  });
});
