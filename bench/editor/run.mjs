// Editor benchmark: the built UI in headless Debian Chromium. A 3-minute stereo WAV is opened
// in the sample editor (time until its waveform is drawn against the page's own decode of the
// same bytes); then 20 keystrokes go into the sample name with 24 such samples loaded (worst
// keystroke-to-paint latency and longest main-thread task); then the stem splitter's source
// preview of the same file, first and again after a cancelled split, against a bare decode.
import { writeFileSync } from 'node:fs';

import { TRACE_CATEGORIES, launchChromium, serveBuiltUi, until } from '../pageBench.mjs';
import { runSplitterPreview } from './splitter.mjs';
import { labelled } from '../machine.mjs';

const SECONDS = 180;
const RATE = 44_100;
const TYPED_SAMPLES = Number(process.env.EDITOR_BENCH_SAMPLES ?? 24);
const KEYSTROKES = 20;
// time for each made file to reach the browser's file store before the clock starts
const SETTLE_MS = 1500;
// longest wait for a load to be drawn before the run is given up (24 songs take 10-15 s here)
const LOAD_LIMIT_MS = 120_000;
const PROFILE = process.env.EDITOR_PROFILE; // a path: write a CPU profile of the editor import
const TYPING_PROFILE = process.env.EDITOR_TYPING_PROFILE; // the same of the typing
const TRACE = process.env.EDITOR_TRACE; // a path: a Chrome performance trace of the import
const TYPING_TRACE = process.env.EDITOR_TYPING_TRACE; // the same of the typing
const PARTS = (process.env.EDITOR_BENCH_PARTS ?? 'import,typing,splitter').split(',');
const step = (text) =>
  console.error(`[bench-editor] ${new Date().toISOString().slice(11, 19)} ${text}`);

// In the page: a 16-bit stereo WAV of a few detuned tones under a little noise (so no codec or
// peak shortcut sees silence), and probes of long tasks and of event-to-paint latency.
const PAGE_SETUP = `
  localStorage.setItem('tamblewick_tour_completed', 'true');
  window.__benchWav = (seconds, seed) => {
    const frames = Math.round(seconds * ${RATE}), data = frames * 4;
    const out = new DataView(new ArrayBuffer(44 + data));
    const text = (at, s) => [...s].forEach((c, i) => out.setUint8(at + i, c.charCodeAt(0)));
    text(0, 'RIFF'); out.setUint32(4, 36 + data, true); text(8, 'WAVE'); text(12, 'fmt ');
    out.setUint32(16, 16, true); out.setUint16(20, 1, true); out.setUint16(22, 2, true);
    out.setUint32(24, ${RATE}, true); out.setUint32(28, ${RATE * 4}, true); out.setUint16(32, 4, true);
    out.setUint16(34, 16, true); text(36, 'data'); out.setUint32(40, data, true);
    let noise = seed * 7919 + 1;
    for (let i = 0; i < frames; i++) {
      noise = (noise * 1103515245 + 12345) >>> 0;
      const n = (noise / 4294967296 - 0.5) * 1200;
      const l = Math.sin(i * 0.0313 * (1 + seed / 50)) * 7000 + Math.sin(i * 0.0049) * 4000 + n;
      const r = Math.sin(i * 0.0271) * 7000 + Math.sin(i * 0.0061 * (1 + seed / 40)) * 4000 - n;
      out.setInt16(44 + i * 4, l, true);
      out.setInt16(46 + i * 4, r, true);
    }
    return new Uint8Array(out.buffer);
  };
  window.__benchLongTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__benchLongTasks.push({ start: e.startTime, ms: e.duration });
  }).observe({ type: 'longtask', buffered: true });
  window.__benchEvents = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries())
      window.__benchEvents.push({
        name: e.name,
        start: e.startTime,
        ms: e.duration,
        // before its handlers ran, in them, and from them to the frame that showed it
        parts: [e.processingStart - e.startTime, e.processingEnd - e.processingStart, e.startTime + e.duration - e.processingEnd],
      });
  }).observe({ type: 'event', durationThreshold: 16, buffered: true });
`;

const server = await serveBuiltUi();
const chromium = await launchChromium(['--autoplay-policy=no-user-gesture-required']);
const f = (ms) => `${(ms / 1000).toFixed(2)} s`;

