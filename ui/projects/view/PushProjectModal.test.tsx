// The push dialog: it stays open with its success text for two seconds, then closes itself.
import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import type { LibraryProjectMetadata } from '../../library';
import { KindedError } from '../../core';
import type { ProjectSoundCheck } from '../device/soundCheck';
import { PushProjectModal, type PushAction } from './PushProjectModal';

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

/** The dialog pushing with `onPush` once its button is pressed; `settle` lets the push run. */
async function pushWith(onPush: PushAction) {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const onClose = vi.fn();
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
  const settle = () =>
    act(async () => {
      for (let i = 0; i < 10; i++) await Promise.resolve();
    });
  await settle();
  return { onClose, settle };
}

describe('PushProjectModal', () => {
  it('shows the success for two seconds, then closes itself once', async () => {
    const onPush = vi.fn<PushAction>(async (_id, _slot, progress) => progress(100));
    const { onClose } = await pushWith(onPush);
    expect(onPush).toHaveBeenCalledWith('p1', '01', expect.any(Function), expect.any(Function));
    expect(screen.getByText(/Project successfully pushed to slot P01\./)).toBeTruthy();

    await act(async () => vi.advanceTimersByTime(1_999));
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1));
    expect(onClose).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  const lacking: ProjectSoundCheck = {
    lacking: [
      {
        slot: 150,
        pads: ['A1'],
        holds: { slot: 150, nodeId: 7, name: 'someone else', crc: 1, size: 2 },
      },
    ],
    changed: [],
  };

  it('asks in the dialog before writing, and says plainly when the push was declined', async () => {
    let answer: boolean | undefined;
    const { onClose, settle } = await pushWith(async (_id, _slot, _progress, confirmSounds) => {
      answer = await confirmSounds(lacking);
      if (!answer)
        throw new KindedError('cancelled', 'Push cancelled: nothing was written to the device.');
    });
    const question = screen.getByTestId('sound-question');
    expect(question.textContent).toContain(
      'This library project lacks the sound for slot 150. Pad A1 will play "someone else", which the device holds there.',
    );
    fireEvent.click(screen.getByRole('button', { name: "Don't Push" }));
    await settle();
    expect(answer).toBe(false);
    expect(screen.queryByTestId('sound-question')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe(
      'Push cancelled: nothing was written to the device.',
    );
    expect(screen.queryByText('Upload Failed')).toBeNull();
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(onClose).not.toHaveBeenCalled();
  });

  it('ends a push that left pads without their own sounds in its warning, not in the success', async () => {
    const warning = {
      title: 'Project Pushed With Warnings',
      message: 'Pad A1 plays "someone else".',
    };
    const { onClose } = await pushWith(async () => ({ warning }));
    expect(screen.getByTestId('push-warning').textContent).toContain(
      'Pad A1 plays "someone else".',
    );
    expect(screen.queryByText(/Project successfully pushed/)).toBeNull();
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(onClose).not.toHaveBeenCalled();
    // the dialog's own button now closes it: there is nothing left to cancel
    expect(screen.getByText('Close').closest('button')?.disabled).toBe(false);
  });
});
