import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFakeHost, setFallbackHost, type FakeHost } from '../host';
import { appAnalytics, forgetPageEndsForTests } from '../core';
import { installFakeDesktop } from '../core/testing/fakeDesktop';
import { KEPT_RESULT_KEY } from './keptRecords';
import { createStemsStore, RUNNING_JOB_KEY, type StemsStore } from './StemsStore';
import { buildStemsResult } from './stemsResult';
import { estimateSplitTimeLeft } from './naming';
import { catalogueModel as model, modelStatus as status } from './testFixtures';
import type { StemsModelStatus } from './types';

const shown = vi.hoisted(
  () => [] as { title?: unknown; message?: unknown; id?: unknown; autoClose?: unknown }[],
);
const hidden = vi.hoisted(() => [] as string[]);
vi.mock('@mantine/notifications', () => ({
  notifications: {
    show: (n: (typeof shown)[number]) => shown.push(n),
    hide: (id: string) => hidden.push(id),
  },
}));

// A promise the test settles by hand, to hold a native call open.
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const answer = (jobId: string) => ({
  source_name: 'song.wav',
  model: 'htdemucs-4s',
  duration_seconds: 10,
  stems: ['drums', 'bass'].map((key) => ({ key, path: `/cache/${jobId}/${key}.wav` })),
});

let host: FakeHost;
let store: StemsStore;

beforeEach(() => {
  store = createStemsStore();
  localStorage.clear();
  shown.length = 0;
  hidden.length = 0;
  host = createFakeHost();
  setFallbackHost(host);
  store.setScreenOpen(true);
});
afterEach(() => setFallbackHost(null));

const flush = () => new Promise((r) => setTimeout(r, 0));

const TOO_LONG =
  'This audio is 1 h long, and at most 15 min of audio can be split at once. Select a part of up to 15 min, or cut the file into shorter parts first.';

