// The one shape of state watched from outside React: a set of listeners told of a change, and a
// store that holds a value and tells its listeners when the value changes.
import { useSyncExternalStore } from 'react';

export type Unsubscribe = () => void;

export interface ListenersOptions {
  /** Hears a listener's failure; the listeners after it are still told. Without it, it throws. */
  onError?: (error: unknown) => void;
}

/** Listeners told in the order they subscribed; one that subscribes while they are told waits for the next change. */
export class Listeners<A extends unknown[] = []> {
  private readonly set = new Set<(...args: A) => unknown>();

  constructor(private readonly options: ListenersOptions = {}) {}

  /** Adds `listener`; answers the function that removes it. */
  subscribe = (listener: (...args: A) => unknown): Unsubscribe => {
    this.set.add(listener);
    return () => void this.set.delete(listener);
  };

  get size(): number {
    return this.set.size;
  }

  /** Tells every listener subscribed when the call began. */
  notify(...args: A): void {
    for (const listener of [...this.set]) {
      if (!this.options.onError) listener(...args);
      else this.guarded(() => listener(...args));
    }
  }

  /** Tells every listener and waits for what each answers (a failure goes to `onError`). */
  async settle(...args: A): Promise<void> {
    await Promise.all([...this.set].map((listener) => this.guarded(async () => listener(...args))));
  }

  private guarded<R>(call: () => R): R | undefined {
    const fail = (error: unknown) => {
      if (!this.options.onError) throw error;
      this.options.onError(error);
      return undefined;
    };
    try {
      const answer = call();
      return answer instanceof Promise ? (answer.catch(fail) as R) : answer;
    } catch (error) {
      return fail(error);
    }
  }
}

export interface ValueStore<T> {
  get(): T;
  /** Takes `next`; listeners are told unless it is the value held already. */
  set(next: T): void;
  update(change: (current: T) => T): void;
  subscribe(listener: () => void): Unsubscribe;
}

export function createValueStore<T>(initial: T): ValueStore<T> {
  let value = initial;
  const listeners = new Listeners();
  const set = (next: T) => {
    if (Object.is(next, value)) return;
    value = next;
    listeners.notify();
  };
  return {
    get: () => value,
    set,
    update: (change) => set(change(value)),
    subscribe: listeners.subscribe,
  };
}

/** The store's value in a component, which re-renders when it changes. */
export function useValueStore<T>(store: Pick<ValueStore<T>, 'get' | 'subscribe'>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}
