// A restore keeps running in sight when the user leaves Backup & Restore: the bar above every
// page names it, shows what it writes and how far it got, and its Cancel stops it from
// another route; the file manager then shows what the restore wrote. The bar stays clean for
// axe-core in light and dark, and whole at Extra Large text. Cancelled at its eighth upload,
// the restore says where the user is how many items it wrote, and Backup & Restore says the
// same with a preview read from the device again.
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { seriousAxeFindings, settled, switchTheme } from '../support/axe';
import { bundleForPage } from '../support/bundle';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { EXTRA_LARGE_SCALE } from '../support/largeText';
import { bodyText, until, waitShown, watchFor } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import {
  backupOfSounds,
  openBackupRestore,
  restoreButton,
  restoreTab,
} from '../support/restoreScreens';

const SERIAL = 'E2E-JOB-133';
const SOUNDS = 40;

let session: BrowserSession;
let emulatorScript = '';

beforeAll(async () => {
  session = await startBrowser();
  emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
}, 180_000);

afterAll(async () => {
  await session?.close();
});

const soundName = (i: number) => `hit ${String(i).padStart(2, '0')}`;

/** A full backup of an EP-133 with 40 sounds: a restore long enough to leave its page. */
const longBackup = () => backupOfSounds(SERIAL, SOUNDS, { name: soundName });

const emulatorSounds = (page: Page) =>
  page.evaluate(() =>
    (
      window as never as {
        __tamblewickDeviceEmulator: {
          emulator: { fs: { children(id: number): Array<{ metadata: { name: string } }> } };
        };
      }
    ).__tamblewickDeviceEmulator.emulator.fs
      .children(1000)
      .map((n) => n.metadata.name),
  );

const bar = (page: Page) =>
  page.evaluate(() => {
    const element = document.querySelector('[data-testid="device-job-bar"]');
    if (!element) return null;
    const progress = element.querySelector('[role="progressbar"]');
    return {
      text: (element as HTMLElement).innerText,
      doing: element.querySelector('[data-testid="device-job-doing"]')?.textContent ?? '',
      percent: progress ? Number(progress.getAttribute('aria-valuenow')) : null,
    };
  });

/** A page on Backup & Restore with the emulated EP-133 connected. */
async function backupPage() {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await page.evaluateOnNewDocument(
    `${emulatorScript};
     TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: ${JSON.stringify(SERIAL)}, latencyMs: 2, sounds: [],
     });`,
  );
  await openBackupRestore(page, session.server.url);
  return { page, errors };
}

/** Whether the bar's buttons show their whole labels. */
const barLabelsWhole = (page: Page) =>
  page.$$eval('[data-testid="device-job-bar"] .mantine-Button-label', (labels) =>
    labels.every((e) => e.scrollWidth <= e.clientWidth + 1 && e.scrollHeight <= e.clientHeight + 1),
  );

