// The stem splitter part of the editor benchmark: the splitter's screen in a page of its own
// (bundled from the UI's code) over a stand-in host; times from choosing a source to its drawn
// waveform, the same after a cancelled split and after choosing the file again
// (`splitterSteps`).
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { TRACE_CATEGORIES, servePageScript } from '../pageBench.mjs';
import { SECONDS, splitterSteps } from './pageParts.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const PROFILE = process.env.EDITOR_SPLITTER_PROFILE; // a path: a CPU profile of the first preview
const TRACE = process.env.EDITOR_SPLITTER_TRACE; // a path: a performance trace of all three

export async function runSplitterPreview(browser, pageSetup) {
  const served = await servePageScript(join(here, 'splitterPage.ts'));
  const page = await browser.newPage();
  try {
    page.on('pageerror', (error) => console.error('page error:', String(error)));
    await page.setViewport({ width: 1400, height: 900 });
    await page.evaluateOnNewDocument(pageSetup);
    await page.goto(`${served.origin}/`, { waitUntil: 'load' });
    await page.evaluate((s) => window.benchSplitter(s), SECONDS);
    if (TRACE) await page.tracing.start({ path: TRACE, categories: TRACE_CATEGORIES });
    const result = await splitterSteps(page, async (work) => {
      const cdp = PROFILE ? await page.createCDPSession() : null;
      if (cdp) {
        await cdp.send('Profiler.enable');
        await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
        await cdp.send('Profiler.start');
      }
      await work();
      if (cdp) writeFileSync(PROFILE, JSON.stringify((await cdp.send('Profiler.stop')).profile));
    });
    if (TRACE) await page.tracing.stop();
    return result;
  } finally {
    await page.close();
    served.close();
  }
}
