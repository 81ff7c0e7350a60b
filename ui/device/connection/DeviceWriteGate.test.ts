// The write gate on its own: refusal texts, waiting in line, release however a job ends,
// cancel from outside, parts of a job, and single writes beside jobs.
import { describe, expect, it } from 'vitest';
import { errorKind } from '../../core/diagnostics/errors';
import {
  DeviceWriteGate,
  busyText,
  isDeviceBusyError,
  waitingText,
  type DeviceJob,
  type DeviceJobEnd,
} from './DeviceWriteGate';

/** A promise the test settles by hand, to hold a job open at a known point. */
function latch<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('a job holding the gate', () => {
  it.each([
    [
      'a cancellable job',
      { onCancel: () => undefined },
      'The restore is using the device. Wait for it to finish, or cancel it in the bar at the top of the window, then try again.',
    ],
    [
      'a job without cancel',
      {},
      'The restore is using the device. Wait for it to finish, then try again.',
    ],
  ])('refuses a second job and a single write, naming %s', async (_, options, text) => {
    const gate = new DeviceWriteGate();
    const hold = latch();
    const first = gate.run('the restore', () => hold.promise, options);
    let ran = false;
    const second = gate.run('the set load', async () => void (ran = true));
    await expect(second).rejects.toThrow(text);
    await expect(second).rejects.toSatisfy(isDeviceBusyError);
    await expect(second).rejects.toSatisfy((e) => errorKind(e) === 'busy');
    let wrote = false;
    await expect(gate.writeAlone(async () => void (wrote = true))).rejects.toThrow(text);
    expect([ran, wrote]).toEqual([false, false]);
    expect(gate.getState().job).toMatchObject({ name: 'the restore', part: null });
    hold.resolve();
    await first;
    expect(gate.getState().job).toBeNull();
  });

  it('lets a waiting job in only after the holder ended, in the order they asked', async () => {
    const gate = new DeviceWriteGate();
    const events: string[] = [];
    const hold = latch();
    const first = gate.run('the restore', async () => {
      events.push('restore starts');
      await hold.promise;
      events.push('restore ends');
    });
    const waitedBehind: string[] = [];
    const upload = gate.run('the uploads', async () => void events.push('uploads run'), {
      whenBusy: 'wait',
      onWait: (holder) => waitedBehind.push(holder),
    });
    const load = gate.run('the set load', async () => void events.push('set load runs'), {
      whenBusy: 'wait',
    });
    await flush();
    expect(waitedBehind).toEqual(['the restore']);
    expect(waitingText(waitedBehind[0])).toBe('Waiting for the restore to finish...');
    expect(gate.getState().waiting).toEqual(['the uploads', 'the set load']);
    hold.resolve();
    await Promise.all([first, upload, load]);
    expect(events).toEqual(['restore starts', 'restore ends', 'uploads run', 'set load runs']);
    expect(gate.getState()).toEqual({ job: null, waiting: [] });
  });

  it('hands the gate to the first in line before anyone who asks after the release', async () => {
    const gate = new DeviceWriteGate();
    const hold = latch();
    const first = gate.run('the restore', () => hold.promise);
    const waiting = gate.run('the uploads', async () => 'uploaded', { whenBusy: 'wait' });
    hold.resolve();
    await first;
    // the holder has just gone; the waiter's turn was given in the same step
    await expect(gate.run('the optimise pass', async () => 'late')).rejects.toThrow(
      /^The uploads is using the device/,
    );
    await expect(waiting).resolves.toBe('uploaded');
  });

  it.each([
    ['fails', () => Promise.reject(new Error('device refused'))],
    ['throws at once', () => Promise.reject(new TypeError('bad state'))],
  ])('is free again when its work %s', async (_, work) => {
    const gate = new DeviceWriteGate();
    await expect(gate.run('the pack push', work)).rejects.toThrow();
    expect(gate.getState().job).toBeNull();
    await expect(gate.run('the project push', async () => 'next')).resolves.toBe('next');
  });
});