it('follows a restore onto another page, shows its progress and cancels it there', async () => {
  const { page, errors } = await backupPage();
  // no job, no bar
  expect(await bar(page)).toBeNull();
  await restoreTab(page);
  const input = await page.$('input[type="file"][accept=".pak"]');
  await input!.uploadFile(longBackup());
  await until('preview', async () =>
    (await bodyText(page)).includes(`${SOUNDS} samples in backup`),
  );
  await restoreButton(page, true);
  await until('the bar naming the restore', async () =>
    (await bar(page))?.text.includes('The restore'),
  );
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'device-job-bar-backup-page.png') });

  // leave the page: the restore goes on, in sight
  await page.click('[data-testid="nav-file-manager"]');
  await until('the file manager', async () => page.url().endsWith('#/file-manager'));
  const shown = await until('the restore writing a sound', async () => {
    const now = await bar(page);
    return now && /^Uploading hit \d\d to slot \d+\.\.\.$/.test(now.doing) && now.percent !== null
      ? now
      : null;
  });
  expect(shown.text).toContain('The restore');
  expect(shown.percent).toBeGreaterThanOrEqual(0);
  expect(shown.percent).toBeLessThan(100);
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'device-job-bar-light.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);

  // dark theme and Extra Large text, switched in place while the restore runs
  await page.evaluate((scale) => {
    localStorage.setItem('tamblewick_font_scale', scale);
    window.dispatchEvent(new Event('accessibility-settings-changed'));
  }, EXTRA_LARGE_SCALE);
  await switchTheme(page, 'default', 'dark');
  expect((await bar(page))?.text).toContain('The restore');
  await page.screenshot({ path: join(screenshotDir, 'device-job-bar-dark-extra-large.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);
  expect(await barLabelsWhole(page)).toBe(true);

  // Cancel from here: the bar goes once the restore has stopped, before it wrote everything
  const cancel = await page.waitForSelector('::-p-aria(Cancel the restore)');
  await cancel!.click();
  await until('the bar to go', async () => (await bar(page)) === null, 60_000);
  const written = await emulatorSounds(page);
  expect(written.length).toBeGreaterThan(0);
  expect(written.length).toBeLessThan(SOUNDS);
  // the file manager follows what the restore wrote
  const last = written[written.length - 1];
  await until(`the file manager showing "${last}"`, async () =>
    (await bodyText(page)).includes(last),
  );
  expect(await emulatorSounds(page)).toEqual(written);

  // back on Backup & Restore nothing runs any more, and the backup can be restored again
  await page.click('[data-testid="nav-backup-restore"]');
  await restoreButton(page, false);
  expect(errors).toEqual([]);
  await page.close();
}, 240_000);

it('says what a restore cancelled at its eighth upload did, where the user is and on its page', async () => {
  const { page, errors } = await backupPage();
  await restoreTab(page);
  const input = await page.$('input[type="file"][accept=".pak"]');
  await input!.uploadFile(longBackup());
  await until('preview', async () =>
    (await bodyText(page)).includes(`${SOUNDS} new samples to upload`),
  );
  // The page acts itself as the device takes each upload: it leaves for the file manager at the
  // second, and presses the bar's Cancel while the eighth is on its way.
  await page.evaluate(() => {
    const w = window as never as {
      __cancelledAt?: string;
      __tamblewickDeviceEmulator: {
        emulator: { addFault(rule: object): void };
      };
    };
    w.__tamblewickDeviceEmulator.emulator.addFault({
      when: (r: { command: number; sub?: number; phase?: number; fileId?: number }) => {
        if (r.command !== 5 || r.sub !== 2 || r.phase !== 0) return false;
        if (r.fileId === 2) window.location.hash = '#/file-manager';
        if (r.fileId === 8) {
          document.querySelector<HTMLButtonElement>('[aria-label="Cancel the restore"]')?.click();
          w.__cancelledAt = window.location.hash;
        }
        return false;
      },
      action: { kind: 'drop' },
      times: Infinity,
    });
  });
  const said = `Restore cancelled: 8 of ${SOUNDS} items were written before it stopped. Restore again to finish the job: what is already on the device is skipped.`;
  await watchFor(page, [said]);
  await restoreButton(page, true);
  await waitShown(page, said);
  expect(
    await page.evaluate(() => (window as never as { __cancelledAt?: string }).__cancelledAt),
  ).toBe('#/file-manager');
  // the notice is on the file manager, titled by the job
  const notice = await page.waitForSelector('[data-testid="device-job-cancelled"]');
  expect(await notice!.evaluate((e) => (e as HTMLElement).innerText)).toContain(
    'The restore was cancelled',
  );
  expect(page.url().endsWith('#/file-manager')).toBe(true);
  await until('the bar to go', async () => (await bar(page)) === null, 60_000);
  expect(await emulatorSounds(page)).toEqual(Array.from({ length: 8 }, (_, i) => soundName(i + 1)));
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'device-job-cancelled-notice-light.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);
  await switchTheme(page, 'default', 'dark');
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'device-job-cancelled-notice-dark.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);

  // Backup & Restore says the same, and its preview counts what the device holds now
  await page.click('[data-testid="nav-backup-restore"]');
  await page.waitForSelector('[data-testid="backup-stopped"]');
  expect(
    await page.$eval('[data-testid="backup-stopped"]', (e) => (e as HTMLElement).innerText),
  ).toContain(said);
  await until('the preview read again', async () => {
    const text = await bodyText(page);
    return (
      text.includes(`${SOUNDS - 8} new samples to upload`) &&
      text.includes('8 samples already on the device, no upload needed')
    );
  });
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'backup-cancelled-dark.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);
  await switchTheme(page, 'default', 'light');
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'backup-cancelled-light.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);
  expect(errors).toEqual([]);
  await page.close();
}, 240_000);
