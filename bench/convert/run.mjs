// Runs the conversion benchmark in headless Chromium: Vite bundles the in-page half
// from the UI sources, a loopback server hands it to the page, and the renderer's peak
// resident memory is read from /proc. Usage: node bench/convert/run.mjs
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { labelled } from '../machine.mjs';
import { judged, smokeOr } from '../smoke.mjs';

// zones of the generated SFZ archive (a smoke run makes 16)
const ZONES = smokeOr(16, 128);

const here = dirname(fileURLToPath(import.meta.url));
const uiRoot = join(here, '..', '..', 'ui');
const require = createRequire(join(uiRoot, 'package.json'));
const vite = await import(pathToFileURL(require.resolve('vite')).href);
const puppeteer = (await import(pathToFileURL(require.resolve('puppeteer-core')).href)).default;

const outDir = mkdtempSync(join(tmpdir(), 'tw-bench-convert-'));
await vite.build({
  root: uiRoot,
  configFile: false,
  logLevel: 'error',
  // The bench source lies outside ui/, so point it at the UI's own packages.
  resolve: { alias: { fflate: join(uiRoot, 'node_modules', 'fflate') } },
  define: { 'process.env.NODE_ENV': JSON.stringify('production') },
  build: {
    outDir,
    emptyOutDir: true,
    minify: false,
    lib: {
      entry: join(here, 'convertBench.ts'),
      formats: ['es'],
      fileName: () => 'bench.js',
    },
  },
});
const script = readFileSync(join(outDir, 'bench.js'));
rmSync(outDir, { recursive: true, force: true });

const server = createServer((request, response) => {
  if (request.url === '/bench.js') {
    response.writeHead(200, { 'content-type': 'text/javascript' });
    response.end(script);
  } else {
    response.writeHead(200, { 'content-type': 'text/html' });
    response.end('<!doctype html><title>convert bench</title>');
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

/** Peak resident memory (VmHWM, kB) of every renderer process under the browser. */
function rendererPeaksKb(browserPid) {
  const peaks = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (!cmdline.includes('--type=renderer')) continue;
      let pid = entry;
      for (let depth = 0; depth < 6 && pid !== '1'; depth++) {
        pid = /PPid:\s*(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1];
        if (Number(pid) === browserPid) {
          peaks.push(
            Number(/VmHWM:\s*(\d+)/.exec(readFileSync(`/proc/${entry}/status`, 'utf8'))[1]),
          );
          break;
        }
      }
    } catch {
      // A process that ended while we looked.
    }
  }
  return peaks;
}

const profile = mkdtempSync(join(tmpdir(), 'tw-bench-chromium-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', `--user-data-dir=${profile}`],
});
let status = 0;
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error(`page error: ${error}`));
  await page.goto(origin);
  const result = await page.evaluate(
    async (url, zones) => {
      const bench = await import(url);
      return bench.runConvertBench(zones);
    },
    `${origin}/bench.js`,
    ZONES,
  );
  const peakKb = Math.max(0, ...rendererPeaksKb(browser.process().pid));
  const ratio = result.convertMs / result.baselineMs;
  const sfzRatio = result.sfz2MbMs / result.sfz1MbMs;
  console.log(
    labelled(
      `archive: ${ZONES} zones, 1 s stereo 48 kHz 24-bit each, ${(result.archiveBytes / 2 ** 20).toFixed(1)} MiB`,
    ),
  );
  console.log(
    labelled(
      `convert to ep-40: ${result.convertMs.toFixed(0)} ms (${result.zonesWritten} zones written, fidelity ${result.fidelity}, ${(result.outputBytes / 2 ** 20).toFixed(1)} MiB)`,
    ),
  );
  console.log(
    labelled(`unzip + parseWavAsset of the same WAVs: ${result.baselineMs.toFixed(0)} ms`),
  );
  console.log(`peak renderer memory: ${(peakKb / 1024).toFixed(0)} MiB`);
  console.log(labelled(`ratio: ${ratio.toFixed(2)} (budget 2)`));
  console.log(
    labelled(
      `parseSfzText hostile text: 1 MB ${result.sfz1MbMs.toFixed(1)} ms, 2 MB ${result.sfz2MbMs.toFixed(1)} ms, ratio: ${sfzRatio.toFixed(2)} (linear: about 2)`,
    ),
  );
  // 1 s of a 1 kHz tone: 46,875 frames and about 2,000 sign changes.
  const resamplerOk =
    result.resamplerFrames === 46875 && Math.abs(result.resamplerCrossings - 2000) <= 4;
  console.log(
    labelled(
      `offline resampler 48000 -> 46875 Hz: ${result.resamplerFrames} frames, ${result.resamplerCrossings} zero crossings of a 1 kHz tone (${resamplerOk ? 'ok' : 'WRONG'})`,
    ),
  );
  if (!resamplerOk) status = 1;
  if (!judged(ratio <= 2 && sfzRatio <= 3)) status = 1;
} catch (error) {
  console.error(error);
  status = 1;
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