/** The page's own decode of a fresh copy of the benchmark file, on a context at the app's rate. */
const bareDecode = (page) =>
  page.evaluate(
    async (seconds, rate) => {
      const bytes = window.__benchWav(seconds, 0);
      const context = new AudioContext({ sampleRate: rate });
      const t0 = performance.now();
      const buffer = await context.decodeAudioData(bytes.buffer);
      const ms = performance.now() - t0;
      await context.close();
      if (buffer.length !== seconds * rate) throw new Error('bare decode gave the wrong length');
      return ms;
    },
    SECONDS,
    RATE,
  );

/** Longest long task and worst event latency recorded since `from` (page time). */
const worstSince = (page, from, names) =>
  page.evaluate(
    (t, list) => {
      const events = window.__benchEvents.filter(
        (e) => e.start >= t && (!list || list.includes(e.name)),
      );
      const worst = events.reduce((a, e) => (!a || e.ms > a.ms ? e : a), null);
      return {
        task: Math.max(0, ...window.__benchLongTasks.filter((e) => e.start >= t).map((e) => e.ms)),
        event: worst?.ms ?? 0,
        parts: worst?.parts.map((ms) => Math.round(ms)).join(' / ') ?? '-',
      };
    },
    from,
    names,
  );

/**
 * Drops `count` copies of the benchmark file on the editor's file input at once. The files are
 * made first and given a moment to reach the browser's file store before the clock starts, as
 * a file on disk is there before anyone picks it (a file made in the page just before is still
 * being handed over, and a read waits for that).
 */
const loadSamples = async (page, count) => {
  await page.evaluate(
    (n, seconds) => {
      window.__benchFiles = Array.from(
        { length: n },
        (_, i) =>
          new File([window.__benchWav(seconds, i)], `song${String(i + 1).padStart(2, '0')}.wav`),
      );
    },
    count,
    SECONDS,
  );
  await new Promise((r) => setTimeout(r, SETTLE_MS * count));
  return page.evaluate(() => {
    const transfer = new DataTransfer();
    for (const file of window.__benchFiles) transfer.items.add(file);
    window.__benchFiles = null;
    const input = document.querySelector('input[type=file][multiple]');
    input.files = transfer.files;
    const t0 = performance.now();
    input.dispatchEvent(new Event('change', { bubbles: true }));
    return t0;
  });
};

/**
 * Resolves in the page once `count` waveforms of the full length are drawn and a frame painted.
 * Fails instead when the editor shows its error notice (a file it could not read) or nothing is
 * drawn within `LOAD_LIMIT_MS`, so a failed load ends the run with the page's words rather than
 * waiting for ever.
 */
const waitWaveforms = (page, count) =>
  page.evaluate(
    async (n, seconds, limit) => {
      const label = `Waveform visualization, ${seconds.toFixed(2)} seconds duration`;
      const started = performance.now();
      await new Promise((resolve, reject) => {
        const check = () => {
          const drawn = document.querySelectorAll(
            `:is(canvas[aria-label="${label}"], img[alt="${label}"]):not([aria-busy="true"])`,
          ).length;
          if (drawn >= n) return resolve();
          const notice = [...document.querySelectorAll('[role="alert"]')].find((a) =>
            a.textContent.startsWith('Error'),
          );
          if (notice) return reject(new Error(`the editor says: ${notice.textContent}`));
          if (performance.now() - started > limit)
            return reject(new Error(`${drawn} of ${n} waveforms drawn after ${limit / 1000} s`));
          setTimeout(check, 5);
        };
        check();
      });
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      return performance.now();
    },
    count,
    SECONDS,
    LOAD_LIMIT_MS,
  );

async function openEditor() {
  const page = await chromium.browser.newPage();
  page.on('pageerror', (error) => console.error('page error:', String(error)));
  await page.setViewport({ width: 1400, height: 900 });
  await page.evaluateOnNewDocument(PAGE_SETUP);
  await page.goto(`${server.origin}/#/sample-editor`, { waitUntil: 'networkidle0' });
  await until('the editor', () => page.$('input[type=file][multiple]'));
  await new Promise((r) => setTimeout(r, 1000));
  return page;
}

