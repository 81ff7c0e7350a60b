// The running device job's bar: nothing while no job runs; the job's name, part, what it does,
// its progress and what waits for it; Cancel until it is stopping.
import { MantineProvider } from '@mantine/core';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import type { DeviceGateState, DeviceJobView } from '../connection/DeviceWriteGate';
import { cancelledJobNotice, DeviceJobBarView } from './DeviceJobBar';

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
    expect(cancelledJobNotice({ id: 4, name: 'the restore', writes: 8, ...end })).toEqual(notice);
  });
});
