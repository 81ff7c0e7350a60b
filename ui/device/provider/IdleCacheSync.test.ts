// The background sample-cache sync waits for the device to be idle: a quiet spell after the
// last operation ended, never while one runs (a big upload outlasts the quiet wait).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DeviceConnectionLink } from '../connection/DeviceConnectionLink';
import { INITIAL_CONNECTION_STATE } from './connectionState';
import { CACHE_SYNC_IDLE_DELAY_MS, IdleCacheSync } from './IdleCacheSync';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function setup() {
  // the sync's first request is the root folder's listing
  const listFiles = vi.fn(async () => []);
  const link = { cachesSamples: true, listFiles } as unknown as DeviceConnectionLink;
  const state = { ...INITIAL_CONNECTION_STATE, currentDevice: { serial: 'IDLE-1' } };
  const sync = new IdleCacheSync({
    getState: () => state as never,
    setState: () => undefined,
    link: () => link,
  });
  sync.watchIdle();
  return { sync, started: () => listFiles.mock.calls.length > 0 };
}

describe('the idle cache sync', () => {
  it('starts a quiet spell after a connect', () => {
    const { started } = setup();
    vi.advanceTimersByTime(CACHE_SYNC_IDLE_DELAY_MS - 1000);
    expect(started()).toBe(false);
    vi.advanceTimersByTime(2000);
    expect(started()).toBe(true);
  });

  it('does not start while an operation runs, however long, and counts the quiet from its end', () => {
    const { sync, started } = setup();
    const ended = sync.noteActivity();
    vi.advanceTimersByTime(4 * CACHE_SYNC_IDLE_DELAY_MS);
    expect(started()).toBe(false);
    ended();
    // a second end of the same operation changes nothing
    ended();
    vi.advanceTimersByTime(CACHE_SYNC_IDLE_DELAY_MS - 1000);
    expect(started()).toBe(false);
    vi.advanceTimersByTime(2000);
    expect(started()).toBe(true);
  });

  it('waits for every one of overlapping operations to end', () => {
    const { sync, started } = setup();
    const first = sync.noteActivity();
    const second = sync.noteActivity();
    first();
    vi.advanceTimersByTime(2 * CACHE_SYNC_IDLE_DELAY_MS);
    expect(started()).toBe(false);
    second();
    vi.advanceTimersByTime(CACHE_SYNC_IDLE_DELAY_MS + 1000);
    expect(started()).toBe(true);
  });
});
