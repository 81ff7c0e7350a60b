// The device job bar beside a page that runs a transfer: the job's progress is drawn with the
// page's own redraws, so a burst of progress reports costs a few commits, not one each, while a
// Cancel is drawn at once; no spinner animates beside a moving figure.
import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Profiler, useMemo } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { Listeners, TRANSFER_REDRAW_MS, transferRedraws, useTransitionStore } from '../../core';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { DeviceConnectionController } from '../provider/DeviceConnectionController';
import { DeviceConnectionProvider } from '../provider/DeviceConnectionProvider';
import { ANSWER_AWAITED } from '../connection/DeviceWriteGate';
import { DeviceJobBar } from './DeviceJobBar';

beforeAll(() => stubMatchMedia());
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance', 'Date'] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** A page's store of the file it is sending, heard through the transfer's redraws. */
function transferStore() {
  const listeners = new Listeners();
  let state = { file: 0, running: false };
  return {
    get: () => state,
    set(change: Partial<typeof state>) {
      state = { ...state, ...change };
      listeners.notify();
    },
    subscribe: listeners.subscribe,
  };
}

function Page({ store }: { store: ReturnType<typeof transferStore> }) {
  const { running, subscribe } = useMemo(() => {
    const running = () => store.get().running;
    return { running, subscribe: transferRedraws.wrap(store.subscribe, running) };
  }, [store]);
  const state = useTransitionStore(subscribe, store.get, running);
  return <p data-testid="page-file">{state.file}</p>;
}

function setup() {
  const controller = new DeviceConnectionController();
  const store = transferStore();
  let commits = 0;
  render(
    <MantineProvider>
      <DeviceConnectionProvider controller={controller}>
        <Profiler id="app" onRender={() => commits++}>
          <DeviceJobBar />
          <Page store={store} />
        </Profiler>
      </DeviceConnectionProvider>
    </MantineProvider>,
  );
  return { gate: controller.writeGate, store, commits: () => commits };
}

const FILES = 40;
const doing = () => screen.queryByTestId('device-job-doing')?.textContent ?? null;
// the bar's spinner, an animation that keeps the window painting every frame
const spinning = () => !!screen.getByTestId('device-job-bar').querySelector('.mantine-Loader-root');

type Gate = ReturnType<typeof setup>['gate'];
type Job = Parameters<Parameters<Gate['run']>[1]>[0];

/** Starts the upload queue's job, which runs until `end` is called (its next step after a Cancel). */
function startJob(gate: Gate) {
  let job: Job | null = null;
  let finish = () => {};
  const run = gate.run(
    'the upload queue',
    (j) => {
      job = j;
      return new Promise<void>((resolve) => (finish = resolve));
    },
    { onCancel: () => undefined },
  );
  return {
    job: () => job!,
    /** Ends the transfer and the job, and lets the page's last change reach it with the next redraw. */
    async end(store: ReturnType<typeof transferStore>) {
      await act(async () => {
        store.set({ running: false });
        finish();
        await run;
      });
      await act(() => vi.advanceTimersByTimeAsync(TRANSFER_REDRAW_MS));
    },
  };
}

