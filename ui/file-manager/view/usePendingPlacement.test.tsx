// A sample or batch handed over by another tool: the guided tour waits while it waits, and the row
// of the slot a sample came from is brought into view once, when the list shows.
import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { hasBlockingModal } from '../../core';
import { stubMatchMedia } from '../../core/testing/matchMedia';
import { buildSlotMap } from '../model/slotModel';
import type { SlotWork } from '../operations/SlotWork';
import {
  PendingUploadProvider,
  usePendingUpload,
  type PendingBatchUpload,
  type PendingUpload,
  type PendingUploadApi,
} from '../pending/PendingUploadProvider';
import { renderView } from '../testing/renderView';
import { usePendingPlacement } from './usePendingPlacement';

beforeAll(() => stubMatchMedia());
afterEach(() => cleanup());

let holder: PendingUploadApi;

function Page({
  listReady,
  onOriginArrived,
}: {
  listReady: boolean;
  onOriginArrived?: (slot: number) => void;
}) {
  const pending = usePendingUpload();
  useEffect(() => {
    holder = pending;
  }, [pending]);
  const placement = usePendingPlacement({
    // nothing is placed here, so no device work is needed
    work: {} as SlotWork,
    slotMap: buildSlotMap([]),
    product: null,
    protectUsed: false,
    enabled: true,
    listReady,
    onOriginArrived,
  });
  return placement.banner;
}

function renderPage(props: Parameters<typeof Page>[0]) {
  const view = renderView(
    <PendingUploadProvider>
      <Page {...props} />
    </PendingUploadProvider>,
  );
  return {
    ...view,
    rerenderPage: (next: Parameters<typeof Page>[0]) =>
      view.rerender(
        <PendingUploadProvider>
          <Page {...next} />
        </PendingUploadProvider>,
      ),
  };
}

const sample = (originSlot?: number): PendingUpload => ({
  wavData: new Uint8Array(44),
  sampleName: 'Vox Chop',
  channels: 1,
  sampleRate: 44100,
  format: 's16',
  bitDepth: 16,
  ...(originSlot === undefined ? {} : { originSlot, originNodeId: 500 + originSlot }),
});

const batch = (writeBack?: PendingBatchUpload['writeBack']): PendingBatchUpload => ({
  samples: [
    { ...sample(), sampleName: 'one' },
    { ...sample(), sampleName: 'two' },
  ],
  presetName: 'Batch Processed',
  writeBack,
});

const handOver = (give: () => void) => act(give);

describe('the tour while a handed-over sample waits', () => {
  it.each([
    [
      'a sample, discarded from its banner',
      () => holder.setPendingUpload(sample(12)),
      () => fireEvent.click(screen.getByRole('button', { name: 'Discard the pending sample' })),
    ],
    [
      'a batch, discarded with Escape',
      () => holder.setPendingBatchUpload(batch()),
      () => fireEvent.keyDown(window, { key: 'Escape' }),
    ],
    [
      'a write-back batch, taken up',
      () => holder.setPendingBatchUpload(batch({ placement: 'overwrite' })),
      () => act(() => holder.clearPendingBatchUpload()),
    ],
  ])('waits for %s and goes on once it is gone', (_case, give, takeAway) => {
    renderPage({ listReady: true });
    expect(hasBlockingModal()).toBe(false);
    handOver(give);
    expect(hasBlockingModal()).toBe(true);
    takeAway();
    expect(hasBlockingModal()).toBe(false);
  });

  it('is not left waiting when the page closes with a sample still held', () => {
    const { unmount } = renderPage({ listReady: true });
    handOver(() => holder.setPendingUpload(sample()));
    expect(hasBlockingModal()).toBe(true);
    unmount();
    expect(hasBlockingModal()).toBe(false);
  });
});

describe('the origin row of a handed-over sample', () => {
  it('is revealed once per sample, as soon as the list shows', () => {
    const arrived = vi.fn();
    const { rerenderPage } = renderPage({ listReady: false, onOriginArrived: arrived });
    handOver(() => holder.setPendingUpload(sample(12)));
    expect(arrived).not.toHaveBeenCalled();
    rerenderPage({ listReady: true, onOriginArrived: arrived });
    expect(arrived).toHaveBeenCalledExactlyOnceWith(12);
    // the list reloading or the page rendering again does not scroll back to it
    rerenderPage({ listReady: false, onOriginArrived: arrived });
    rerenderPage({ listReady: true, onOriginArrived: (slot) => arrived(slot) });
    expect(arrived).toHaveBeenCalledTimes(1);
    // a new sample from the same slot is shown again
    handOver(() => holder.setPendingUpload(sample(12)));
    expect(arrived).toHaveBeenCalledTimes(2);
    expect(arrived).toHaveBeenLastCalledWith(12);
  });

  it('reveals nothing for a sample that came from no slot', () => {
    const arrived = vi.fn();
    renderPage({ listReady: true, onOriginArrived: arrived });
    handOver(() => holder.setPendingUpload(sample()));
    expect(arrived).not.toHaveBeenCalled();
  });
});
