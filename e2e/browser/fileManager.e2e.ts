// The file manager page in the built UI against the emulated EP-133: cached rows on a second
// visit before the device lists anything, delete and restore through the recycle bin, a ZIP
// of a selection checked with unzip, hover help and the tour's demonstration in a narrow
// window, a rename refused on a slot recorded over on the device, and axe-core in a light and a
// dark theme.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { seriousAxeFindings, settled } from '../support/axe';
import { bundleForPage } from '../support/bundle';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import {
  cellText,
  clickButton,
  clickByLabel,
  emulatorSound,
  enterSelectMode,
  rowSelected,
  until,
  type EmulatorHandle,
} from '../support/fileManagerPage';
import { screenshotDir } from '../support/paths';
import { storedRecords } from '../support/pageStorage';

const SERIAL = 'E2E-FM-133';
// Slot 2 repeats slot 1's name and slot 6 carries characters no file name may hold.
const SOUNDS = [
  { slot: 1, metadata: { name: 'kick' } },
  { slot: 2, metadata: { name: 'kick' } },
  { slot: 3, metadata: { name: 'hat' } },
  { slot: 5, metadata: { name: 'Tom 5', 'sound.playmode': 'oneshot' } },
  { slot: 6, metadata: { name: 'rim/side:1?' } },
  { slot: 950, metadata: { name: 'my loop' } },
];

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

async function openPage(
  page: Page,
  options: { theme?: string; latencyMs?: number; faults?: object[]; serial?: string } = {},
) {
  await page.evaluateOnNewDocument(
    `${emulatorScript};
     ${options.theme ? `localStorage.setItem('tamblewick_theme', ${JSON.stringify(options.theme)});` : ''}
     TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: ${JSON.stringify(options.serial ?? SERIAL)}, latencyMs: ${options.latencyMs ?? 1},
       // the hat and the tom last 2 s of silence, long enough to see them playing
       sounds: ${JSON.stringify(SOUNDS)}.map((s) => s.slot === 3 || s.slot === 5 ? { ...s, pcm: new Uint8Array(187500) } : s),
     });
     for (const fault of ${JSON.stringify(options.faults ?? [])})
       window.__tamblewickDeviceEmulator.emulator.addFault(fault);`,
  );
  await page.goto(`${session.server.url}/#/file-manager`, { waitUntil: 'networkidle0' });
}

// the header's storage meter: "<samples> / 999"; a timeout names what it showed last
async function meterShows(page: Page, count: string) {
  let last: string | null = null;
  await until(`meter at ${count}`, async () => {
    last = await page
      .$eval('[data-testid="storage-meter-count"]', (el) => el.textContent)
      .catch(() => null);
    return last === count;
  }).catch((error: Error) => {
    throw new Error(`${error.message}; it showed ${JSON.stringify(last)}`);
  });
}

it('shows the cached rows on a second visit before the device answers a listing', async () => {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await openPage(page, { latencyMs: 500 });
  // once the last row's name is read, the next cache write holds every name
  await until('first visit rows', async () => (await cellText(page, 6)) === 'rim/side:1?', 60_000);
  await page.screenshot({ path: join(screenshotDir, 'file-manager-first-visit.png') });
  // the rows are saved a moment after they change: wait until the stored rows hold every name
  await until('every name in the stored rows', async () => {
    const stored = (
      await storedRecords<{
        serial: string;
        files: { slot: number | null; metadata?: { name?: string } | null; sampleName?: string }[];
      }>(page, 'tamblewick-device-cache', 'deviceCache')
    ).find((entry) => entry.serial === SERIAL);
    return SOUNDS.every((s) =>
      stored?.files.some(
        (r) => r.slot === s.slot && (r.metadata?.name ?? r.sampleName) === s.metadata.name,
      ),
    );
  });
  await page.close();

  const second = await session.newPage();
  await second.evaluateOnNewDocument(
    `window.addEventListener('DOMContentLoaded', () => {
       window.__tamblewickDeviceEmulator.emulator.addFault({ when: { command: 5, sub: 4 }, action: { kind: 'delay', ms: 40000 } });
     });`,
  );
  await openPage(second, { latencyMs: 500 });
  // well inside the held listing's 40 s, so the row can only have come from the stored rows
  await until('cached row', async () => (await cellText(second, 5)) === 'Tom 5', 30_000);
  const listingsSent = await second.evaluate(
    () =>
      (
        window as never as { __tamblewickDeviceEmulator: EmulatorHandle }
      ).__tamblewickDeviceEmulator.emulator.requests.filter((r) => r.command === 5 && r.sub === 4)
        .length,
  );
  // the first listing is held back for 40 s, so nothing listed has arrived yet
  expect(listingsSent).toBeLessThanOrEqual(1);
  await second.close();
  expect(errors).toEqual([]);
}, 120_000);

