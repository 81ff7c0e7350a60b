// The device's one writer at a time. A long device job (a restore, a set load, the file
// manager's upload queue) holds the gate for its whole run; a job started meanwhile waits or
// is refused with a text naming the running one, and a single write outside any job is
// refused while a job holds it. Writes of the holding job, and of parts run inside it, pass.
import { Listeners } from '../../core/state/valueStore';

import { KindedError } from '../../core/diagnostics/errors';

export interface DeviceJobProgress {
  message: string;
  /** Items (or bytes) done of `total`, when the job can count them. */
  done?: number;
  total?: number;
  /**
   * The job waits for the user's answer to a question on the screen: nothing is being done with
   * the device, and the question's own buttons are its way out (no Cancel beside them).
   */
  asking?: boolean;
}

/** What a job says while a question of its own waits for the user, before it writes. */
export const ANSWER_AWAITED: DeviceJobProgress = {
  message: 'Waiting for your answer before writing...',
  asking: true,
};

/** What a screen shows of the running job. */
export interface DeviceJobView {
  id: number;
  /** The job as a sentence names it: "the restore". */
  name: string;
  /** The part running inside it, when one does (the backup a set load runs first). */
  part: string | null;
  progress: DeviceJobProgress | null;
  cancellable: boolean;
  /** Cancel was asked for; the job stops at its next step. */
  cancelling: boolean;
}

export interface DeviceGateState {
  job: DeviceJobView | null;
  /** Names of the jobs waiting for the gate, first in line first. */
  waiting: string[];
}

/** A job holding the gate, as its work sees it. */
export interface DeviceJob {
  readonly id: number;
  readonly name: string;
  /** Aborted when the job is cancelled, from whichever screen. */
  readonly signal: AbortSignal;
  report(progress: DeviceJobProgress | null): void;
  /** What a cancelled job did before it stopped, told where the user is when it ends. */
  conclude(outcome: string): void;
  /**
   * The job ended without doing what it was asked, and its own screen says why (a failure it
   * reports rather than throws): its end is not `completed`.
   */
  fellShort(): void;
}

export interface DeviceJobOptions {
  /** When another job holds the gate: wait for it, or refuse at once (the default). */
  whenBusy?: 'wait' | 'refuse';
  /** A job that holds the gate now: this one runs as its part, without waiting. */
  within?: Pick<DeviceJob, 'id' | 'name'> | null;
  /** Told, once, the name of the job this one has to wait behind. */
  onWait?: (holder: string) => void;
  /** What Cancel does besides aborting the job's signal. */
  onCancel?: () => void;
  /** Whether the job can be cancelled from outside (default: when it has `onCancel`). */
  cancellable?: boolean;
  /**
   * Other jobs whose cancelled outcome this one makes untrue once it wrote to the device or
   * completed (a factory reset's for a sample clearing's "5 are still on the device"). A job
   * always does so for an earlier run of its own name.
   */
  supersedes?: readonly string[];
  /** Gives up waiting for the gate when aborted. */
  signal?: AbortSignal;
}

/** How a job ended, for views that follow what other tools wrote. */
export interface DeviceJobEnd {
  id: number;
  name: string;
  /** Writes the job (and its parts) sent; a failed write counts, it may have changed the device. */
  writes: number;
  /** Whether it was cancelled, and what it said it had done by then (null when it said nothing). */
  cancelled: boolean;
  outcome: string | null;
  /** It did all it was asked: not cancelled, no failure thrown or reported (`fellShort`). */
  completed: boolean;
  /** Its own name and the jobs it `supersedes`: what their cancelled outcomes said is past. */
  supersedes: string[];
}

export const WAIT_CANCELLED_TEXT = 'Cancelled';

const capital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** The line shown while a job waits: "Waiting for the restore to finish...". */
export function waitingText(holder: string): string {
  return `Waiting for ${holder} to finish...`;
}

/** The refusal of a write or job while `holder` runs. */
export function busyText(holder: string, cancelling = false, cancellable = true): string {
  if (cancelling) return `${capital(holder)} is stopping. Try again in a moment.`;
  return cancellable
    ? `${capital(holder)} is using the device. Wait for it to finish, or cancel it in the bar at the top of the window, then try again.`
    : `${capital(holder)} is using the device. Wait for it to finish, then try again.`;
}

