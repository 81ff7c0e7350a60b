// The Backup & Restore page in the built UI against the emulated EP-133: a full device backup
// file loaded for restore shows its preview, the restore puts the sample back byte for byte,
// a full backup and the samples export land as files that unzip and Python read back, a
// typed confirmation clears a project, and axe-core finds nothing serious in light and dark.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { seriousAxeFindings } from '../support/axe';
import { writeFullBackup } from '../support/backupArchive';
import { bundleForPage } from '../support/bundle';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { screenshotDir } from '../support/paths';

const SERIAL = 'E2E-BK-133';
const PCM = Uint8Array.from({ length: 800 }, (_, i) => (i * 13) & 0xff);

let session: BrowserSession;
let emulatorScript = '';

beforeAll(async () => {
  session = await startBrowser();
  emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
  mkdirSync(screenshotDir, { recursive: true });
}, 180_000);

afterAll(async () => {
  await session?.close();
});

async function openPage(page: Page, scheme: 'light' | 'dark') {
  await page.evaluateOnNewDocument(
    `${emulatorScript};
     localStorage.setItem('mantine-color-scheme-value', ${JSON.stringify(scheme)});
     TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: ${JSON.stringify(SERIAL)}, latencyMs: 1,
       sounds: [{ slot: 1, metadata: { name: 'kick' } }, { slot: 4, metadata: { name: 'theirs' } }],
     });`,
  );
  await page.goto(`${session.server.url}/#/backup-restore`, { waitUntil: 'networkidle0' });
}

async function until<T>(
  what: string,
  probe: () => Promise<T | null | false | undefined>,
  timeout = 30_000,
) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    const value = await probe();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}

const enabledButton = (page: Page, text: string) =>
  page.evaluate(
    (t) =>
      [...document.querySelectorAll('button')].some(
        (b) => (b.textContent ?? '').trim() === t && !b.disabled,
      ),
    text,
  );

/** Clicks a button (not a tab) by its text once it is enabled. */
async function clickButton(page: Page, text: string) {
  await until(`button "${text}"`, () => enabledButton(page, text));
  await page.evaluate((t) => {
    [...document.querySelectorAll('button:not([role="tab"])')]
      .find((b) => (b.textContent ?? '').trim() === t)
      ?.click();
  }, text);
}

async function clickTab(page: Page, text: string) {
  await page.evaluate((t) => {
    [...document.querySelectorAll<HTMLElement>('[role="tab"]')]
      .find((b) => (b.textContent ?? '').trim() === t)
      ?.click();
  }, text);
}

async function typeInto(page: Page, label: string, text: string) {
  const field = await page.waitForSelector(`::-p-aria(${label})`);
  await field!.click({ count: 3 });
  await page.keyboard.press('Backspace');
  await field!.type(text);
}

async function downloaded(dir: string, ending: string): Promise<string> {
  // a full backup reads every sound and project from the device: slow on a busy machine
  const name = await until(
    `a downloaded *${ending}`,
    async () => readdirSync(dir).find((n) => n.endsWith(ending) && !n.endsWith('.crdownload')),
    120_000,
  );
  return join(dir, name);
}

/** Python's own reading of a ZIP: its member names, after a clean testzip. */
function pythonZipNames(path: string): string[] {
  const script =
    'import sys, zipfile, json\n' +
    'z = zipfile.ZipFile(sys.argv[1])\n' +
    'assert z.testzip() is None\n' +
    'assert all(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist())\n' +
    'print(json.dumps(z.namelist()))';
  return JSON.parse(execFileSync('python3', ['-c', script, path]).toString()) as string[];
}

const bodyText = (page: Page) => page.evaluate(() => document.body.innerText);

async function seriousFindings(page: Page): Promise<string[]> {
  // A notification fading in has text of too little contrast for a moment: check it settled.
  await until('notifications settled', () =>
    page.evaluate(() =>
      [...document.querySelectorAll('.mantine-Notification-root')].every(
        (n) => getComputedStyle(n.parentElement ?? n).opacity === '1',
      ),
    ),
  );
  return seriousAxeFindings(page);
}

/**
 * A full device backup holding slot 4 (taken on the device by another sound) and slot 7; with
 * `lacking`, its manifest also lists slot 9, whose member is not in the archive.
 */