describe('the device job bar beside a running transfer', () => {
  it('draws a burst of progress in a few commits shared with the page, and its last figure', async () => {
    const { gate, store, commits } = setup();
    const running = startJob(gate);
    await act(async () => {});
    // the job's start, the first change after a quiet while, is drawn at once
    expect(screen.getByTestId('device-job-bar').textContent).toContain('The upload queue');
    expect(spinning()).toBe(true);
    const before = commits();
    // a file every 10 ms for 400 ms, each changing the page's store and the job's progress
    for (let file = 1; file <= FILES; file++) {
      await act(async () => {
        store.set({ file, running: true });
        running
          .job()
          .report({ message: `Uploading file ${file} of ${FILES}...`, done: file, total: FILES });
        await vi.advanceTimersByTimeAsync(10);
      });
    }
    await act(() => vi.advanceTimersByTimeAsync(TRANSFER_REDRAW_MS));
    const burst = commits() - before;
    // 40 reports within two intervals: a commit or two, never one per report (the bar alone
    // once drew 40 here)
    expect(burst).toBeGreaterThan(0);
    expect(burst).toBeLessThanOrEqual(4);
    expect(doing()).toBe(`Uploading file ${FILES} of ${FILES}...`);
    expect(screen.getByTestId('page-file').textContent).toBe(String(FILES));
    // a moving figure says the job runs: no spinner beside it
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('100');
    expect(spinning()).toBe(false);
    await running.end(store);
    expect(screen.queryByTestId('device-job-bar')).toBeNull();
  });

  it('draws a Cancel at once, mid-burst', async () => {
    const { gate, store } = setup();
    // the job stops at its next step, after the click has been drawn
    const running = startJob(gate);
    // the start goes with the next redraw (the notifier is the app's one, its last redraw was
    // the previous test's, on that test's fake clock)
    await act(() => vi.advanceTimersByTimeAsync(10 * TRANSFER_REDRAW_MS));
    await act(async () => {
      store.set({ file: 1, running: true });
      running.job().report({ message: 'Uploading file 1 of 2...', done: 0, total: 2 });
      running.job().report({ message: 'Uploading file 2 of 2...', done: 1, total: 2 });
    });
    // no time passes: the click is answered without waiting for the next redraw
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Cancel the upload queue' }));
    });
    expect(doing()).toBe('Stopping at the next step...');
    expect(screen.getByRole('button', { name: 'Cancel the upload queue' }).textContent).toBe(
      'Stopping...',
    );
    expect(running.job().signal.aborted).toBe(true);
    await running.end(store);
    expect(screen.queryByTestId('device-job-bar')).toBeNull();
  });

  it('draws an upload whose device answers each request after a timer in a few commits', async () => {
    const { gate, store, commits } = setup();
    const running = startJob(gate);
    // past the last redraw of the tests before, on their fake clocks
    await act(() => vi.advanceTimersByTimeAsync(20 * TRANSFER_REDRAW_MS));
    const before = commits();
    // a device over USB answers in about a millisecond: 41 files of 65 requests each, a report
    // per request, the page's store changing with every file, about 9 s in all
    const REQUESTS = 65;
    const LAST = FILES + 1;
    for (let file = 1; file <= LAST; file++) {
      await act(async () => {
        for (let request = 1; request <= REQUESTS; request++) {
          running.job().report({
            message: `Uploading file ${file} of ${LAST}...`,
            done: (file - 1) * REQUESTS + request,
            total: LAST * REQUESTS,
          });
          await vi.advanceTimersByTimeAsync(3);
        }
        store.set({ file, running: true });
      });
    }
    await act(() => vi.advanceTimersByTimeAsync(TRANSFER_REDRAW_MS));
    // the transfer's redraws set the count, not the requests nor the timer's ticks: about once a
    // second here (four times a second gave 36)
    expect(commits() - before).toBeLessThanOrEqual(12);
    expect(doing()).toBe(`Uploading file ${LAST} of ${LAST}...`);
    expect(screen.getByTestId('page-file').textContent).toBe(String(LAST));
    // the end is drawn at once
    await running.end(store);
    expect(screen.queryByTestId('device-job-bar')).toBeNull();
  });

  it('takes a finished job off the bar at once, without waiting for the next redraw', async () => {
    const { gate } = setup();
    let finish = () => {};
    let job: Job | null = null;
    const run = gate.run('the pack push', (j) => {
      job = j;
      return new Promise<void>((resolve) => (finish = resolve));
    });
    // past the last redraw of the tests before, on their fake clocks
    await act(() => vi.advanceTimersByTimeAsync(40 * TRANSFER_REDRAW_MS));
    // the last sample's report, then the end in the same redraw interval
    await act(async () => {
      job!.report({ message: 'Pushing sample 3 of 3...', done: 3, total: 3 });
    });
    await act(async () => {
      finish();
      await run;
    });
    // no time passes: a finished job never shows as running
    expect(screen.queryByTestId('device-job-bar')).toBeNull();
  });

  it('says at once that a job waits for an answer on screen, with no Cancel beside the question', async () => {
    const { gate, store } = setup();
    const running = startJob(gate);
    // past the last redraw of the tests before, on their fake clocks
    await act(() => vi.advanceTimersByTimeAsync(60 * TRANSFER_REDRAW_MS));
    await act(async () => {
      store.set({ file: 1, running: true });
      running.job().report({ message: 'Reading the slots...', done: 1, total: 4 });
    });
    expect(screen.getByRole('button', { name: 'Cancel the upload queue' })).toBeTruthy();
    // the question comes mid-burst: no time passes, and the bar says what the job waits for
    await act(async () => {
      running.job().report(ANSWER_AWAITED);
    });
    expect(doing()).toBe('Waiting for your answer before writing...');
    expect(screen.queryByRole('button', { name: 'Cancel the upload queue' })).toBeNull();
    expect(spinning()).toBe(true);
    // answered, it works again, and can be cancelled again
    await act(async () => {
      running.job().report({ message: 'Writing...', done: 2, total: 4 });
    });
    await act(() => vi.advanceTimersByTimeAsync(TRANSFER_REDRAW_MS));
    expect(screen.getByRole('button', { name: 'Cancel the upload queue' })).toBeTruthy();
    await running.end(store);
  });
});
