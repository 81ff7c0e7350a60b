// The provider writes the batch when the page goes within the save's quiet time.
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { batchSessionStore } from '../batchInstance';
import { BatchProcessorProvider } from './BatchProcessorProvider';
import { createBatchStore } from './store';
import type { BatchQueueItem } from './types';

afterEach(cleanup);

const queued: BatchQueueItem = {
  id: 'a',
  file: new File(['x'], 'a.wav'),
  filename: 'a.wav',
  duration: 1,
  sampleRate: 48000,
  channels: 2,
  bitDepth: 24,
  status: 'ready',
  useGlobalSettings: true,
  progress: 0,
};

describe('the batch session when the page goes', () => {
  it.each(['pagehide', 'visibilitychange'])('is written at once on %s', async (event) => {
    vi.useFakeTimers();
    const save = vi.spyOn(batchSessionStore, 'saveCurrentSession').mockResolvedValue(null);
    try {
      const store = createBatchStore();
      render(
        <BatchProcessorProvider store={store}>
          <div />
        </BatchProcessorProvider>,
      );
      // adding files saves at once; a rename waits for its quiet time
      store.dispatch({ type: 'ADD_FILES', payload: [queued] });
      expect(save).toHaveBeenCalledTimes(1);
      store.dispatch({ type: 'RENAME_ITEM', payload: { id: 'a', filename: 'kick.wav' } });
      expect(save).toHaveBeenCalledTimes(1);
      if (event === 'visibilitychange') {
        Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      } else window.dispatchEvent(new Event('pagehide'));
      expect(save).toHaveBeenCalledTimes(2);
      expect(save.mock.calls[1][1]).toBe(1);
      expect((save.mock.calls[1][0] as { queue: { filename: string }[] }).queue[0].filename).toBe(
        'kick.wav',
      );
    } finally {
      save.mockRestore();
      vi.useRealTimers();
      Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
    }
  });
});
