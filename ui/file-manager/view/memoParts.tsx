// Memoised parts of the page's frame: a page render for a transfer's next file draws only what
// shows the change. `memoWithHandlers` gives a part stable handlers that call the page's latest
// ones; `memoWhileClosed` skips a dialog that was closed and stays closed.
import { memo, useState, type ComponentType, type FunctionComponent } from 'react';
import { useLatest } from '../../core/state/useLatest';

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && Object.getPrototypeOf(value) === Object.prototype;

function sameShallow(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((k) => Object.is(a[k], b[k]));
}

/**
 * Props equal value by value; a plain object prop (built inline by the page, such as
 * `{ typeWord, entries }`) is equal when its own values are.
 */
export function sameProps(a: object, b: object): boolean {
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  const keys = Object.keys(x);
  if (keys.length !== Object.keys(y).length) return false;
  return keys.every(
    (k) =>
      Object.is(x[k], y[k]) ||
      (isPlainObject(x[k]) && isPlainObject(y[k]) && sameShallow(x[k], y[k])),
  );
}

type Handler = (...args: never[]) => unknown;

/**
 * The part drawn again only when a prop other than the named handlers changes. The handlers
 * it receives never change: each calls the page's latest one (an absent one stays absent).
 * Functions called while drawing (a label lookup) must not be named here.
 */
export function memoWithHandlers<P extends object>(
  Component: ComponentType<P>,
  handlers: readonly (keyof P)[],
): FunctionComponent<P> {
  const Inner = memo(Component, sameProps) as unknown as ComponentType<P>;
  function WithStableHandlers(props: P) {
    const latest = useLatest(props);
    const [stable] = useState(() => {
      const out: Partial<Record<keyof P, Handler>> = {};
      for (const key of handlers)
        out[key] = (...args: never[]) => (latest.current[key] as Handler | undefined)?.(...args);
      return out;
    });
    const given = { ...props } as Record<keyof P, unknown>;
    for (const key of handlers) if (props[key] !== undefined) given[key] = stable[key];
    return <Inner {...(given as P)} />;
  }
  WithStableHandlers.displayName = `Memo(${Component.displayName ?? Component.name})`;
  return WithStableHandlers;
}

/** The dialog, not drawn again while it was closed and stays closed. */
export function memoWhileClosed<P extends object>(
  Component: ComponentType<P>,
  isOpen: (props: P) => boolean,
): ComponentType<P> {
  return memo(Component, (a, b) => !isOpen(a) && !isOpen(b)) as unknown as ComponentType<P>;
}
