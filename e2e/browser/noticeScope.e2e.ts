// A notice about one tool's state stays on that tool's page: the Auto-Sampler's "No Audio Input
// Found" (a machine with no audio input) is in its tray, not in the trays of the pages the user
// goes on to, and is there again when the user comes back. At the program's first window,
// normal size and Extra Large, with axe-core.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { seriousAxeFindings, settled } from '../support/axe';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { EXTRA_LARGE_SCALE, setFontScale } from '../support/largeText';
import { until } from '../support/pageActions';
import { screenshotDir } from '../support/paths';

const TITLE = 'No Audio Input Found';

let session: BrowserSession;
let page: Page;
let errors: string[];

beforeAll(async () => {
  session = await startBrowser();
  mkdirSync(screenshotDir, { recursive: true });
  page = await session.newPage();
  errors = collectPageErrors(page);
  await page.evaluateOnNewDocument(() => {
    for (const tour of ['welcome', 'auto-sampler', 'sample-editor', 'file-manager'])
      localStorage.setItem(`tour_seen:${tour}`, 'true');
  });
  await page.setViewport({ width: 1200, height: 700 });
}, 60_000);

afterAll(async () => {
  await session?.close();
});

/** The titles of the notices in the tray that are seen (not folded). */
const trayTitles = () =>
  page.$$eval('[data-testid="notice-tray"] .tm-notice:not([data-notice-folded])', (notes) =>
    notes.map((n) => n.querySelector('.mantine-Notification-title')?.textContent ?? ''),
  );

const openPage = async (nav: string, heading: string) => {
  await page.click(`[data-testid="nav-${nav}"]`);
  await until(`the ${heading} page`, () =>
    page.evaluate(
      (h) => document.querySelector('[data-testid="content"] h1')?.textContent === h,
      heading,
    ),
  );
  await settled(page);
};

it('keeps the Auto-Sampler’s audio input notice on its own page', async () => {
  await page.goto(`${session.server.url}/#/auto-sampler`, { waitUntil: 'networkidle0' });
  await until('the notice', async () => (await trayTitles()).includes(TITLE));
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'notice-scope-auto-sampler.png') });

  for (const scale of ['1', EXTRA_LARGE_SCALE]) {
    await setFontScale(page, scale);
    for (const [nav, heading] of [
      ['sample-editor', 'Sample Editor'],
      ['file-manager', 'File Manager'],
    ]) {
      await openPage(nav, heading);
      expect(await trayTitles()).not.toContain(TITLE);
      expect(await page.evaluate(() => document.body.innerText)).not.toContain(TITLE);
      await page.screenshot({
        path: join(screenshotDir, `notice-scope-${nav}${scale === '1' ? '' : '-xl'}.png`),
      });
      expect(await seriousAxeFindings(page)).toEqual([]);
    }
    // back on the tool's page, its notice is there again: it was kept, not closed
    await openPage('auto-sampler', 'Auto-Sampler');
    await until('the notice again', async () => (await trayTitles()).includes(TITLE));
  }
  await setFontScale(page, '1');
  expect(errors).toEqual([]);
}, 120_000);
