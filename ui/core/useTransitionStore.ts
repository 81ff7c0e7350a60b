// A store's snapshot as React state that reaches the page through interruptible (transition)
// renders while a burst runs: a long redraw then gives timers, input and the device link turns
// between its slices instead of holding the thread for its whole length. The change that ends
// a burst and all others render at once, as `useSyncExternalStore` would.
import { startTransition as reactStartTransition, useEffect, useMemo, useState } from 'react';
import { transferRedraws, type Subscribe } from './batchedNotifier';
import type { ProgressChannel } from './progressChannel';
import { useLatest } from './useLatest';

export function useTransitionStore<T>(
  subscribe: Subscribe,
  getSnapshot: () => T,
  /** Whether a burst runs now; asked at every change. */
  inBurst: () => boolean,
  startTransition: (update: () => void) => void = reactStartTransition,
): T {
  // the last change heard, and whether it came inside a burst: those renders show the value
  // they were handed; any other render reads the store as it is now, as `useSyncExternalStore`
  // does (a store whose change a batching notifier still holds back is drawn as it stands)
  const [heard, setHeard] = useState(() => ({ value: getSnapshot(), midBurst: false }));
  // asked at each change, so a new function at every render does not subscribe again
  const latest = useLatest({ inBurst, startTransition });
  useEffect(() => {
    // the change that ends a burst renders at once, the ones inside it in transitions (what
    // starts a burst, a queue's rows and its Cancel, is drawn by the render that reads it live)
    const update = (subscribing = false) => {
      const next = { value: getSnapshot(), midBurst: latest.current.inBurst() };
      // nothing new: no render (a subscription made again looks once more, and finding the
      // value it drew, costs no commit, however the burst stands)
      const hear = () =>
        setHeard((last) =>
          Object.is(last.value, next.value) && (subscribing || last.midBurst === next.midBurst)
            ? last
            : next,
        );
      if (next.midBurst) latest.current.startTransition(hear);
      else hear();
    };
    const unsubscribe = subscribe(() => update());
    // a change between the first render and this subscription
    update(true);
    return unsubscribe;
  }, [subscribe, getSnapshot, latest]);
  return heard.midBurst ? heard.value : getSnapshot();
}

/**
 * A transfer's progress figure for the view that shows it: heard with the transfer's other
 * redraws (`transferRedraws`), so the figure moves in the commits that draw the page anyway.
 */
export function useTransferProgress<T>(channel: ProgressChannel<T>): T {
  const subscribe = useMemo(() => transferRedraws.wrap(channel.subscribe, always), [channel]);
  return useTransitionStore(subscribe, channel.get, always);
}
const always = () => true;