/** One 3-minute file into the editor, against the page's own decode of it. */
async function importPart() {
  step('import: one file');
  const page = await openEditor();
  const bareBefore = await bareDecode(page);
  const cdp = await page.createCDPSession();
  if (PROFILE) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
    await cdp.send('Profiler.start');
  }
  if (TRACE) await page.tracing.start({ path: TRACE, categories: TRACE_CATEGORIES });
  const t0 = await loadSamples(page, 1);
  const t1 = await waitWaveforms(page, 1);
  if (TRACE) await page.tracing.stop();
  if (PROFILE) {
    const { profile } = await cdp.send('Profiler.stop');
    writeFileSync(PROFILE, JSON.stringify(profile));
  }
  const worst = await worstSince(page, t0);
  // The session write that follows the import ends before the second bare decode.
  await new Promise((r) => setTimeout(r, 3000));
  const bareAfter = await bareDecode(page);
  const bare = (bareBefore + bareAfter) / 2;
  await page.close();
  console.log(
    labelled(
      `editor import of a ${SECONDS} s stereo WAV: ${f(t1 - t0)} until drawn; bare decode ${f(bare)} (${f(bareBefore)}, ${f(bareAfter)}); longest main-thread task ${worst.task.toFixed(0)} ms`,
    ),
  );
  console.log(
    labelled(`ratio: editor import / bare decode ${((t1 - t0) / bare).toFixed(2)} (target <= 1.5)`),
  );
}

/** 20 keystrokes into the sample name with 24 such samples loaded. */
async function typingPart() {
  step(`typing: loading ${TYPED_SAMPLES} files`);
  const page = await openEditor();
  const l0 = await loadSamples(page, TYPED_SAMPLES);
  const l1 = await waitWaveforms(page, TYPED_SAMPLES);
  step('typing: loaded');
  await new Promise((r) => setTimeout(r, 3000));
  const field = () =>
    [...document.querySelectorAll('label')]
      .find((l) => l.textContent.trim() === 'Sample Name')
      ?.control?.closest('input');
  const name = await until('the sample name field', () =>
    page.evaluateHandle(field).then((h) => h.asElement()),
  );
  await name.click({ clickCount: 3 });
  const cdp = await page.createCDPSession();
  if (TYPING_PROFILE) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
    await cdp.send('Profiler.start');
  }
  if (TYPING_TRACE) await page.tracing.start({ path: TYPING_TRACE, categories: TRACE_CATEGORIES });
  const k0 = await page.evaluate(() => performance.now());
  // Typed as a person types: bursts, with pauses long enough for the session to be written.
  const word = 'BrightPadLayerNumber';
  for (let i = 0; i < KEYSTROKES; i++) {
    await page.keyboard.type(word[i % word.length]);
    await new Promise((r) => setTimeout(r, i % 5 === 4 ? 1500 : 120));
  }
  await new Promise((r) => setTimeout(r, 2500));
  const typed = await page.evaluate(
    (source) => new Function(`return (${source})()`)()?.value,
    field.toString(),
  );
  if (TYPING_TRACE) await page.tracing.stop();
  if (typed !== word.slice(0, KEYSTROKES)) throw new Error(`the name field holds "${typed}"`);
  if (TYPING_PROFILE) {
    const { profile } = await cdp.send('Profiler.stop');
    writeFileSync(TYPING_PROFILE, JSON.stringify(profile));
  }
  const events = await worstSince(page, k0, ['keydown', 'keypress', 'input', 'keyup']);
  await page.close();
  console.log(
    labelled(
      `${TYPED_SAMPLES} samples loaded in ${f(l1 - l0)}; ${KEYSTROKES} keystrokes into the sample name: worst keystroke-to-paint ${events.event.toFixed(0)} ms (${events.parts} ms waiting / handling / to the frame), longest main-thread task ${events.task.toFixed(0)} ms (target <= 50 ms, reported)`,
    ),
  );
}

/** The stem splitter's preview of the same file. */
async function splitterPart() {
  step('splitter');
  const s = await runSplitterPreview(chromium.browser, SECONDS, RATE, PAGE_SETUP);
  console.log(
    labelled(
      `stem splitter preview: ${f(s.first)} first, ${f(s.afterCancel)} after a cancelled split, ${f(s.again)} choosing the file again; bare decode ${f(s.bare)}; longest main-thread task ${s.longestTask.toFixed(0)} ms (${s.longestFirst.toFixed(0)} ms during the first preview)`,
    ),
  );
  const ratio = (what, ms) =>
    console.log(
      labelled(`ratio: ${what} / bare decode ${(ms / s.bare).toFixed(2)} (target <= 1.5)`),
    );
  ratio('splitter preview', s.first);
  ratio('splitter preview after cancel', s.afterCancel);
  ratio('splitter preview chosen again', s.again);
}

try {
  if (PARTS.includes('import')) await importPart();
  if (PARTS.includes('typing')) await typingPart();
  if (PARTS.includes('splitter')) await splitterPart();
} finally {
  await chromium.close();
  await server.close();
}
