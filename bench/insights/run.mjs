// Insights benchmark: headless Chromium loads seeded libraries of 100 and 500 projects and
// computes every tab and the recap, printing time and peak JS heap, and as ratios the growth
// from 100 to 500 projects and the effect of ten-times-larger samples (none: no audio held).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { labelled } from '../machine.mjs';
import { smokeOr } from '../smoke.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..');
const ui = join(repo, 'ui');
const require = createRequire(join(ui, 'package.json'));
const puppeteer = require('puppeteer-core');
const SAMPLE_BYTES = 48_000;

const root = mkdtempSync(join(tmpdir(), 'tw-bench-insights-'));
writeFileSync(
  join(root, 'bench.js'),
  execFileSync(
    join(ui, 'node_modules', '.bin', 'esbuild'),
    [
      join(here, 'benchPage.ts'),
      '--bundle',
      '--format=iife',
      '--target=chrome102',
      '--log-level=error',
      '--loader:.svg=dataurl',
      '--loader:.png=dataurl',
      '--loader:.css=empty',
      '--define:process.env.NODE_ENV="production"',
      '--define:import.meta.env={"MODE":"production","DEV":false,"PROD":true}',
    ],
    { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 },
  ),
);
writeFileSync(
  join(root, 'index.html'),
  '<!doctype html><html lang="en"><title>Insights bench</title><script src="/bench.js"></script></html>',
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
  protocolTimeout: 900_000,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--enable-precise-memory-info',
    '--js-flags=--expose-gc',
    `--user-data-dir=${profile}`,
  ],
});
const mb = (bytes) => (bytes / 1048576).toFixed(1);
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error('page error:', String(error)));
  await page.goto(url, { waitUntil: 'load' });
  const run = async (projects, sampleBytes) => {
    await page.evaluate((n, s) => globalThis.fillLibrary(n, s), projects, sampleBytes);
    // A fresh page, so the heap holds nothing of the filling.
    await page.reload({ waitUntil: 'load' });
    const r = await page.evaluate(() => globalThis.measure());
    console.log(
      labelled(
        `${projects} projects, ${sampleBytes / 1000} kB sample each: ${r.ms.toFixed(0)} ms, ` +
          `peak heap +${mb(r.peak)} MB, retained +${mb(r.retained)} MB`,
      ),
    );
    return r;
  };
  // A smoke run fills libraries of 10 and 50 projects; the ratios keep their meaning.
  const [fewer, more] = smokeOr([10, 50], [100, 500]);
  const small = await run(fewer, SAMPLE_BYTES);
  const large = await run(more, SAMPLE_BYTES);
  const heavy = await run(more, SAMPLE_BYTES * 10);
  console.log(
    labelled(
      `ratio: peak heap ${more} / (5 x ${fewer} projects) ${(large.peak / (5 * small.peak)).toFixed(2)}`,
    ),
  );
  console.log(
    labelled(
      `ratio: retained heap ${more} / (5 x ${fewer} projects) ${(large.retained / (5 * small.retained)).toFixed(2)}`,
    ),
  );
  console.log(
    labelled(
      `ratio: peak heap 10x samples / usual samples ${(heavy.peak / large.peak).toFixed(2)}`,
    ),
  );
  console.log(
    labelled(
      `ratio: retained heap 10x samples / usual samples ${(heavy.retained / large.retained).toFixed(2)}`,
    ),
  );
  console.log(
    labelled(
      `ratio: time ${more} / (5 x ${fewer} projects) ${(large.ms / (5 * small.ms)).toFixed(2)}`,
    ),
  );
} finally {
  await browser.close();
  server.close();
  rmSync(root, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
}
