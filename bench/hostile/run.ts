// Hands the hostile archive table (and a few archives at full size) to the real desktop program
// through each reader a user reaches (pack import from a ZIP, a full backup's restore, Project
// Library import), with the program inside a memory cgroup capped at 6 GiB, and prints one row
// per file and reader: the text the page showed, the time until the page settled, the cgroup's
// peak and the bytes the program's data folder grew by. A measuring tool, not a test.
//   flock /tmp/tamblewick-desktop-e2e.lock e2e/node_modules/.bin/tsx bench/hostile/run.ts [--only=<substring>]
import { chmodSync, lstatSync, mkdirSync, readdirSync, rmSync } from 'node:fs';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { bundleForPage } from '../../e2e/support/bundle';
import { acceptWelcome, launchDesktop, makeHome, markToursSeen } from '../../e2e/support/desktop';
import type { DesktopSession } from '../../e2e/support/desktop';
import { desktopBinary } from '../../e2e/support/paths';
import {
  fullSizeArchives,
  tableArchives,
  type BenchArchive,
  type Reader,
} from '../../ui/testing/archives/benchArchives';
import { memoryCgroup, type MemoryCgroup } from './cgroup';
import { machineLabel } from '../machine.mjs';
import { SMOKE, smokeOr } from '../smoke.mjs';

const MIB = 1024 * 1024;
const APP_FOLDER = 'studio.velloran.tamblewick';
/** The three library folders below the program's data folder. */
const LIBRARY_FOLDERS = ['project-library', 'sample-packs', 'device-backups'];
/** The page counts as settled once its text has not changed for this long. */
const QUIET_MS = smokeOr(1000, 3000);
const GIVE_UP_MS = 240_000;

interface Row {
  file: string;
  size: number;
  reader: Reader;
  shown: string;
  longest: number;
  seconds: number;
  peakMiB: number;
  growthMiB: number;
  /** Growth of the three library folders at the end, and the most seen while it ran. */
  writtenBytes: number;
  mostWrittenBytes: number;
  /** Growth of the whole data folder (web storage, logs, journals included). */
  dataBytes: number;
  before?: string;
}

function folderBytes(root: string): number {
  let total = 0;
  let entries: string[] = [];
  try {
    entries = readdirSync(root);
  } catch {
    return 0; // not made yet, or removed while being read
  }
  for (const entry of entries) {
    const path = join(root, entry);
    // A temporary may be renamed or removed between the listing and its size.
    const stat = lstatSync(path, { throwIfNoEntry: false });
    if (stat) total += stat.isDirectory() ? folderBytes(path) : stat.size;
  }
  return total;
}

/** A stand-in for the program that joins the cgroup, then becomes the program. */
function cgroupLauncher(folder: string, group: MemoryCgroup): string {
  const path = join(folder, 'tamblewick');
  writeFileSync(
    path,
    `#!/bin/sh\necho $$ > ${group.procsFile}\nexec ${JSON.stringify(desktopBinary)} "$@"\n`,
  );
  chmodSync(path, 0o755);
  return path;
}

const ROUTE: Record<Reader, { hash: string; ready: string; tour: string }> = {
  pack: {
    hash: '#/sample-packs',
    ready: 'Import sample pack from a zip archive',
    tour: 'sample-packs',
  },
  backup: {
    hash: '#/backup-restore',
    ready: 'Select Full Device Backup (.pak)',
    tour: 'backup-restore',
  },
  projectImport: { hash: '#/project-library', ready: 'Import', tour: 'project-library' },
};

/** Opens the reader's page afresh (a reload drops what the last file left on it). */
async function openReader(page: Page, reader: Reader): Promise<void> {
  await page.evaluate((h) => (window.location.hash = h), ROUTE[reader].hash);
  await page.reload();
  await page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
  await page.waitForFunction(
    (label) =>
      [...document.querySelectorAll('button')].some(
        (b) =>
          ((b.textContent ?? '').trim() === label || b.getAttribute('aria-label') === label) &&
          !b.disabled,
      ),
    { timeout: 60_000, polling: 200 },
    ROUTE[reader].ready,
  );
}