function backupFile(lacking = false): string {
  return writeFullBackup(
    SERIAL,
    [
      {
        slot: 4,
        filename: '004 snare.wav',
        name: 'snare',
        size: 800,
        metadata: { name: 'snare', channels: 1, samplerate: 46875 },
      },
      {
        slot: 7,
        filename: '007 clap.wav',
        name: 'clap',
        size: 800,
        metadata: { name: 'clap', channels: 1, samplerate: 46875 },
      },
      ...(lacking
        ? [{ slot: 9, filename: '009 tom.wav', name: 'tom', size: 800, metadata: null }]
        : []),
    ],
    { '/sounds/004 snare.pcm': PCM, '/sounds/007 clap.pcm': PCM.map((b) => b ^ 0x55) },
  );
}

const emulatorSound = (page: Page, slot: number) =>
  page.evaluate((s) => {
    const node = (
      window as never as {
        __tamblewickDeviceEmulator: {
          emulator: {
            fs: { sound(n: number): { data: Uint8Array; metadata: { name: string } } | undefined };
          };
        };
      }
    ).__tamblewickDeviceEmulator.emulator.fs.sound(s);
    return node ? { data: Array.from(node.data), name: node.metadata.name } : null;
  }, slot);

it.each(['light', 'dark'] as const)(
  'loads a backup, previews it and restores it (%s)',
  async (scheme) => {
    const page = await session.newPage();
    const errors = collectPageErrors(page);
    await openPage(page, scheme);
    await until('device connected', () => enabledButton(page, 'Backup Device'), 60_000);
    await page.screenshot({
      path: join(screenshotDir, `backup-restore-${scheme}.png`),
      fullPage: true,
    });
    expect(await seriousFindings(page)).toEqual([]);

    // One device project saved to the library asks for its name and tags first.
    await clickTab(page, 'Single Project');
    await clickButton(page, 'Save to Library');
    await until('the save dialog', () =>
      page.evaluate(() => {
        const modal = document.querySelector('.mantine-Modal-content');
        return (
          !!modal?.textContent?.includes('Save Project to Library') &&
          getComputedStyle(modal).opacity === '1'
        );
      }),
    );
    await page.screenshot({
      path: join(screenshotDir, `backup-restore-save-to-library-${scheme}.png`),
    });
    expect(await seriousFindings(page)).toEqual([]);
    await page.keyboard.press('Escape');
    await until('the save dialog to close', () =>
      page.evaluate(() => !document.querySelector('.mantine-Modal-content')),
    );
    await clickTab(page, 'Full Device');

    await clickTab(page, 'Restore Full Device');
    const input = await page.$('input[type="file"][accept=".pak"]');
    await input!.uploadFile(backupFile());
    await until('preview', async () => (await bodyText(page)).includes('2 samples in backup'));
    const text = await bodyText(page);
    expect(text).toContain('1 new sample to upload');
    expect(text).toContain(
      '1 sample goes to a free slot because its slot holds a different sound.',
    );
    expect(text).toMatch(/Slot 4: theirs/);
    await page.screenshot({
      path: join(screenshotDir, `backup-restore-preview-${scheme}.png`),
      fullPage: true,
    });
    expect(await seriousFindings(page)).toEqual([]);

    await clickButton(page, 'Restore Full Device');
    await until(
      'restore complete',
      async () => (await bodyText(page)).includes('Restore complete!'),
      60_000,
    );
    expect(await enabledButton(page, 'Dismiss')).toBe(true);
    await page.screenshot({
      path: join(screenshotDir, `backup-restore-done-${scheme}.png`),
      fullPage: true,
    });
    expect((await emulatorSound(page, 4))?.name).toBe('theirs');
    expect((await emulatorSound(page, 900))?.data).toEqual(Array.from(PCM));
    expect((await emulatorSound(page, 7))?.data).toEqual(Array.from(PCM.map((b) => b ^ 0x55)));
    expect(errors).toEqual([]);
    await page.close();
  },
  180_000,
);

