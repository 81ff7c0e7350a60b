// The stem splitter part of the editor benchmark: the splitter's screen in a page of its own
// (bundled from the UI's code) over a stand-in host; times from choosing a source to its drawn
// waveform, the same after a cancelled split and after choosing the file again.
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { TRACE_CATEGORIES, servePageScript } from '../pageBench.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const PROFILE = process.env.EDITOR_SPLITTER_PROFILE; // a path: a CPU profile of the first preview
const TRACE = process.env.EDITOR_SPLITTER_TRACE; // a path: a performance trace of all three

/** Clicks the button whose text is `text` and returns the page time of the click. */
const clickButton = (page, text) =>
  page.evaluate(async (t) => {
    const find = () =>
      [...document.querySelectorAll('button')].find(
        (b) => (b.textContent ?? '').trim() === t && !b.disabled,
      );
    const deadline = performance.now() + 300_000;
    while (!find()) {
      if (performance.now() > deadline) throw new Error(`no button "${t}"`);
      await new Promise((r) => setTimeout(r, 5));
    }
    const t0 = performance.now();
    find().click();
    return t0;
  }, text);

/** Page time once the source's waveform of `seconds` is drawn and a frame painted. */
const waveformDrawn = (page, seconds) =>
  page.evaluate(async (s) => {
    const label = `Waveform visualization, ${s.toFixed(2)} seconds duration`;
    const deadline = performance.now() + 300_000;
    while (!document.querySelector(`canvas[aria-label="${label}"]:not([aria-busy="true"])`)) {
      if (performance.now() > deadline) throw new Error('the source waveform never showed');
      await new Promise((r) => setTimeout(r, 5));
    }
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now();
  }, seconds);

export async function runSplitterPreview(browser, seconds, rate, pageSetup) {
  // The bridge's Base64 decoder runs in a worker of its own, served beside the page.
  const served = await servePageScript(join(here, 'splitterPage.ts'), {
    'base64.worker.js': join(here, '../../ui/host/base64.worker.ts'),
  });
  const page = await browser.newPage();
  try {
    page.on('pageerror', (error) => console.error('page error:', String(error)));
    await page.setViewport({ width: 1400, height: 900 });
    await page.evaluateOnNewDocument(pageSetup);
    await page.goto(`${served.origin}/`, { waitUntil: 'load' });
    await page.evaluate((s) => window.benchSplitter(s), seconds);

    const cdp = PROFILE ? await page.createCDPSession() : null;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
      await cdp.send('Profiler.start');
    }
    if (TRACE) await page.tracing.start({ path: TRACE, categories: TRACE_CATEGORIES });
    const t0 = await clickButton(page, 'Browse for an Audio File');
    const t1 = await waveformDrawn(page, seconds);
    const first = t1 - t0;
    if (cdp) writeFileSync(PROFILE, JSON.stringify((await cdp.send('Profiler.stop')).profile));
    await clickButton(page, 'Extract Stems');
    const c0 = await clickButton(page, 'Cancel Extraction');
    const afterCancel = (await waveformDrawn(page, seconds)) - c0;
    const a0 = await clickButton(page, 'Choose a Different File');
    const again = (await waveformDrawn(page, seconds)) - a0;
    if (TRACE) await page.tracing.stop();
    // Longest task from `from` to `to` (page times).
    const longest = (from, to = Infinity) =>
      page.evaluate(
        (a, b) =>
          Math.max(
            0,
            ...window.__benchLongTasks.filter((e) => e.start >= a && e.start < b).map((e) => e.ms),
          ),
        from,
        to,
      );
    const longestTask = await longest(t0);
    const longestFirst = await longest(t0, t1);
    const bare = await page.evaluate(
      async (s, r) => {
        const bytes = window.__benchWav(s, 0);
        const context = new AudioContext({ sampleRate: r });
        const start = performance.now();
        await context.decodeAudioData(bytes.buffer);
        const ms = performance.now() - start;
        await context.close();
        return ms;
      },
      seconds,
      rate,
    );
    return { first, afterCancel, again, bare, longestTask, longestFirst };
  } finally {
    await page.close();
    served.close();
  }
}
