// The progress view of a split: a split that waits for a stopped one to end says so instead of
// standing at 0 % (or, past the stall time, calling itself still separating).
import { MantineProvider } from '@mantine/core';
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { StemsProgressPanel, WAITING_TEXT } from './ProgressPanels';
import type { StemsJob } from './types';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const job = (startedAt: number, extra: Partial<StemsJob> = {}): StemsJob => ({
  jobId: 'j',
  sourcePath: '/song.wav',
  sourceName: 'song.wav',
  durationSeconds: 30,
  pct: 0,
  stage: 'preparing',
  startedAt,
  lastEventAt: startedAt,
  ...extra,
});

const shownLine = () => screen.getByText(/%|Waiting|Still separating/).textContent;

describe('the progress view', () => {
  it.each([
    ['at once', 0],
    ['past the stall time', 25_000],
  ])('of a split waiting for a stopped one says so %s', (_when, later) => {
    vi.useFakeTimers({ now: 1_000_000 + later });
    render(
      <MantineProvider>
        <StemsProgressPanel job={job(1_000_000, { waitingForStopped: true })} onCancel={() => {}} />
      </MantineProvider>,
    );
    expect(shownLine()).toBe(WAITING_TEXT);
    expect(WAITING_TEXT).toBe('Waiting for the stopped split to end…');
  });

  it('of a split that is not waiting shows its percentage', () => {
    vi.useFakeTimers({ now: 1_000_000 });
    render(
      <MantineProvider>
        <StemsProgressPanel job={job(1_000_000, { pct: 12 })} onCancel={() => {}} />
      </MantineProvider>,
    );
    expect(shownLine()).toBe('12%');
  });
});