it('deletes slot 5 into the recycle bin and restores the same bytes and name', async () => {
  const page = await session.newPage();
  await openPage(page);
  await until('rows', async () => (await cellText(page, 5)) === 'Tom 5');
  const before = await emulatorSound(page, 5);
  expect(before?.name).toBe('Tom 5');
  await meterShows(page, '6 / 999');

  await clickByLabel(page, 'Delete Tom 5');
  await clickButton(page, 'Delete');
  await until('slot 5 gone on the device', async () => (await emulatorSound(page, 5)) === null);
  await until('slot 5 row empty', async () => (await cellText(page, 5)) === '');
  // the header's meter follows the page's rows, not only the figures read at connection
  await meterShows(page, '5 / 999');
  await page.screenshot({ path: join(screenshotDir, 'file-manager-after-delete.png') });

  await clickButton(page, 'Recycle Bin (1)');
  await until('bin row', () => page.$('[data-testid="bin-row-5"]'));
  await page.screenshot({ path: join(screenshotDir, 'file-manager-recycle-bin.png') });
  await clickByLabel(page, 'Restore Tom 5');
  // the sound arrives first, its name with the metadata write that follows
  const after = await until('slot 5 back on the device with its name', async () => {
    const sound = await emulatorSound(page, 5);
    return sound?.name === 'Tom 5' ? sound : null;
  });
  await until('restored row', async () => (await cellText(page, 5)) === 'Tom 5');
  await meterShows(page, '6 / 999');
  expect(after.name).toBe('Tom 5');
  expect(after.data).toEqual(before!.data);
  await page.close();
}, 120_000);

