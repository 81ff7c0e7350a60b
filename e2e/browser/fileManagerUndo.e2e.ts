// What the file manager's Undo undoes, and where a delete's undo is, against the emulated EP-133:
// after a rename of slot 3 and a delete of slot 5 the button reads "Undo Rename of slot 3" and
// undoes that rename; the delete's notice says its sound is in the recycle bin and opens it.
// "Save selection as Sample Pack" takes a typed name at once. Screens at the normal size and at
// Extra Large text, with axe-core.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { seriousAxeFindings, settled } from '../support/axe';
import { bundleForPage } from '../support/bundle';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import {
  cellText,
  clickButton,
  emulatorSound,
  enterSelectMode,
  until,
} from '../support/fileManagerPage';
import { EXTRA_LARGE_SCALE, setFontScale } from '../support/largeText';
import { bodyText } from '../support/pageActions';
import { screenshotDir } from '../support/paths';

const SERIAL = 'E2E-FM-UNDO';
const SOUNDS = Array.from({ length: 8 }, (_, i) => ({
  slot: i + 1,
  metadata: { name: `hit ${String(i + 1).padStart(2, '0')}` },
}));

let session: BrowserSession;
let page: Page;
let errors: string[];

beforeAll(async () => {
  session = await startBrowser();
  mkdirSync(screenshotDir, { recursive: true });
  const emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
  page = await session.newPage();
  errors = collectPageErrors(page);
  await page.evaluateOnNewDocument(
    `${emulatorScript};
     localStorage.setItem('tour_seen:file-manager', 'true');
     TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: ${JSON.stringify(SERIAL)}, latencyMs: 1,
       sounds: ${JSON.stringify(SOUNDS)},
     });`,
  );
  // the desktop program's first window
  await page.setViewport({ width: 1200, height: 700 });
  await page.goto(`${session.server.url}/#/file-manager`, { waitUntil: 'networkidle0' });
  await until('rows', async () => (await cellText(page, 8)) === 'hit 08', 60_000);
}, 180_000);

afterAll(async () => {
  await session?.close();
});

/** The texts of the buttons in the page's content that start with `start`. */
const buttonsStarting = (start: string) =>
  page.evaluate(
    (s) =>
      [...document.querySelectorAll('button')]
        .map((b) => (b.textContent ?? '').trim())
        .filter((t) => t.startsWith(s)),
    start,
  );

async function renameSlot(slot: number, name: string) {
  await page.$eval(`[data-testid="slot-name-${slot}"] span`, (el) =>
    el.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })),
  );
  const field = await until('name field', () => page.$(`[aria-label="New name for slot ${slot}"]`));
  await field.click({ clickCount: 3 });
  await field.type(name);
  await page.keyboard.press('Enter');
  await until('the device renamed', async () => (await emulatorSound(page, slot))?.name === name);
}

const deletedNotice = () =>
  page.evaluate(
    () =>
      [
        ...document.querySelectorAll<HTMLElement>(
          '[data-testid="notice-tray"] .mantine-Notification-root',
        ),
      ]
        .map((n) => n.innerText)
        .find((t) => t.includes('Sample Deleted')) ?? null,
  );

it('names what Undo undoes after a rename and a delete, and says where the delete went', async () => {
  await renameSlot(3, 'snare top');
  await until('the row renamed', async () => (await cellText(page, 3)) === 'snare top');

  // the first window's table is compact: the row's menu holds its Delete
  await page.click('[aria-label="More actions for hit 05"]');
  await clickButton(page, 'Delete');
  await until('the question', () => page.$('[role="dialog"]'));
  await clickButton(page, 'Delete');
  await until('slot 5 emptied on the device', async () => (await emulatorSound(page, 5)) === null);
  // the delete says where its undo is, and the undo button names the rename it would undo
  const notice = await until('the delete notice', deletedNotice);
  expect(notice).toContain(
    '"hit 05" (slot 5) is in the recycle bin. To undo the delete, restore it from there.',
  );
  expect(notice).toContain('Open Recycle Bin');
  await until('the undo button', async () => (await buttonsStarting('Undo')).length > 0);
  expect(await buttonsStarting('Undo')).toEqual(['Undo Rename of slot 3']);
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'file-manager-undo-named.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);
  await setFontScale(page, EXTRA_LARGE_SCALE);
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'file-manager-undo-named-xl.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);
  await setFontScale(page, '1');

  // the notice's button opens the recycle bin, which holds the deleted sound
  await clickButton(page, 'Open Recycle Bin');
  const bin = await until('the recycle bin', () => page.$('[role="dialog"]'));
  await until('the deleted sound in the bin', async () =>
    ((await bin.evaluate((d) => (d as HTMLElement).innerText)) ?? '').includes('hit 05'),
  );
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'file-manager-undo-bin.png') });
  await page.keyboard.press('Escape');
  await until('the bin closed', async () => !(await page.$('[role="dialog"]')));
  expect(await deletedNotice()).toBeNull();

  // Undo undoes what it named: slot 3 gets its name back, slot 5 stays in the bin
  await clickButton(page, 'Undo Rename of slot 3');
  await until('the name back', async () => (await emulatorSound(page, 3))?.name === 'hit 03');
  await until('the row back', async () => (await cellText(page, 3)) === 'hit 03');
  expect(await emulatorSound(page, 5)).toBeNull();
  expect(await buttonsStarting('Undo')).toEqual([]);
  expect(errors).toEqual([]);
}, 120_000);

it('puts a name typed into "Save selection as Sample Pack" into its name field', async () => {
  await enterSelectMode(page);
  for (const slot of [6, 7]) await page.click(`[aria-label="Select slot ${slot}"]`);
  await clickButton(page, 'Save as Pack...');
  const dialog = await until('the dialog', () => page.$('[role="dialog"]'));
  await until('the dialog titled', async () =>
    ((await dialog.evaluate((d) => (d as HTMLElement).innerText)) ?? '').includes(
      'Save selection as Sample Pack',
    ),
  );
  await until('the focus in the name field', () =>
    page.evaluate(
      () =>
        (document.activeElement as HTMLElement | null)?.closest('.mantine-TextInput-root') !== null,
    ),
  );
  await page.keyboard.type('Kit for Friday');
  const typed = await page.evaluate(() => (document.activeElement as HTMLInputElement).value);
  expect(typed).toBe('Kit for Friday');
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'file-manager-pack-name.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);
  await setFontScale(page, EXTRA_LARGE_SCALE);
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'file-manager-pack-name-xl.png') });
  await setFontScale(page, '1');
  await clickButton(page, 'Cancel');
  await until('the dialog closed', async () => !(await page.$('[role="dialog"]')));
  expect(await bodyText(page)).not.toContain('Pack saved');
}, 60_000);
