// Waiting on an answer from outside for a bounded time: a controller whose signal aborts once
// its time passes without a kick (or when an outer signal aborts), and a promise that gives way
// to its signal's abort at once, whatever the transfer underneath still does.

/** How an abort of `signal` ends a wait: its reason when that is an error. */
export const abortError = (signal: AbortSignal): Error =>
  signal.reason instanceof Error
    ? signal.reason
    : new DOMException('The wait was stopped.', 'AbortError');

/**
 * `promise`, or the abort's error (`reasonOf`) as soon as `signal` aborts, whichever comes
 * first. What the promise brings after an abort goes to `late` (to cancel a body that came
 * too late).
 */
export function untilAborted<T>(
  promise: Promise<T>,
  signal: AbortSignal,
  late?: (value: T) => void,
  reasonOf: (signal: AbortSignal) => Error = abortError,
): Promise<T> {
  if (signal.aborted) {
    void promise.then(
      (value) => late?.(value),
      () => undefined,
    );
    return Promise.reject(reasonOf(signal));
  }
  return new Promise<T>((resolve, reject) => {
    const stop = () => reject(reasonOf(signal));
    signal.addEventListener('abort', stop, { once: true });
    promise.then(
      (value) => {
        signal.removeEventListener('abort', stop);
        if (signal.aborted) late?.(value);
        else resolve(value);
      },
      (error: unknown) => {
        signal.removeEventListener('abort', stop);
        reject(signal.aborted ? reasonOf(signal) : error);
      },
    );
  });
}

export interface Deadline {
  signal: AbortSignal;
  /** Starts the time again (something came). */
  kick(): void;
  /** The wait is over: no abort follows from the time or the outer signal. */
  done(): void;
}

/**
 * A controller that aborts with `timeout()` once `seconds` pass without `kick`, and when
 * `outer` aborts, with `reasonOf(outer)`.
 */
export function deadline(
  seconds: number,
  timeout: () => Error,
  outer?: AbortSignal,
  reasonOf: (signal: AbortSignal) => Error = abortError,
): Deadline {
  const controller = new AbortController();
  const abort = (reason: Error) => {
    if (!controller.signal.aborted) controller.abort(reason);
  };
  let timer: ReturnType<typeof setTimeout> | undefined;
  const arm = () => {
    clearTimeout(timer);
    timer = setTimeout(() => abort(timeout()), seconds * 1000);
  };
  const onOuter = () => outer && abort(reasonOf(outer));
  if (outer?.aborted) onOuter();
  else outer?.addEventListener('abort', onOuter, { once: true });
  arm();
  return {
    signal: controller.signal,
    kick: arm,
    done() {
      clearTimeout(timer);
      outer?.removeEventListener('abort', onOuter);
    },
  };
}
