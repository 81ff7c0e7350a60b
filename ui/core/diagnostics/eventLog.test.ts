import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import {
  clearAllEvents,
  getEvents,
  getInsightsDB,
  logEvent,
  pruneEventsOlderThan,
  resetEventLogForTests,
  type InsightsEvent,
} from './eventLog';

const YEAR_MS = 365.25 * 86_400_000;
const NOW = Date.UTC(2026, 11, 16, 12);

async function seed(events: Partial<InsightsEvent>[]) {
  const db = await getInsightsDB();
  for (const [i, e] of events.entries()) {
    await db.put('library_events', {
      id: `seed-${i}`,
      type: 'project_added',
      payload: {},
      timestamp: NOW,
      ...e,
    });
  }
}

beforeEach(async () => {
  await resetEventLogForTests();
  globalThis.indexedDB = new IDBFactory();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('event log', () => {
  it('the first append of a run prunes events older than five years; the cut-off itself survives', async () => {
    const cutoff = NOW - 5 * YEAR_MS;
    await seed([{ timestamp: cutoff - 1 }, { timestamp: cutoff }, { timestamp: cutoff + 1 }]);
    await logEvent('project_added', { projectId: 'p1' });
    await vi.waitFor(async () =>
      expect((await getEvents()).map((e) => e.timestamp)).toEqual([cutoff, cutoff + 1, NOW]),
    );

    // Later appends of the same run do not prune again.
    await seed([{ timestamp: cutoff - 10 }]);
    await logEvent('project_deleted', { projectId: 'p1' });
    expect((await getEvents()).some((e) => e.timestamp === cutoff - 10)).toBe(true);
  });

  it('filters by inclusive bounds and types and sorts oldest first', async () => {
    await seed([
      { timestamp: 30, type: 'sample_uploaded' },
      { timestamp: 10, type: 'project_added' },
      { timestamp: 20, type: 'project_set_pushed' },
    ]);
    expect((await getEvents()).map((e) => e.timestamp)).toEqual([10, 20, 30]);
    expect((await getEvents({ since: 20 })).map((e) => e.timestamp)).toEqual([20, 30]);
    expect((await getEvents({ until: 20, types: [] })).map((e) => e.timestamp)).toEqual([10, 20]);
    expect(
      (await getEvents({ types: ['sample_uploaded', 'project_set_pushed'] })).map((e) => e.type),
    ).toEqual(['project_set_pushed', 'sample_uploaded']);
  });

  it('stores new events with a UUID, the time and the payload, and clears them', async () => {
    await logEvent('sample_pack_pushed', { packId: 'k', deviceModel: 'EP-133', sampleCount: 3 });
    const [e] = await getEvents();
    expect(e).toMatchObject({
      type: 'sample_pack_pushed',
      timestamp: NOW,
      payload: { packId: 'k', sampleCount: 3 },
    });
    expect(e.id).toMatch(/^[0-9a-f-]{36}$/);
    await clearAllEvents();
    expect(await getEvents()).toEqual([]);
  });

  it.each([0, -1, NaN, Infinity])('pruning with %d years deletes nothing', async (years) => {
    await seed([{ timestamp: 0 }]);
    expect(await pruneEventsOlderThan(years)).toBe(0);
    expect(await getEvents()).toHaveLength(1);
  });

  it('without IndexedDB readers degrade and writers reject', async () => {
    await resetEventLogForTests();
    const saved = globalThis.indexedDB;
    // @ts-expect-error simulating a platform without IndexedDB
    delete globalThis.indexedDB;
    try {
      expect(await getEvents()).toEqual([]);
      expect(await pruneEventsOlderThan(5)).toBe(0);
      await expect(logEvent('als_exported', {})).rejects.toThrow(
        'IndexedDB is not available in this environment',
      );
    } finally {
      globalThis.indexedDB = saved;
    }
    // A failed open is forgotten: the next call opens the database.
    await logEvent('als_exported', {});
    expect(await getEvents()).toHaveLength(1);
  });
});