it('lists the files a backup lacks and restores the rest only once the user agrees', async () => {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await openPage(page, 'light');
  await until('device connected', () => enabledButton(page, 'Backup Device'), 60_000);
  await clickTab(page, 'Restore Full Device');
  const input = await page.$('input[type="file"][accept=".pak"]');
  await input!.uploadFile(backupFile(true));
  await until('preview', async () =>
    (await bodyText(page)).includes('Files Missing From This Backup'),
  );
  expect(await bodyText(page)).toContain(
    'This backup lacks the sound for slot 9, which its list of contents names',
  );
  const restoreButtonEnabled = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('button:not([role="tab"])')].some(
        (b) =>
          (b.textContent ?? '').trim() === 'Restore Full Device' &&
          !(b as HTMLButtonElement).disabled,
      ),
    );
  expect(await restoreButtonEnabled()).toBe(false);
  await page.screenshot({
    path: join(screenshotDir, 'backup-restore-missing-files.png'),
    fullPage: true,
  });
  expect(await seriousFindings(page)).toEqual([]);
  const tick = await page.waitForSelector('::-p-aria(Restore the rest without them)');
  await tick!.click();
  await clickButton(page, 'Restore Full Device');
  await until(
    'restore complete',
    async () => (await bodyText(page)).includes('Restore complete!'),
    60_000,
  );
  expect((await emulatorSound(page, 7))?.data).toEqual(Array.from(PCM.map((b) => b ^ 0x55)));
  expect(await emulatorSound(page, 9)).toBeNull();
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);

it('writes a full backup and a samples export, and clears a project behind DELETE', async () => {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  const downloads = mkdtempSync(join(tmpdir(), 'bk-files-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await openPage(page, 'light');
  await until('device connected', () => enabledButton(page, 'Backup Device'), 60_000);

  await clickButton(page, 'Backup Device');
  const pak = await downloaded(downloads, '_backup.pak');
  expect(execFileSync('unzip', ['-t', pak]).toString()).toContain('No errors detected');
  const members = pythonZipNames(pak);
  expect(members.slice(0, 2)).toEqual(['/meta.json', '/manifest.json']);
  expect(members.filter((m) => m.startsWith('/sounds/'))).toHaveLength(2);
  expect(members.filter((m) => m.startsWith('/projects/'))).toHaveLength(9);

  await clickButton(page, 'Export All Samples');
  const zip = await downloaded(downloads, '_full_sample_export.zip');
  const wavs = pythonZipNames(zip);
  expect(wavs).toHaveLength(2);
  const wavInfo = execFileSync('python3', [
    '-c',
    'import sys, zipfile, wave, io\n' +
      'z = zipfile.ZipFile(sys.argv[1])\n' +
      'for n in sorted(z.namelist()):\n' +
      '  w = wave.open(io.BytesIO(z.read(n)))\n' +
      '  print(n, w.getnchannels(), w.getnframes())',
    zip,
  ])
    .toString()
    .trim()
    .split('\n');
  expect(wavInfo[0]).toMatch(/^001.* 1 \d+$/);

  await clickTab(page, 'Full Device');
  await clickButton(page, 'Clear Project 01');
  await typeInto(page, 'Type DELETE to confirm', 'delete');
  expect(await enabledButton(page, 'Clear Project 01')).toBe(true); // the page's own button
  const confirmEnabled = () =>
    page.evaluate(() =>
      [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].some(
        (b) => (b.textContent ?? '').trim() === 'Clear Project 01' && !b.disabled,
      ),
    );
  expect(await confirmEnabled()).toBe(false);
  await typeInto(page, 'Type DELETE to confirm', 'DELETE');
  expect(await confirmEnabled()).toBe(true);
  await page.screenshot({ path: join(screenshotDir, 'backup-restore-clear-dialog.png') });
  expect(await seriousFindings(page)).toEqual([]);
  await page.evaluate(() =>
    [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')]
      .find((b) => (b.textContent ?? '').trim() === 'Clear Project 01')
      ?.click(),
  );
  const projectSize = () =>
    page.evaluate(() => {
      const fs = (
        window as never as {
          __tamblewickDeviceEmulator: {
            emulator: { fs: { projectFolder(n: number): { data: Uint8Array } | undefined } };
          };
        }
      ).__tamblewickDeviceEmulator.emulator.fs;
      return fs.projectFolder(1)?.data.length ?? 0;
    });
  await until('project cleared', async () => (await projectSize()) === 51200);
  expect(errors).toEqual([]);
  await page.close();
}, 300_000);