it('saves a selection as a ZIP whose entries unzip under safe, unique names', async () => {
  const page = await session.newPage();
  const downloads = mkdtempSync(join(tmpdir(), 'fm-zip-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await openPage(page);
  await until('rows', async () => (await cellText(page, 6)) === 'rim/side:1?');
  await enterSelectMode(page);
  await until('row boxes', () => page.$('[aria-label="Select slot 1"]'));
  // both "kick" rows (slots 1 and 2) and "rim/side:1?" (slot 6)
  for (const name of ['Select slot 1', 'Select slot 6', 'Select slot 2'])
    await clickByLabel(page, name);
  await clickButton(page, 'Export ZIP');
  const zip = await until('samples.zip', async () =>
    readdirSync(downloads).includes('samples.zip') ? join(downloads, 'samples.zip') : null,
  );
  await until('the download to finish', async () =>
    readdirSync(downloads).every((f) => !f.endsWith('.crdownload')),
  );
  expect(execFileSync('unzip', ['-t', zip]).toString()).toContain('No errors detected');
  const names = execFileSync('unzip', ['-Z1', zip]).toString().trim().split('\n');
  // entries follow the order the rows were selected in
  expect(names).toEqual(['kick.wav', 'rim_side_1_.wav', 'kick (2).wav']);
  await page.close();
}, 120_000);

/**
 * Exports slots 1 ("kick") and 3 as a ZIP while slot 1's downloads carry one flipped bit `times`
 * times, on a device of its own serial, so no sound is in the sample store yet.
 */
async function zipKickWithFlips(times: number) {
  const page = await session.newPage();
  const downloads = mkdtempSync(join(tmpdir(), 'fm-zip-flip-'));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await openPage(page, {
    serial: `E2E-FM-FLIP-${times}`,
    faults: [
      { when: { command: 5, sub: 3, phase: 0, fileId: 1 }, action: { kind: 'flipBit' }, times },
    ],
  });
  await until('rows', async () => (await cellText(page, 1)) === 'kick');
  await enterSelectMode(page);
  await clickByLabel(page, 'Select slot 1');
  await clickByLabel(page, 'Select slot 3');
  await clickButton(page, 'Export ZIP');
  return { page, downloads };
}

it('a ZIP whose sound arrives damaged once holds the device bytes', async () => {
  const { page, downloads } = await zipKickWithFlips(1);
  const zip = await until('samples.zip', async () =>
    readdirSync(downloads).includes('samples.zip') ? join(downloads, 'samples.zip') : null,
  );
  await until('the download to finish', async () =>
    readdirSync(downloads).every((f) => !f.endsWith('.crdownload')),
  );
  const wav = execFileSync('unzip', ['-p', zip, 'kick.wav']);
  const pcm = (await emulatorSound(page, 1))!.data;
  expect(Array.from(wav.subarray(wav.length - pcm.length))).toEqual(pcm);
  await page.close();
}, 120_000);

it('a ZIP whose sound never arrives whole names it and saves nothing', async () => {
  const { page, downloads } = await zipKickWithFlips(1e9);
  const text =
    'Could not read the sound in slot 1 ("kick") whole: 3 reads did not match the checksum the device reports for it. No ZIP was saved. Check the cable and try again.';
  await until('the failure named', () =>
    page.evaluate((t) => document.body.innerText.includes(t), text),
  );
  expect(readdirSync(downloads)).toEqual([]);
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'file-manager-zip-not-whole.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);
  await page.close();
}, 120_000);

it('previews on the device speaker and on the computer', async () => {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await openPage(page);
  await until('rows', async () => (await cellText(page, 5)) === 'Tom 5');
  const playbackStarts = () =>
    page.evaluate(
      () =>
        (
          window as never as { __tamblewickDeviceEmulator: EmulatorHandle }
        ).__tamblewickDeviceEmulator.emulator.requests.filter((r) => r.command === 5 && r.sub === 5)
          .length,
    );
  // Each preview lasts two seconds, which two looks from here can straddle on a busy machine:
  // the page records each playing mark as it appears, and presses the device preview's Stop
  // itself a moment later (while it still plays).
  await page.evaluate(() => {
    const w = window as never as { __marks: string[]; __stopPressed: boolean };
    w.__marks = [];
    w.__stopPressed = false;
    new MutationObserver(() => {
      for (const name of ['Tom 5', 'hat']) {
        if (w.__marks.includes(name) || !document.querySelector(`[aria-label="Stop ${name}"]`))
          continue;
        w.__marks.push(name);
        if (name === 'Tom 5')
          setTimeout(() => {
            const stop = document.querySelector<HTMLElement>('[aria-label="Stop Tom 5"]');
            stop?.click();
            w.__stopPressed = !!stop;
          }, 100);
      }
    }).observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      attributeFilter: ['aria-label'],
    });
  });
  const marked = (name: string) =>
    page.evaluate((n) => (window as never as { __marks: string[] }).__marks.includes(n), name);
  await clickByLabel(page, 'Play Tom 5');
  await until('device playback', async () => (await playbackStarts()) > 0);
  await until('playing mark', () => marked('Tom 5'));
  await until('Stop pressed while playing', () =>
    page.evaluate(() => (window as never as { __stopPressed: boolean }).__stopPressed),
  );
  await until('stopped', () => page.$('[aria-label="Play Tom 5"]'));

  await page.evaluate(() =>
    [...document.querySelectorAll('label')]
      .find((l) => l.textContent?.trim() === 'Computer')
      ?.click(),
  );
  const before = await playbackStarts();
  // a real click: the browser lets audio start only from a user gesture
  await (await page.waitForSelector('[aria-label="Play hat"]', { timeout: 15_000 }))!.click();
  await until('computer playing mark', () => marked('hat'));
  // the computer preview never asks the device to play
  expect(await playbackStarts()).toBe(before);
  await page.close();
  expect(errors.filter((e) => !e.includes('AudioContext'))).toEqual([]);
}, 120_000);

it('searches across tabs and selects a result with Enter', async () => {
  const page = await session.newPage();
  await openPage(page);
  await until('rows', async () => (await cellText(page, 5)) === 'Tom 5');
  await page.type('input[aria-label="Search samples"]', 'o');
  // "Tom 5" and "my loop" (slot 950, another tab) match; the tabs give way to the results
  await until('two results', () =>
    page.evaluate(
      () => document.body.textContent?.includes('1/2') && !document.querySelector('[role="tab"]'),
    ),
  );
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  const checked = await until('second result selected', () =>
    page.evaluate(() =>
      document.querySelector('tr[data-slot="950"]')?.getAttribute('data-selected') === 'true'
        ? document.body.textContent?.includes('2/2')
        : false,
    ),
  );
  expect(checked).toBe(true);
  expect(await rowSelected(page, 5)).toBe(false);
  await page.close();
}, 120_000);

