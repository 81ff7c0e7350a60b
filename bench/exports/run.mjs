// Exports benchmark: headless Chromium bounces a wet four-group project (mix + four stems,
// 24-bit, 48 kHz) of two lengths (16 and 64 bars by default) through the stems export and compares the times.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundlePageScript } from '../pageBench.mjs';
import { labelled } from '../machine.mjs';
import { smokeOr } from '../smoke.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..');
const ui = join(repo, 'ui');
const require = createRequire(join(ui, 'package.json'));
const puppeteer = require('puppeteer-core');

const script = bundlePageScript(join(here, 'benchPage.ts'));

// BENCH_EXPORT_BARS=4,16 (say) asks for another pair of lengths.
const [SHORT, LONG] = (process.env.BENCH_EXPORT_BARS ?? smokeOr('4,4', '16,64'))
  .split(',')
  .map(Number);

const profile = mkdtempSync(join(tmpdir(), 'tw-bench-exports-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  headless: true,
  protocolTimeout: 900_000,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', `--user-data-dir=${profile}`],
});
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error('page error:', String(error)));
  await page.goto('about:blank');
  await page.addScriptTag({ content: script });
  const r = await page.evaluate((s, l) => globalThis.runBench(s, l), SHORT, LONG);
  for (const run of [r.short, r.long]) {
    console.log(
      labelled(
        `${run.bars} bars (${run.audioSeconds} s of audio, 5 files): ${run.elapsedMs.toFixed(0)} ms, ` +
          `${(run.elapsedMs / run.audioSeconds).toFixed(1)} ms per audio second, ` +
          `${((run.audioSeconds * 1000) / run.elapsedMs).toFixed(1)}x real time, ZIP ${(run.zipBytes / 1e6).toFixed(1)} MB`,
      ),
    );
  }
  console.log(
    labelled(
      `ratio: ${(r.long.elapsedMs / ((LONG / SHORT) * r.short.elapsedMs)).toFixed(2)} ` +
        `(${LONG}-bar time / ${LONG / SHORT} x ${SHORT}-bar time; linear is 1)`,
    ),
  );
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
}
