// The timers the player runs on, injectable so tests can drive them by hand.

export interface PlayerClock {
  setInterval(callback: () => void, ms: number): number;
  clearInterval(id: number): void;
  requestFrame(callback: () => void): number;
  cancelFrame(id: number): void;
  /** Lets other work run between long steps. */
  yieldToEventLoop(): Promise<void>;
}

export const browserClock: PlayerClock = {
  setInterval: (callback, ms) => window.setInterval(callback, ms),
  clearInterval: (id) => window.clearInterval(id),
  requestFrame: (callback) => window.requestAnimationFrame(() => callback()),
  cancelFrame: (id) => window.cancelAnimationFrame(id),
  yieldToEventLoop: () => new Promise((resolve) => setTimeout(resolve, 0)),
};