it('keeps a custom tab name across visits', async () => {
  const page = await session.newPage();
  await openPage(page);
  await until('rows', async () => (await cellText(page, 5)) === 'Tom 5');
  const tab = async (text: string) =>
    page.evaluate(
      (t) =>
        [...document.querySelectorAll('[role="tab"]')].some((el) => el.textContent?.trim() === t),
      text,
    );
  await page.evaluate(() => {
    const kick = [...document.querySelectorAll('[role="tab"]')].find(
      (el) => el.textContent?.trim() === 'KICK',
    );
    kick?.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
  });
  const field = await until('rename field', () => page.$('input[maxlength="12"]'));
  await field.click({ clickCount: 3 });
  await field.type('  Drums\n');
  await until('renamed tab', () => tab('Drums'));
  await page.reload({ waitUntil: 'networkidle0' });
  await until('renamed tab after a reload', () => tab('Drums'));
  expect(await tab('KICK')).toBe(false);
  await page.close();
}, 120_000);

it('explains a control in the guide panel, and the tour demonstrates a selection in a narrow window', async () => {
  const page = await session.newPage();
  await openPage(page);
  await until('rows', async () => (await cellText(page, 6)) === 'rim/side:1?');
  const bodyHas = (text: string) =>
    page.evaluate((t) => document.body.textContent?.includes(t) ?? false, text);
  const protect = await until('protect switch', () =>
    page.evaluateHandle(() =>
      [...document.querySelectorAll('label')].find((l) => l.textContent === 'Protect used'),
    ),
  );
  await (protect as unknown as { hover(): Promise<void> }).hover();
  await until('help text', () => bodyHas('prevents deletion and overwriting of samples'));

  await page.setViewport({ width: 900, height: 800 });
  const tourAction = (action: string) =>
    page.evaluate(
      (a) => window.dispatchEvent(new CustomEvent('tw:tour-action', { detail: { action: a } })),
      action,
    );
  await tourAction('file-manager.demo-selection');
  await until('demonstrated menu', () => page.$('[data-tour="file-manager.context-menu"]'));
  expect(await Promise.all([1, 2, 3, 5].map((slot) => rowSelected(page, slot)))).toEqual([
    true,
    true,
    true,
    false,
  ]);
  expect(await bodyHas('Download 3 Samples')).toBe(true);
  // narrow: the bulk actions sit in one menu
  expect(await bodyHas('Actions (3)')).toBe(true);
  expect(await bodyHas('Download (3)')).toBe(false);
  expect(await seriousAxeFindings(page)).toEqual([]);
  await tourAction('file-manager.end-demo-selection');
  await until(
    'demonstration ended',
    async () => !(await page.$('[data-tour="file-manager.context-menu"]')),
  );
  expect(await rowSelected(page, 1)).toBe(false);
  expect(await bodyHas('Done')).toBe(false);
  await page.close();
}, 120_000);

it('refuses to rename a slot recorded over on the device, says so and keeps the take', async () => {
  const page = await session.newPage();
  await openPage(page, { serial: 'E2E-FM-RENAME' });
  await until('rows', async () => (await cellText(page, 3)) === 'hat');
  // the user opens the name field, then records a new take into slot 3 on the device itself
  await page.$eval('[data-testid="slot-name-3"] span', (el) =>
    el.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })),
  );
  const field = await until('name field', () => page.$('[aria-label="New name for slot 3"]'));
  await page.evaluate(() =>
    (
      window as never as {
        __tamblewickDeviceEmulator: {
          emulator: { fs: { putSound(s: number, p: Uint8Array, m: object): void } };
        };
      }
    ).__tamblewickDeviceEmulator.emulator.fs.putSound(3, new Uint8Array(900).fill(5), {
      name: 'new take',
    }),
  );
  await field.click({ clickCount: 3 });
  await field.type('Renamed hat');
  await page.keyboard.press('Enter');
  const refusal =
    'Slot 3 holds another sound since the list was read ("new take"), so it was not renamed.';
  await until('the refusal', async () =>
    page.evaluate((text) => (document.body.textContent ?? '').includes(text), refusal),
  );
  expect((await emulatorSound(page, 3))?.name).toBe('new take');
  await page.screenshot({ path: join(screenshotDir, 'file-manager-rename-refused.png') });
  await page.close();
}, 120_000);

it.each([
  ['light', 'studio-daylight'],
  ['dark', 'oxide'],
])(
  'has no serious accessibility findings in a %s theme',
  async (scheme, theme) => {
    const page = await session.newPage();
    await openPage(page, { theme });
    await until('rows', async () => (await cellText(page, 5)) === 'Tom 5');
    await enterSelectMode(page);
    await until('row boxes', () => page.$('[aria-label="Select slot 5"]'));
    await clickByLabel(page, 'Select slot 5');
    await page.screenshot({
      path: join(screenshotDir, `file-manager-${scheme}.png`),
      fullPage: true,
    });
    const violations = await seriousAxeFindings(page);
    expect(violations).toEqual([]);
    await page.close();
  },
  120_000,
);
