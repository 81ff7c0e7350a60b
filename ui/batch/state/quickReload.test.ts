// A reload right after files were chosen or added or a setting changed: the saved batch written
// by then (awaited here, no quiet time passes) is what the next page finds; one the user emptied
// is gone. (This test environment's database keeps a File's name but turns it into a plain
// object, which the session's schema rightly refuses: the stored record is read as it is here,
// and restoring from real Files is covered with the session's reader and in the browser.)
import { IDBFactory } from 'fake-indexeddb';
import { beforeEach, describe, expect, it } from 'vitest';
import {
  createSessionPersistence,
  getMostRecentSession,
  resetSessionStoreForTests,
  type RecoverableSession,
} from '../../core';
import { takeFilesIntoQueue } from './addFiles';
import { batchSessionStateSchema } from './schema';
import { BATCH_SESSION_TYPE, restoredBatchState, type BatchSessionState } from './session';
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

beforeEach(async () => {
  await resetSessionStoreForTests();
  globalThis.indexedDB = new IDBFactory();
});

const sessions = () =>
  createSessionPersistence(() => ({
    type: BATCH_SESSION_TYPE,
    stateSchema: batchSessionStateSchema,
  }));

/** One page's batch, saved as the provider saves it; its quiet time never ends (the reload comes first). */
function page() {
  const store = createBatchStore();
  const persistence = sessions();
  const writes: Promise<unknown>[] = [];
  const waiting: Array<() => void> = [];
  const saver = createBatchSessionSaver({
    save: (state, count, lastAction) =>
      void writes.push(persistence.saveCurrentSession(state, count, lastAction)),
    remove: () => void writes.push(persistence.removeCurrentSession()),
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

/** The stored record the next page finds, as stored. */
const stored = async () =>
  (await getMostRecentSession(BATCH_SESSION_TYPE)) as RecoverableSession | null;

/** The saved batch the next page offers to recover. */
async function nextPage(): Promise<BatchSessionState> {
  const session = await stored();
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

  it('brings back 31 files chosen just before it, before any of them was read', async () => {
    const { store, writes } = page();
    const chosen = Array.from({ length: 31 }, (_, i) => item(i + 1).file);
    // reading never finishes before the reload
    void takeFilesIntoQueue(chosen, undefined, store, { decode: () => new Promise(() => {}) });
    await Promise.all(writes);
    const saved = await nextPage();
    expect(saved.queue).toEqual([]);
    expect(saved.intake?.map((entry) => entry.file.name)).toEqual(chosen.map((f) => f.name));
    const session = (await stored())!;
    expect(session.metadata).toMatchObject({
      itemCount: 31,
      lastAction: '0 files in queue, 31 being read',
    });
    // what comes back from such a record (with its Files): the files to read again, none of
    // them in the queue yet
    const withFiles = { ...saved, intake: chosen.map((file) => ({ file })) };
    const restored = restoredBatchState({ ...session, state: withFiles })!;
    expect(restored.intake.map((entry) => entry.file.name)).toEqual(chosen.map((f) => f.name));
    expect(restored.state.queue).toEqual([]);
  });

  it('keeps no file twice once it is read: in the queue, out of the intake', async () => {
    const { store, writes } = page();
    const chosen = [item(1).file, item(2).file];
    await takeFilesIntoQueue(chosen, undefined, store, {
      decode: async () => ({ duration: 1, sampleRate: 44100, numberOfChannels: 1 }),
    });
    await Promise.all(writes);
    const saved = await nextPage();
    expect(saved.queue.map((i) => i.filename)).toEqual(['take 1.wav', 'take 2.wav']);
    expect(saved.intake).toEqual([]);
  });

  it.each<[string, BatchAction[]]>([
    ['Clear All', [{ type: 'CLEAR_QUEUE' }]],
    [
      'removing the last files one by one',
      [
        { type: 'REMOVE_ITEM', payload: 'take-1' },
        { type: 'REMOVE_ITEM', payload: 'take-2' },
      ],
    ],
  ])('offers nothing after %s', async (_, clearing) => {
    const { store, writes } = page();
    store.dispatch({ type: 'ADD_FILES', payload: [item(1), item(2)] });
    await Promise.all(writes);
    await nextPage();
    for (const action of clearing) store.dispatch(action);
    await Promise.all(writes);
    expect(await stored()).toBeNull();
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
