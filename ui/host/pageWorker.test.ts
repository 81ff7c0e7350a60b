// A page worker is made once, on first use; one that fails is given up and its waiters told.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { pageWorker } from './pageWorker';

class StandInWorker {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  onmessageerror: (() => void) | null = null;
  terminated = false;
  terminate() {
    this.terminated = true;
  }
}

afterEach(() => vi.unstubAllGlobals());

function setUp(make: () => Worker) {
  vi.stubGlobal('Worker', StandInWorker);
  const replies: unknown[] = [];
  const gone: string[] = [];
  const worker = pageWorker<number>(make, 'test worker', {
    reply: (r) => replies.push(r),
    gone: (reason) => gone.push(reason),
  });
  return { worker, replies, gone };
}

describe('pageWorker', () => {
  it('makes its worker once and passes its replies on', () => {
    const made: StandInWorker[] = [];
    const { worker, replies } = setUp(() => {
      made.push(new StandInWorker());
      return made.at(-1) as never as Worker;
    });
    const first = worker.get();
    expect(worker.get()).toBe(first);
    expect(made).toHaveLength(1);
    made[0].onmessage?.({ data: 7 } as MessageEvent);
    expect(replies).toEqual([7]);
  });

  it.each([
    [
      'fails later',
      (w: StandInWorker) => w.onerror?.({ message: '' } as ErrorEvent),
      'the test worker failed',
    ],
    [
      'sends what cannot be read',
      (w: StandInWorker) => w.onmessageerror?.(),
      'the test worker could not read a message',
    ],
  ])('is given up when it %s', (_case, fail, reason) => {
    let makes = 0;
    const standIn = new StandInWorker();
    const { worker, gone } = setUp(() => {
      makes++;
      return standIn as never as Worker;
    });
    worker.get();
    fail(standIn);
    expect(gone).toEqual([reason]);
    expect(standIn.terminated).toBe(true);
    expect(worker.get()).toBeNull();
    expect(makes).toBe(1);
  });

  it('leaves the work to the page when the worker cannot start, or none is wanted', () => {
    let makes = 0;
    const { worker } = setUp(() => {
      makes++;
      throw new Error('no workers here');
    });
    expect(worker.get()).toBeNull();
    expect(worker.get()).toBeNull();
    expect(makes).toBe(1);
    worker.setFactory(() => new StandInWorker() as never as Worker);
    expect(worker.get()).not.toBeNull();
    worker.setFactory(null);
    expect(worker.get()).toBeNull();
  });
});
