// Viewer benchmark: the built UI in headless Debian Chromium opens library projects on the
// timeline and measures drawn elements (99 vs 10 scenes at zoom 8, scrolled to the middle),
// frame times while scrolling, and voices started late while a dense song plays and scrolls.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundlePageScript, launchChromium, serveBuiltUi, until } from '../pageBench.mjs';
import { labelled } from '../machine.mjs';
import { smokeOr } from '../smoke.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const DENSE_BPM = 150;
const DENSE_SECONDS = (16 * 4 * 60) / DENSE_BPM;
// how much of it plays (a smoke run plays its start)
const PLAYED_SECONDS = smokeOr(1, DENSE_SECONDS);
// polls of the same element count that make a timeline settled (a smoke run takes the first)
const SETTLED_POLLS = smokeOr(1, 2);

const fixtures = bundlePageScript(join(here, 'benchFixtures.ts'));

// Before the page's own scripts: a MIDI system with no ports (this machine has none), and a
// record of every scheduled source start on a live audio context with the context's clock at
// the call, so a voice asked to start in the already rendered past counts as late.
const PAGE_SETUP = `(() => {
  const access = { inputs: new Map(), outputs: new Map(), sysexEnabled: true, onstatechange: null,
    addEventListener() {}, removeEventListener() {}, dispatchEvent() { return true; } };
  Object.defineProperty(navigator, 'requestMIDIAccess', { configurable: true, value: () => Promise.resolve(access) });
  localStorage.setItem('tw-tm:timeline-fidelity-banner-dismissed', '1');
  window.__voiceStarts = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when, ...rest) {
    if (this.context instanceof AudioContext && when > 0)
      window.__voiceStarts.push({ when, now: this.context.currentTime });
    return start.call(this, when, ...rest);
  };
})();`;

const server = await serveBuiltUi();
const origin = server.origin;

const chromium = await launchChromium(['--autoplay-policy=no-user-gesture-required']);
const browser = chromium.browser;

/** The timeline of one library project, every group expanded (the default), at `zoom`. */
async function openTimeline(page, id, zoomSteps) {
  await page.goto(`${origin}/#/project-viewer?libraryProjectId=${id}`, {
    waitUntil: 'domcontentloaded',
  });
  await until('the project', () =>
    page.evaluate(() => document.body.textContent.includes('from your local library')),
  );
  await until('the Timeline tab', () =>
    page.evaluate(() => {
      const tab = [...document.querySelectorAll('[role="tab"]')].find(
        (t) => t.textContent.trim() === 'Timeline',
      );
      tab?.click();
      return !!document.querySelector('[data-pattern-block]');
    }),
  );
  for (let i = 0; i < zoomSteps; i++) await page.keyboard.press('+');
}

/** Elements inside the scrolling timeline once the windowed rows have settled. */
async function settledElementCount(page) {
  let last = -1;
  let stable = 0;
  return until('a settled timeline', async () => {
    await new Promise((r) => setTimeout(r, 150));
    const count = await page.$eval(
      '[data-testid="timeline-scroll"]',
      (e) => e.querySelectorAll('*').length,
    );
    stable = count === last ? stable + 1 : 0;
    last = count;
    return stable >= SETTLED_POLLS && count;
  });
}

async function elementsAtMiddle(page, id) {
  await openTimeline(page, id, 6);
  await until(
    'zoom 8',
    async () => (await page.$eval('[data-testid="zoom-value"]', (e) => e.textContent)) === '8.0x',
  );
  await page.$eval('[data-testid="timeline-scroll"]', (e) => {
    e.scrollLeft = (e.scrollWidth - e.clientWidth) / 2;
  });
  return settledElementCount(page);
}

/** Frame intervals of the page (ms) over `seconds`, scrolling the timeline `step` px a frame. */
const frameTimes = (page, seconds, step) =>
  page.evaluate(
    (seconds, step) =>
      new Promise((resolve) => {
        const end = performance.now() + seconds * 1000;
        const scroller = document.querySelector('[data-testid="timeline-scroll"]');
        const times = [];
        let last = performance.now();
        let direction = 1;
        const tick = (now) => {
          times.push(now - last);
          last = now;
          if (step) {
            if (scroller.scrollLeft + scroller.clientWidth + step >= scroller.scrollWidth)
              direction = -1;
            if (scroller.scrollLeft - step <= 0) direction = 1;
            scroller.scrollLeft += direction * step;
          }
          if (now < end) requestAnimationFrame(tick);
          else resolve(times.slice(1));
        };
        requestAnimationFrame(tick);
      }),
    seconds,
    step,
  );

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error('page error:', String(error)));
  await page.setViewport({ width: 1400, height: 1000 });
  await page.evaluateOnNewDocument(PAGE_SETUP);
  await page.goto(`${origin}/#/settings`, { waitUntil: 'networkidle0' });
  await page.evaluate(fixtures);
  const ids = await page.evaluate((bpm) => globalThis.addBenchProjects(bpm), DENSE_BPM);

  const shortElements = await elementsAtMiddle(page, ids.short);
  const longElements = await elementsAtMiddle(page, ids.long);
  console.log(
    `drawn elements at zoom 8, all groups expanded, scrolled to the middle: 10 scenes ${shortElements}, 99 scenes ${longElements}`,
  );
  console.log(
    labelled(
      `ratio: ${(longElements / shortElements).toFixed(2)} (99-scene elements / 10-scene elements; near 1 when only the visible range is drawn)`,
    ),
  );

  const idle = await frameTimes(page, smokeOr(0.5, 2), 0);
  const scrolling = await frameTimes(page, smokeOr(1, 5), 60);
  const idleInterval = percentile(idle, 50);
  const p95 = percentile(scrolling, 95);
  console.log(
    labelled(
      `frame interval: idle median ${idleInterval.toFixed(1)} ms; scrolling the 99-scene timeline (60 px a frame) p95 ${p95.toFixed(1)} ms, worst ${Math.max(...scrolling).toFixed(1)} ms`,
    ),
  );
  console.log(
    labelled(
      `ratio: ${(p95 / idleInterval).toFixed(2)} (95th-percentile frame time while scrolling / idle frame interval; 1 is no dropped frame)`,
    ),
  );

  await openTimeline(page, ids.dense, 2);
  await page.evaluate(() => (window.__voiceStarts = []));
  await page.click('button[aria-label="Play project"]');
  await until('playback', () =>
    page.evaluate(() => !!document.querySelector('[data-testid="transport-status"]')),
  );
  await frameTimes(page, PLAYED_SECONDS, 40);
  await page.keyboard.press('Escape');
  const starts = await page.evaluate(() => window.__voiceStarts);
  const late = starts.filter((s) => s.when < s.now);
  const worst = late.reduce((w, s) => Math.max(w, s.now - s.when), 0);
  console.log(
    labelled(
      `dense 16-bar song at ${DENSE_BPM} BPM (256 hits a bar) played for ${PLAYED_SECONDS.toFixed(1)} s while the timeline scrolled: ${starts.length} voices started, ${late.length} after their due time, worst ${(worst * 1000).toFixed(1)} ms late`,
    ),
  );
  console.log(
    labelled(
      `ratio: ${(late.length / Math.max(1, starts.length)).toFixed(3)} (late voices / all voices; worst lateness ${(worst * 1000).toFixed(1)} ms)`,
    ),
  );
} finally {
  await chromium.close();
  await server.close();
}
