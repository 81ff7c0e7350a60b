// Stem separation in the real program: a generated 10-second song split by a full-size
// random-weight four-stem model installed through a test catalogue, with progress events,
// the job folder's files, cancellation of a second run and clearing.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { until } from '../support/pageActions';
import {
  TEST_PACK_4S,
  ensureTestWeights4s,
  installTestPack,
  testWeights4s,
  writeTestSong,
  recordStemProgress,
  settledInvoke,
  stemProgressOf,
} from '../support/stems';

const appFolder = 'studio.velloran.tamblewick';
const weightsCache = testWeights4s;

// Frames in the "data" chunk of a 32-bit float stereo WAV.
function floatStereoFrames(path: string): number {
  const bytes = readFileSync(path);
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('ascii', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === 'data') return size / 8;
    at += 8 + size + (size % 2);
  }
  return -1;
}

describe('stem separation in the real program', () => {
  let app: DesktopSession;
  const home = makeHome();
  // Sources must lie in the file scope: the download folder is in it.
  const song = join(home.root, 'Downloads', 'song.wav');
  const jobsDir = join(home.cache, appFolder, 'stems');

  beforeAll(async () => {
    ensureTestWeights4s();
    const cataloguePath = installTestPack(home, weightsCache, TEST_PACK_4S);
    writeTestSong(song);
    app = await launchDesktop({ home, env: { TAMBLEWICK_STEMS_CATALOGUE: cataloguePath } });
    await recordStemProgress(app.page);
  }, 180_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  const invoke = (name: string, args: object) => settledInvoke(app.page, name, args);
  const progressOf = (jobId: string) => stemProgressOf(app.page, jobId);

  it('separates the song into four stems with rising progress', async () => {
    const status = (await invoke('stems_model_status', {})) as {
      ok?: { models: { state: string }[] };
    };
    expect(status.ok?.models.map((m) => m.state)).toEqual(['present']);

    const result = (await invoke('stems_separate', {
      sourcePath: song,
      jobId: 'job-one',
      threads: 4,
    })) as {
      ok?: {
        model: string;
        duration_seconds: number;
        stems: { key: string; path: string }[];
        measurement: { peakResidentBytes: number };
      };
      error?: string;
    };
    expect(result.error).toBeUndefined();
    expect(result.ok?.model).toBe('htdemucs-4s');
    expect(result.ok?.duration_seconds).toBeCloseTo(10, 6);
    expect(result.ok?.stems.map((s) => s.key)).toEqual(['drums', 'bass', 'other', 'vocals']);
    // The run held the whole weight file in memory, so the peak is above its size.
    expect(result.ok?.measurement.peakResidentBytes).toBeGreaterThan(statSync(weightsCache).size);

    const events = await progressOf('job-one');
    expect(events[0]).toEqual({ job_id: 'job-one', stage: 'preparing', pct: 0 });
    expect(events.at(-1)).toEqual({ job_id: 'job-one', stage: 'writing', pct: 100 });
    const order = ['preparing', 'separating', 'writing'];
    for (let i = 1; i < events.length; i++) {
      const [a, b] = [events[i - 1], events[i]];
      expect(order.indexOf(b.stage)).toBeGreaterThanOrEqual(order.indexOf(a.stage));
      expect(b.pct).toBeGreaterThanOrEqual(a.pct);
    }
    // Ten seconds fit one 12-second segment, so separating goes from 5 straight to 97.
    expect(events).toContainEqual({ job_id: 'job-one', stage: 'separating', pct: 5 });
    expect(events).toContainEqual({ job_id: 'job-one', stage: 'separating', pct: 97 });
    expect(events.at(-2)).toEqual({ job_id: 'job-one', stage: 'writing', pct: 97 });

    const folder = join(jobsDir, 'job-one');
    expect(existsSync(join(folder, 'input.wav'))).toBe(true);
    expect(JSON.parse(readFileSync(join(folder, 'manifest.json'), 'utf8')).model).toBe(
      'htdemucs-4s',
    );
    [
      'target_0_drums.wav',
      'target_1_bass.wav',
      'target_2_other.wav',
      'target_3_vocals.wav',
    ].forEach((name, i) => {
      expect(result.ok?.stems[i].path).toBe(join(folder, name));
      expect(floatStereoFrames(join(folder, name))).toBe(441000);
    });

    // The engine's lines reach the host's log.
    const log = readFileSync(join(home.data, appFolder, 'logs', 'session.log'), 'utf8');
    expect(log).toMatch(
      /\[app_lib::stems\]\[INFO\] Stem engine: StemsRuntime \{ engine: "desktop"/,
    );
    expect(log).toMatch(
      /\[app_lib::stems\]\[INFO\] Stem separation finished: [0-9.]+ s, peak resident [1-9][0-9]* MB/,
    );
    expect(log).toContain("[velloran_stem_engine][INFO] Stem separation job 'job-one' completed");
  }, 300_000);

  it('cancels a second run and clears the first job', async () => {
    const running = invoke('stems_separate', { sourcePath: song, jobId: 'job-two', threads: 2 });
    await until(
      'job-two separating',
      async () => (await progressOf('job-two')).some((e) => e.stage === 'separating'),
      60_000,
      100,
    );
    expect(await invoke('stems_cancel', { jobId: 'job-two' })).toEqual({ ok: null });
    expect(await running).toEqual({ error: 'cancelled', kind: 'cancelled' });
    expect(existsSync(join(jobsDir, 'job-two'))).toBe(false);
    expect((await progressOf('job-two')).some((e) => e.pct === 100)).toBe(false);

    expect(await invoke('stems_clear_job', { jobId: 'job-one' })).toEqual({ ok: null });
    expect(existsSync(join(jobsDir, 'job-one'))).toBe(false);
  }, 300_000);

  it('splits an Opus song and an MP3 song into stems exactly as long as the song', async () => {
    // Two seconds of tone: 96,000 frames of Opus at 48 kHz, 88,200 of MP3 at 44.1 kHz. Their
    // encoders add silence before and after, which the files declare; the stems line up with
    // the song sample for sample, so each holds 88,200 frames at 44.1 kHz.
    for (const [name, codec] of [
      ['song.opus', 'libopus'],
      ['song.mp3', 'libmp3lame'],
    ]) {
      const source = join(home.root, 'Downloads', name);
      execFileSync('ffmpeg', [
        ...['-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=330:duration=2'],
        ...['-ac', '2', '-c:a', codec, source],
      ]);
      const jobId = `job-${name.replace('.', '-')}`;
      const result = (await invoke('stems_separate', {
        sourcePath: source,
        jobId,
        threads: 4,
      })) as {
        ok?: { duration_seconds: number; stems: { key: string; path: string }[] };
        error?: string;
      };
      expect(result.error, name).toBeUndefined();
      expect(result.ok?.duration_seconds, name).toBeCloseTo(2, 6);
      for (const stem of result.ok!.stems) expect(floatStereoFrames(stem.path), name).toBe(88200);
      expect(await invoke('stems_clear_job', { jobId })).toEqual({ ok: null });
    }
  }, 300_000);
});