describe('a separation in the stems store', () => {
  it('applies only its own progress, never lowering pct, and builds the result', async () => {
    const call = deferred<unknown>();
    host.handle('stems_separate', () => call.promise);
    const running = store.startSeparation({
      sourcePath: '/music/a.b.wav',
      sourceName: 'a.b.wav',
      durationSeconds: 10,
      bitDepth: 24,
    });
    const job = store.getState().job!;
    expect(job.stage).toBe('preparing');
    await flush(); // the record is written before the job is asked for
    expect(JSON.parse(localStorage.getItem(RUNNING_JOB_KEY)!)).toMatchObject({
      version: 1,
      jobId: job.jobId,
    });
    expect(host.calls.at(-1)).toEqual({
      name: 'stems_separate',
      args: {
        sourcePath: '/music/a.b.wav',
        jobId: job.jobId,
        model: null,
        startSeconds: null,
        endSeconds: null,
      },
    });

    host.emit('stems://progress', { job_id: job.jobId, pct: 40, stage: 'separating' });
    host.emit('stems://progress', { job_id: 'someone-else', pct: 90, stage: 'writing' });
    expect(store.getState().job).toMatchObject({ pct: 40, stage: 'separating' });
    // A lower pct keeps the pct but still moves the stage on.
    host.emit('stems://progress', { job_id: job.jobId, pct: 30, stage: 'writing' });
    expect(store.getState().job).toMatchObject({ pct: 40, stage: 'writing' });

    call.resolve(answer(job.jobId));
    await running;
    const { job: after, result, error } = store.getState();
    expect(after).toBeNull();
    expect(error).toBeNull();
    expect(result).toMatchObject({
      sourceName: 'a.b',
      bitDepth: 24,
      jobId: job.jobId,
      durationSeconds: 10,
    });
    expect(result!.stems.map((s) => [s.name, s.cachePath])).toEqual([
      ['a.b (Drums)', `/cache/${job.jobId}/drums.wav`],
      ['a.b (Bass)', `/cache/${job.jobId}/bass.wav`],
    ]);
    expect(localStorage.getItem(RUNNING_JOB_KEY)).toBeNull();
  });

  it.each([
    ['the stopped split’s call settles', 'settle'],
    ['the new split reports its first progress', 'progress'],
  ])(
    'a split started while a stopped one still ends waits for it, until %s',
    async (_name, way) => {
      const calls: ReturnType<typeof deferred<unknown>>[] = [];
      host.handle('stems_separate', () => {
        const d = deferred<unknown>();
        calls.push(d);
        return d.promise;
      });
      host.handle('stems_cancel', () => null);
      const first = store.startSeparation({
        sourcePath: '/a.wav',
        sourceName: 'a',
        durationSeconds: 5,
      });
      expect(store.getState().job?.waitingForStopped).toBeUndefined();
      await flush();
      await store.cancelSeparation();
      void store.startSeparation({ sourcePath: '/a.wav', sourceName: 'a', durationSeconds: 5 });
      const second = store.getState().job!;
      expect(second.waitingForStopped).toBe(true);
      await flush();
      if (way === 'settle') {
        calls[0].reject({ kind: 'cancelled', message: 'cancelled' });
        await first;
      } else {
        host.emit('stems://progress', { job_id: second.jobId, pct: 0, stage: 'preparing' });
      }
      expect(store.getState().job).toMatchObject({ jobId: second.jobId });
      expect(store.getState().job?.waitingForStopped).toBeUndefined();
      // A split started once the stopped one has ended waits for nothing.
      if (way === 'settle') {
        await store.cancelSeparation();
        calls[1].reject({ kind: 'cancelled', message: 'cancelled' });
        await flush();
        void store.startSeparation({ sourcePath: '/a.wav', sourceName: 'a', durationSeconds: 5 });
        expect(store.getState().job?.waitingForStopped).toBeUndefined();
      }
    },
  );

  it('drops the first job answer after a cancel and a new start', async () => {
    const calls: ReturnType<typeof deferred<unknown>>[] = [];
    host.handle('stems_separate', () => {
      const d = deferred<unknown>();
      calls.push(d);
      return d.promise;
    });
    host.handle('stems_cancel', () => null);
    const first = store.startSeparation({
      sourcePath: '/a.wav',
      sourceName: 'a',
      durationSeconds: null,
    });
    const firstId = store.getState().job!.jobId;
    await flush();
    expect(calls).toHaveLength(1);
    await store.cancelSeparation();
    expect(store.getState().job).toBeNull();
    expect(host.calls.find((c) => c.name === 'stems_cancel')?.args).toEqual({ jobId: firstId });

    const second = store.startSeparation({
      sourcePath: '/b.wav',
      sourceName: 'b',
      durationSeconds: null,
    });
    const secondId = store.getState().job!.jobId;
    await flush();
    calls[0].resolve(answer(firstId));
    await first;
    expect(store.getState().job?.jobId).toBe(secondId);
    expect(store.getState().result).toBeNull();
    calls[1].resolve(answer(secondId));
    await second;
    expect(store.getState().result?.jobId).toBe(secondId);
  });

  it.each([
    [{ kind: 'cancelled', message: 'cancelled' }, null],
    [{ kind: 'busy', message: 'busy' }, null],
    [
      { kind: 'not-found', message: 'No splitter pack is installed.' },
      { stage: 'separating', message: 'No splitter pack is installed.', needsPack: true },
    ],
    // The words alone decide nothing: only the kind says that a pack is missing.
    [
      { kind: 'failed', message: 'No splitter pack is installed.' },
      { stage: 'separating', message: 'No splitter pack is installed.' },
    ],
    // The program decides what a stop is; a bare text is shown as the failure it reads as.
    ['cancelled', { stage: 'separating', message: 'cancelled' }],
    // Audio too long to split is named by its kind: trying it again would fail the same way.
    [
      { kind: 'too-large', message: TOO_LONG },
      { stage: 'separating', message: TOO_LONG, tooLong: true },
    ],
    [
      { kind: 'failed', message: TOO_LONG },
      { stage: 'separating', message: TOO_LONG },
    ],
  ])('ends a job rejected with %j, showing %j', async (text, error) => {
    const call = deferred<unknown>();
    host.handle('stems_separate', () => call.promise);
    const running = store.startSeparation({
      sourcePath: '/a.wav',
      sourceName: 'a',
      durationSeconds: null,
    });
    host.emit('stems://progress', {
      job_id: store.getState().job!.jobId,
      pct: 5,
      stage: 'separating',
    });
    call.reject(text);
    await running;
    expect(store.getState().job).toBeNull();
    expect(store.getState().error).toEqual(error);
    expect(localStorage.getItem(RUNNING_JOB_KEY)).toBeNull();
  });

  it('announces completion and failure only when the screen is closed', async () => {
    store.setScreenOpen(false);
    host.handle('stems_separate', ({ jobId }) => answer(String(jobId)));
    await store.startSeparation({ sourcePath: '/a.wav', sourceName: 'a', durationSeconds: null });
    expect(shown.map((n) => n.title)).toEqual(['Stems Ready']);
    host.handle('stems_separate', () => Promise.reject('disk full'));
    await store.startSeparation({ sourcePath: '/a.wav', sourceName: 'a', durationSeconds: null });
    expect(shown.map((n) => n.title)).toEqual(['Stems Ready', 'Separation Failed']);
  });

  it('times the work from separating on, so a bar that stands still shows no time left', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      vi.setSystemTime(0);
      host.handle('stems_separate', () => new Promise(() => undefined));
      void store.startSeparation({ sourcePath: '/a.wav', sourceName: 'a', durationSeconds: 10 });
      const id = store.getState().job!.jobId;
      const at = (ms: number, stage: string, pct: number) => {
        vi.setSystemTime(ms);
        host.emit('stems://progress', { job_id: id, pct, stage });
      };
      const left = (ms: number) => estimateSplitTimeLeft(store.getState().job!, ms);
      at(1_000, 'preparing', 5);
      at(2_000, 'separating', 5);
      expect(store.getState().job).toMatchObject({ workFrom: { at: 2_000, pct: 5 } });
      // A song of one chunk reports nothing until its end: no estimate, however long.
      for (const ms of [10_000, 60_000, 180_000]) expect(left(ms)).toBeNull();
      at(182_000, 'separating', 25); // 20 % in 180 s
      expect(left(182_000)).toBe('About 11 minutes left');
      // Between reports it counts down and never climbs.
      expect(left(302_000)).toBe('About 9 minutes left');
      at(600_000, 'writing', 97);
      expect(store.getState().job).toMatchObject({ workAt: { at: 600_000, pct: 97 } });
      expect(left(600_000)).toBe('Less than a minute left');
    } finally {
      vi.useRealTimers();
    }
  });

  it('refuses a second start while one job runs', async () => {
    host.handle('stems_separate', () => new Promise(() => undefined));
    void store.startSeparation({ sourcePath: '/a.wav', sourceName: 'a', durationSeconds: null });
    const first = store.getState().job!.jobId;
    const refused = store.startSeparation({
      sourcePath: '/b.wav',
      sourceName: 'b',
      durationSeconds: null,
    });
    expect(store.getState().job!.jobId).toBe(first);
    // the refused start has ended (a start that went on would wait on its split, which never
    // answers), and the first has asked for its split: one ask in all
    await refused;
    await vi.waitFor(() =>
      expect(host.calls.filter((c) => c.name === 'stems_separate').length).toBeGreaterThan(0),
    );
    expect(host.calls.filter((c) => c.name === 'stems_separate')).toHaveLength(1);
    expect(host.calls.find((c) => c.name === 'stems_separate')?.args).toMatchObject({
      jobId: first,
    });
  });

  it('clears the job folder when the result is left', async () => {
    host.handle('stems_separate', ({ jobId }) => answer(String(jobId)));
    host.handle('stems_clear_job', () => Promise.reject('gone'));
    await store.startSeparation({ sourcePath: '/a.wav', sourceName: 'a', durationSeconds: null });
    const jobId = store.getState().result!.jobId;
    await store.resetResult();
    expect(store.getState().result).toBeNull();
    expect(host.calls.at(-1)).toEqual({ name: 'stems_clear_job', args: { jobId } });
  });
});

