// Lets a view read only the part of the editor's value it shows: it re-renders when that part
// changes, not on every change of the document (a keystroke in the name leaves the rows alone).
import { createContext, useContext, useRef, useState, useSyncExternalStore } from 'react';
import { Listeners } from '../../core';

export interface EditorSubscription<V> {
  /** The value of the provider's last render (the same function for the subscription's life). */
  read(): V;
  /** Takes the value of the provider's render, before its children render. */
  update(value: V): void;
  subscribe(listener: () => void): () => void;
  /** Tells the subscribers that `current` changed (after the provider's render is committed). */
  publish(): void;
}

export function createEditorSubscription<V>(initial: V): EditorSubscription<V> {
  const listeners = new Listeners();
  let current = initial;
  return {
    read: () => current,
    update(value) {
      current = value;
    },
    subscribe: listeners.subscribe,
    publish() {
      listeners.notify();
    },
  };
}

/** Equal when both are the same, or plain objects or arrays whose members are the same. */
export function shallowEqual(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Object.getPrototypeOf(a) !== Object.getPrototypeOf(b)) return false;
  if (Object.getPrototypeOf(a) !== Object.prototype && !Array.isArray(a)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  return keys.every((k) => Object.prototype.hasOwnProperty.call(y, k) && Object.is(x[k], y[k]));
}

export const EditorSubscriptionContext = createContext<EditorSubscription<unknown> | null>(null);

/**
 * The part of the provider's value `select` picks; the caller re-renders only when the pick
 * differs (`shallowEqual` by default: an object of picked members compares member by member).
 */
export function useSubscribedSelector<V, T>(
  select: (value: V) => T,
  equal: (a: T, b: T) => boolean = shallowEqual,
): T {
  const subscription = useContext(EditorSubscriptionContext) as EditorSubscription<V> | null;
  if (!subscription) throw new Error('useMultisample must be used within MultisampleProvider');
  const cache = useRef<{ source: V; select: (value: V) => T; picked: T } | null>(null);
  const snapshot = () => {
    const source = subscription.read();
    const last = cache.current;
    if (last && last.source === source && last.select === select) return last.picked;
    const next = select(source);
    const picked = last && equal(last.picked, next) ? last.picked : next;
    cache.current = { source, select, picked };
    return picked;
  };
  return useSyncExternalStore(subscription.subscribe, snapshot, snapshot);
}

/** `value`, or the object of an earlier render when every member is still the same. */
export function useShallowStable<T extends object>(value: T): T {
  const [kept, setKept] = useState(value);
  if (shallowEqual(kept, value)) return kept;
  setKept(value);
  return value;
}
