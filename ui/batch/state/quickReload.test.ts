// A reload right after files were added or a setting changed: the saved batch written by then
// (awaited here, no quiet time passes) is what the next page finds. (This test environment's
// database keeps a File's name but not its bytes; restoring items from real Files is covered
// with the session's reader.)
import 'fake-indexeddb/auto';
import { describe, expect, it } from 'vitest';
import { createSessionPersistence } from '../../core';
import { BATCH_SESSION_TYPE, type BatchSessionState } from './session';
import { createBatchSessionSaver } from './sessionSaver';
import { createBatchStore } from './store';
import type { BatchAction, BatchQueueItem } from './types';

const item = (n: number): BatchQueueItem => ({
  id: `take-${n}`,
  file: new File([new Uint8Array([n, n + 1, n + 2])], `take ${n}.wav`),
  filename: `take ${n}.wav`,
  duration: 1,
  sampleRate: 44100,
  channels: 1,
  bitDepth: 16,
  status: 'ready',
  useGlobalSettings: true,
  progress: 0,
});

const sessions = () => createSessionPersistence(() => ({ type: BATCH_SESSION_TYPE }));

/** One page's batch, saved as the provider saves it; its quiet time never ends (the reload comes first). */
function page() {
  const store = createBatchStore();
  const persistence = sessions();
  const writes: Promise<unknown>[] = [];
  const waiting: Array<() => void> = [];
  const saver = createBatchSessionSaver({
    save: (state, count, lastAction) =>
      void writes.push(persistence.saveCurrentSession(state, count, lastAction)),
    setTimer: (fn) => waiting.push(fn),
    clearTimer: () => undefined,
  });
  let previous = store.getState();
  store.subscribe(() => {
    const next = store.getState();
    saver.onState(previous, next);
    previous = next;
  });
  return { store, writes, waiting };
}

/** The saved batch the next page offers to recover. */
async function nextPage(): Promise<BatchSessionState> {
  const session = await sessions().getMostRecent();
  expect(session?.metadata.type).toBe(BATCH_SESSION_TYPE);
  return session!.state as unknown as BatchSessionState;
}

describe('a reload right after a change', () => {
  it('brings back 31 files added just before it', async () => {
    const { store, writes, waiting } = page();
    const files = Array.from({ length: 31 }, (_, i) => item(i + 1));
    store.dispatch({ type: 'ADD_FILES', payload: files });
    expect(waiting).toHaveLength(0);
    await Promise.all(writes);
    const saved = await nextPage();
    expect(saved.queue.map((i) => [i.id, i.filename, i.file.name])).toEqual(
      files.map((f) => [f.id, f.filename, f.file.name]),
    );
  });

  it.each<[string, BatchAction, (saved: BatchSessionState) => unknown, unknown]>([
    [
      'a batch setting',
      { type: 'UPDATE_GLOBAL_SETTINGS', payload: { pan: 40 } },
      (saved) => saved.globalSettings.pan,
      40,
    ],
    [
      "one file's own setting",
      { type: 'UPDATE_ITEM_SETTINGS', payload: { id: 'take-2', settings: { pitchOffset: -3 } } },
      (saved) => saved.queue.find((i) => i.id === 'take-2')?.customSettings?.pitchOffset,
      -3,
    ],
    [
      'the output',
      { type: 'SET_OUTPUT_MODE', payload: { type: 'upload_device' } },
      (saved) => saved.outputMode.type,
      'upload_device',
    ],
    [
      'the long-sample choice',
      { type: 'SET_LONG_SAMPLE_HANDLING', payload: { mode: 'trim', rememberChoice: true } },
      (saved) => saved.longSampleHandling.mode,
      'trim',
    ],
  ])('keeps %s changed just before it', async (_, change, read, expected) => {
    const { store, writes, waiting } = page();
    store.dispatch({ type: 'ADD_FILES', payload: [item(1), item(2)] });
    store.dispatch(change);
    expect(waiting).toHaveLength(0);
    await Promise.all(writes);
    const saved = await nextPage();
    expect(read(saved)).toEqual(expected);
    expect(saved.queue).toHaveLength(2);
  });
});