describe('a job interrupted by a reload', () => {
  const record = (value: unknown) => localStorage.setItem(RUNNING_JOB_KEY, JSON.stringify(value));

  it.each([
    ['/music/song.wav', '/music/song.wav'],
    ['/cache/stems-inputs/1234-song.wav', null],
  ])('from %s comes back as an interrupted error with retry path %j', async (sourcePath, retry) => {
    store.setScreenOpen(false);
    record({ version: 1, jobId: 'j', sourcePath, sourceName: 'song.wav', startedAt: 1_000 });
    await store.restoreInterruptedJob(61_500);
    expect(store.getState().error).toEqual({
      stage: 'interrupted',
      message: 'The split stopped when the app was closed. Try again.',
    });
    expect(store.getState().lastSourcePath).toBe(retry);
    expect(store.getState().lastSourceName).toBe('song.wav');
    expect(localStorage.getItem(RUNNING_JOB_KEY)).toBeNull();
    expect(shown.map((n) => [n.id, n.title])).toEqual([['stems-interrupted', 'Split Stopped']]);
    // Only once per run.
    record({ version: 1, jobId: 'k', sourcePath, sourceName: 'x', startedAt: 1 });
    await store.restoreInterruptedJob();
    expect(localStorage.getItem(RUNNING_JOB_KEY)).not.toBeNull();
  });

  it.each([
    [{ version: 2, jobId: 'j', sourcePath: '/a.wav' }],
    [{ version: 1, jobId: 'j', sourcePath: 7 }],
  ])('ignores and keeps the unreadable record %j', async (value) => {
    record(value);
    await store.restoreInterruptedJob();
    expect(store.getState().error).toBeNull();
    expect(localStorage.getItem(RUNNING_JOB_KEY)).not.toBeNull();
  });

  it('treats an unparsable record as none', async () => {
    localStorage.setItem(RUNNING_JOB_KEY, '{oops');
    await store.restoreInterruptedJob();
    expect(store.getState().error).toBeNull();
  });
});

