// The demo device switched on in Settings, walked through every tool that reads projects or
// backs up: each one says plainly that the demo device has none, and none shows an error or
// claims a connected device.
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { describe, expect, it } from 'vitest';
import { seriousAxeFindings, settled } from '../support/axe';
import { browserForFile, collectPageErrors } from '../support/browser';
import { EXTRA_LARGE_SCALE, cutOffButtonLabels } from '../support/largeText';
import { bodyText, until, waitText } from '../support/pageActions';
import { screenshotDir } from '../support/paths';

const NO_PROJECTS =
  'The demo device holds no projects. Connect your EP device via USB to view or pull its projects, or open a project from your library.';
const NO_BACKUP =
  'The demo device holds nothing to back up or restore. Connect your EP device via USB to back it up.';

const browser = browserForFile();

async function demoPage(fontScale?: string): Promise<{ page: Page; errors: string[] }> {
  const page = await browser().newPage();
  const errors = collectPageErrors(page);
  await page.goto(`${browser().server.url}/#/settings`, { waitUntil: 'domcontentloaded' });
  if (fontScale) {
    await page.evaluate((s) => localStorage.setItem('tamblewick_font_scale', s), fontScale);
    await page.reload({ waitUntil: 'domcontentloaded' });
  }
  // The switch's label holds its description too: found by how it starts.
  await until('the demo device switch', () =>
    page.evaluate(() => {
      const label = [...document.querySelectorAll('label')].find((l) =>
        (l.textContent ?? '').startsWith('Demo device'),
      );
      (label?.control as HTMLInputElement | undefined)?.click();
      return !!label?.control;
    }),
  );
  await until('the header naming the demo device', async () =>
    page.$eval('[data-testid="connection-status"]', (e) => e.textContent === 'Demo device'),
  );
  return { page, errors };
}

async function open(page: Page, route: string, text: string) {
  await page.evaluate((r) => (window.location.hash = `#${r}`), route);
  await waitText(page, text);
  // The words may sit below the fold (Device Info's backup card): bring them into the picture.
  await page.evaluate((t) => {
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode())
      if (node.textContent?.includes(t))
        return node.parentElement?.scrollIntoView({ block: 'center' });
  }, text);
  await settled(page);
}

const shot = (page: Page, name: string) =>
  page.screenshot({ path: join(screenshotDir, `demo-device-${name}.png`), fullPage: true });

const setScheme = (page: Page, scheme: 'light' | 'dark') =>
  page.evaluate(
    (s) => document.documentElement.setAttribute('data-mantine-color-scheme', s),
    scheme,
  );

// route, the words that say it, what must never show there with the demo device
const PAGES: ReadonlyArray<[string, string, string, string[]]> = [
  ['device-info', '/device-info', NO_BACKUP, ['Back Up Now']],
  ['backup', '/backup-restore', NO_BACKUP, []],
  [
    'project-viewer',
    '/project-viewer',
    NO_PROJECTS,
    ['Projects folder not found', 'from your connected device', 'Error'],
  ],
  ['project-library', '/project-library', NO_PROJECTS, ['Projects directory not found']],
];

describe('the demo device', { timeout: 240_000 }, () => {
  it('each tool says plainly that the demo device has no projects and nothing to back up', async () => {
    const { page, errors } = await demoPage();
    for (const [name, route, words, never] of PAGES) {
      await open(page, route, words);
      const text = await bodyText(page);
      for (const wrong of never) expect(text, `${name}: ${wrong}`).not.toContain(wrong);
      for (const scheme of ['light', 'dark'] as const) {
        await setScheme(page, scheme);
        await settled(page);
        await shot(page, `${name}-${scheme}`);
        expect(await seriousAxeFindings(page), `${name} ${scheme}`).toEqual([]);
      }
      await setScheme(page, 'light');
    }
    // Nothing to pull from it: the library's Pull from Device stays off.
    const pull = await page.$$eval('button', (buttons) =>
      buttons
        .filter((b) => (b.textContent ?? '').trim() === 'Pull from Device')
        .map((b) => (b as HTMLButtonElement).disabled),
    );
    expect(pull).toEqual([true]);
    // The viewer offers the library instead of a load that can only fail.
    await open(page, '/project-viewer', NO_PROJECTS);
    expect(await page.$('[data-testid="viewer-error"]')).toBeNull();
    await page.$$eval('[data-testid="viewer-no-device"] button', (b) =>
      (b[0] as HTMLElement).click(),
    );
    await until('the project library', async () =>
      page.evaluate(() => window.location.hash === '#/project-library'),
    );
    expect(errors).toEqual([]);
    await page.close();
  });

  it('keeps those words whole at Extra Large text', async () => {
    const { page, errors } = await demoPage(EXTRA_LARGE_SCALE);
    for (const [name, route, words] of PAGES) {
      await open(page, route, words);
      await shot(page, `${name}-extra-large`);
      expect(await cutOffButtonLabels(page), name).toEqual([]);
      expect(await seriousAxeFindings(page), name).toEqual([]);
    }
    expect(errors).toEqual([]);
    await page.close();
  });
});
