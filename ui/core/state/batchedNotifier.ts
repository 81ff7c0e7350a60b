// Store changes handed to a page at most once per interval while a burst runs (a transfer
// changes its state for every file), and at once otherwise: the page draws a transfer about
// once a second however many files it moves, and a click still answers straight away.
import { PROGRESS_INTERVAL_MS } from './progressChannel';

/** How often views redraw while a device transfer runs: once a second, so an upload at a
 * device's own pace (a millisecond a request, about 9 s for 40 sounds) costs a few commits. */
export const TRANSFER_REDRAW_MS = 1000;

export type Subscribe = (listener: () => void) => () => void;

// the subscriptions made through a notifier, with the notifier and what tells whether a burst
// runs for them
const heldSubscriptions = new WeakMap<
  Subscribe,
  { notifier: BatchedNotifier; batching: () => boolean }
>();

/**
 * Whether a listener that subscribes now through `subscribe` is called with the burst's next
 * flush even if its store does not change (see `BatchedNotifier.wrap`).
 */
export function catchesUpWithNextFlush(subscribe: Subscribe): boolean {
  const held = heldSubscriptions.get(subscribe);
  return !!held && held.notifier.flushScheduled() && held.batching();
}

/**
 * Whether the listeners of `subscribe` are being called by a flush that a change which could
 * not wait brought (a burst's end, a Cancel): what they draw then goes with that change, in its
 * commit, rather than in a transition of its own.
 */
export const inFlushAtOnce = (subscribe: Subscribe): boolean =>
  heldSubscriptions.get(subscribe)?.notifier.flushingAtOnce ?? false;

export interface BatchedNotifierOptions {
  intervalMs?: number;
  /** Milliseconds since any fixed point; tests pass a fake clock. */
  now?: () => number;
}

export class BatchedNotifier {
  private readonly pending = new Set<() => void>();
  private lastFlush = -Infinity;
  /** A flush brought by a change that could not wait is calling its listeners. */
  flushingAtOnce = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly intervalMs: number;
  private readonly now: () => number;

  /** `batching` says whether a burst runs now; it is asked at every change. */
  constructor(
    private readonly batching: () => boolean,
    options: BatchedNotifierOptions = {},
  ) {
    this.intervalMs = options.intervalMs ?? PROGRESS_INTERVAL_MS;
    this.now = options.now ?? (() => performance.now());
  }

  /**
   * A `subscribe` for `useSyncExternalStore` whose listener hears the store through this
   * notifier. Listeners of every wrapped store are called together, so one flush is one commit.
   * `batching` tells, for this store's changes, whether a burst runs (the notifier's own by
   * default). A listener that subscribes while a burst's flush is due is called with it too:
   * a view mounted mid-burst (an upload row's bar) catches up with what changed since it was
   * drawn in the commit of the others, not in one of its own.
   */
  wrap(subscribe: Subscribe, batching: () => boolean = this.batching): Subscribe {
    const held: Subscribe = (listener) => {
      const unsubscribe = subscribe(() => this.changed(listener, batching));
      if (this.flushScheduled() && batching()) this.pending.add(listener);
      return () => {
        this.pending.delete(listener);
        unsubscribe();
      };
    };
    heldSubscriptions.set(held, { notifier: this, batching });
    return held;
  }

  /** Changes are held for a flush that is due. */
  flushScheduled(): boolean {
    return this.timer !== null;
  }

  private changed(listener: () => void, batching: () => boolean): void {
    this.pending.add(listener);
    if (!batching()) return this.flush(true);
    const wait = this.lastFlush + this.intervalMs - this.now();
    if (wait <= 0) this.flush(false);
    else this.timer ??= setTimeout(() => this.flush(false), wait);
  }

  private flush(atOnce: boolean): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.lastFlush = this.now();
    const listeners = [...this.pending];
    this.pending.clear();
    const outer = this.flushingAtOnce;
    this.flushingAtOnce = atOnce;
    try {
      for (const listener of listeners) listener();
    } finally {
      this.flushingAtOnce = outer;
    }
  }
}

/**
 * The one notifier of the views that draw a device transfer (the page that runs it, the device
 * job bar above every page): their changes held in the same interval reach them in one flush,
 * so they are drawn in one commit instead of one each.
 */
export const transferRedraws = new BatchedNotifier(() => false, {
  intervalMs: TRANSFER_REDRAW_MS,
});
