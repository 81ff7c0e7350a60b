// A device that answers within the same task (the emulator, a fast link, replies already
// waiting) would run a whole transfer as one unbroken chain of promise jobs, and the page's
// timers, input and drawing would wait for its end. A long run of requests gives them a turn
// once per slice instead.
import { nextTask } from '../../host';

/** Longest stretch of requests between two turns of the page's other tasks. */
export const TASK_SLICE_MS = 40;

export interface TaskSlicesOptions {
  sliceMs?: number;
  /** Milliseconds since any fixed point; tests pass a fake clock. */
  now?: () => number;
  /** How a turn is given; tests count them. */
  yieldTask?: () => Promise<void>;
}

export class TaskSlices {
  private sliceStart: number;
  private readonly sliceMs: number;
  private readonly now: () => number;
  private readonly yieldTask: () => Promise<void>;

  constructor(options: TaskSlicesOptions = {}) {
    this.sliceMs = options.sliceMs ?? TASK_SLICE_MS;
    this.now = options.now ?? (() => performance.now());
    this.yieldTask = options.yieldTask ?? nextTask;
    this.sliceStart = this.now();
  }

  /** A turn to wait for once the slice is used up, else null: a request inside it costs nothing. */
  due(): Promise<void> | null {
    if (this.now() - this.sliceStart < this.sliceMs) return null;
    return this.yieldTask().then(() => {
      this.sliceStart = this.now();
    });
  }
}
