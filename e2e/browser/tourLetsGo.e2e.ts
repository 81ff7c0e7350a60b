// A tour offered on a page's first visit lets go of the page, as a returning user meets it:
// Escape closes it for good (as its × does), and a press anywhere else while it is open does
// what it would do without the tour (the sidebar opens the next tool, "Backup Device" backs the
// emulated device up), ending the tour. The popover never lies over the control it points
// at, even when the page grows or moves the control after the popover was placed.
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { bundleForPage } from '../support/bundle';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { until } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import { tourPopover } from '../support/tourWalk';

let session: BrowserSession;
let emulatorScript = '';
const downloads = mkdtempSync(join(tmpdir(), 'tw-tour-lets-go-'));

// Terms accepted and the welcome tour and news seen; no page's own tour seen yet. Not driven
// as automation, so each page offers its tour on the first visit once the start has settled
// (the page the program opens on offers none: its tour is started with "Tour this tool").
const FIRST_VISITS: Record<string, string> = {
  tamblewick_terms_accepted: JSON.stringify({
    accepted: true,
    acceptedAt: '2026-12-01T00:00:00.000Z',
  }),
  'tour_seen:welcome': 'true',
  tamblewick_whats_new_seen: '9.9.9',
};

beforeAll(async () => {
  session = await startBrowser();
  emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
}, 180_000);

afterAll(async () => {
  await session?.close();
  rmSync(downloads, { recursive: true, force: true });
});

async function firstVisitPage(withDevice: boolean): Promise<{ page: Page; errors: string[] }> {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await page.evaluateOnNewDocument(
    `Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false });
     if (!sessionStorage.getItem('e2e-started')) {
       sessionStorage.setItem('e2e-started', '1');
       localStorage.clear();
       for (const [k, v] of Object.entries(${JSON.stringify(FIRST_VISITS)})) localStorage.setItem(k, v);
     }
     ${
       withDevice
         ? `${emulatorScript};
            TamblewickDeviceEmulator.installDeviceEmulator(window, {
              model: 'EP-133', serial: 'E2E-TOUR-133', latencyMs: 1,
              sounds: [{ slot: 1, metadata: { name: 'kick' } }],
            });`
         : ''
     }`,
  );
  return { page, errors };
}

/** The open tour's popover once it has settled, with its title. */
const tourShown = (page: Page, title: string) =>
  until(`the tour step "${title}"`, async () => (await tourPopover(page))?.title === title, 60_000);

/** A real press of the pointer on the middle of the element, as a user's click. */
async function press(page: Page, selector: string): Promise<void> {
  const element = await page.waitForSelector(selector, { timeout: 30_000 });
  const box = await element!.boundingBox();
  await page.mouse.click(box!.x + box!.width / 2, box!.y + box!.height / 2);
}

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}
const overlaps = (a: Box, b: Box) =>
  a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

const hash = (page: Page) => page.evaluate(() => window.location.hash);

/** Opens `route` and starts its tour from the guide, waiting for the start to settle. */
async function startHere(page: Page, route: string, firstStep: string): Promise<void> {
  await page.goto(`${session.server.url}/#${route}`, { waitUntil: 'networkidle0' });
  await press(page, '::-p-text(Tour this tool)');
  await tourShown(page, firstStep);
}

it('a tour closed with Escape is not offered again', { timeout: 120_000 }, async () => {
  const { page, errors } = await firstVisitPage(false);
  await startHere(page, '/sample-editor', 'Editor Mode');
  await page.keyboard.press('Escape');
  await until('the tour closed', async () => (await page.$('.driver-popover')) === null);
  // the next page's tour, offered on its first visit, closed with Escape too
  await press(page, '[data-testid="nav-batch-processor"]');
  await tourShown(page, 'Sample Mode');
  await page.keyboard.press('Escape');
  await until('the tour closed', async () => (await page.$('.driver-popover')) === null);
  // marked seen, as its × marks it: the next visit does not bring it back
  const flags = await page.evaluate(() => ({
    editor: localStorage.getItem('tour_seen:sample-editor'),
    batch: localStorage.getItem('tour_seen:batch-processor'),
  }));
  expect(flags).toEqual({ editor: 'true', batch: 'true' });
  expect(errors).toEqual([]);
  await page.close();
});

