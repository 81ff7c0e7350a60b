// The running device job's bar: nothing while no job runs; the job's name, part, what it does,
// its progress and what waits for it; Cancel until it is stopping.
import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import type { DeviceGateState, DeviceJobView } from '../connection/DeviceWriteGate';
import { CancelledJobNotices, cancelledJobNotice, type JobNotice } from './cancelledJobNotices';
import { DeviceJobBarView } from './DeviceJobBar';

beforeAll(() => stubMatchMedia());
afterEach(cleanup);

const job = (change: Partial<DeviceJobView> = {}): DeviceJobView => ({
  id: 1,
  name: 'the restore',
  part: null,
  progress: { message: 'Uploading kick to slot 3...', done: 3, total: 12 },
  cancellable: true,
  cancelling: false,
  ...change,
});

function shown(state: DeviceGateState) {
  let cancels = 0;
  render(
    <MantineProvider>
      <DeviceJobBarView state={state} onCancel={() => cancels++} />
    </MantineProvider>,
  );
  return { cancels: () => cancels };
}

describe('the device job bar', () => {
  it('draws nothing while no job holds the device', () => {
    shown({ job: null, waiting: [] });
    expect(screen.queryByTestId('device-job-bar')).toBeNull();
  });

  it('names the job, says what it does and how far it got, and cancels it', () => {
    const bar = shown({ job: job(), waiting: ['the upload queue'] });
    const region = screen.getByRole('region', { name: 'Running device job' });
    expect(region.textContent).toContain('The restore');
    expect(screen.getByRole('status').textContent).toBe('Uploading kick to slot 3...');
    expect(
      screen
        .getByRole('progressbar', { name: 'Progress of the restore' })
        .getAttribute('aria-valuenow'),
    ).toBe('25');
    expect(region.textContent).toContain('Waiting for it: the upload queue');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel the restore' }));
    expect(bar.cancels()).toBe(1);
  });

  it.each([
    [
      'a part of a job without counts or cancel',
      job({ name: 'the set load', part: 'the backup', progress: null, cancellable: false }),
      'The set load: the backup',
      'Working with the device...',
      null,
      null,
    ],
    [
      'a job that is stopping',
      job({ cancelling: true }),
      'The restore',
      'Stopping at the next step...',
      '25',
      'Stopping...',
    ],
  ])('shows %s', (_, view, title, doing, percent, button) => {
    shown({ job: view, waiting: [] });
    expect(screen.getByTestId('device-job-bar').textContent).toContain(title);
    expect(screen.getByRole('status').textContent).toBe(doing);
    expect(screen.queryByRole('progressbar')?.getAttribute('aria-valuenow') ?? null).toBe(percent);
    const cancel = screen.queryByRole('button', { name: `Cancel ${view.name}` });
    expect(cancel?.textContent ?? null).toBe(button);
    if (cancel) expect((cancel as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    [
      'a cancelled job that said what it did',
      { cancelled: true, outcome: 'Restore cancelled: 8 of 46 items were written.' },
      {
        title: 'The restore was cancelled',
        message: 'Restore cancelled: 8 of 46 items were written.',
      },
    ],
    [
      'a cancelled job that said nothing (its screen reports it)',
      { cancelled: true, outcome: null },
      null,
    ],
    ['a job that ended without a cancel', { cancelled: false, outcome: 'Deleted 8 samples' }, null],
  ])('leaves a notice for %s', (_, end, notice) => {
    const ended = { id: 4, name: 'the restore', writes: 8, completed: false, supersedes: [] };
    expect(cancelledJobNotice({ ...ended, ...end })).toEqual(notice);
  });
});

describe('notices of cancelled jobs, kept while they are true', () => {
  type End = Parameters<CancelledJobNotices['jobEnded']>[0];
  let ids = 0;
  const end = (name: string, change: Partial<End>): End => ({
    id: ++ids,
    name,
    writes: 0,
    cancelled: false,
    outcome: null,
    completed: false,
    supersedes: [name],
    ...change,
  });
  const cancelled = (name: string, writes: number, outcome: string) =>
    end(name, { cancelled: true, writes, outcome });
  const completed = (name: string, writes: number, supersedes: string[] = []) =>
    end(name, { completed: true, writes, supersedes: [name, ...supersedes] });
  const reset = ['the sample clearing', 'the project clearing', 'the restore'];

  function following(ends: End[]) {
    const shown = new Map<string, JobNotice>();
    const closers = new Map<string, () => void>();
    const notices = new CancelledJobNotices({
      show: (id, notice, onClose) => {
        shown.set(id, notice);
        closers.set(id, onClose);
      },
      hide: (id) => void shown.delete(id),
    });
    for (const e of ends) notices.jobEnded(e);
    return { messages: () => [...shown.values()].map((n) => n.message), notices, shown, closers };
  }

  it.each([
    {
      what: 'a restore that finished after a cancelled one',
      ends: [cancelled('the restore', 3, 'Restore again to finish.'), completed('the restore', 14)],
      left: [],
    },
    {
      what: 'a restore that found everything already written',
      ends: [cancelled('the restore', 3, 'Restore again to finish.'), completed('the restore', 0)],
      left: [],
    },
    {
      what: 'a factory reset after a cancelled sample clearing',
      ends: [
        cancelled('the sample clearing', 3, '27 are still on the device.'),
        completed('the factory reset', 27, reset),
      ],
      left: [],
    },
    {
      what: 'a restore after a cancelled sample clearing (it leaves the samples it did not write)',
      ends: [
        cancelled('the sample clearing', 3, '27 are still on the device.'),
        completed('the restore', 5),
      ],
      left: ['27 are still on the device.'],
    },
    {
      what: 'a restore cancelled again after it wrote more',
      ends: [
        cancelled('the restore', 3, '3 of 40 written.'),
        cancelled('the restore', 2, '5 of 40 written.'),
      ],
      left: ['5 of 40 written.'],
    },
    {
      what: 'a restore cancelled again before it wrote anything (both still true)',
      ends: [
        cancelled('the restore', 3, '3 of 40 written.'),
        cancelled('the restore', 0, 'Nothing changed.'),
      ],
      left: ['3 of 40 written.', 'Nothing changed.'],
    },
    {
      what: 'a restore that failed before it wrote anything',
      ends: [cancelled('the restore', 3, '3 of 40 written.'), end('the restore', {})],
      left: ['3 of 40 written.'],
    },
  ])('after $what', ({ ends, left }) => {
    expect(following(ends).messages()).toEqual(left);
  });

  it('forgets a notice the user closed', () => {
    const t = following([cancelled('the restore', 3, 'Restore again to finish.')]);
    const [id] = t.notices.shown();
    t.closers.get(id)!();
    t.shown.delete(id);
    expect(t.notices.shown()).toEqual([]);
  });
});
