import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { crc32 } from '../../core';
import {
  flipDownloads,
  generateTone,
  SOUNDS_ID,
  type FaultRule,
} from '../../testing/device-emulator';
import { connectedSession, type EmulatorSession } from '../testing/emulatorSession';
import type { DownloadResult } from '../connection/ConnectedDevice';
import {
  deleteSampleCacheDatabase,
  getSampleCacheStats,
  getSampleData,
  setSampleData,
} from './sampleCache';
import {
  createSampleCacheSync,
  listPcmSlots,
  PAUSE_POLL_MS,
  type CacheSyncProgress,
  type PcmSlot,
} from './SampleCacheSync';

beforeEach(async () => {
  await deleteSampleCacheDatabase();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

const GET_INIT = (s: EmulatorSession) =>
  s.emulator.requests.filter((r) => r.command === 5 && r.sub === 3 && r.phase === 0).length;

async function runSync(session: EmulatorSession) {
  const serial = session.emulator.serial;
  const progress: CacheSyncProgress[] = [];
  const sync = createSampleCacheSync(
    serial,
    (id, p, signal) => session.connection.downloadFile(id, p, signal),
    (id) => session.connection.getFileMetadata(id),
    { onProgress: (p) => progress.push(p) },
  );
  const listing = await session.connection.listFiles(SOUNDS_ID, 0);
  const before = GET_INIT(session);
  await sync.startSync(listPcmSlots(listing));
  return { progress, downloads: GET_INIT(session) - before, final: sync.getProgress() };
}

describe('background sync against the emulated device', () => {
  it('caches every slot once, then fetches only what changed', async () => {
    const session = await connectedSession({ model: 'EP-40' });
    const first = await runSync(session);
    expect(first.downloads).toBe(4);
    expect(first.final).toMatchObject({
      state: 'complete',
      cachedCount: 4,
      totalCount: 4,
      currentSlot: null,
    });
    expect(first.progress.map((p) => p.state)).toContain('syncing');
    const serial = session.emulator.serial;
    expect((await getSampleCacheStats(serial)).cachedSlots).toEqual([1, 2, 3, 950]);
    expect((await getSampleData(serial, 2))?.data).toEqual(session.emulator.fs.sound(2)?.data);

    expect((await runSync(session)).downloads).toBe(0);

    // same size, other content: only the checksum tells
    const old = session.emulator.fs.sound(2)!;
    session.emulator.fs.putSound(2, generateTone(old.data!.length / 2, 77), { name: 'snare 2' });
    // different size
    session.emulator.fs.putSound(3, generateTone(500, 3), { name: 'hat' });
    // gone from the device
    session.emulator.fs.remove(950);
    const third = await runSync(session);
    expect(third.downloads).toBe(2);
    expect((await getSampleData(serial, 2))?.data).toEqual(session.emulator.fs.sound(2)?.data);
    expect((await getSampleData(serial, 2))?.metadata?.name).toBe('snare 2');
    expect((await getSampleData(serial, 3))?.size).toBe(1000);
    expect((await getSampleCacheStats(serial)).cachedSlots).toEqual([1, 2, 3]);
    expect(third.final).toMatchObject({ state: 'complete', cachedCount: 3 });
  });

  it.each([
    [
      'the device refuses',
      { when: { command: 5, sub: 3, phase: 0 }, action: { kind: 'refuse', status: 1 }, after: 1 },
      2,
    ],
    ['never arrives whole', flipDownloads(3, Infinity), 3],
  ] as const)('goes on past a sound %s, and counts it as not cached', async (_, fault, slot) => {
    const session = await connectedSession();
    session.emulator.addFault(fault as FaultRule);
    const run = await runSync(session);
    expect(run.final).toMatchObject({
      state: 'complete',
      cachedCount: 3,
      totalCount: 4,
      failedSlots: [slot],
      deferredSlots: [],
    });
    expect(await getSampleData(session.emulator.serial, slot)).toBeNull();
    expect((await getSampleCacheStats(session.emulator.serial)).cachedSlots).toEqual(
      [1, 2, 3, 950].filter((s) => s !== slot),
    );
  });

  it('reads a download damaged once again and stores the device bytes', async () => {
    const session = await connectedSession();
    session.emulator.addFault(flipDownloads(3, 1));
    const run = await runSync(session);
    expect(run.downloads).toBe(5);
    expect(run.final).toMatchObject({ state: 'complete', cachedCount: 4, failedSlots: [] });
    expect((await getSampleData(session.emulator.serial, 3))?.data).toEqual(
      session.emulator.fs.sound(3)?.data,
    );
  });
});

// A device stand-in whose downloads wait until released, and end on abort; the sound of file
// `id` is the one byte `id`, and `crcOf` is the checksum the device reports for it.
const crcOf = (id: number) => crc32(Uint8Array.of(id));

function gatedDevice() {
  const gates: Array<{ slot: number; release: () => void }> = [];
  const download = vi.fn(
    (id: number, _p?: unknown, signal?: AbortSignal) =>
      new Promise<DownloadResult>((resolve, reject) => {
        const release = () =>
          resolve({ data: new Uint8Array([id]), filename: `${id}.pcm`, size: 1 });
        gates.push({ slot: id, release });
        signal?.addEventListener('abort', () =>
          reject(new DOMException('Download aborted', 'AbortError')),
        );
      }),
  );
  return { gates, download };
}

const files = (...slots: number[]): PcmSlot[] =>
  slots.map((slot) => ({ nodeId: slot, name: `${slot}.pcm`, size: 1, slot }));
// The sync's waits run on a fake clock: a step moves it 10 ms and lets the database answer (its
// callbacks run in real event-loop turns). No real time is waited for, so a loaded machine
// neither fails a wait nor passes an absence.
const step = async () => {
  await vi.advanceTimersByTimeAsync(10);
  await new Promise((r) => setImmediate(r));
};
/** Runs the clock until `cond` holds, a bounded number of steps. */
const until = async (cond: () => boolean) => {
  for (let i = 0; i < 2000 && !cond(); i++) await step();
  expect(cond()).toBe(true);
};
/** Runs the clock until `promise` settles, and answers what it settled with. */
const finish = async <T>(promise: Promise<T>): Promise<T> => {
  let settled = false;
  const watched = promise.finally(() => (settled = true));
  await until(() => settled);
  return watched;
};
/** Lets `ms` of the fake clock pass, everything due in them run. */
const clockRuns = async (ms: number) => {
  for (let t = 0; t < ms; t += 10) await step();
};

describe('pause, resume and stop', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });
  afterEach(() => vi.useRealTimers());

  it('aborts the download in flight on pause, waits, and skips that slot after resuming', async () => {
    const { gates, download } = gatedDevice();
    const sync = createSampleCacheSync('P', download, async (id) => ({ crc: crcOf(id) }));
    const done = sync.startSync(files(1, 2, 3));
    await until(() => gates.length === 1);
    sync.pause();
    expect(sync.getProgress().state).toBe('paused');
    // Ten rounds of the pause's wait pass on the clock: nothing starts while paused.
    await clockRuns(10 * PAUSE_POLL_MS);
    expect(gates).toHaveLength(1);
    expect(download).toHaveBeenCalledTimes(1);
    sync.resume();
    expect(sync.getProgress().state).toBe('syncing');
    await until(() => gates.length === 2);
    expect(gates[1].slot).toBe(2);
    gates[1].release();
    await until(() => gates.length === 3);
    gates[2].release();
    await finish(done);
    // slot 1's download was cut by the pause: it is left for the next run, not counted
    expect(sync.getProgress()).toMatchObject({
      state: 'complete',
      cachedCount: 2,
      failedSlots: [],
      deferredSlots: [1],
    });
    expect((await getSampleCacheStats('P')).cachedSlots).toEqual([2, 3]);
    expect(sync.isActive()).toBe(false);
  });

  it('stays paused when paused during the checksum checks, and resumes into the downloads', async () => {
    await setSampleData('C', 1, 1, new Uint8Array([1]), { crc: crcOf(1) });
    const { gates, download } = gatedDevice();
    let answerCheck: (m: { crc: number }) => void = () => {};
    // the checksum check of cached slot 1 waits; slot 2's metadata read after its download answers at once
    const readMetadata = vi.fn((id: number) =>
      id === 1
        ? new Promise<{ crc: number }>((resolve) => (answerCheck = resolve))
        : Promise.resolve({ crc: crcOf(id) }),
    );
    const sync = createSampleCacheSync('C', download, readMetadata);
    const done = sync.startSync(files(1, 2));
    await until(() => readMetadata.mock.calls.length === 1);
    sync.pause();
    answerCheck({ crc: crcOf(1) });
    // The checks end and ten rounds of the pause's wait pass: still paused, nothing fetched.
    await until(() => readMetadata.mock.calls.length === 1);
    await clockRuns(10 * PAUSE_POLL_MS);
    expect(sync.getProgress().state).toBe('paused');
    expect(gates).toHaveLength(0);
    sync.resume();
    await until(() => gates.length === 1);
    expect(gates[0].slot).toBe(2);
    gates[0].release();
    await finish(done);
    expect(sync.getProgress()).toMatchObject({ state: 'complete', cachedCount: 2 });
  });

  it('ignores pause and resume when not running, and ends a stopped run without completing', async () => {
    const { gates, download } = gatedDevice();
    const sync = createSampleCacheSync('Q', download, async () => null);
    sync.pause();
    sync.resume();
    expect(sync.getProgress().state).toBe('idle');
    const done = sync.startSync(files(4, 5));
    await until(() => gates.length === 1);
    sync.stop();
    await finish(done);
    expect(sync.getProgress().state).toBe('syncing');
    expect(gates).toHaveLength(1);
    expect((await getSampleCacheStats('Q')).cachedCount).toBe(0);
  });
});
