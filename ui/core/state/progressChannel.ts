// A progress value published at most once per interval: transfers report every request, a page
// shows the figure a few times a second, so per-request work stays out of rendering.
import { Listeners } from './valueStore';

export const PROGRESS_INTERVAL_MS = 100;

export interface ProgressChannelOptions {
  intervalMs?: number;
  /** Milliseconds since any fixed point; tests pass a fake clock. */
  now?: () => number;
}

export class ProgressChannel<T> {
  private value: T;
  private latest: T;
  private lastPublished = -Infinity;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly listeners = new Listeners();
  private readonly intervalMs: number;
  private readonly now: () => number;

  constructor(initial: T, options: ProgressChannelOptions = {}) {
    this.value = initial;
    this.latest = initial;
    this.intervalMs = options.intervalMs ?? PROGRESS_INTERVAL_MS;
    this.now = options.now ?? (() => performance.now());
  }

  get = (): T => this.value;

  subscribe = this.listeners.subscribe;

  /** A new figure: published now when the last one is old enough, else once the interval ends. */
  update(value: T): void {
    this.latest = value;
    if (Object.is(value, this.value) && this.timer === null) return;
    const wait = this.lastPublished + this.intervalMs - this.now();
    if (wait <= 0) this.publish();
    else this.timer ??= setTimeout(() => this.publish(), wait);
  }

  /** Publishes at once (a start or an end), dropping a figure still waiting. */
  set(value: T): void {
    this.latest = value;
    this.publish();
  }

  private publish(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.lastPublished = this.now();
    if (Object.is(this.latest, this.value)) return;
    this.value = this.latest;
    this.listeners.notify();
  }
}
