// Idle benchmark: the built UI in headless Debian Chromium with an emulated EP-133 connected.
// Measures what the page does while nobody touches it, first right after start-up, then after
// a walk through every screen, back on the start screen: timer, interval and animation-frame
// callbacks fired per second, the main thread's busy time per second (the DevTools protocol's
// Performance.getMetrics TaskDuration and ScriptDuration) and the processor time of the page's
// process, every thread of it (SystemInfo.getProcessInfo: the audio thread of a running audio
// context never shows on the main thread).
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bundlePageScript, launchChromium, serveBuiltUi, until } from '../pageBench.mjs';
import { labelled } from '../machine.mjs';
import { smokeOr } from '../smoke.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '..', '..');
const IDLE_SECONDS = Number(process.env.IDLE_SECONDS ?? smokeOr(1, 10));
const SETTLE_MS = smokeOr(300, 3000);
const SCREEN_MS = Number(process.env.IDLE_SCREEN_MS ?? smokeOr(300, 2500));
// the pause after a full collection before an idle window
const AFTER_GC_MS = smokeOr(200, 1000);
// screens a smoke run walks through (a measured run walks through every one)
const SMOKE_SCREENS = 2;
// Set IDLE_SOURCES=1 to print where the callbacks that fired while idle were scheduled.
const SHOW_SOURCES = process.env.IDLE_SOURCES === '1';
const START = '/device-info';

const emulatorScript = bundlePageScript(
  join(repo, 'ui', 'testing', 'device-emulator', 'browserEntry.ts'),
);

// Counts every timer, interval and animation-frame callback the page runs, by the place that
// scheduled it (the first stack frame outside this wrapper).
const PAGE_SETUP = `${emulatorScript};
  localStorage.setItem('tamblewick_tour_completed', 'true');
  TamblewickDeviceEmulator.installDeviceEmulator(window, {
    model: 'EP-133', serial: 'BENCH-IDLE', latencyMs: 0, sounds: [],
  });
  (() => {
    const fired = new Map();
    const site = () => {
      if (!${SHOW_SOURCES}) return 'all';
      const lines = (new Error().stack ?? '').split('\\n').slice(3, 6);
      return lines.map((l) => l.trim()).join(' < ');
    };
    const count = (kind, where) => {
      const key = kind + ' ' + where;
      fired.set(key, (fired.get(key) ?? 0) + 1);
    };
    const wrap = (kind, original) =>
      function (callback, ...rest) {
        if (typeof callback !== 'function') return original.call(this, callback, ...rest);
        const where = site();
        return original.call(this, function (...a) { count(kind, where); return callback.apply(this, a); }, ...rest);
      };
    window.setTimeout = wrap('timeout', window.setTimeout);
    window.setInterval = wrap('interval', window.setInterval);
    window.requestAnimationFrame = wrap('frame', window.requestAnimationFrame);
    window.__idleFired = () => {
      const out = Object.fromEntries(fired);
      fired.clear();
      return out;
    };
  })();`;

const server = await serveBuiltUi();
const chromium = await launchChromium();

