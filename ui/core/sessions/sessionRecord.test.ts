// A saved session is read back through its schema: a record that does not fit is named by tool,
// entry and field, and a hook's own session can be removed without a save in flight bringing it
// back.
import { beforeEach, describe, expect, it } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import * as z from 'zod';
import { readSavedSession } from './sessionRecord';
import {
  getMostRecentSession,
  openSessionDb,
  resetSessionStoreForTests,
  type RecoverableSession,
} from './sessionStore';
import { createSessionPersistence } from './useSessionPersistence';

const queueState = z.object({
  queue: z.array(z.object({ id: z.string(), size: z.number() })),
});

const record = (state: unknown, metadata: Record<string, unknown> = {}) => ({
  metadata: {
    id: 'batch_processor-1',
    type: 'batch_processor',
    createdAt: 1,
    updatedAt: 2,
    lastAction: '2 files in queue',
    itemCount: 2,
    ...metadata,
  },
  state,
});

beforeEach(async () => {
  await resetSessionStoreForTests();
  globalThis.indexedDB = new IDBFactory();
});

describe('reading a saved session', () => {
  it('hands back a record that fits, whole', () => {
    const state = { queue: [{ id: 'a', size: 1 }] };
    const finding = readSavedSession('batch_processor', queueState, record(state));
    expect(finding).toEqual({ ok: true, session: record(state) });
  });

  it.each([
    [
      'a queue entry without its size',
      record({ queue: [{ id: 'a', size: 1 }, { id: 'b' }] }),
      'The saved Batch Processor session is damaged: entry state.queue[1], field "size" holds nothing where a number belongs.',
    ],
    [
      'a queue written as an object',
      record({ queue: { a: 1 } }),
      'The saved Batch Processor session is damaged: entry state, field "queue" holds an object where a list belongs.',
    ],
    [
      'an item count as text',
      record({ queue: [] }, { itemCount: '2' }),
      'The saved Batch Processor session is damaged: entry metadata, field "itemCount" holds the text "2" where a number belongs.',
    ],
    [
      'the record of another tool',
      record({ queue: [] }, { type: 'autosampler' }),
      'The saved Batch Processor session is damaged: entry metadata, field "type" holds the text "autosampler" where "batch_processor" belongs.',
    ],
  ])('names %s, with the session it belongs to', (_, raw, reason) => {
    expect(readSavedSession('batch_processor', queueState, raw)).toEqual({
      ok: false,
      damaged: { id: 'batch_processor-1', type: 'batch_processor', updatedAt: 2, reason },
    });
  });

  it('offers a damaged record found in the store as damaged, never as nothing', async () => {
    const now = Date.now();
    const db = await openSessionDb();
    await db.put('sessions', record({ queue: [{ id: 'a' }] }, { updatedAt: now - 1000 }));
    const persistence = createSessionPersistence(() => ({
      type: 'batch_processor',
      stateSchema: queueState,
    }));
    const finding = await persistence.getMostRecent();
    expect(finding?.ok).toBe(false);
    expect(!finding?.ok && finding?.damaged.reason).toContain(
      'entry state.queue[0], field "size" holds nothing',
    );
  });
});

describe("removing a hook's own session", () => {
  it('waits for a save in flight, so the save does not bring the session back', async () => {
    const persistence = createSessionPersistence(() => ({
      type: 'batch_processor',
      stateSchema: queueState,
    }));
    await persistence.saveCurrentSession({ queue: [] }, 0, 'first');
    // a save and the removal issued together, as a change and Clear All in one moment
    const saving = persistence.saveCurrentSession({ queue: [{ id: 'a', size: 1 }] }, 1, 'second');
    const removing = persistence.removeCurrentSession();
    await Promise.all([saving, removing]);
    expect(await getMostRecentSession('batch_processor')).toBeNull();
    await persistence.saveCurrentSession({ queue: [] }, 0, 'after');
    const stored = (await getMostRecentSession('batch_processor')) as RecoverableSession;
    expect(stored.metadata.lastAction).toBe('after');
  });
});
