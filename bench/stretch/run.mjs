// Stretch benchmark: headless Chromium runs the editor's time-stretch on 20 s of stereo
// (factor 2, "balanced") in its worker, records the page's long tasks meanwhile, then runs
// the same stretch on the page for comparison. Fails when the page was blocked > 50 ms.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { labelled } from '../machine.mjs';
import { judged, smokeOr } from '../smoke.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..');
const ui = join(repo, 'ui');
const require = createRequire(join(ui, 'package.json'));
const puppeteer = require('puppeteer-core');
const SECONDS = smokeOr(2, 20);
const BUDGET_MS = 50;

const esbuild = join(ui, 'node_modules', '.bin', 'esbuild');
const bundle = (entry, extra = []) =>
  execFileSync(
    esbuild,
    [
      join(repo, entry),
      '--bundle',
      '--format=iife',
      '--target=chrome102',
      '--log-level=error',
      ...extra,
    ],
    {
      encoding: 'utf8',
      maxBuffer: 64 * 1024 * 1024,
    },
  );

const root = mkdtempSync(join(tmpdir(), 'tw-bench-stretch-'));
writeFileSync(
  join(root, 'bench.js'),
  bundle('bench/stretch/benchPage.ts', [
    '--define:process.env.NODE_ENV="production"',
    '--define:import.meta.env={"MODE":"production","DEV":false,"PROD":true}',
  ]),
);
writeFileSync(join(root, 'stretch.worker.js'), bundle('ui/audio/dsp/stretch.worker.ts'));
writeFileSync(
  join(root, 'index.html'),
  '<!doctype html><html lang="en"><title>Stretch bench</title><script src="/bench.js"></script></html>',
);

const server = createServer(async (req, res) => {
  const name = req.url === '/' ? 'index.html' : req.url.slice(1);
  try {
    const body = await readFile(join(root, name.replace(/[^\w.-]/g, '')));
    res.writeHead(200, { 'content-type': name.endsWith('.js') ? 'text/javascript' : 'text/html' });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;
const profile = mkdtempSync(join(tmpdir(), 'tw-bench-chromium-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    `--user-data-dir=${profile}`,
  ],
});
let ok = false;
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error('page error:', String(error)));
  await page.goto(url, { waitUntil: 'load' });
  const r = await page.evaluate((s) => globalThis.runBench(s), SECONDS);
  const perSecond = (ms) => ms / r.seconds;
  console.log(
    labelled(
      `stretch ${r.seconds} s stereo x2 "balanced" -> ${r.worker.outputSeconds.toFixed(2)} s`,
    ),
  );
  console.log(
    labelled(
      `  worker: ${r.worker.elapsedMs.toFixed(0)} ms, ${perSecond(r.worker.elapsedMs).toFixed(1)} ms per audio second, ` +
        `${((r.seconds * 1000) / r.worker.elapsedMs).toFixed(2)}x real time`,
    ),
  );
  console.log(
    labelled(
      `          page blocked at most ${r.worker.longestTaskMs.toFixed(0)} ms (${r.worker.longTasks} long tasks; ` +
        `worst 5 ms timer gap ${r.worker.worstTimerGapMs.toFixed(0)} ms, ${r.worker.worstTimerGapAtMs.toFixed(0)} ms after the start); budget ${BUDGET_MS} ms`,
    ),
  );
  console.log(
    labelled(
      `  on page: ${r.page.elapsedMs.toFixed(0)} ms, ${perSecond(r.page.elapsedMs).toFixed(1)} ms per audio second, ` +
        `page blocked up to ${r.page.longestTaskMs.toFixed(0)} ms`,
    ),
  );
  console.log(
    labelled(
      `  ratios: worker/page time ${(r.worker.elapsedMs / r.page.elapsedMs).toFixed(2)}, ` +
        `worker longest block / budget ${(r.worker.longestTaskMs / BUDGET_MS).toFixed(2)}, ` +
        `page longest block / worker longest block ${(r.page.longestTaskMs / Math.max(1, r.worker.longestTaskMs)).toFixed(1)}`,
    ),
  );
  ok = judged(r.worker.longestTaskMs <= BUDGET_MS);
  console.log(
    ok ? 'PASS: the page stayed responsive' : 'FAIL: the page was blocked longer than the budget',
  );
} finally {
  await browser.close();
  server.close();
  rmSync(root, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
}
process.exit(ok ? 0 : 1);