/** A write or job refused because another job holds the device. */
export class DeviceBusyError extends Error {
  override name = 'DeviceBusyError';
  readonly kind = 'busy';
  constructor(
    readonly holder: string,
    message: string,
  ) {
    super(message);
  }
}

export function isDeviceBusyError(error: unknown): error is DeviceBusyError {
  return error instanceof Error && error.name === 'DeviceBusyError';
}

interface JobRecord {
  job: DeviceJob;
  abort: AbortController;
  onCancel?: () => void;
  cancellable: boolean;
  writes: number;
  outcome: string | null;
  supersedes: readonly string[];
  /** Whether its work threw or it reported falling short. */
  fellShort: boolean;
}

interface Waiter {
  name: string;
  /** Hands the gate over: pushes the waiter's record at once. */
  grant: () => void;
}

export class DeviceWriteGate {
  /** The holder first, then the parts running inside it, innermost last. */
  private stack: JobRecord[] = [];
  private queue: Waiter[] = [];
  private plainWrites = 0;
  private progress: DeviceJobProgress | null = null;
  private cancelling = false;
  private nextId = 1;
  private state: DeviceGateState = { job: null, waiting: [] };
  private lastChangeUrgent = false;
  private readonly listeners = new Listeners();
  private readonly endListeners = new Listeners<[DeviceJobEnd]>({
    onError: (error) =>
      console.warn('[DeviceWriteGate] A view could not follow a finished job:', error),
  });

  getState = (): DeviceGateState => this.state;

  subscribe = this.listeners.subscribe;

  /**
   * Whether a view may draw the last change a little later, with others: any change but a
   * Cancel, which the user waits to see answered (a job's progress, start, end and waiters are
   * drawn with the transfer's redraws, a few times a second).
   */
  changeCanWait = (): boolean => !this.lastChangeUrgent;

  /** Follows the end of every job that held the gate (parts end with their holder). */
  onJobEnd(listener: (end: DeviceJobEnd) => void): () => void {
    return this.endListeners.subscribe(listener);
  }

  /** The name of the job holding the gate, or null. */
  holderName(): string | null {
    return this.stack[0]?.job.name ?? null;
  }

  /** What a write or job started now is refused with, or null while the gate is free. */
  refusal(): string | null {
    return this.stack.length > 0 ? this.busyError().message : null;
  }

  /**
   * Runs `work` holding the gate. The gate is free again once `work` has settled, however it
   * ended (success, failure or cancel), never earlier.
   */
  async run<T>(
    name: string,
    work: (job: DeviceJob) => Promise<T>,
    options: DeviceJobOptions = {},
  ): Promise<T> {
    const within = options.within ? this.recordOf(options.within) : undefined;
    const record = within ? this.push(name, options) : await this.acquire(name, options);
    try {
      return await work(record.job);
    } catch (error) {
      record.fellShort = true;
      throw error;
    } finally {
      this.pop(record);
    }
  }

  /** A single write outside any job: refused while a job holds the gate. */
  async writeAlone<T>(write: () => Promise<T>): Promise<T> {
    const holder = this.stack[0] ?? null;
    if (holder) throw this.busyError();
    const next = this.queue[0];
    if (next) throw new DeviceBusyError(next.name, busyText(next.name));
    this.plainWrites++;
    try {
      return await write();
    } finally {
      this.plainWrites--;
      if (this.plainWrites === 0) this.grantNext();
    }
  }

  /** A write of `job`: passes while it (or the job it is a part of) holds the gate. */
  async writeAs<T>(job: DeviceJob, write: () => Promise<T>): Promise<T> {
    const record = this.recordOf(job);
    if (!record) {
      const holder = this.stack[0];
      throw holder
        ? this.busyError()
        : new Error(`${capital(job.name)} has ended: it no longer writes to the device.`);
    }
    this.stack[0].writes++;
    return write();
  }

  /** Cancels the running job and its parts (innermost first); true when there was one to cancel. */
  cancel(): boolean {
    if (this.stack.length === 0 || !this.stack.some((r) => r.cancellable)) return false;
    this.cancelling = true;
    for (const record of [...this.stack].reverse()) {
      record.abort.abort();
      try {
        record.onCancel?.();
      } catch (error) {
        console.warn('[DeviceWriteGate] A job could not be cancelled:', error);
      }
    }
    this.publish(true);
    return true;
  }

  private recordOf(job: Pick<DeviceJob, 'id' | 'name'>): JobRecord | undefined {
    return this.stack.find((r) => r.job === job);
  }