describe('the running split on disk', () => {
  const FILE = '/data/app/stems-running-job.json';
  let desktop: ReturnType<typeof installFakeDesktop>;
  beforeEach(() => {
    desktop = installFakeDesktop();
    desktop.host.handle('plugin:path|join', (a) => (a.paths as string[]).join('/'));
  });
  afterEach(() => desktop.uninstall());
  const onDisk = () => {
    const bytes = desktop.files.get(FILE);
    return bytes ? JSON.parse(new TextDecoder().decode(bytes)) : null;
  };

  it('is written before the job is asked for and removed once it settles', async () => {
    const seen: unknown[] = [];
    const call = deferred<unknown>();
    desktop.host.handle('stems_separate', () => {
      seen.push(onDisk());
      return call.promise;
    });
    const running = store.startSeparation({
      sourcePath: '/music/song.wav',
      sourceName: 'song.wav',
      durationSeconds: 10,
    });
    const jobId = store.getState().job!.jobId;
    await vi.waitFor(() => expect(seen).toHaveLength(1));
    expect(seen[0]).toMatchObject({ version: 1, jobId, sourcePath: '/music/song.wav' });
    call.resolve(answer(jobId));
    await running;
    await vi.waitFor(() => expect(desktop.files.has(FILE)).toBe(false));
  });

  it('a cancel as the split starts leaves no record and asks for no job', async () => {
    desktop.host.handle('stems_separate', () => new Promise(() => undefined));
    desktop.host.handle('stems_cancel', () => null);
    const running = store.startSeparation({
      sourcePath: '/a.wav',
      sourceName: 'a',
      durationSeconds: null,
    });
    await store.cancelSeparation();
    await running;
    for (let i = 0; i < 5; i++) await flush();
    expect(desktop.files.has(FILE)).toBe(false);
    expect(desktop.host.calls.some((c) => c.name === 'stems_separate')).toBe(false);
  });

  it('tells at the next start a split the page storage lost', async () => {
    store.setScreenOpen(false);
    const record = { version: 1, jobId: 'j9', sourcePath: '/m/song.wav', sourceName: 'song' };
    desktop.files.set(FILE, new TextEncoder().encode(JSON.stringify({ ...record, startedAt: 0 })));
    await store.restoreInterruptedJob(30_000);
    expect(store.getState().error).toEqual({
      stage: 'interrupted',
      message: 'The split stopped when the app was closed. Try again.',
    });
    expect(store.getState().lastSourcePath).toBe('/m/song.wav');
    expect(store.stoppedJobId()).toBe('j9');
    expect(shown.map((n) => n.title)).toEqual(['Split Stopped']);
    expect(desktop.files.has(FILE)).toBe(false);
  });

  it.each([
    [
      'a new start of the program',
      false,
      [],
      'The split stopped when the app was closed. Try again.',
      'The split stopped when the app was closed. Open Stem Splitter to try again.',
    ],
    [
      'the page loaded again',
      true,
      [],
      'The split stopped when the page was loaded again. Try again.',
      'The split stopped when the page was loaded again. Open Stem Splitter to try again.',
    ],
    [
      'the page’s process ended',
      true,
      [{ window: 'main', status: 'killed', exitCode: 9, at: 1, reloaded: true }],
      "The split stopped when Tamblewick's page stopped and was loaded again. Try again.",
      "The split stopped when Tamblewick's page stopped and was loaded again. Open Stem Splitter to try again.",
    ],
  ])(
    'tells a split stopped by %s in its own words',
    async (_cause, sameRun, ends, text, notice) => {
      forgetPageEndsForTests();
      desktop.host.handle('take_page_restarts', () => ends);
      desktop.host.handle('stems_cancel', () => null);
      store.setScreenOpen(false);
      const record = { version: 1, jobId: 'j7', sourcePath: '/m/song.wav', sourceName: 'song' };
      desktop.files.set(FILE, new TextEncoder().encode(JSON.stringify(record)));
      // The page's session storage outlives a load of the page, not the program.
      if (sameRun) sessionStorage.setItem('tamblewick_stems_job_this_run', 'j7');
      await store.restoreInterruptedJob();
      expect(store.getState().error).toEqual({ stage: 'interrupted', message: text });
      expect(shown.map((n) => n.message)).toEqual([notice]);
      // In the same run the program may still be running it: it is stopped there.
      const cancels = desktop.host.calls.filter((c) => c.name === 'stems_cancel');
      expect(cancels.map((c) => c.args)).toEqual(sameRun ? [{ jobId: 'j7' }] : []);
      // The next split waits for it, and says so, until the service starts on it.
      desktop.host.handle('stems_separate', () => new Promise(() => undefined));
      void store.startSeparation({
        sourcePath: '/m/song.wav',
        sourceName: 'song',
        durationSeconds: 9,
      });
      const next = store.getState().job!;
      expect(next.waitingForStopped).toBe(sameRun ? true : undefined);
      desktop.host.emit('stems://progress', { job_id: next.jobId, pct: 0, stage: 'preparing' });
      expect(store.getState().job?.waitingForStopped).toBeUndefined();
      forgetPageEndsForTests();
    },
  );

  it('drops a record left only in the page storage: its removal had not been written out', async () => {
    store.setScreenOpen(false);
    localStorage.setItem(
      RUNNING_JOB_KEY,
      JSON.stringify({ version: 1, jobId: 'old', sourcePath: '/a.wav', sourceName: 'a' }),
    );
    await store.restoreInterruptedJob();
    expect(store.getState().error).toBeNull();
    expect(localStorage.getItem(RUNNING_JOB_KEY)).toBeNull();
    expect(shown).toEqual([]);
  });

  it('leaves a record of another version where it is', async () => {
    desktop.files.set(FILE, new TextEncoder().encode('{"version":2,"sourcePath":"/a.wav"}'));
    await store.restoreInterruptedJob();
    expect(store.getState().error).toBeNull();
    expect(desktop.files.has(FILE)).toBe(true);
  });
});

