// The real program in its own first window (1200 x 700, the Guide open), whose web view is
// Chromium 102, against an emulated EP-133: two device jobs cancelled part-way leave notices
// that keep to a quarter of the window, the older folded behind a count, at the normal size and
// at Extra Large; Backup & Restore (with a backup in Your Backups) and the File Manager show
// every badge, label and column whole. Screenshots of each, axe-core on each.
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { seriousAxeFindings, settled } from '../support/axe';
import { bundleForPage } from '../support/bundle';
import { CANCEL_ON_REQUEST, cancelTwoClearings } from '../support/cancelledJobs';
import {
  acceptWelcome,
  launchDesktop,
  makeHome,
  markToursSeen,
  type DesktopSession,
} from '../support/desktop';
import { EXTRA_LARGE_SCALE, cutOffContent, setFontScale } from '../support/largeText';
import { clickButton, until } from '../support/pageActions';
import { screenshotDir } from '../support/paths';

const SERIAL = 'E2E-DESK-WINDOW';
const SCALES = [
  ['normal', '1'],
  ['xl', EXTRA_LARGE_SCALE],
] as const;

/** Where the tray and the notices it shows are in the window, and whether it scrolls. */
const trayLayout = (page: Page) =>
  page.evaluate(() => {
    const tray = document.querySelector<HTMLElement>('[data-testid="notice-tray"]')!;
    const box = tray.getBoundingClientRect();
    const count = document.querySelector('[data-testid="notice-tray-count"]');
    return {
      window: window.innerHeight,
      height: box.height,
      scrolls: tray.scrollHeight > tray.clientHeight + 1,
      shown: tray.querySelectorAll('.tm-notice:not([data-notice-folded])').length,
      all: tray.querySelectorAll('.tm-notice').length,
      count: count ? (count.textContent ?? '') : null,
      countInTray: count ? count.getBoundingClientRect().bottom <= box.bottom + 1 : null,
    };
  });

describe('the program in its first window', { timeout: 300_000 }, () => {
  let app: DesktopSession;

  beforeAll(async () => {
    const emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
    mkdirSync(screenshotDir, { recursive: true });
    app = await launchDesktop({ home: makeHome() });
    await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
    await acceptWelcome(app);
    await markToursSeen(app, 'welcome', 'backup-restore', 'file-manager');
    await app.page.evaluateOnNewDocument(
      `${emulatorScript};
       const handle = TamblewickDeviceEmulator.installDeviceEmulator(window, {
         model: 'EP-133', serial: ${JSON.stringify(SERIAL)}, latencyMs: 2,
         sounds: Array.from({ length: 30 }, (_, i) => ({ slot: 1 + i, metadata: { name: 'kit sound ' + i } })),
       });
       ${CANCEL_ON_REQUEST}`,
    );
    await app.page.evaluate(() => (window.location.hash = '#/backup-restore'));
    await app.page.reload();
    await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
    if (await app.page.waitForSelector('.driver-popover', { timeout: 5_000 }).catch(() => null)) {
      await app.page.keyboard.press('Escape');
      await app.page.waitForFunction(() => !document.querySelector('.driver-active-element'));
    }
  }, 180_000);
  afterAll(async () => {
    await app?.stop();
    if (app) rmSync(app.home.root, { recursive: true, force: true });
  });

  it('opens at 1200 x 700 with the Guide beside the page', async () => {
    const size = await app.page.evaluate(() => ({
      width: window.innerWidth,
      guide: !!document.querySelector('[data-tour="welcome.guide"]')?.getClientRects().length,
    }));
    expect(size.width).toBe(1200);
    expect(size.guide).toBe(true);
  });

  it('keeps the notices of two cancelled jobs to a quarter of the window', async () => {
    const page = app.page;
    await until('a connected device', () =>
      page.evaluate(() =>
        [...document.querySelectorAll('button')].some(
          (b) => (b.textContent ?? '').trim() === 'Clear All Samples' && !b.disabled,
        ),
      ),
    );
    await cancelTwoClearings(page);
    for (const [name, scale] of SCALES) {
      await setFontScale(page, scale);
      await settled(page);
      const tray = await trayLayout(page);
      await page.screenshot({ path: join(screenshotDir, `desktop-window-notices-${name}.png`) });
      // the share holds in this web view too: the older notices are folded behind their count
      // (the backup reminder of a device never backed up is one of them)
      expect(tray.height).toBeLessThanOrEqual(tray.window / 4 + 1);
      expect(tray.scrolls).toBe(false);
      expect(tray.shown).toBeGreaterThan(0);
      expect(tray.count).toMatch(/^\d earlier notices? ▾$/);
      expect(tray.countInTray).toBe(true);
      expect(await seriousAxeFindings(page)).toEqual([]);
    }
    await setFontScale(page, '1');
    // the count opens the older notice, still within the share
    await page.click('[data-testid="notice-tray-count"]');
    await settled(page);
    const opened = await trayLayout(page);
    expect(opened.shown).toBe(opened.all);
    expect(opened.all).toBeGreaterThan(1);
    expect(opened.height).toBeLessThanOrEqual(opened.window / 4 + 1);
    await page.click('[data-testid="notice-tray-count"]');
  });

  it('shows Your Backups and the File Manager whole, every badge and column in view', async () => {
    const page = app.page;
    await clickButton(page, 'Backup Device');
    await until('the backup in the library', () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.mantine-Badge-root')].some(
          (b) => (b.textContent ?? '').trim() === 'Full device',
        ),
      ),
    );
    // the notices closed, so what is seen of each page is the page itself
    await page.evaluate(() =>
      document
        .querySelectorAll<HTMLButtonElement>('.mantine-Notification-closeButton')
        .forEach((b) => b.click()),
    );
    for (const [route, scrollTo] of [
      ['/backup-restore', 'Your Backups'],
      ['/file-manager', null],
    ] as const) {
      await page.evaluate((r) => (window.location.hash = `#${r}`), route);
      await page.waitForSelector('[data-testid="content"] h1');
      if (route === '/file-manager')
        await until('the rows', () => page.$('[data-testid="slot-name-30"]'));
      for (const [name, scale] of SCALES) {
        await setFontScale(page, scale);
        await settled(page);
        if (scrollTo)
          await page.evaluate((t) => {
            const all = [...document.querySelectorAll<HTMLElement>('h2, h3')];
            all.find((el) => el.textContent?.startsWith(t))?.scrollIntoView();
          }, scrollTo);
        await page.screenshot({
          path: join(screenshotDir, `desktop-window${route.replace('/', '-')}-${name}.png`),
        });
        expect(await cutOffContent(page)).toEqual([]);
        expect(await seriousAxeFindings(page)).toEqual([]);
      }
      await setFontScale(page, '1');
    }
  });
});
