// Every benchmark's page or program mounted once, nothing timed: its script bundles, its page
// loads without an error and offers the entry its runner calls, and the screens the benchmarks
// drive show the controls they look for. A benchmark that can no longer run fails here instead
// of on the day someone measures with it.
import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { bundleForPage } from '../support/bundle';
import { startBrowser, type BrowserSession } from '../support/browser';
import { until } from '../support/pageActions';
import { repoRoot } from '../support/paths';
import { monoWav16 } from '../support/wavFixture';

interface ServedPage {
  origin: string;
  close(): void;
}
type ServePageScript = (path: string, workers?: Record<string, string>) => Promise<ServedPage>;

let session: BrowserSession;
let servePageScript: ServePageScript;
let emulatorScript = '';

beforeAll(async () => {
  session = await startBrowser(['--autoplay-policy=no-user-gesture-required']);
  // the benchmarks' own page server and bundler, as their runners use them
  ({ servePageScript } = (await import(resolve(repoRoot, 'bench', 'pageBench.mjs'))) as {
    servePageScript: ServePageScript;
  });
  emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
}, 180_000);

afterAll(async () => {
  await session?.close();
});

const bench = (path: string) => resolve(repoRoot, 'bench', path);

/** Opens a page the benchmarks' server serves, failing on any error the page throws. */
async function openBenchPage(entry: string, workers: Record<string, string> = {}) {
  const served = await servePageScript(bench(entry), workers);
  const page = await session.browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${served.origin}/`, { waitUntil: 'load' });
  return {
    page,
    errors,
    async close() {
      await page.close();
      served.close();
    },
  };
}

const globalsOf = (page: Page, names: string[]) =>
  page.evaluate(
    (list) => list.filter((n) => typeof (globalThis as Record<string, unknown>)[n] === 'function'),
    names,
  );

describe('benchmark pages', () => {
  it.each([
    ['autosampler', 'autosampler/benchPage.ts', {}, ['runBench']],
    ['batch', 'batch/benchPage.ts', {}, ['runBench']],
    ['exports', 'exports/benchPage.ts', {}, ['runBench']],
    ['insights', 'insights/benchPage.ts', {}, ['fillLibrary', 'measure']],
    [
      'stretch',
      'stretch/benchPage.ts',
      { 'stretch.worker.js': resolve(repoRoot, 'ui/audio/dsp/stretch.worker.ts') },
      ['runBench'],
    ],
    ['transfer (kits)', 'transfer/kitWav.ts', {}, ['__benchKitWav']],
    ['viewer (library fixtures)', 'viewer/benchFixtures.ts', {}, ['addBenchProjects']],
  ] as const)('%s: the page loads and offers its entry', async (_, entry, workers, names) => {
    const opened = await openBenchPage(entry, workers);
    try {
      expect(await globalsOf(opened.page, [...names])).toEqual(names);
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });

  it('the stem splitter page mounts its screen with the button the benchmark clicks', async () => {
    const opened = await openBenchPage('editor/splitterPage.ts');
    try {
      await opened.page.evaluate(
        `window.__benchWav = () => new Uint8Array(44); window.benchSplitter(1)`,
      );
      const browse = () =>
        opened.page.evaluate(() =>
          [...document.querySelectorAll('button')].some(
            (b) => (b.textContent ?? '').trim() === 'Browse for an Audio File',
          ),
        );
      // a screen that cannot mount throws at once: that ends the wait with its words
      await until(
        'the browse button or an error',
        async () => opened.errors.length > 0 || browse(),
      );
      expect(opened.errors).toEqual([]);
      expect(await browse()).toBe(true);
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });
});

describe('benchmark programs', () => {
  // Node programs: their modules bundle (every import resolves) for the platform they run on.
  it.each([
    ['audio', 'audio/audioBench.ts', 'node'],
    ['protocol', 'protocol/bench-protocol.ts', 'node'],
    ['convert', 'convert/convertBench.ts', 'browser'],
    ['hostile', 'hostile/run.ts', 'node'],
  ])('%s bundles', (_, entry, platform) => {
    const esbuild = resolve(repoRoot, 'ui', 'node_modules', '.bin', 'esbuild');
    const out = execFileSync(
      esbuild,
      [
        bench(entry),
        '--bundle',
        `--platform=${platform}`,
        '--format=esm',
        '--log-level=error',
        // the UI's assets, as the page bundles take them
        '--loader:.css=empty',
        '--loader:.svg=dataurl',
        '--loader:.png=dataurl',
        '--loader:.woff2=empty',
      ],
      {
        encoding: 'utf8',
        maxBuffer: 64 * 1024 * 1024,
        env: { ...process.env, NODE_PATH: resolve(repoRoot, 'ui', 'node_modules') },
      },
    );
    expect(out.length).toBeGreaterThan(0);
  });
});

describe('the screens the benchmarks drive in the built UI', () => {
  // the emulated EP-133 the benchmarks connect, here with one sound so the rows can be selected
  const withDevice = (serial: string) => `${emulatorScript};
    localStorage.setItem('tamblewick_tour_completed', 'true');
    TamblewickDeviceEmulator.installDeviceEmulator(window, {
      model: 'EP-133', serial: '${serial}', latencyMs: 0,
      sounds: [{ slot: 60, metadata: { name: 'kick' } }],
    });`;

  async function open(route: string, setup: string) {
    const page = await session.newPage();
    // what the page throws; a resource this machine cannot fetch is not the benchmarks' concern
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.evaluateOnNewDocument(setup);
    await page.goto(`${session.server.url}/#${route}`, { waitUntil: 'networkidle0' });
    return { page, errors };
  }

  it('transfer: the file manager shows the rows it drops on and its Select button', async () => {
    const { page, errors } = await open('/file-manager', withDevice('BENCH-SMOKE-FM'));
    try {
      await until('the slot rows', () => page.$('tr[data-slot="1"]'));
      await until('the Select button', () =>
        page.evaluate(() =>
          [...document.querySelectorAll('button')].some(
            (b) => (b.textContent ?? '').trim() === 'Select',
          ),
        ),
      );
      expect(
        await page.evaluate(
          () =>
            !!(window as { __tamblewickDeviceConnection?: unknown }).__tamblewickDeviceConnection,
        ),
      ).toBe(true);
      expect(errors).toEqual([]);
    } finally {
      await page.close();
    }
  });

  it('editor: the sample editor takes files and then shows the sample name field', async () => {
    const { page, errors } = await open(
      '/sample-editor',
      `localStorage.setItem('tamblewick_tour_completed', 'true');`,
    );
    try {
      await until('the file input', () => page.$('input[type=file][multiple]'));
      // one short WAV of silence, dropped on the input as the benchmark drops its songs
      await page.evaluate(
        (bytes) => {
          const transfer = new DataTransfer();
          transfer.items.add(new File([new Uint8Array(bytes)], 'song01.wav'));
          const input = document.querySelector<HTMLInputElement>('input[type=file][multiple]')!;
          input.files = transfer.files;
          input.dispatchEvent(new Event('change', { bubbles: true }));
        },
        [...monoWav16(4410, () => 0)],
      );
      await until('the sample name field', () =>
        page.evaluate(() =>
          [...document.querySelectorAll('label')].some(
            (l) => l.textContent?.trim() === 'Sample Name' && !!l.control,
          ),
        ),
      );
      expect(errors).toEqual([]);
    } finally {
      await page.close();
    }
  });

  it('idle and viewer: the start screen lists the screens the walk follows', async () => {
    const { page, errors } = await open('/device-info', withDevice('BENCH-SMOKE-IDLE'));
    try {
      await until('the connected device', () =>
        page.evaluate(() => document.body.textContent?.includes('EP-133')),
      );
      const routes = await page.evaluate(() =>
        [...document.querySelectorAll('a[href^="#/"]')].map((a) => a.getAttribute('href')),
      );
      expect(routes).toEqual(expect.arrayContaining(['#/file-manager', '#/project-viewer']));
      expect(errors).toEqual([]);
    } finally {
      await page.close();
    }
  });
});