describe('cancelling from outside', () => {
  it('aborts the job, says it is stopping, and frees the gate only once the work settled', async () => {
    const gate = new DeviceWriteGate();
    const step = latch();
    let cancels = 0;
    let seen: DeviceJob | null = null;
    const running = gate.run(
      'the restore',
      async (job) => {
        seen = job;
        await step.promise;
        if (job.signal.aborted) throw new Error('Cancelled');
      },
      { onCancel: () => cancels++ },
    );
    await flush();
    expect(gate.cancel()).toBe(true);
    expect(cancels).toBe(1);
    expect(seen!.signal.aborted).toBe(true);
    expect(gate.getState().job).toMatchObject({ cancelling: true, cancellable: true });
    await expect(gate.run('the backup', async () => undefined)).rejects.toThrow(
      'The restore is stopping. Try again in a moment.',
    );
    step.resolve();
    await expect(running).rejects.toThrow('Cancelled');
    expect(gate.getState().job).toBeNull();
    await expect(gate.run('the backup', async () => 'ran')).resolves.toBe('ran');
  });

  it('does nothing for a job that cannot be cancelled', async () => {
    const gate = new DeviceWriteGate();
    const hold = latch();
    const running = gate.run('the optimise pass', () => hold.promise);
    expect(gate.cancel()).toBe(false);
    expect(gate.getState().job).toMatchObject({ cancellable: false, cancelling: false });
    hold.resolve();
    await running;
  });

  it('takes a waiting job out of the line when its own signal aborts', async () => {
    const gate = new DeviceWriteGate();
    const hold = latch();
    const first = gate.run('the restore', () => hold.promise);
    const abort = new AbortController();
    let ran = false;
    const waiting = gate.run('the uploads', async () => void (ran = true), {
      whenBusy: 'wait',
      signal: abort.signal,
    });
    abort.abort();
    await expect(waiting).rejects.toThrow('Cancelled');
    await expect(waiting).rejects.toSatisfy((e) => errorKind(e) === 'cancelled');
    expect(gate.getState().waiting).toEqual([]);
    hold.resolve();
    await first;
    expect(ran).toBe(false);
  });
});

