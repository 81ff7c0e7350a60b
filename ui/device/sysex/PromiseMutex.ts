/** A fair cooperative lock for asynchronous work; release hands the lock straight to the next waiter. */
export class PromiseMutex {
  private locked = false;
  private readonly waiters: Array<() => void> = [];

  get isLocked(): boolean {
    return this.locked;
  }

  get waitingCount(): number {
    return this.waiters.length;
  }

  acquire(): Promise<void> {
    if (!this.locked) {
      this.locked = true;
      return Promise.resolve();
    }
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  release(): void {
    const next = this.waiters.shift();
    if (next) next();
    else this.locked = false;
  }

  /** Lets queued operations run before the holder continues; a no-op when nobody waits. */
  async yieldIfContended(): Promise<void> {
    if (this.waiters.length === 0) return;
    this.release();
    await new Promise((resolve) => setTimeout(resolve, 0));
    await this.acquire();
  }

  async execute<T>(fn: () => Promise<T> | T): Promise<T> {
    await this.acquire();
    try {
      return await fn();
    } finally {
      this.release();
    }
  }
}