try {
  const page = await chromium.browser.newPage();
  page.on('pageerror', (error) => console.error('page error:', String(error)));
  await page.setViewport({ width: 1400, height: 900 });
  await page.evaluateOnNewDocument(PAGE_SETUP);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const browserCdp = await chromium.browser.target().createCDPSession();
  const processCpu = async () => {
    const { processInfo } = await browserCdp.send('SystemInfo.getProcessInfo');
    return processInfo.filter((p) => p.type === 'renderer').reduce((n, p) => n + p.cpuTime, 0);
  };
  const metrics = async () => {
    const { metrics: list } = await cdp.send('Performance.getMetrics');
    return Object.fromEntries(list.map((m) => [m.name, m.value]));
  };

  /** Idle figures over IDLE_SECONDS with the page left alone. */
  // A full collection first, at start and after the walk alike: V8's memory reducer otherwise
  // collects the walk's garbage in the middle of the idle window, which is no idle work.
  const idle = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    await new Promise((r) => setTimeout(r, AFTER_GC_MS));
    await page.evaluate(() => window.__idleFired());
    const before = await metrics();
    const cpuBefore = await processCpu();
    await new Promise((r) => setTimeout(r, IDLE_SECONDS * 1000));
    const cpuAfter = await processCpu();
    const after = await metrics();
    const fired = await page.evaluate(() => window.__idleFired());
    const animations = await page.evaluate(
      () => document.getAnimations().filter((a) => a.playState === 'running').length,
    );
    const per = (name) => (after[name] - before[name]) / IDLE_SECONDS;
    const byKind = { timeout: 0, interval: 0, frame: 0 };
    for (const [key, n] of Object.entries(fired)) byKind[key.split(' ')[0]] += n;
    return {
      renderer: (cpuAfter - cpuBefore) / IDLE_SECONDS,
      task: per('TaskDuration'),
      script: per('ScriptDuration'),
      layout: per('LayoutDuration') + per('RecalcStyleDuration'),
      perSecond: Object.fromEntries(Object.entries(byKind).map(([k, n]) => [k, n / IDLE_SECONDS])),
      animations,
      fired,
    };
  };

  const show = (label, m) => {
    const pct = (s) => `${(s * 100).toFixed(2)} %`;
    console.log(
      labelled(
        `${label}: page process CPU ${pct(m.renderer)}; main thread busy ${pct(m.task)} (script ${pct(m.script)}, style+layout ${pct(m.layout)}); ` +
          `callbacks/s: timeouts ${m.perSecond.timeout.toFixed(1)}, intervals ${m.perSecond.interval.toFixed(1)}, ` +
          `animation frames ${m.perSecond.frame.toFixed(1)}; running CSS animations ${m.animations}`,
      ),
    );
    if (SHOW_SOURCES)
      for (const [where, n] of Object.entries(m.fired)
        .sort((a, b) => b[1] - a[1])
        .slice(0, 15))
        console.log(`  ${n}x ${where}`);
  };

  // Each screen is opened by a click on its navigation link, as a person would (the first
  // click also unlocks audio); a screen without a link (the stem splitter where the browser
  // build has no stem service) is opened by its address and may send the page elsewhere.
  const go = async (path) => {
    const link = await page.$(`nav a[href="#${path}"], a[href="#${path}"]`);
    if (link) await link.click();
    else
      await page.evaluate((p) => {
        window.location.hash = `#${p}`;
      }, path);
  };

  await page.goto(`${server.origin}/#${START}`, { waitUntil: 'networkidle0' });
  await until('the connected device', () =>
    page.evaluate(() => document.body.textContent.includes('EP-133')),
  );
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const atStart = await idle();
  show('idle at start', atStart);

  // Every screen the navigation offers, in its order, and the stem splitter, which the browser
  // build's navigation leaves out for want of a stem service.
  const offered = await page.evaluate(() =>
    [...document.querySelectorAll('a[href^="#/"]')].map((a) => a.getAttribute('href').slice(1)),
  );
  const screens = [
    ...new Set([...offered.slice(0, smokeOr(SMOKE_SCREENS, Infinity)), '/stem-splitter']),
  ];
  console.log(`walk: ${screens.join(' ')}`);
  for (const path of screens) {
    await go(path);
    await new Promise((r) => setTimeout(r, SCREEN_MS));
  }
  await go(START);
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const afterWalk = await idle();
  show('idle after visiting every screen', afterWalk);

  const callbacks = (m) => m.perSecond.timeout + m.perSecond.interval + m.perSecond.frame;
  console.log(
    labelled(
      `ratio: idle page-process CPU after the walk / at start ${(afterWalk.renderer / atStart.renderer).toFixed(2)} (target <= 1.2)`,
    ),
  );
  console.log(
    labelled(
      `ratio: idle main-thread time after the walk / at start ${(afterWalk.task / atStart.task).toFixed(2)}`,
    ),
  );
  console.log(
    labelled(
      `ratio: idle callbacks per second after the walk / at start ${(callbacks(afterWalk) / Math.max(callbacks(atStart), 0.1)).toFixed(2)}`,
    ),
  );
} finally {
  await chromium.close();
  await server.close();
}
