// Editor benchmark: the built UI in headless Debian Chromium. A 3-minute stereo WAV is opened
// in the sample editor (time until its waveform is drawn against the page's own decode of the
// same bytes); then 20 keystrokes go into the sample name with 24 such samples loaded (worst
// keystroke-to-paint latency and longest main-thread task); then the stem splitter's source
// preview of the same file, first and again after a cancelled split, against a bare decode.
import { launchChromium, serveBuiltUi, until } from '../pageBench.mjs';
import {
  AFTER_LOAD_MS,
  OPEN_SETTLE_MS,
  PAGE_SETUP,
  importRounds,
  loadSamples,
  recording,
  typingBothWays,
  waitWaveforms,
} from './pageParts.mjs';
import { printImport, printSplitter, printTyping } from './report.mjs';
import { runSplitterPreview } from './splitter.mjs';
import { labelled } from '../machine.mjs';
import { smokeOr } from '../smoke.mjs';

const TYPED_SAMPLES = Number(process.env.EDITOR_BENCH_SAMPLES ?? smokeOr(2, 24));
// time for each made file to reach the browser's file store before the clock starts
const SETTLE_MS = smokeOr(100, 1500);
// measured rounds of the import and of the typing, each beside a bare decode
const ROUNDS = Number(process.env.EDITOR_BENCH_ROUNDS ?? smokeOr(1, 3));
const PROFILE = process.env.EDITOR_PROFILE; // a path: write a CPU profile of the editor import
const TYPING_PROFILE = process.env.EDITOR_TYPING_PROFILE; // the same of the typing
const TRACE = process.env.EDITOR_TRACE; // a path: a Chrome performance trace of the import
const TYPING_TRACE = process.env.EDITOR_TYPING_TRACE; // the same of the typing
const PARTS = (process.env.EDITOR_BENCH_PARTS ?? 'import,typing,splitter').split(',');
const step = (text) =>
  console.error(`[bench-editor] ${new Date().toISOString().slice(11, 19)} ${text}`);

const server = await serveBuiltUi();
const chromium = await launchChromium(['--autoplay-policy=no-user-gesture-required']);
async function openEditor() {
  const page = await chromium.browser.newPage();
  page.on('pageerror', (error) => console.error('page error:', String(error)));
  await page.setViewport({ width: 1400, height: 900 });
  await page.evaluateOnNewDocument(PAGE_SETUP);
  await page.goto(`${server.origin}/#/sample-editor`, { waitUntil: 'networkidle0' });
  await until('the editor', () => page.$('input[type=file][multiple]'));
  await new Promise((r) => setTimeout(r, OPEN_SETTLE_MS));
  return page;
}

/** The 3-minute file into a fresh editor, `ROUNDS` times, against the page's own decode of it. */
async function importPart() {
  let stop = null;
  const r = await importRounds({
    rounds: ROUNDS,
    settleMs: SETTLE_MS,
    step,
    open: async () => {
      const page = await openEditor();
      // the first round is the one profiled or traced
      stop ??= await recording(page, PROFILE, TRACE);
      return { page, close: () => page.close() };
    },
    measure: async (_, round) => {
      if (round === 0) await stop();
    },
  });
  printImport(r, labelled);
}

/** 20 keystrokes into the sample name with 24 such samples loaded, `ROUNDS` times. */
async function typingPart() {
  step(`typing: loading ${TYPED_SAMPLES} files`);
  const page = await openEditor();
  const l0 = await loadSamples(page, TYPED_SAMPLES, SETTLE_MS);
  const l1 = await waitWaveforms(page, TYPED_SAMPLES);
  step('typing: loaded');
  await new Promise((r) => setTimeout(r, AFTER_LOAD_MS));
  const typed = await typingBothWays(page, TYPED_SAMPLES, ROUNDS, until, async (work) => {
    const stop = await recording(page, TYPING_PROFILE, TYPING_TRACE);
    const rounds = await work();
    await stop();
    return rounds;
  });
  await page.close();
  printTyping(typed, TYPED_SAMPLES, l1 - l0, labelled);
}

/** The stem splitter's preview of the same file. */
async function splitterPart() {
  step('splitter');
  printSplitter(await runSplitterPreview(chromium.browser, PAGE_SETUP), labelled);
}

try {
  if (PARTS.includes('import')) await importPart();
  if (PARTS.includes('typing')) await typingPart();
  if (PARTS.includes('splitter')) await splitterPart();
} finally {
  await chromium.close();
  await server.close();
}