describe('pack operations', () => {
  it('follows its own download progress and stores the new status', async () => {
    const call = deferred<StemsModelStatus>();
    host.handle('stems_download_model', () => call.promise);
    const done = store.downloadModel(model);
    const { args } = host.calls.at(-1)!;
    expect(args).toMatchObject({
      model: model.id,
      acceptance: { licenceVersion: 'v1', sha256: 'ab', acceptanceVersion: 1 },
    });
    expect(store.getState().downloading).toEqual({ model: model.id, received: 0, total: 1000 });
    host.emit('stems://download-progress', { download_id: 'other', received: 900, total: 1000 });
    host.emit('stems://download-progress', {
      download_id: args.downloadId,
      received: 400,
      total: 1000,
    });
    expect(store.getState().downloading).toEqual({ model: model.id, received: 400, total: 1000 });
    // The import shares the one pack-operation slot.
    expect(await store.importModel('/x.bin')).toBe(false);
    call.resolve(status('present'));
    expect(await done).toBe(true);
    expect(store.getState()).toMatchObject({
      importing: false,
      downloading: null,
      modelStatus: status('present'),
    });
  });

  it('cancels a download in flight and shows the service text', async () => {
    const call = deferred<StemsModelStatus>();
    host.handle('stems_download_model', () => call.promise);
    host.handle('stems_cancel_model_download', () => {
      call.reject('Download cancelled. Partial download removed.');
      return null;
    });
    const done = store.downloadModel(model);
    await flush();
    await store.cancelModelDownload();
    expect(await done).toBe(false);
    const id = host.calls.find((c) => c.name === 'stems_download_model')!.args.downloadId;
    expect(host.calls.find((c) => c.name === 'stems_cancel_model_download')!.args).toEqual({
      downloadId: id,
    });
    expect(shown.map((n) => [n.title, n.message])).toEqual([
      ['Pack Download', 'Download cancelled. Partial download removed.'],
    ]);
  });

  it('keeps the newer status when an older status answer arrives late', async () => {
    const slow = deferred<StemsModelStatus>();
    host.handle('stems_model_status', () => slow.promise);
    const asking = store.requestStatus();
    host.handle('stems_import_model', () => status('present'));
    expect(await store.importModel('/pack.bin')).toBe(true);
    slow.resolve(status('absent'));
    await asking;
    expect(store.getState().modelStatus?.models[0].state).toBe('present');
  });

  it('counts a refused import by its kind and shows the text as the service wrote it', async () => {
    const tracked = vi.spyOn(appAnalytics, 'track');
    const text = "This file isn't a splitter pack I can read. Choose the pack file itself: a.bin.";
    host.handle('stems_import_model', () => Promise.reject({ kind: 'not-found', message: text }));
    expect(await store.importModel('/notes.txt')).toBe(false);
    expect(tracked).toHaveBeenCalledWith('stems_model_import_failed', { reason: 'unrecognised' });
    expect(shown.map((n) => [n.title, n.message])).toEqual([['Import Failed', text]]);
    tracked.mockRestore();
  });

  it('reports a failed import with the service text and a failed status call', async () => {
    host.handle('stems_import_model', () => Promise.reject('The pack file is corrupt.'));
    host.handle('stems_model_status', () => Promise.reject('no engine'));
    expect(await store.importModel('/pack.bin')).toBe(false);
    await store.requestStatus();
    expect(shown.map((n) => [n.title, n.message])).toEqual([
      ['Import Failed', 'The pack file is corrupt.'],
    ]);
    expect(store.getState()).toMatchObject({
      importing: false,
      modelStatusFailed: true,
      modelStatus: null,
    });
  });
});

