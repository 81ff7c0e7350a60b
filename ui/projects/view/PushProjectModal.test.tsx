// The push dialog: it stays open with its success text for two seconds, then closes itself.
import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import type { LibraryProjectMetadata } from '../../library';
import { PushProjectModal } from './PushProjectModal';

vi.mock('../../library', async (original) => ({
  ...(await original<typeof import('../../library')>()),
  getProject: vi.fn(async (id: string) => ({ id, tarData: new Uint8Array(0) })),
}));

beforeAll(() => stubMatchMedia());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const project: LibraryProjectMetadata = {
  id: 'p1',
  name: 'Song',
  bpm: 120,
  groups: [],
  tags: [],
  createdAt: 0,
  modifiedAt: 0,
};

describe('PushProjectModal', () => {
  it('shows the success for two seconds, then closes itself once', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const onClose = vi.fn();
    const onPush = vi.fn(async (_id: string, _slot: string, progress: (p: number) => void) => {
      progress(100);
    });
    render(
      <MantineProvider>
        <PushProjectModal
          opened
          onClose={onClose}
          project={project}
          onPush={onPush}
          deviceConnected
          connectedModel="EP-133"
        />
      </MantineProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Push to Device' }));
    await act(async () => {
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
    expect(onPush).toHaveBeenCalledWith('p1', '01', expect.any(Function));
    expect(screen.getByText(/Project successfully pushed to slot P01\./)).toBeTruthy();

    await act(async () => vi.advanceTimersByTime(1_999));
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(onClose).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
