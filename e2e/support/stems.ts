import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { acceptWelcome, launchDesktop, type DesktopSession } from './desktop';
import { until } from './pageActions';
import { desktopBinary, repoRoot } from './paths';

// Page-side helpers shared by the stem separation tests of the real program.

export interface StemProgress {
  job_id: string;
  stage: string;
  pct: number;
}

type HostWindow = Window & {
  __TAMBLEWICK_HOST__: {
    invoke(name: string, args?: object): Promise<unknown>;
    listen(name: string, handler: (e: { payload: unknown }) => void): () => void;
  };
  __stemProgress: StemProgress[];
};

// Starts recording every "stems://progress" event the page receives.
export function recordStemProgress(page: Page): Promise<void> {
  return page.evaluate(() => {
    const w = window as unknown as HostWindow;
    w.__stemProgress = [];
    w.__TAMBLEWICK_HOST__.listen('stems://progress', (e) =>
      w.__stemProgress.push(e.payload as StemProgress),
    );
  });
}

// The recorded progress events of one job, in arrival order.
export function stemProgressOf(page: Page, jobId: string): Promise<StemProgress[]> {
  return page.evaluate(
    (id) => (window as unknown as HostWindow).__stemProgress.filter((p) => p.job_id === id),
    jobId,
  );
}

// Calls a native command from the page and reports its result, or its error text and kind.
export function settledInvoke(
  page: Page,
  name: string,
  args: object,
): Promise<{ ok?: unknown; error?: string; kind?: string }> {
  return page.evaluate(
    async (n, a) => {
      try {
        return { ok: await (window as unknown as HostWindow).__TAMBLEWICK_HOST__.invoke(n, a) };
      } catch (error) {
        const { kind, message } = (error ?? {}) as { kind?: unknown; message?: unknown };
        return {
          error: String(typeof message === 'string' ? message : error),
          kind: typeof kind === 'string' ? kind : undefined,
        };
      }
    },
    name,
    args,
  ) as Promise<{ ok?: unknown; error?: string; kind?: string }>;
}

export interface TestPack {
  id: string;
  label: string;
  description: string;
  fileName: string;
  format: 'ggml' | 'onnx';
  manifestVersion?: number;
  /** 4 unless given. */
  stemCount?: number;
  /** Where the pack downloads from; none unless given. */
  originUrl?: string;
}

// Writes a test catalogue whose only pack is the given generated model file, described by
// its real size and digest; returns the catalogue's path.
export function writeTestCatalogue(
  home: { root: string },
  modelPath: string,
  pack: TestPack,
): string {
  const bytes = readFileSync(modelPath);
  const { manifestVersion, stemCount = 4, originUrl = null, ...described } = pack;
  const catalogue = {
    ...(manifestVersion === undefined ? {} : { manifestVersion }),
    models: [
      {
        ...described,
        stemCount,
        sizeBytes: bytes.length,
        sha256: createHash('sha256').update(bytes).digest('hex'),
        originUrl,
        originLabel: 'generated for tests',
        acceptanceVersion: 1,
        licence: { name: 'MIT Licence (Demucs)', version: 'demucs-mit-2023', text: 'test' },
      },
    ],
  };
  const cataloguePath = join(home.root, 'catalogue.json');
  writeFileSync(cataloguePath, JSON.stringify(catalogue));
  return cataloguePath;
}

// Installs a generated model file as the only pack of a test catalogue in the program's
// models folder; returns the catalogue's path.
export function installTestPack(
  home: { root: string; data: string },
  modelPath: string,
  pack: TestPack,
): string {
  const models = join(home.data, 'studio.velloran.tamblewick', 'models');
  mkdirSync(models, { recursive: true });
  copyFileSync(modelPath, join(models, pack.fileName));
  return writeTestCatalogue(home, modelPath, pack);
}

/**
 * The environment of a launch with the generated four-stem pack installed as its only pack
 * and its open and save dialogs answered from `answers` (see e2e/README.md).
 */
export function testPackEnv(
  home: { root: string; data: string },
  answers: string,
): Record<string, string> {
  const catalogue = installTestPack(home, ensureTestWeights4s(), TEST_PACK_4S);
  return { TAMBLEWICK_STEMS_CATALOGUE: catalogue, TAMBLEWICK_SCRIPTED_DIALOGS: answers };
}

