// Every page opens at its top, or where the user left it: scrolling one page does not carry
// to the next, and a guided tour that scrolls to show its steps gives the page back as it was.
// The window is the desktop program's first-start size, where tour steps fall below the fold.
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { until } from '../support/pageActions';
import { walkTour } from '../support/tourWalk';

let session: BrowserSession;
let page: Page;
let errors: string[];

beforeAll(async () => {
  session = await startBrowser();
  page = await session.newPage();
  await page.setViewport({ width: 1200, height: 700 });
  errors = collectPageErrors(page);
  await page.goto(`${session.server.url}/#/sample-editor`, { waitUntil: 'domcontentloaded' });
}, 60_000);
afterAll(async () => {
  await session?.close();
});

/** The content's offset and whether the page's title is inside the content area. */
const place = () =>
  page.evaluate(() => {
    const content = document.querySelector<HTMLElement>('[data-testid="content"]')!;
    const title = content.querySelector('h1, h2')!.getBoundingClientRect();
    const area = content.getBoundingClientRect();
    return {
      offset: Math.round(content.scrollTop),
      titleShown: title.top >= area.top && title.bottom <= area.bottom,
    };
  });

async function open(route: string, heading: string) {
  await page.evaluate((r) => (window.location.hash = `#${r}`), route);
  await until(`the ${heading} page`, () =>
    page.evaluate(
      (h) =>
        [...document.querySelectorAll('[data-testid="content"] :is(h1, h2)')].some(
          (e) => (e.textContent ?? '').trim() === h,
        ),
      heading,
    ),
  );
}

/** Scrolls the content with the mouse wheel, as a user does, until it has moved `by` pixels. */
async function wheel(by: number): Promise<number> {
  await page.mouse.move(700, 400);
  await page.mouse.wheel({ deltaY: by });
  return until('the content scrolled', async () => {
    const { offset } = await place();
    return offset >= by - 1 ? offset : null;
  });
}

describe('where each page opens', { timeout: 240_000 }, () => {
  it('scrolling one page leaves the next at its top, and the scrolled one comes back where it was', async () => {
    await open('/sample-editor', 'Sample Editor');
    const left = await wheel(300);
    await open('/settings', 'Settings');
    expect(await place()).toEqual({ offset: 0, titleShown: true });
    await open('/backup-restore', 'Backup & Restore');
    expect(await place()).toEqual({ offset: 0, titleShown: true });
    await open('/sample-editor', 'Sample Editor');
    expect((await place()).offset).toBe(left);
    expect(errors).toEqual([]);
  });

  it.each([
    ['Backup & Restore tour', '/backup-restore', 'Backup & Restore'],
    ['Sample Editor tour', '/sample-editor', 'Sample Editor'],
  ])(
    'the %s scrolls to its steps and leaves the page where it was',
    async (label, route, heading) => {
      await open(route, heading);
      const before = await place();
      const offsets: number[] = [];
      const steps = await walkTour(page, label, async () => {
        offsets.push((await place()).offset);
      });
      expect(steps.length).toBeGreaterThan(2);
      // Some step lay below the fold, so the tour did move the page.
      expect(Math.max(...offsets)).toBeGreaterThan(before.offset);
      expect(
        await until('the page back in place', async () => {
          const now = await place();
          return now.offset === before.offset ? now : null;
        }),
      ).toEqual(before);
      // Leaving and coming back keeps that place: the tour's scrolling was never remembered.
      await open('/settings', 'Settings');
      await open(route, heading);
      expect(await place()).toEqual(before);
      expect(errors).toEqual([]);
    },
  );
});
