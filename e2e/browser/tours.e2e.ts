// Every guided tour replayed from Settings on a fresh start without a device: each tour
// shows all its steps, a step whose control is not there yet is shown on its own with its
// own words on how to bring the control up, and a tour with nothing to show on an empty
// page says so instead of only switching pages.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { until } from '../support/pageActions';
import { replayTour, walkTour } from '../support/tourWalk';
import { screenshotDir } from '../support/paths';

let session: BrowserSession;
let page: Page;
let errors: string[];

beforeAll(async () => {
  mkdirSync(screenshotDir, { recursive: true });
  session = await startBrowser();
  page = await session.newPage();
  errors = collectPageErrors(page);
  await page.goto(`${session.server.url}/#/settings`, { waitUntil: 'domcontentloaded' });
}, 60_000);
afterAll(async () => {
  await session?.close();
});

/** Replays a tour and steps through it to its end, with a picture of each unanchored step. */
const walk = (label: string, name: string) =>
  walkTour(page, label, async (step, index) => {
    if (!step.anchored)
      await page.screenshot({ path: join(screenshotDir, `tour-${name}-${index}.png`) });
  });

// The words a step shows when it carries no explanation of its own: on a fresh start every
// missing control must have one.
const GENERIC = [/^Its control is not on this screen/, /^The demonstration for this step/];

describe('tours on a fresh start', { timeout: 240_000 }, () => {
  // label, screenshot name, steps shown, the steps that cannot point at their control on a
  // fresh start (each says how to bring it up), the step left out on purpose
  it.each<[string, string, number, string[], string | null]>([
    // this build carries no documentation or video links: their step is left out, unmentioned
    ['Welcome tour', 'welcome', 3, [], 'Docs And Videos'],
    ['Device Info tour', 'device-info', 4, [], null],
    ['Sample Editor tour', 'sample-editor', 7, [], null],
    ['Batch Processor tour', 'batch-processor', 4, ['Sound Parameters', 'Export Batch'], null],
    ['Auto-Sampler tour', 'auto-sampler', 4, [], null],
    // the demo device shown without a device is read-only: no Select button
    ['File Manager tour', 'file-manager', 5, ['Bulk Actions'], null],
    ['Sample Packs tour', 'sample-packs', 3, ['Export And Push'], null],
    ['Project Library tour', 'project-library', 5, ['Project Actions'], null],
    ['Project Sets tour', 'project-sets', 4, ['Add Projects', 'Back Up And Load'], null],
    ['Backup & Restore tour', 'backup-restore', 4, [], null],
  ])(
    'the %s shows its steps and explains each one it cannot point at',
    async (label, name, count, unanchored, leftOut) => {
      const seen = await walk(label, name);
      expect(seen.map((s) => s.progress)).toEqual(
        Array.from({ length: count }, (_, i) => `${i + 1} of ${count}`),
      );
      if (leftOut)
        for (const step of seen) expect(step.text, step.title).not.toMatch(/Left out|this build/);
      expect(seen.map((s) => s.title)).not.toContain(leftOut);
      for (const step of seen) {
        if (step.anchored) {
          expect(step.note, step.title).toBeNull();
        } else {
          expect(step.note, step.title).toBeTruthy();
          for (const generic of GENERIC) expect(step.note, step.title).not.toMatch(generic);
        }
      }
      expect(seen.filter((s) => !s.anchored).map((s) => s.title)).toEqual(unanchored);
      expect(errors).toEqual([]);
    },
  );

  it.each([
    ['Insights tour', '/insights', 'Insights needs at least one project in your library'],
    ['Project Viewer tour', '/project-viewer', 'The Project Viewer tour needs an open project'],
  ])('the %s on an empty page says what is missing', async (label, route, reason) => {
    // The notice closes itself after a few seconds: the page records this tour's own notice
    // (the previous case's may still be on its way out) from before the replay.
    const title = `${label} has nothing to show yet`;
    await page.evaluate((wanted) => {
      const w = window as never as {
        __tourNotice: string | null;
        __tourWatch?: MutationObserver;
      };
      w.__tourWatch?.disconnect();
      w.__tourNotice = null;
      const look = () => {
        const text = [...document.querySelectorAll('.mantine-Notification-root')]
          .map((n) => n.textContent ?? '')
          .find((t) => t.includes(wanted));
        if (text && w.__tourNotice === null) w.__tourNotice = text;
      };
      w.__tourWatch = new MutationObserver(look);
      w.__tourWatch.observe(document.body, {
        subtree: true,
        childList: true,
        characterData: true,
      });
    }, title);
    await replayTour(page, label);
    const note = await until(`the notice of the ${label}`, () =>
      page.evaluate(() => (window as never as { __tourNotice: string | null }).__tourNotice),
    );
    expect(note).toContain(title);
    expect(note).toContain(reason);
    expect(await page.evaluate(() => window.location.hash)).toBe(`#${route}`);
    expect(await page.$('.driver-popover')).toBeNull();
    await page.screenshot({ path: join(screenshotDir, `tour-unavailable-${route.slice(1)}.png`) });
    await page.evaluate(() =>
      document
        .querySelectorAll<HTMLButtonElement>('.mantine-Notification-root button')
        .forEach((b) => b.click()),
    );
    expect(errors).toEqual([]);
  });
});
