// How long the sharing page waits for the service, and how a wait is stopped: a request whose
// answer does not come within its time, or that the user stops, ends at once with a text that
// says so, and its signal ends the transfer underneath (the page's fetch or the host's).
import { deadline, untilAborted as waitUntilAborted } from '../../core/outside/deadline';

/** Seconds an answer of the service's JSON API may take, headers and body together. */
export const ANSWER_SECONDS = 30;
/** Seconds a download may go without a byte before it counts as stalled. */
export const STALL_SECONDS = 30;

/** The service did not answer within its time. */
export class SharingTimeoutError extends Error {
  constructor(readonly seconds: number) {
    super(`The sharing service did not answer within ${seconds} seconds. Try again.`);
    this.name = 'SharingTimeoutError';
  }
}

/** The user stopped the wait. */
export class SharingCancelledError extends Error {
  constructor() {
    super('Stopped before the sharing service answered.');
    this.name = 'SharingCancelledError';
  }
}

/** Aborts with a `SharingCancelledError` (the user's stop) or the given reason. */
export function abortWith(
  controller: AbortController,
  reason: Error = new SharingCancelledError(),
) {
  if (!controller.signal.aborted) controller.abort(reason);
}

/** Why the signal ended the wait: a time-out of ours, or else the user's stop. */
export const abortReason = (signal: AbortSignal): Error =>
  signal.reason instanceof SharingTimeoutError || signal.reason instanceof SharingCancelledError
    ? signal.reason
    : new SharingCancelledError();

/** `promise`, or the abort's reason as soon as `signal` aborts (see core's `untilAborted`). */
export const untilAborted = <T>(
  promise: Promise<T>,
  signal: AbortSignal,
  late?: (value: T) => void,
): Promise<T> => waitUntilAborted(promise, signal, late, abortReason);

/**
 * A controller that aborts with a `SharingTimeoutError` once `seconds` pass without `kick`
 * (each kick starts the time again), and when `outer` aborts, with its reason.
 */
export const watchedController = (seconds: number, outer?: AbortSignal) =>
  deadline(seconds, () => new SharingTimeoutError(seconds), outer, abortReason);