/** Starts recording every text the page adds, so a notice that closes itself is still seen. */
async function recordTexts(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as unknown as { __seen: string[]; __seenObserver?: MutationObserver };
    w.__seenObserver?.disconnect();
    w.__seen = [];
    const before = new Set(document.body.innerText.split('\n').map((l) => l.trim()));
    w.__seenObserver = new MutationObserver(() => {
      for (const line of document.body.innerText.split('\n')) {
        const text = line.trim();
        if (text && !before.has(text) && !w.__seen.includes(text)) w.__seen.push(text);
      }
    });
    w.__seenObserver.observe(document.body, {
      childList: true,
      subtree: true,
      characterData: true,
    });
  });
}

const seenTexts = (page: Page) =>
  page.evaluate(() => (window as unknown as { __seen: string[] }).__seen.slice());

async function hand(app: DesktopSession, answers: string, reader: Reader, path: string) {
  const page = app.page;
  const clickLabel = (label: string, within = 'body') =>
    page.evaluate(
      (l, w) =>
        [...document.querySelectorAll<HTMLButtonElement>(`${w} button`)]
          .find((b) => (b.textContent ?? '').trim() === l || b.getAttribute('aria-label') === l)
          ?.click(),
      label,
      within,
    );
  if (reader === 'backup') {
    const input = await page.$('input[aria-label="Select Full Device Backup (.pak)"]');
    if (!input) throw new Error('the restore file input is missing');
    await (input as unknown as { uploadFile(p: string): Promise<void> }).uploadFile(path);
    return;
  }
  writeFileSync(answers, JSON.stringify([{ dialog: 'open', path }]));
  await clickLabel(ROUTE[reader].ready);
  if (reader === 'projectImport') {
    // The import dialog asks to confirm once it has read the file; a refusal comes first.
    const until = Date.now() + 60_000;
    while (Date.now() < until) {
      const asked = await page.evaluate(() =>
        [...document.querySelectorAll('.mantine-Modal-body button')].some(
          (b) => (b.textContent ?? '').trim() === 'Import' && !(b as HTMLButtonElement).disabled,
        ),
      );
      if (asked) {
        await clickLabel('Import', '.mantine-Modal-body');
        return;
      }
      const seen = await seenTexts(page);
      if (
        seen.some((t) => /damaged|malformed|incomplete|cut short|no EP project|not clear/.test(t))
      )
        return;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

async function measure(
  app: DesktopSession,
  group: MemoryCgroup,
  answers: string,
  reader: Reader,
  path: string,
): Promise<Omit<Row, 'file' | 'size' | 'reader' | 'before'>> {
  const appData = join(app.home.data, APP_FOLDER);
  const libraryBytes = () =>
    LIBRARY_FOLDERS.reduce((sum, f) => sum + folderBytes(join(appData, f)), 0);
  await openReader(app.page, reader);
  await recordTexts(app.page);
  const startBytes = libraryBytes();
  const startData = folderBytes(app.home.data);
  const baseline = group.current();
  group.resetPeak();
  let sampledPeak = baseline;
  let mostBytes = startBytes;
  const sampler = setInterval(() => {
    sampledPeak = Math.max(sampledPeak, group.current());
  }, 50);
  const started = Date.now();
  await hand(app, answers, reader, path);
  let last: string[] = [];
  let changedAt = Date.now();
  let lastFolderCheck = 0;
  while (Date.now() - changedAt < QUIET_MS && Date.now() - started < GIVE_UP_MS) {
    await new Promise((r) => setTimeout(r, 100));
    const seen = await seenTexts(app.page).catch(() => last);
    if (seen.length !== last.length) {
      last = seen;
      changedAt = Date.now();
    }
    if (Date.now() - lastFolderCheck > 500) {
      mostBytes = Math.max(mostBytes, libraryBytes());
      lastFolderCheck = Date.now();
    }
  }
  clearInterval(sampler);
  const peak = Math.max(group.peak() ?? 0, sampledPeak);
  const endBytes = libraryBytes();
  return {
    shown: last.join(' | '),
    longest: Math.max(0, ...last.map((t) => t.length)),
    seconds: (changedAt - started) / 1000,
    peakMiB: peak / MIB,
    growthMiB: (peak - baseline) / MIB,
    writtenBytes: endBytes - startBytes,
    mostWrittenBytes: Math.max(mostBytes, endBytes) - startBytes,
    dataBytes: folderBytes(app.home.data) - startData,
  };
}

/** A row whose measurement itself failed: the table says so instead of losing the run. */
function failedRow(error: unknown): Omit<Row, 'file' | 'size' | 'reader' | 'before'> {
  return {
    shown: `(not measured: ${String(error).slice(0, 200)})`,
    longest: 0,
    seconds: Number.NaN,
    peakMiB: Number.NaN,
    growthMiB: Number.NaN,
    writtenBytes: 0,
    mostWrittenBytes: 0,
    dataBytes: 0,
  };
}

async function main() {
  // A smoke run hands over one small archive of the table, through each of its readers.
  const only =
    process.argv.find((a) => a.startsWith('--only='))?.slice(7) ??
    smokeOr('a tiny archive declaring 2 GiB', undefined);
  const work = join(makeHome().root, 'hostile');
  mkdirSync(work, { recursive: true });
  const files = [...(SMOKE ? [] : fullSizeArchives()), ...tableArchives()].filter(
    (f) => !only || f.name.includes(only),
  );
  const pathFor = (f: BenchArchive, reader: Reader) =>
    join(
      work,
      reader === 'pack' && !f.fileName.endsWith('.zip') ? `${f.fileName}.zip` : f.fileName,
    );
  for (const f of files) for (const reader of f.readers) writeFileSync(pathFor(f, reader), f.bytes);
  const group = memoryCgroup('tw-measure', 6 * 1024 * MIB);
  const home = makeHome();
  const answers = join(home.root, 'dialog-answers.json');
  writeFileSync(answers, '[]');
  const app = await launchDesktop({
    home,
    binary: cgroupLauncher(work, group),
    env: { TAMBLEWICK_SCRIPTED_DIALOGS: answers },
  });
  const rows: Row[] = [];
  try {
    await app.page.setViewport({ width: 1280, height: 860 });
    await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
    await acceptWelcome(app);
    // The readers' pages open no first-visit tour over the file being handed in.
    await markToursSeen(app, 'welcome', ...new Set(Object.values(ROUTE).map((r) => r.tour)));
    await app.page.evaluateOnNewDocument(
      `${bundleForPage('ui/testing/device-emulator/browserEntry.ts')};
       TamblewickDeviceEmulator.installDeviceEmulator(window, {
         model: 'EP-133', serial: 'BENCH-HOSTILE', latencyMs: 1,
       });`,
    );
    for (const f of files) {
      for (const reader of f.readers) {
        const row = await measure(app, group, answers, reader, pathFor(f, reader)).catch(
          (error: unknown) => failedRow(error),
        );
        rows.push({
          file: f.name,
          size: f.bytes.length,
          reader,
          before: f.before?.[reader],
          ...row,
        });
        console.error(
          `${f.name} / ${reader}: ${row.seconds.toFixed(1)} s, ${row.shown.slice(0, 160)}`,
        );
      }
    }
  } finally {
    await app.stop();
    rmSync(home.root, { recursive: true, force: true });
    rmSync(work, { recursive: true, force: true });
    group.remove();
    printTable(rows, group.kind);
  }
}

function printTable(rows: Row[], kind: string) {
  const cell = (s: string) => s.replaceAll('|', '/').replaceAll('\n', ' ');
  console.log(
    `Memory cgroup: ${kind}, limit 6 GiB; peak is the cgroup's high-water mark for the file.`,
  );
  console.log(
    '| file | size | reader | text shown | longest text | time | peak (growth) | library written at end (most) | data folder | before | machine |',
  );
  console.log('|---|---|---|---|---|---|---|---|---|---|---|');
  for (const r of rows) {
    console.log(
      `| ${r.file} | ${r.size} B | ${r.reader} | ${cell(r.shown.slice(0, 400))} | ${r.longest} chars | ${r.seconds.toFixed(1)} s | ${r.peakMiB.toFixed(0)} MiB (+${r.growthMiB.toFixed(0)}) | ${r.writtenBytes} B (${r.mostWrittenBytes} B) | ${r.dataBytes} B | ${r.before ?? ''} | ${machineLabel()} |`,
    );
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
