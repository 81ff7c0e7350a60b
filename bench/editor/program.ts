// The editor benchmark in the real program (the desktop harness the desktop tests drive): the
// 3-minute WAV into the sample editor of a freshly started program, three times; 20 keystrokes
// into the sample name with 24 samples loaded, three times; and the stem splitter's preview of
// the same file on disk, chosen through the host's (scripted) open dialog and read through the
// host. Each against the median of bare decodes taken between them in the same page.
//   flock /tmp/tamblewick-desktop-e2e.lock e2e/node_modules/.bin/tsx bench/editor/program.ts
// EDITOR_BENCH_PARTS, EDITOR_BENCH_SAMPLES and EDITOR_BENCH_ROUNDS as for run.mjs;
// EDITOR_PROFILE=<file> and EDITOR_TRACE=<file> write a CPU profile and a trace of the first
// import, EDITOR_TYPING_PROFILE and EDITOR_TYPING_TRACE of the typing, EDITOR_SPLITTER_TRACE
// a trace of the splitter's first preview.
import { rmSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import {
  acceptWelcome,
  launchDesktop,
  makeHome,
  markToursSeen,
  type DesktopSession,
} from '../../e2e/support/desktop';
import { testPackEnv } from '../../e2e/support/stems';
import { labelled } from '../machine.mjs';
import { SMOKE, smokeOr } from '../smoke.mjs';
import { TRACE_CATEGORIES, until } from '../pageBench.mjs';
import {
  AFTER_LOAD_MS,
  OPEN_SETTLE_MS,
  PAGE_SETUP,
  SECONDS,
  benchWavBytes,
  importRounds,
  loadSamples,
  recording,
  splitterSteps,
  typingBothWays,
  waitWaveforms,
} from './pageParts.mjs';
import { printImport, printSplitter, printTyping } from './report.mjs';

const PARTS = (process.env.EDITOR_BENCH_PARTS ?? 'import,typing,splitter').split(',');
const SAMPLES = Number(process.env.EDITOR_BENCH_SAMPLES ?? smokeOr(2, 24));
const ROUNDS = Number(process.env.EDITOR_BENCH_ROUNDS ?? smokeOr(1, 3));
const PROFILE = process.env.EDITOR_PROFILE;
const TRACE = process.env.EDITOR_TRACE;
const SPLITTER_TRACE = process.env.EDITOR_SPLITTER_TRACE;
const TYPING_PROFILE = process.env.EDITOR_TYPING_PROFILE;
const TYPING_TRACE = process.env.EDITOR_TYPING_TRACE;
// A file in the program's editor is read from the page's own file store, as in the browser.
const SETTLE_MS = smokeOr(100, 1500);
const WHERE = ' in the program';
// another build of the program to measure (a copy of main's, say, for figures before a change)
const BINARY = process.env.EDITOR_BENCH_BINARY;

const step = (text: string) =>
  console.error(`[bench-editor program] ${new Date().toISOString().slice(11, 19)} ${text}`);
const load = () => `load ${loadavg()[0].toFixed(1)}`;

/**
 * A home with the song on disk and the scripted open dialog's answers for the splitter
 * ("Browse for an Audio File", then "Choose a Different File"), and the program's environment
 * for it (the generated test pack installed).
 */
function splitterHome() {
  const home = makeHome();
  const song = join(home.root, 'song.wav');
  writeFileSync(song, benchWavBytes(SECONDS, 0));
  const answers = join(home.root, 'dialog-answers.json');
  writeFileSync(
    answers,
    JSON.stringify([
      { dialog: 'open', path: song },
      { dialog: 'open', path: song },
    ]),
  );
  return { home, env: testPackEnv(home, answers) };
}

/**
 * A smoke run starts the program once and takes every part in it (the parts' steps are what a
 * smoke run checks, and a start costs more than all of them); a measured run starts a fresh
 * program on a home of its own for each editor and for the splitter.
 */
let shared: DesktopSession | null = null;

/** A started program on `home`, past the welcome and the editor's first-visit tour, with the probes. */
async function startProgram(home = makeHome(), env: Record<string, string> = {}) {
  if (shared) return shared;
  const app = await launchDesktop({ home, env, ...(BINARY ? { binary: BINARY } : {}) });
  await app.page.setViewport({ width: 1400, height: 900 });
  await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
  await acceptWelcome(app);
  // Someone who opens a file in the editor has seen (or closed) its tour: the tour's popover
  // follows its control at every change of the page, which is no part of an import.
  await markToursSeen(app, 'sample-editor');
  await app.page.evaluate(PAGE_SETUP);
  return app;
}

async function stopProgram(app: DesktopSession) {
  if (app === shared) return;
  await app.stop();
  rmSync(app.home.root, { recursive: true, force: true });
}

async function openEditor(page: Page) {
  await page.evaluate(() => (window.location.hash = '#/sample-editor'));
  await until('the editor', () => page.$('input[type=file][multiple]'));
  await new Promise((r) => setTimeout(r, OPEN_SETTLE_MS));
}

/** Samples the shared program's editor holds from the parts before. */
let loadedBefore = 0;

async function importPart() {
  const started = load();
  let stop: (() => Promise<void>) | null = null;
  const r = await importRounds({
    rounds: ROUNDS,
    settleMs: SETTLE_MS,
    step,
    open: async () => {
      const app = await startProgram();
      await openEditor(app.page);
      // the first round is the one profiled or traced
      stop ??= await recording(app.page, PROFILE, TRACE);
      return { page: app.page, close: () => stopProgram(app) };
    },
    measure: async (_: Page, round: number) => {
      if (round === 0) await stop?.();
    },
  });
  if (shared) loadedBefore += ROUNDS;
  printImport(r, (line: string) => labelled(`${line} (${started})`), WHERE);
}

async function typingPart() {
  const started = load();
  step(`typing: loading ${SAMPLES} files`);
  const app = await startProgram();
  try {
    await openEditor(app.page);
    const l0 = await loadSamples(app.page, SAMPLES, SETTLE_MS);
    const l1 = await waitWaveforms(app.page, loadedBefore + SAMPLES);
    step('typing: loaded');
    await new Promise((r) => setTimeout(r, AFTER_LOAD_MS));
    const typed = await typingBothWays(
      app.page,
      loadedBefore + SAMPLES,
      ROUNDS,
      until,
      async (work) => {
        const stop = await recording(app.page, TYPING_PROFILE, TYPING_TRACE);
        const rounds = await work();
        await stop();
        return rounds;
      },
    );
    printTyping(typed, SAMPLES, l1 - l0, (line: string) => labelled(`${line} (${started})`), WHERE);
  } finally {
    await stopProgram(app);
  }
}

async function splitterPart() {
  const started = load();
  step('splitter');
  const { home, env } = splitterHome();
  const app = await startProgram(home, env);
  try {
    await app.page.evaluate(() => (window.location.hash = '#/stem-splitter'));
    const s = await splitterSteps(app.page, async (work) => {
      if (SPLITTER_TRACE)
        await app.page.tracing.start({ path: SPLITTER_TRACE, categories: TRACE_CATEGORIES });
      await work();
      if (SPLITTER_TRACE) await app.page.tracing.stop();
    });
    printSplitter(s, (line: string) => labelled(`${line} (${started})`), WHERE);
  } finally {
    await stopProgram(app);
  }
}

async function main() {
  if (SMOKE) {
    const { home, env } = splitterHome();
    shared = await startProgram(home, env);
  }
  try {
    if (PARTS.includes('import')) await importPart();
    if (PARTS.includes('typing')) await typingPart();
    if (PARTS.includes('splitter')) await splitterPart();
  } finally {
    const app = shared;
    shared = null;
    if (app) await stopProgram(app);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
