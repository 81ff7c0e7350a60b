// Marks the page's timers, so a test can tell which timer a message was sent from (its delay
// and its number among all the page has set) instead of reading a clock a busy machine slows.

/** A page timer as `window.__timerTags` names it. */
export interface TimerTag {
  number: number;
  delay: number;
}

/** What a message was sent or received under: the timer running it, if any, and how many
 * timers had been set by then. */
export interface TimerMark {
  timer: TimerTag | null;
  timersSet: number;
}

/**
 * Wraps the page's `setTimeout`; from then on `window.__timerTags` holds the count of timers
 * set and the timer whose callback is running (null between them). Set up once per page.
 */
export const TIMER_TAGS = `(() => {
  if (window.__timerTags) return;
  const tags = { set: 0, firing: null };
  window.__timerTags = tags;
  const setTimer = window.setTimeout.bind(window);
  window.setTimeout = (fn, delay, ...rest) => {
    if (typeof fn !== 'function') return setTimer(fn, delay, ...rest);
    const timer = { number: ++tags.set, delay: Number(delay) || 0 };
    return setTimer((...args) => {
      const outer = tags.firing;
      tags.firing = timer;
      try {
        return fn(...args);
      } finally {
        tags.firing = outer;
      }
    }, delay, ...rest);
  };
})();`;
