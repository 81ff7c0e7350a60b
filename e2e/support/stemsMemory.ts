// A finished split placed in the program's jobs folder as the stem service leaves one (float
// stem files and manifest.json), and the memory of the program and of its page's process
// (resident now, and the most resident since a restart of the mark).
import { closeSync, mkdirSync, openSync, readFileSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import type { DesktopSession } from './desktop';
import { acceptWelcome, pageProcesses, programPid } from './desktop';
import { wavHeader } from './wavFixture';

const APP_FOLDER = 'studio.velloran.tamblewick';
const RATE = 44_100;

/** The folder the stem service keeps its jobs in, below a launch's cache home. */
export const jobsFolder = (home: { cache: string }) => join(home.cache, APP_FOLDER, 'stems');

/** A stereo 32-bit float stem of `seconds`: a quiet tone of `hz`, one second written at a time. */
function writeFloatStem(path: string, seconds: number, hz: number): void {
  const frames = Math.round(seconds * RATE);
  const second = Buffer.alloc(RATE * 8);
  for (let i = 0; i < RATE; i++) {
    const v = 0.25 * Math.sin((2 * Math.PI * hz * i) / RATE);
    second.writeFloatLE(v, i * 8);
    second.writeFloatLE(-v, i * 8 + 4);
  }
  const fd = openSync(path, 'w');
  try {
    writeSync(fd, wavHeader({ tag: 3, channels: 2, rate: RATE, bits: 32 }, frames * 8));
    for (let left = frames; left > 0; left -= RATE) {
      writeSync(fd, second, 0, Math.min(left, RATE) * 8);
    }
  } finally {
    closeSync(fd);
  }
}

export interface PlacedJob {
  jobId: string;
  folder: string;
  stems: { key: string; path: string }[];
}

/**
 * Leaves a finished four-stem split of `seconds` in the jobs folder, as the service writes it
 * (stems first, manifest.json last). The next start keeps it and the page shows it again.
 */
export function placeFinishedJob(
  home: { cache: string },
  seconds: number,
  options: { jobId?: string; sourceName?: string; sourcePath?: string } = {},
): PlacedJob {
  const jobId = options.jobId ?? `placed-${Math.round(seconds)}s`;
  const folder = join(jobsFolder(home), jobId);
  mkdirSync(folder, { recursive: true });
  const keys = ['drums', 'bass', 'other', 'vocals'];
  const stems = keys.map((key, i) => {
    const path = join(folder, `target_${i}_${key}.wav`);
    writeFloatStem(path, seconds, 110 * (i + 1));
    return { key, path };
  });
  const manifest = {
    source_name: options.sourceName ?? 'long song.wav',
    ...(options.sourcePath ? { source_path: options.sourcePath } : {}),
    model: 'htdemucs-4s',
    duration_seconds: seconds,
    stems,
  };
  writeFileSync(join(folder, 'manifest.json'), JSON.stringify(manifest, null, 2));
  return { jobId, folder, stems };
}

function statusKiB(pid: number, field: 'VmRSS' | 'VmHWM'): number {
  const text = readFileSync(`/proc/${pid}/status`, 'utf8');
  const match = text.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
  if (!match) throw new Error(`no ${field} for process ${pid}`);
  return Number(match[1]);
}

export interface MemoryFigures {
  /** MiB resident now. */
  host: number;
  page: number;
}

export interface ProgramMemory {
  hostPid: number;
  pagePids: number[];
  /** Resident now, in MiB. */
  resident(): MemoryFigures;
  /** The most resident since the last `restartPeak`, in MiB. */
  peak(): MemoryFigures;
  /** Starts the high-water marks again from what is resident now. */
  restartPeak(): void;
}

/** The memory of a launched program and of its page's process. */
export async function programMemory(app: DesktopSession): Promise<ProgramMemory> {
  const hostPid = programPid(app.process.pid!);
  const pagePids = await pageProcesses(app);
  if (pagePids.length === 0) throw new Error('the page process was not found');
  const sum = (pids: number[], field: 'VmRSS' | 'VmHWM') =>
    pids.reduce((total, pid) => total + statusKiB(pid, field), 0) / 1024;
  return {
    hostPid,
    pagePids,
    resident: () => ({ host: sum([hostPid], 'VmRSS'), page: sum(pagePids, 'VmRSS') }),
    peak: () => ({ host: sum([hostPid], 'VmHWM'), page: sum(pagePids, 'VmHWM') }),
    restartPeak() {
      for (const pid of [hostPid, ...pagePids]) writeFileSync(`/proc/${pid}/clear_refs`, '5');
    },
  };
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

const above = (now: MemoryFigures, rest: MemoryFigures): MemoryFigures => ({
  host: now.host - rest.host,
  page: now.page - rest.page,
});

const clickButtonNamed = (page: Page, text: string) =>
  page.evaluate(
    (t) =>
      [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === t)?.click(),
    text,
  );

async function thumbnailsDrawn(page: Page): Promise<void> {
  await page.waitForFunction(
    () =>
      document.body.innerText.includes('Stems Ready') &&
      !document.querySelector('[aria-label$=" waveform"]') &&
      (document.querySelectorAll('canvas').length >= 4 ||
        document.body.innerText.includes('Preview unavailable')),
    { timeout: 300_000, polling: 200 },
  );
}

/** What the page's engine holds beside its process's memory: its script heap and audio nodes. */
export interface PageHeld {
  /** MiB of the script heap in use, and reserved. */
  heapUsed: number;
  heapTotal: number;
  /** Audio nodes made and not yet destroyed (the engine destroys one when it collects it). */
  audioNodes: number;
  /** Audio contexts and their states. */
  contexts: string[];
}

export interface ResultsViewMemory {
  /** Resident at rest on another page, before the view. */
  rest: MemoryFigures;
  /** Peaks above rest once every thumbnail is drawn, and at the end of the visit. */
  drawn: MemoryFigures;
  peak: MemoryFigures;
  /** Resident against rest as soon as the view was left. */
  closed: MemoryFigures;
  /** Resident against rest once the view was left for `afterMs`, before any forced collection. */
  left: MemoryFigures;
  /** Resident against rest at the last look: after a forced collection with `collectGarbage`. */
  after: MemoryFigures;
  /** The page's heap and audio nodes at rest, once left, and at the last look. */
  held: { rest: PageHeld; left: PageHeld; after: PageHeld };
  drawnSeconds: number;
}

/** Watches the page's script heap and audio graph through the debugging protocol. */
async function watchPage(page: Page): Promise<{ look(): Promise<PageHeld> }> {
  const session = await page.createCDPSession();
  const contexts = new Map<string, string>();
  let audioNodes = 0;
  session.on('WebAudio.contextCreated', (e) =>
    contexts.set(e.context.contextId, e.context.contextState),
  );
  session.on('WebAudio.contextChanged', (e) =>
    contexts.set(e.context.contextId, e.context.contextState),
  );
  session.on('WebAudio.contextWillBeDestroyed', (e) => contexts.delete(e.contextId));
  session.on('WebAudio.audioNodeCreated', () => audioNodes++);
  session.on('WebAudio.audioNodeWillBeDestroyed', () => audioNodes--);
  await session.send('WebAudio.enable');
  return {
    async look() {
      const heap = await session.send('Runtime.getHeapUsage');
      return {
        heapUsed: heap.usedSize / 2 ** 20,
        heapTotal: heap.totalSize / 2 ** 20,
        audioNodes,
        contexts: [...contexts.values()],
      };
    },
  };
}

/**
 * Visits the splitter's results view of the split a fresh launch shows again: at rest on the
 * File Manager first, then "Stems Ready" until every thumbnail is drawn, "Drums" played alone
 * and, with `listenMs`, every stem together, each for that long; then leaves for `afterMs`.
 */
export async function visitResultsView(
  app: DesktopSession,
  options: {
    restMs: number;
    listenMs?: number;
    afterMs: number;
    /** Collect the page's garbage before the last look, so what is left is what is held. */
    collectGarbage?: boolean;
    screenshot?: string;
  },
): Promise<ResultsViewMemory> {
  const { page } = app;
  await page.setViewport({ width: 1280, height: 900 });
  await page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
  await acceptWelcome(app);
  const watch = await watchPage(page);
  await page.evaluate(() => (window.location.hash = '#/file-manager'));
  await sleep(options.restMs);
  const memory = await programMemory(app);
  const rest = memory.resident();
  const heldAtRest = await watch.look();
  memory.restartPeak();

  const shownAt = Date.now();
  await page.evaluate(() => (window.location.hash = '#/stem-splitter'));
  await page.waitForFunction(() => document.body.innerText.includes('Stems Ready'), {
    timeout: 120_000,
  });
  await page.keyboard.press('Escape'); // the splitter's first-visit tour
  await thumbnailsDrawn(page);
  const drawnSeconds = (Date.now() - shownAt) / 1000;
  if (options.screenshot) await page.screenshot({ path: options.screenshot });
  const drawn = above(memory.peak(), rest);

  await page.click('button[aria-label="Play Drums"]');
  await page.waitForSelector('button[aria-label="Pause Drums"]', { timeout: 300_000 });
  if (options.listenMs) await sleep(options.listenMs);
  await page.click('button[aria-label="Pause Drums"]');
  if (options.listenMs) {
    await clickButtonNamed(page, 'Play All Stems');
    await page.waitForFunction(
      () => [...document.querySelectorAll('button')].some((b) => b.textContent?.trim() === 'Pause'),
      { timeout: 300_000 },
    );
    await sleep(options.listenMs);
    await clickButtonNamed(page, 'Pause');
  }
  const peak = above(memory.peak(), rest);

  await page.evaluate(() => (window.location.hash = '#/file-manager'));
  await page.waitForFunction(() => !document.body.innerText.includes('Stems Ready'), {
    timeout: 60_000,
  });
  const closed = above(memory.resident(), rest);
  await sleep(options.afterMs);
  const left = above(memory.resident(), rest);
  const heldLeft = await watch.look();
  if (options.collectGarbage) {
    const session = await page.createCDPSession();
    await session.send('HeapProfiler.collectGarbage');
    await session.detach();
  }
  return {
    rest,
    drawn,
    peak,
    closed,
    left,
    after: above(memory.resident(), rest),
    held: { rest: heldAtRest, left: heldLeft, after: await watch.look() },
    drawnSeconds,
  };
}
