// The background metadata reader: its lanes' order, pauses, and a tab woken by the arrival of
// its rows, never by a timer (the clock is fake and no timer may be set).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CachedFileEntry } from '../../device';
import { MetadataReader } from './metadataReader';

const row = (slot: number, metadata?: null): CachedFileEntry => ({
  nodeId: 1000 + slot,
  flags: 0,
  size: 100,
  name: `${slot}.pcm`,
  isDirectory: false,
  slot,
  metadata,
  sampleName: '',
  cachedAt: 0,
});

/** A host whose reads end when the test lets the oldest one arrive. */
function fakeHost(connected = { now: true }) {
  const reads: string[] = [];
  const inFlight: (() => void)[] = [];
  const events: string[] = [];
  const rows = new Map<number, CachedFileEntry>();
  const pending = (what: string) =>
    new Promise<void>((resolve) => {
      reads.push(what);
      inFlight.push(resolve);
    });
  const host = {
    read: (r: CachedFileEntry) => pending(`read ${r.slot}`),
    check: (r: CachedFileEntry) => pending(`check ${r.slot}`),
    current: (nodeId: number) => rows.get(nodeId),
    canRead: () => connected.now,
    readingStarted: () => void events.push('started'),
    readingDone: async () => void events.push('done'),
    checkingDone: async () => void events.push('checked'),
  };
  const settle = () => new Promise<void>((r) => setImmediate(r));
  /** Lets the oldest read arrive and the reader take its next step. */
  const arrive = async () => {
    inFlight.shift()?.();
    await settle();
  };
  const listed = (...slots: number[]) => {
    const list = slots.map((s) => row(s, null));
    for (const r of list) rows.set(r.nodeId, r);
    return list;
  };
  return { host, reads, inFlight, events, arrive, settle, listed };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'setInterval', 'Date'] });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the metadata reader', () => {
  it("reads a tab's rows next and wakes the tab once, when its last row arrives", async () => {
    const t = fakeHost();
    const reader = new MetadataReader(t.host);
    reader.start(t.listed(1, 2, 3, 4), t.listed(9));
    await t.settle();
    expect(t.reads).toEqual(['read 1']);
    let wakes = 0;
    const tab = reader.readFirst([row(3), row(4)]).then(() => void wakes++);
    await t.arrive(); // row 1, read before the tab asked
    await t.arrive(); // row 3
    expect(wakes).toBe(0);
    await t.arrive(); // row 4: the tab's last
    await tab;
    expect(wakes).toBe(1);
    await t.arrive(); // row 2
    await t.arrive(); // the check of row 9
    expect(t.reads).toEqual(['read 1', 'read 3', 'read 4', 'read 2', 'check 9']);
    expect(t.events).toEqual(['started', 'done', 'checked']);
    expect(wakes).toBe(1);
    // nothing waits on a clock: no timer was ever set
    expect(vi.getTimerCount()).toBe(0);
  });

  it('wakes a tab whose row was being read as it asked without reading it twice', async () => {
    const t = fakeHost();
    const reader = new MetadataReader(t.host);
    reader.start(t.listed(1, 2), []);
    await t.settle();
    let woken = false;
    const tab = reader.readFirst([row(1)]).then(() => (woken = true));
    await t.arrive();
    await tab;
    expect(woken).toBe(true);
    await t.arrive();
    expect(t.reads).toEqual(['read 1', 'read 2']);
  });

  it('holds the background lanes while user actions run, but not the tab in view', async () => {
    const t = fakeHost();
    const reader = new MetadataReader(t.host);
    reader.pause();
    reader.pause();
    reader.start(t.listed(1), t.listed(9));
    await t.settle();
    expect(t.reads).toEqual([]);
    const tab = reader.readFirst([row(5)]);
    await t.settle();
    await t.arrive();
    await tab;
    expect(t.reads).toEqual(['read 5']);
    // one of two actions ended: the other still holds the lanes
    reader.resume();
    await t.settle();
    expect(t.reads).toEqual(['read 5']);
    reader.resume();
    await t.settle();
    await t.arrive();
    await t.arrive();
    expect(t.reads).toEqual(['read 5', 'read 1', 'check 9']);
    expect(t.events).toEqual(['started', 'done', 'checked']);
  });

  it('wakes a waiting tab and reads no more once the device went away', async () => {
    const connected = { now: true };
    const t = fakeHost(connected);
    const reader = new MetadataReader(t.host);
    reader.start(t.listed(1, 2), []);
    await t.settle();
    const tab = reader.readFirst([row(7)]);
    connected.now = false;
    await t.arrive();
    await tab;
    expect(t.reads).toEqual(['read 1']);
    expect(t.inFlight).toEqual([]);
  });

  it('reports the rows without records done at once when a listing has none', async () => {
    const t = fakeHost();
    const reader = new MetadataReader(t.host);
    reader.start([], t.listed(9));
    await t.settle();
    expect(t.events).toEqual(['done']);
    expect(t.reads).toEqual(['check 9']);
  });
});