  private busyError(): DeviceBusyError {
    const holder = this.stack[0];
    const cancellable = this.stack.some((r) => r.cancellable);
    return new DeviceBusyError(
      holder.job.name,
      busyText(holder.job.name, this.cancelling, cancellable),
    );
  }

  /** Takes the gate for a new job; the record is pushed the moment the gate is handed over. */
  private acquire(name: string, options: DeviceJobOptions): Promise<JobRecord> {
    if (this.stack.length === 0 && this.plainWrites === 0 && this.queue.length === 0)
      return Promise.resolve(this.push(name, options));
    if (this.stack.length > 0 && options.whenBusy !== 'wait')
      return Promise.reject(this.busyError());
    if (options.signal?.aborted)
      return Promise.reject(new KindedError('cancelled', WAIT_CANCELLED_TEXT));
    return new Promise<JobRecord>((resolve, reject) => {
      const waiter: Waiter = {
        name,
        grant: () => {
          options.signal?.removeEventListener('abort', giveUp);
          resolve(this.push(name, options));
        },
      };
      const giveUp = () => {
        this.queue = this.queue.filter((w) => w !== waiter);
        this.publish();
        reject(new KindedError('cancelled', WAIT_CANCELLED_TEXT));
      };
      options.signal?.addEventListener('abort', giveUp, { once: true });
      this.queue.push(waiter);
      // Only a job holding the gate is worth naming: single writes end within a request or two.
      const holder = this.stack[0] ?? null;
      if (holder) options.onWait?.(holder.job.name);
      this.publish();
    });
  }

  private push(name: string, options: DeviceJobOptions): JobRecord {
    const abort = new AbortController();
    const job: DeviceJob = {
      id: this.nextId++,
      name,
      signal: abort.signal,
      report: (progress) => {
        if (!this.recordOf(job)) return;
        this.progress = progress;
        // a question on screen is drawn at once: the bar never lags behind it still working
        this.publish(progress?.asking === true);
      },
      // a part speaks for the whole job: its holder's end carries the text
      conclude: (outcome) => {
        if (this.recordOf(job)) this.stack[0].outcome = outcome;
      },
      fellShort: () => {
        const own = this.recordOf(job);
        if (own) own.fellShort = true;
      },
    };
    const record: JobRecord = {
      job,
      abort,
      onCancel: options.onCancel,
      cancellable: options.cancellable ?? options.onCancel !== undefined,
      writes: 0,
      outcome: null,
      supersedes: options.supersedes ?? [],
      fellShort: false,
    };
    if (this.stack.length === 0) {
      this.progress = null;
      this.cancelling = false;
    }
    this.stack.push(record);
    this.publish();
    return record;
  }

  private pop(record: JobRecord): void {
    const at = this.stack.indexOf(record);
    if (at < 0) return;
    // A part that outlives its holder's turn goes with it; a holder takes its parts along.
    const gone = this.stack.splice(at);
    if (this.stack.length > 0) {
      this.publish();
      return;
    }
    const cancelled = this.cancelling;
    this.progress = null;
    this.cancelling = false;
    const holder = gone[0];
    // a job that ended must not look running: its end is drawn at once, not with a later redraw
    this.publish(true);
    const end: DeviceJobEnd = {
      id: holder.job.id,
      name: holder.job.name,
      writes: holder.writes,
      cancelled,
      outcome: holder.outcome,
      completed: !cancelled && !holder.fellShort,
      supersedes: [holder.job.name, ...holder.supersedes],
    };
    this.endListeners.notify(end);
    if (this.plainWrites === 0) this.grantNext();
  }

  private grantNext(): void {
    if (this.stack.length > 0) return;
    // The waiter's record is pushed inside `grant`, so nobody can slip in before it runs.
    this.queue.shift()?.grant();
  }

  private publish(urgent = false): void {
    this.lastChangeUrgent = urgent;
    const holder = this.stack[0];
    const part = this.stack.length > 1 ? this.stack[this.stack.length - 1].job.name : null;
    this.state = {
      job: holder
        ? {
            id: holder.job.id,
            name: holder.job.name,
            part,
            progress: this.progress,
            cancellable: this.stack.some((r) => r.cancellable) && !this.progress?.asking,
            cancelling: this.cancelling,
          }
        : null,
      waiting: this.queue.map((w) => w.name),
    };
    this.listeners.notify();
  }
}
