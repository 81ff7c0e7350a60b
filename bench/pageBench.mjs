// Runs one benchmark page script in headless Chromium: bundles the entry with esbuild, serves
// it from a temporary folder on loopback and returns what the page's `runBench` resolves to.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..');
const ui = join(repo, 'ui');
const require = createRequire(join(ui, 'package.json'));

// One page script and everything it imports as a single classic script for a page: the
// production build of the UI code, with styles dropped and images inlined.
export function bundlePageScript(path) {
  return execFileSync(
    join(ui, 'node_modules', '.bin', 'esbuild'),
    [
      path,
      '--bundle',
      '--format=iife',
      '--target=chrome102',
      '--log-level=error',
      '--loader:.css=empty',
      '--loader:.svg=dataurl',
      '--loader:.png=dataurl',
      '--loader:.woff2=empty',
      '--define:process.env.NODE_ENV="production"',
      '--define:import.meta.env={"MODE":"production","DEV":false,"PROD":true}',
    ],
    // Entries outside `ui/` (a benchmark's own page) resolve packages from the UI's modules.
    {
      encoding: 'utf8',
      maxBuffer: 64 * 1024 * 1024,
      env: { ...process.env, NODE_PATH: join(ui, 'node_modules') },
    },
  );
}

// One page script (bundled from `path`) in a page of its own on loopback; resolves to the
// origin and a close function that also removes the folder it was served from. `workers`
// names other scripts to bundle and serve beside it ({ 'name.js': path }).
export async function servePageScript(path, workers = {}) {
  const root = mkdtempSync(join(tmpdir(), 'tw-bench-page-'));
  writeFileSync(join(root, 'bench.js'), bundlePageScript(path));
  for (const [name, entry] of Object.entries(workers))
    writeFileSync(join(root, name), bundlePageScript(entry));
  writeFileSync(
    join(root, 'index.html'),
    '<!doctype html><html lang="en"><title>Bench</title><script src="/bench.js"></script></html>',
  );
  const server = createServer(async (req, res) => {
    const name = req.url === '/' ? 'index.html' : req.url.slice(1).replace(/[^\w.-]/g, '');
    try {
      const body = await readFile(join(root, name));
      res.writeHead(200, {
        'content-type': name.endsWith('.js') ? 'text/javascript' : 'text/html',
      });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close() {
      server.close();
      rmSync(root, { recursive: true, force: true });
    },
  };
}

// `options.args`: extra Chromium switches (say, to let a page start audio without a gesture).
export async function runPageBench(entry, argument, options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'tw-bench-chromium-'));
  const served = await servePageScript(join(repo, entry));
  const puppeteer = require('puppeteer-core');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      `--user-data-dir=${profile}`,
      ...(options.args ?? []),
    ],
  });
  try {
    const page = await browser.newPage();
    page.on('pageerror', (error) => console.error('page error:', String(error)));
    await page.goto(`${served.origin}/`, { waitUntil: 'load' });
    return await page.evaluate((a) => globalThis.runBench(a), argument);
  } finally {
    await browser.close();
    served.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

const DIST_TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
};

// Serves the built UI (`ui/dist`, or `dist`) on loopback; a path that names no file gets the
// page, so the UI's own router takes over. Resolves to the origin and a close function.
export async function serveBuiltUi(dist = process.env.BENCH_UI_DIST ?? join(ui, 'dist')) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
    for (const candidate of [path, '/index.html']) {
      try {
        const body = await readFile(join(dist, candidate));
        res.writeHead(200, {
          'content-type': DIST_TYPES[extname(candidate)] ?? 'application/octet-stream',
        });
        res.end(body);
        return;
      } catch {
        // the next candidate
      }
    }
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Headless Debian Chromium with a fresh profile; `close` also removes the profile.
export async function launchChromium(extraArgs = []) {
  const profile = mkdtempSync(join(tmpdir(), 'tw-bench-chromium-'));
  const puppeteer = require('puppeteer-core');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    protocolTimeout: 600_000,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      `--user-data-dir=${profile}`,
      ...extraArgs,
    ],
  });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Trace categories that show each main-thread task with the script, garbage collection and
 * audio decoding under it (for `page.tracing.start`).
 */
export const TRACE_CATEGORIES = [
  'toplevel',
  'devtools.timeline',
  'disabled-by-default-devtools.timeline',
  'v8',
  'v8.execute',
  'blink',
  'webaudio',
  'disabled-by-default-v8.gc',
];

/** Polls `probe` every 50 ms until it answers something truthy. */
export async function until(what, probe, timeout = 120_000) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    const value = await probe();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}