describe('a finished split across a kill', () => {
  it('is kept with its job folder paths once it finishes', async () => {
    host.handle('stems_separate', () => answer('j1'));
    await store.startSeparation({
      sourcePath: '/music/song.wav',
      sourceName: 'song.wav',
      durationSeconds: 10,
    });
    const kept = JSON.parse(localStorage.getItem(KEPT_RESULT_KEY)!);
    expect(kept.version).toBe(1);
    expect(kept.result).toEqual(store.getState().result);
    expect(kept.result.stems.map((s: { cachePath: string }) => s.cachePath)).toEqual([
      '/cache/j1/drums.wav',
      '/cache/j1/bass.wav',
    ]);
  });

  it('that did not finish stays a stopped split', async () => {
    const desktop = installFakeDesktop();
    try {
      desktop.host.handle('plugin:path|join', (a) => (a.paths as string[]).join('/'));
      desktop.files.set(
        '/data/app/stems-running-job.json',
        new TextEncoder().encode(
          JSON.stringify({
            version: 1,
            jobId: 'j8',
            sourcePath: '/m/song.wav',
            sourceName: 'song',
            startedAt: 0,
          }),
        ),
      );
      await store.restoreInterruptedJob();
      for (let i = 0; i < 20; i++) await flush();
      expect(store.getState().error?.stage).toBe('interrupted');
      expect(store.getState().result).toBeNull();
      expect(localStorage.getItem(KEPT_RESULT_KEY)).toBeNull();
    } finally {
      desktop.uninstall();
    }
  });
});

