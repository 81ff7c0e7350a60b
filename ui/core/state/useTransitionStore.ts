// A store's snapshot as React state that reaches the page through interruptible (transition)
// renders while a burst runs: a long redraw then gives timers, input and the device link turns
// between its slices instead of holding the thread for its whole length. The change that ends
// a burst and all others render at once, as `useSyncExternalStore` would.
import {
  startTransition as reactStartTransition,
  useEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import {
  catchesUpWithNextFlush,
  inFlushAtOnce,
  transferRedraws,
  type Subscribe,
} from './batchedNotifier';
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
  // the last state handed to React (rendered or still queued): a change that finds it is not
  // handed again. React keeps even an update it skips as equal, to replay it with the next
  // render of this view; a view drawn by another update's render (a transition) then comes
  // back for a render of its own, an extra commit that draws nothing.
  const queued = useRef(heard);
  // asked at each change, so a new function at every render does not subscribe again
  const latest = useLatest({ inBurst, startTransition });
  useEffect(() => {
    // the change that ends a burst renders at once, the ones inside it in transitions (what
    // starts a burst, a queue's rows and its Cancel, is drawn by the render that reads it live)
    const update = (subscribing = false) => {
      const next = { value: getSnapshot(), midBurst: latest.current.inBurst() };
      const last = queued.current;
      // nothing new: no update at all (a subscription made again looks once more, and finding
      // the value it drew, costs no commit, however the burst stands)
      if (Object.is(last.value, next.value) && (subscribing || last.midBurst === next.midBurst))
        return;
      queued.current = next;
      const hear = () => setHeard(next);
      // a view whose burst goes on is drawn at once beside a change that cannot wait (the job
      // bar's figure in the commit of the page's end), not in a commit after it
      if (next.midBurst && !inFlushAtOnce(subscribe)) latest.current.startTransition(hear);
      else hear();
    };
    // a change between the first render and this subscription: looked for now, or, through a
    // notifier holding a burst's changes, with its next flush (the listener's first call)
    let catchingUp = catchesUpWithNextFlush(subscribe);
    const unsubscribe = subscribe(() => {
      const first = catchingUp;
      catchingUp = false;
      update(first);
    });
    if (!catchingUp) update(true);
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
