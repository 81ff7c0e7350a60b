// What the stem splitter's results view of a 15-minute split costs the real program: a finished
// four-stem split is placed in the jobs folder as the service leaves one (1.27 GB of float
// stems), the program starts, rests on another page, and then shows "Stems Ready" with every
// thumbnail, auditions a stem for a few seconds and leaves the view again. It prints the peak
// of the program and of its page's process above what they held at rest, and what they still
// hold after the view was left. A measuring tool, not a test.
//   flock /tmp/tamblewick-desktop-e2e.lock e2e/node_modules/.bin/tsx bench/stems-memory/run.ts
import { cpus, loadavg } from 'node:os';
import { rmSync } from 'node:fs';
import type { Page } from 'puppeteer-core';
import { acceptWelcome, launchDesktop, makeHome } from '../../e2e/support/desktop';
import {
  placeFinishedJob,
  programMemory,
  type MemoryFigures,
} from '../../e2e/support/stemsMemory';

const SECONDS = Number(process.env.STEMS_BENCH_SECONDS ?? 15 * 60);
const REST_MS = 8_000;
const AFTER_LEAVING_MS = 20_000;

const processor = cpus()[0]?.model.trim() ?? 'unknown processor';
const load = () =>
  loadavg()
    .map((l) => l.toFixed(2))
    .join(' ');
const round = (v: number) => Math.round(v);
const above = (now: MemoryFigures, rest: MemoryFigures) => ({
  host: now.host - rest.host,
  page: now.page - rest.page,
});
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const minutes = (s: number) => (s % 60 === 0 ? `${s / 60}-minute` : `${s}-second`);

async function thumbnailsDrawn(page: Page, timeout: number): Promise<void> {
  await page.waitForFunction(
    () =>
      document.body.innerText.includes('Stems Ready') &&
      !document.querySelector('[aria-label$=" waveform"]') &&
      (document.querySelectorAll('canvas').length >= 4 ||
        document.body.innerText.includes('Preview unavailable')),
    { timeout, polling: 200 },
  );
}

async function main(): Promise<void> {
  const home = makeHome();
  try {
    const placed = placeFinishedJob(home, SECONDS);
    const app = await launchDesktop({ home });
    try {
      const { page } = app;
      await page.setViewport({ width: 1280, height: 900 });
      await page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
      await acceptWelcome(app);
      await page.evaluate(() => (window.location.hash = '#/file-manager'));
      await sleep(REST_MS);
      const memory = await programMemory(app);
      const rest = memory.resident();
      memory.restartPeak();

      const shownAt = Date.now();
      await page.evaluate(() => (window.location.hash = '#/stem-splitter'));
      await sleep(1500);
      await page.keyboard.press('Escape'); // the splitter's first-visit tour
      await thumbnailsDrawn(page, 300_000);
      const drawnSeconds = (Date.now() - shownAt) / 1000;
      const shown = above(memory.peak(), rest);
      console.log(
        `thumbnails of a ${minutes(SECONDS)} split drawn in ${drawnSeconds.toFixed(1)} s: ` +
          `${round(shown.host + shown.page)} MiB above idle (program +${round(shown.host)} MiB, ` +
          `page +${round(shown.page)} MiB, peak; ${processor}, load ${load()})`,
      );
      // A stem played alone for a few seconds.
      await page.click('button[aria-label="Play Drums"]');
      await page.waitForSelector('button[aria-label="Pause Drums"]', { timeout: 300_000 });
      await sleep(4000);
      await page.click('button[aria-label="Pause Drums"]');
      const peak = above(memory.peak(), rest);

      await page.evaluate(() => (window.location.hash = '#/file-manager'));
      await sleep(AFTER_LEAVING_MS);
      const after = above(memory.resident(), rest);

      const label = minutes(SECONDS);
      console.log(
        `results view of a ${label} split: ${round(peak.host + peak.page)} MiB above idle ` +
          `(program +${round(peak.host)} MiB, page +${round(peak.page)} MiB, peak; ` +
          `${placed.stems.length} stems, thumbnails and a stem auditioned; ${processor}, load ${load()})`,
      );
      console.log(
        `${AFTER_LEAVING_MS / 1000} s after leaving it: program +${round(after.host)} MiB, ` +
          `page +${round(after.page)} MiB above idle (resident; ${processor}, load ${load()})`,
      );
      console.log(
        `idle program ${round(rest.host)} MiB, idle page ${round(rest.page)} MiB (resident)`,
      );
    } finally {
      await app.stop();
    }
  } finally {
    rmSync(home.root, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