/** Starts the program again on `home` and waits for its page (no welcome on a second start). */
export async function relaunch(
  home: DesktopSession['home'],
  env: Record<string, string>,
): Promise<DesktopSession> {
  const app = await launchDesktop({ home, env });
  await app.page.setViewport({ width: 1280, height: 900 });
  await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
  return app;
}

// The four-stem pack the generated weights stand for.
export const TEST_PACK_4S: TestPack = {
  id: 'htdemucs-4s',
  label: '4-Stem Splitter Pack',
  description: 'Drums, bass, vocals and everything else.',
  fileName: 'ggml-model-htdemucs-4s-f16.bin',
  format: 'ggml',
};

// The generated four-stem weights (about 80 MB), made once beside the program's build.
export const testWeights4s = join(
  dirname(desktopBinary),
  '..',
  'e2e-weights',
  'weights-4s-seed1.bin',
);

export function ensureTestWeights4s(): string {
  if (existsSync(testWeights4s)) return testWeights4s;
  mkdirSync(dirname(testWeights4s), { recursive: true });
  const made = spawnSync('/usr/bin/python3', [
    join(repoRoot, 'tools', 'demucs-weights', 'generate.py'),
    '--stems',
    '4',
    '--seed',
    '1',
    '--out',
    testWeights4s,
  ]);
  if (made.status !== 0) throw new Error(`weights: ${made.stderr}`);
  return testWeights4s;
}

// Ten seconds (unless told) of a chord over a pulse at 48 kHz, so a job resamples too.
export function writeTestSong(path: string, seconds = 10): void {
  mkdirSync(dirname(path), { recursive: true });
  const tone = spawnSync('ffmpeg', [
    '-nostdin',
    '-loglevel',
    'error',
    '-y',
    '-f',
    'lavfi',
    '-i',
    `sine=frequency=220:sample_rate=48000:duration=${seconds}`,
    '-f',
    'lavfi',
    '-i',
    `sine=frequency=330:sample_rate=48000:duration=${seconds}`,
    '-filter_complex',
    'amerge=inputs=2',
    '-ac',
    '2',
    path,
  ]);
  if (tone.status !== 0) throw new Error(`song: ${tone.stderr}`);
}

// Brings a freshly launched program to the splitter page, past the welcome and its tour.
export async function openSplitterPage(app: DesktopSession): Promise<void> {
  await app.page.setViewport({ width: 1280, height: 900 });
  await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
  await acceptWelcome(app);
  await app.page.evaluate(() => (window.location.hash = '#/stem-splitter'));
  // The welcome tour may still be open over the page.
  await new Promise((r) => setTimeout(r, 1000));
  await app.page.keyboard.press('Escape');
}

// Clicks the enabled button whose text or accessible name is the given one.
export function clickEnabledButton(page: Page, name: string, timeout = 30_000) {
  return page.waitForFunction(
    (n) => {
      const button = Array.from(document.querySelectorAll('button')).find(
        (b) =>
          (b.textContent?.trim() === n || b.getAttribute('aria-label') === n) &&
          !b.disabled &&
          b.getAttribute('data-disabled') !== 'true',
      );
      button?.click();
      return !!button;
    },
    { timeout },
    name,
  );
}

/**
 * Picks the song the scripted file dialog answers with (one of `seconds`), starts its split and
 * waits until it is separating; answers the job's id.
 */
export async function splitUntilSeparating(page: Page, seconds: number): Promise<string> {
  await clickEnabledButton(page, 'Browse for an Audio File', 60_000);
  await until('the song', () =>
    page.evaluate(
      (t) => document.body.innerText.includes(t),
      `Whole track: ${seconds.toFixed(1)}s`,
    ),
  );
  await recordStemProgress(page);
  await clickEnabledButton(page, 'Extract Stems');
  await until('the split to be separating', () =>
    page.evaluate(() =>
      (window as unknown as { __stemProgress: StemProgress[] }).__stemProgress.some(
        (p) => p.stage === 'separating',
      ),
    ),
  );
  const [{ job_id: jobId }] = await page.evaluate(
    () => (window as unknown as { __stemProgress: StemProgress[] }).__stemProgress,
  );
  return jobId;
}