it(
  'presses in the sidebar while a tour is open each open their tool',
  { timeout: 240_000 },
  async () => {
    const { page, errors } = await firstVisitPage(false);
    await startHere(page, '/sample-editor', 'Editor Mode');
    // each page's tour, and the sidebar entry pressed while it is open
    const walk: [string, string, string][] = [
      ['Editor Mode', 'batch-processor', '#/batch-processor'],
      ['Sample Mode', 'auto-sampler', '#/auto-sampler'],
      ['Input Setup', 'sample-packs', '#/sample-packs'],
      ['Your Packs', 'project-library', '#/project-library'],
      ['Pull From Device', 'device-info', '#/device-info'],
      ['Device Health', 'file-manager', '#/file-manager'],
      ['Device Slots', 'settings', '#/settings'],
    ];
    for (const [step, next, route] of walk) {
      await tourShown(page, step);
      if (route === '#/batch-processor')
        await page.screenshot({ path: join(screenshotDir, 'tour-lets-go-open.png') });
      await press(page, `[data-testid="nav-${next}"]`);
      await until(`${route} opened from the sidebar`, async () => (await hash(page)) === route);
    }
    expect(errors).toEqual([]);
    await page.close();
  },
);

it(
  '"Backup Device" pressed during the Backup & Restore tour backs the device up',
  { timeout: 240_000 },
  async () => {
    const { page, errors } = await firstVisitPage(true);
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await startHere(page, '/backup-restore', 'Device Backup');
    // the button sits in the step's highlighted card
    const button = await until('Backup Device enabled', () =>
      page
        .evaluateHandle(
          () =>
            [...document.querySelectorAll('button')].find(
              (b) => (b.textContent ?? '').trim() === 'Backup Device' && !b.disabled,
            ) ?? null,
        )
        .then((handle) => handle.asElement()),
    );
    const box = await button.boundingBox();
    await page.mouse.click(box!.x + box!.width / 2, box!.y + box!.height / 2);
    await until('the tour closed', async () => (await page.$('.driver-popover')) === null);
    await until(
      'the backup downloaded',
      () => readdirSync(downloads).some((n) => n.endsWith('_backup.pak')),
      120_000,
    );
    await page.screenshot({ path: join(screenshotDir, 'tour-lets-go-backup.png') });
    expect(errors).toEqual([]);
    await page.close();
  },
);

it(
  "the popover follows its control as the page grows and moves it, clear of the control's buttons",
  { timeout: 240_000 },
  async () => {
    const { page, errors } = await firstVisitPage(true);
    await startHere(page, '/backup-restore', 'Device Backup');
    // What the page does once a device has answered, only larger: a notice above the card
    // pushes it down, and the card itself grows above its "Backup Device" button.
    await page.evaluate(() => {
      const card = document.querySelector('[data-tour="backup-restore.backup"]')!;
      const notice = Object.assign(document.createElement('div'), { id: 'tw-pushed' });
      notice.style.height = '70px';
      card.before(notice);
      const figures = Object.assign(document.createElement('div'), { id: 'tw-grown' });
      figures.style.height = '150px';
      card.firstElementChild!.prepend(figures);
    });
    const placed = () =>
      page.evaluate(() => {
        const rect = (el: Element) => {
          const { left, top, right, bottom } = el.getBoundingClientRect();
          return { left, top, right, bottom };
        };
        const card = document.querySelector('[data-tour="backup-restore.backup"]')!;
        const button = [...card.querySelectorAll('button')].find(
          (b) => (b.textContent ?? '').trim() === 'Backup Device',
        )!;
        const b = rect(button);
        const hit = document.elementFromPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        // the highlight's cut-out: the window, then the control's box less the stage padding
        const cut = document.querySelector('.driver-overlay path')?.getAttribute('d') ?? '';
        const stageTop = Number(/M[\d.]+,([\d.-]+) h/.exec(cut)?.[1]);
        return {
          card: rect(card),
          button: b,
          popover: rect(document.querySelector('.driver-popover')!),
          pressReachesButton: !!hit && button.contains(hit),
          stageTop,
        };
      });
    const settled = await until(
      'the popover placed beside the grown card',
      async () => {
        const now = await placed();
        return !overlaps(now.popover, now.card) && Math.abs(now.stageTop - (now.card.top - 6)) < 1
          ? now
          : null;
      },
      20_000,
    );
    expect(overlaps(settled.popover, settled.button)).toBe(false);
    expect(settled.pressReachesButton).toBe(true);
    await page.screenshot({ path: join(screenshotDir, 'tour-lets-go-grown.png') });
    expect(errors).toEqual([]);
    await page.close();
  },
);