describe('parts of a job and its writes', () => {
  it('runs a part inside the holder without waiting; both write, others are refused', async () => {
    const gate = new DeviceWriteGate();
    const ends: DeviceJobEnd[] = [];
    gate.onJobEnd((end) => ends.push(end));
    const hold = latch();
    let part: DeviceJob | null = null;
    const written: string[] = [];
    const load = gate.run('the set load', async (job) => {
      await gate.run(
        'the backup',
        async (inner) => {
          part = inner;
          expect(gate.getState().job).toMatchObject({ name: 'the set load', part: 'the backup' });
          await gate.writeAs(inner, async () => void written.push('backup writes'));
          await gate.writeAs(job, async () => void written.push('set load writes during it'));
        },
        { within: job },
      );
      expect(gate.getState().job).toMatchObject({ name: 'the set load', part: null });
      await hold.promise;
      await gate.writeAs(job, async () => void written.push('set load writes'));
    });
    await flush();
    await expect(gate.writeAlone(async () => void written.push('outsider'))).rejects.toThrow(
      /^The set load is using the device/,
    );
    // the part has ended: its handle no longer passes
    await expect(gate.writeAs(part!, async () => void written.push('late part'))).rejects.toThrow(
      /^The set load is using the device/,
    );
    hold.resolve();
    await load;
    expect(written).toEqual(['backup writes', 'set load writes during it', 'set load writes']);
    expect(ends).toEqual([
      {
        id: 1,
        name: 'the set load',
        writes: 3,
        cancelled: false,
        outcome: null,
        completed: true,
        supersedes: ['the set load'],
      },
    ]);
    await expect(gate.writeAs(part!, async () => undefined)).rejects.toThrow(
      'The backup has ended: it no longer writes to the device.',
    );
  });

  it('ends a cancelled job with what its part said it had done, once the work has settled', async () => {
    const gate = new DeviceWriteGate();
    const ends: DeviceJobEnd[] = [];
    gate.onJobEnd((end) => ends.push(end));
    const stopped = latch();
    const load = gate.run(
      'the set load',
      (job) =>
        gate.run(
          'the restore',
          async (inner) => {
            await stopped.promise;
            inner.conclude('Restore cancelled: 2 of 5 items were written before it stopped.');
          },
          { within: job, onCancel: () => undefined },
        ),
      { onCancel: () => undefined },
    );
    await flush();
    expect(gate.cancel()).toBe(true);
    await flush();
    // the bar still shows the job: its last request is still running
    expect(gate.getState().job).toMatchObject({ name: 'the set load', cancelling: true });
    expect(ends).toEqual([]);
    stopped.resolve();
    await load;
    expect(ends).toEqual([
      {
        id: 1,
        name: 'the set load',
        writes: 0,
        cancelled: true,
        outcome: 'Restore cancelled: 2 of 5 items were written before it stopped.',
        completed: false,
        supersedes: ['the set load'],
      },
    ]);
    // the next job starts clean
    await gate.run('the backup', async () => undefined);
    expect(ends[1]).toMatchObject({ cancelled: false, outcome: null, completed: true });
  });

  it('tells a job that did all it was asked from one that failed or fell short', async () => {
    const gate = new DeviceWriteGate();
    const ends: DeviceJobEnd[] = [];
    gate.onJobEnd((end) => ends.push(end));
    const reset = ['the sample clearing', 'the restore'];
    await gate.run('the factory reset', async () => undefined, { supersedes: reset });
    await expect(
      gate.run('the restore', async () => Promise.reject(new Error('unplugged'))),
    ).rejects.toThrow('unplugged');
    await gate.run('the backup', async (job) => job.fellShort());
    // a part that fails is its holder's business: the holder caught it and went on
    await gate.run('the set load', (job) =>
      gate
        .run('the backup', async () => Promise.reject(new Error('no')), { within: job })
        .catch(() => undefined),
    );
    expect(ends.map((e) => [e.name, e.completed, e.supersedes])).toEqual([
      ['the factory reset', true, ['the factory reset', ...reset]],
      ['the restore', false, ['the restore']],
      ['the backup', false, ['the backup']],
      ['the set load', true, ['the set load']],
    ]);
  });

  it('makes a job wait for a single write already on its way, then runs it', async () => {
    const gate = new DeviceWriteGate();
    const events: string[] = [];
    const write = latch();
    const alone = gate.writeAlone(async () => {
      events.push('rename starts');
      await write.promise;
      events.push('rename ends');
    });
    const job = gate.run('the restore', async () => void events.push('restore runs'));
    await flush();
    expect(events).toEqual(['rename starts']);
    expect(gate.getState().waiting).toEqual(['the restore']);
    write.resolve();
    await Promise.all([alone, job]);
    expect(events).toEqual(['rename starts', 'rename ends', 'restore runs']);
  });

  it('shows the latest progress of the holder or its part, and none once it ended', async () => {
    const gate = new DeviceWriteGate();
    const seen: (string | undefined)[] = [];
    gate.subscribe(() => seen.push(gate.getState().job?.progress?.message));
    await gate.run('the restore', async (job) => {
      job.report({ message: 'Uploading kick to slot 3...', done: 1, total: 4 });
      expect(gate.getState().job?.progress).toEqual({
        message: 'Uploading kick to slot 3...',
        done: 1,
        total: 4,
      });
    });
    expect(seen).toEqual([undefined, 'Uploading kick to slot 3...', undefined]);
    expect(busyText('the restore', false, false)).toBe(
      'The restore is using the device. Wait for it to finish, then try again.',
    );
  });
});
