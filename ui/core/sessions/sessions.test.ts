import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { openDB } from 'idb';
import * as z from 'zod';
import {
  cleanupOldSessions,
  describeSession,
  formatTimeAgo,
  getMostRecentSession,
  openSessionDb,
  resetSessionStoreForTests,
  saveSession,
  type RecoverableSession,
  type SessionType,
} from './sessionStore';
import type { SessionFinding } from './sessionRecord';
import { createSessionPersistence } from './useSessionPersistence';

// Any state: these tests are about the store, not one tool's format.
const stateSchema = z.record(z.string(), z.unknown());
const idOf = (finding: SessionFinding | null) =>
  finding ? (finding.ok ? finding.session.metadata.id : finding.damaged.id) : null;
const newest = async (type: SessionType, options?: { updatedAfter?: number }) =>
  (await getMostRecentSession(type, options)) as RecoverableSession | null;

const NOW = Date.UTC(2026, 11, 16, 12);
const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

function session(
  type: SessionType,
  id: string,
  updatedAt: number,
  itemCount = 1,
): RecoverableSession {
  return {
    metadata: { id, type, createdAt: updatedAt, updatedAt, lastAction: '', itemCount },
    state: {},
  };
}

async function putRaw(s: RecoverableSession) {
  await (await openSessionDb()).put('sessions', s);
}

async function allIds() {
  return ((await (await openSessionDb()).getAllKeys('sessions')) as string[]).sort();
}

beforeEach(async () => {
  await resetSessionStoreForTests();
  globalThis.indexedDB = new IDBFactory();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('recovery window and retention', () => {
  it('offers a session updated 5 h 59 min ago, not one of 6 h; clean-up deletes only those past 7 days', async () => {
    const persistence = createSessionPersistence(() => ({ type: 'autosampler', stateSchema }));
    await putRaw(session('autosampler', 'fresh', NOW - (6 * HOUR - MIN)));
    expect(idOf(await persistence.getMostRecent())).toBe('fresh');

    await resetSessionStoreForTests();
    globalThis.indexedDB = new IDBFactory();
    await putRaw(session('autosampler', 'six-hours', NOW - 6 * HOUR));
    await putRaw(session('autosampler', 'six-days', NOW - 6 * DAY));
    await putRaw(session('batch_processor', 'week-and-1ms', NOW - 7 * DAY - 1));
    await putRaw(session('multisample', 'week-exactly', NOW - 7 * DAY));
    expect(await persistence.getMostRecent()).toBeNull();

    expect(await cleanupOldSessions()).toBe(1);
    expect(await allIds()).toEqual(['six-days', 'six-hours', 'week-exactly']);
  });

  it('answers the newest session of the asked type only, honouring updatedAfter as exclusive', async () => {
    await putRaw(session('multisample', 'm-old', NOW - 3 * HOUR));
    await putRaw(session('multisample', 'm-new', NOW - HOUR));
    await putRaw(session('batch_processor', 'b-newest', NOW));
    expect((await newest('multisample'))?.metadata.id).toBe('m-new');
    expect(await newest('multisample', { updatedAfter: NOW - HOUR })).toBeNull();
    expect(await newest('autosampler')).toBeNull();
  });

  it('concurrent clean-ups share one run', async () => {
    await putRaw(session('autosampler', 'old', NOW - 8 * DAY));
    const [a, b] = await Promise.all([cleanupOldSessions(), cleanupOldSessions()]);
    expect([a, b]).toEqual([1, 1]);
  });
});

describe('the persistence hook logic', () => {
  it('keeps one id per hook, fills state defaults, and starts a new id after removing its own', async () => {
    const saved: string[] = [];
    const p = createSessionPersistence(() => ({
      type: 'batch_processor',
      stateSchema,
      onSave: (id) => saved.push(id),
    }));
    await p.saveCurrentSession({ queue: ['a'] }, 1, '1 files in queue');
    vi.setSystemTime(NOW + 1000);
    await p.saveCurrentSession({ queue: ['a', 'b'] }, 2, '2 files in queue');
    expect(saved).toEqual([`batch_processor-${NOW}`, `batch_processor-${NOW}`]);
    const stored = (await newest('batch_processor'))!;
    expect(stored.metadata).toMatchObject({
      itemCount: 2,
      updatedAt: NOW + 1000,
      createdAt: NOW + 1000,
    });
    expect(stored.state).toEqual({
      queue: ['a', 'b'],
      intake: [],
      globalSettings: {},
      longSampleHandling: {},
      outputMode: {},
      progress: { completedCount: 0, errorCount: 0 },
    });

    await p.removeSession(saved[0]);
    vi.setSystemTime(NOW + 2000);
    await p.saveCurrentSession({}, 0, 'again');
    expect(await allIds()).toEqual([`batch_processor-${NOW + 2000}`]);
  });

  it('does nothing while disabled and reports save failures through onError without throwing', async () => {
    const errors: unknown[] = [];
    let enabled = false;
    const p = createSessionPersistence(() => ({
      type: 'multisample',
      stateSchema,
      enabled,
      onError: (e) => errors.push(e),
    }));
    await p.saveCurrentSession({}, 1, 'x');
    expect(await allIds()).toEqual([]);

    enabled = true;
    const err = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    // A state that cannot be cloned into IndexedDB makes the put fail.
    await expect(p.saveCurrentSession({ files: [() => 1] }, 1, 'x')).resolves.toBeNull();
    expect(errors).toHaveLength(1);
    expect(
      err.mock.calls.some((c) => c[0] === '[useSessionPersistence] Error saving session:'),
    ).toBe(true);
    err.mockRestore();
  });
});

describe('database upgrade', () => {
  it('adds the indexes and the audio store to a version-1 database and keeps its records', async () => {
    const v1 = await openDB('tamblewick-sessions', 1, {
      upgrade(db) {
        const s = db.createObjectStore('sessions', { keyPath: 'metadata.id' });
        s.createIndex('type', 'metadata.type');
        s.createIndex('updatedAt', 'metadata.updatedAt');
      },
    });
    await v1.put('sessions', session('autosampler', 'kept', NOW - HOUR));
    v1.close();
    const db = await openSessionDb();
    expect([...db.transaction('sessions').store.indexNames].sort()).toEqual([
      'audioKeys',
      'type',
      'type_updatedAt',
      'updatedAt',
    ]);
    expect([...db.objectStoreNames].sort()).toEqual(['sessionAudio', 'sessions']);
    expect((await newest('autosampler'))?.metadata.id).toBe('kept');
  });
});

describe('descriptions', () => {
  it.each([
    [30_000, 'Just now'],
    [90 * MIN, '1 hour ago'],
    [2 * HOUR, '2 hours ago'],
    [MIN, '1 minute ago'],
    [3 * DAY + HOUR, '3 days ago'],
  ])('formatTimeAgo after %d ms is %j', (elapsed, text) => {
    expect(formatTimeAgo(NOW - elapsed, NOW)).toBe(text);
  });

  it('describes by type', () => {
    expect(describeSession(session('autosampler', 'a', NOW - 90 * MIN, 3), NOW)).toBe(
      '3 samples recorded • 1 hour ago',
    );
    expect(describeSession(session('multisample', 'm', NOW - 30_000, 4), NOW)).toBe(
      '4 files loaded • Just now',
    );
  });
});

it('saveSession stamps updatedAt', async () => {
  const s = session('autosampler', 'x', 5);
  await saveSession(s);
  expect(s.metadata.updatedAt).toBe(NOW);
});
