// Waiting in tests for a state a store reaches, told by the store itself: the condition is
// checked now and after every change the store reports, never on a timer, so a slow machine
// waits longer and a fast one does not skip ahead. A state that never comes fails the test by
// its time limit, with `what` saying what did not come.

/** Anything that reports its changes: a listener called after each, and a way to stop. */
export type Subscribe = (listener: () => void) => () => void;

export function whenState(subscribe: Subscribe, holds: () => boolean): Promise<void> {
  if (holds()) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = subscribe(() => {
      if (!holds()) return;
      stop();
      resolve();
    });
  });
}