describe("the notices about this session's split", () => {
  const kept = () => {
    const result = buildStemsResult(answer('j1'), 'song.wav', 16, 'j1');
    store.setScreenOpen(false);
    store.setState({ result });
    store.notifyKept(result, false);
    return result;
  };
  const stopped = async () => {
    store.setScreenOpen(false);
    localStorage.setItem(
      RUNNING_JOB_KEY,
      JSON.stringify({ version: 1, jobId: 'j', sourcePath: '/a.wav', sourceName: 'a' }),
    );
    await store.restoreInterruptedJob();
  };

  it.each([
    ['Stems Kept', 'stems-kept', kept, () => store.setScreenOpen(true)],
    ['Stems Kept', 'stems-kept', kept, () => void store.resetResult()],
    [
      'Stems Kept',
      'stems-kept',
      kept,
      () => store.setState({ result: { ...store.getState().result!, packId: 'p', packName: 'P' } }),
    ],
    ['Split Stopped', 'stems-interrupted', stopped, () => store.setScreenOpen(true)],
    ['Split Stopped', 'stems-interrupted', stopped, () => void store.resetResult()],
  ])(
    '"%s" closes after its time, and at once when it is no longer true',
    async (title, id, show, end) => {
      await show();
      expect(shown.map((n) => [n.id, n.title])).toEqual([[id, title]]);
      expect(shown[0].autoClose).toBe(8000);
      // still true: other changes leave it
      store.setState({ saving: true });
      expect(hidden).toEqual([]);
      end();
      expect(hidden).toEqual([id]);
      store.setState({ saving: false });
      expect(hidden).toEqual([id]);
    },
  );
});
