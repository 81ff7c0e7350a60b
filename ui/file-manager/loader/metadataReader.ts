// Reads the sample records of listed rows in the background, one at a time, by priority: the rows
// of the tab in view first, then rows without a record, then cached records checked against the
// device. User actions pause the background lanes; a tab waiting for its rows is woken as they arrive.
import type { CachedFileEntry } from '../../device';

export interface MetadataReaderHost {
  /** Reads a row's record from the device and shows it. */
  read(row: CachedFileEntry): Promise<void>;
  /** Checks a cached row's record against the device, showing it when it changed. */
  check(row: CachedFileEntry): Promise<void>;
  /** The row as shown now: its record may have come in meanwhile. */
  current(nodeId: number): CachedFileEntry | undefined;
  /** Whether the device can be read now. */
  canRead(): boolean;
  /** Rows without a record are being read. */
  readingStarted(): void;
  /** Every row without a record has been read (or there was none). */
  readingDone(): Promise<void>;
  /** Every cached record has been checked. */
  checkingDone(): Promise<void>;
}

type Lane = 'tab' | 'missing' | 'check';

interface Waiter {
  left: Set<number>;
  wake: () => void;
}

export class MetadataReader {
  private tab: CachedFileEntry[] = [];
  private missing: CachedFileEntry[] = [];
  private checks: CachedFileEntry[] = [];
  /** Open pauses: user actions under way. */
  private pauses = 0;
  private running = false;
  /** The node being read now. */
  private reading: number | null = null;
  /** The missing lane has rows, or had since the listing, and its end is not reported yet. */
  private missingOpen = false;
  /** Tells one listing's reading from the next: a run of an older one stops. */
  private epoch = 0;
  private readonly waiters = new Set<Waiter>();

  constructor(private readonly host: MetadataReaderHost) {}

  /** Rows without a record, or with a cached one to check, wait to be read. */
  get hasWork(): boolean {
    return this.tab.length > 0 || this.missing.length > 0 || this.checks.length > 0;
  }

  get paused(): boolean {
    return this.pauses > 0;
  }

  /** A new listing: its rows without a record, then its cached records to check. */
  start(missing: CachedFileEntry[], checks: CachedFileEntry[]): void {
    this.missing = [...missing];
    this.checks = [...checks];
    this.missingOpen = true;
    if (this.missing.length > 0 && this.host.canRead()) this.host.readingStarted();
    this.kick();
  }

  /** Forgets every lane (the device went away); a waiting tab is woken. */
  clear(): void {
    this.epoch++;
    this.tab = [];
    this.missing = [];
    this.checks = [];
    this.pauses = 0;
    this.missingOpen = false;
    this.wakeAll();
  }

  /** A user action starts: the background lanes wait after the read under way. */
  pause(): void {
    this.pauses++;
  }

  /** A user action ended: once none is open, the background lanes go on. */
  resume(): void {
    this.pauses = Math.max(0, this.pauses - 1);
    if (this.pauses === 0) this.kick();
  }

  /**
   * Reads these rows before anything else, pause or not (they are the ones the user looks at);
   * resolves once each has been read, or the device went away.
   */
  readFirst(rows: CachedFileEntry[]): Promise<void> {
    const ids = new Set(rows.map((row) => row.nodeId));
    if (ids.size === 0) return Promise.resolve();
    this.missing = this.missing.filter((row) => !ids.has(row.nodeId));
    const queued = new Set(this.tab.map((row) => row.nodeId));
    const left = new Set(ids);
    // a row being read now wakes this tab as it arrives: it is not read twice
    if (this.reading !== null) queued.add(this.reading);
    this.tab.push(...rows.filter((row) => !queued.has(row.nodeId)));
    const woken = new Promise<void>((wake) => this.waiters.add({ left, wake }));
    this.kick();
    return woken;
  }

  private next(): { row: CachedFileEntry; lane: Lane } | null {
    const tab = this.tab.shift();
    if (tab) return { row: tab, lane: 'tab' };
    if (this.pauses > 0) return null;
    const missing = this.missing.shift();
    if (missing) return { row: missing, lane: 'missing' };
    const check = this.checks.shift();
    return check ? { row: check, lane: 'check' } : null;
  }

  private kick(): void {
    if (!this.running) void this.run();
  }

  private async run(): Promise<void> {
    this.running = true;
    const epoch = this.epoch;
    const over = () => epoch !== this.epoch || !this.host.canRead();
    try {
      for (;;) {
        if (over()) {
          this.tab = [];
          this.wakeAll();
          return;
        }
        if (this.missingOpen && this.pauses === 0 && this.tab.length + this.missing.length === 0) {
          this.missingOpen = false;
          await this.host.readingDone();
          continue;
        }
        const job = this.next();
        if (!job) return;
        this.reading = job.row.nodeId;
        try {
          await this.readJob(job.row, job.lane);
        } finally {
          this.reading = null;
        }
        this.arrived(job.row.nodeId);
        if (job.lane === 'check' && this.checks.length === 0 && !over())
          await this.host.checkingDone();
      }
    } finally {
      this.running = false;
    }
  }

  private readJob(row: CachedFileEntry, lane: Lane): Promise<void> {
    if (lane === 'check') return this.host.check(row);
    if (lane === 'tab') return this.host.read(row);
    const current = this.host.current(row.nodeId);
    return current && current.metadata == null ? this.host.read(current) : Promise.resolve();
  }

  private arrived(nodeId: number): void {
    for (const waiter of this.waiters) {
      waiter.left.delete(nodeId);
      if (waiter.left.size > 0) continue;
      this.waiters.delete(waiter);
      waiter.wake();
    }
  }

  private wakeAll(): void {
    for (const waiter of this.waiters) waiter.wake();
    this.waiters.clear();
  }
}
