// The notices cancelled device jobs leave stay only while they are true, and never cover the
// page. A restore cancelled at its third upload says so until the restore is run again to its
// end; a sample clearing cancelled at its third deletion says how many are still on the device
// until a factory reset deletes them. Three notices at once, in a 700 px window, sit in the
// tray above the page, a quarter of the window at most (at Extra Large text too): the newest
// whole, the older ones folded behind their count, which opens them inside the same share; the
// sample editor's heading and its pinned keyboard start below them, and scrolled, the keyboard
// sticks whole below them. Checked with axe-core in light and dark.
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { expect, it } from 'vitest';
import { seriousAxeFindings, settled, switchTheme } from '../support/axe';
import { bundleForPage } from '../support/bundle';
import { browserForFile, collectPageErrors } from '../support/browser';
import {
  CANCEL_ON_REQUEST,
  cancelAt,
  cancelledAt,
  cancelledNotices,
  cancelTwoClearings,
  clearing,
  jobBarGone,
} from '../support/cancelledJobs';
import { bodyText, until, waitShown, watchFor } from '../support/pageActions';
import { EXTRA_LARGE_SCALE, setFontScale } from '../support/largeText';
import { screenshotDir } from '../support/paths';
import {
  backupOfSounds,
  openBackupRestore,
  restoreButton,
  restoreTab,
} from '../support/restoreScreens';

const SERIAL = 'E2E-NOTICE-133';
const SOUNDS = 20;
/** Sounds the device holds at first, in slots 1 to 30: a clearing long enough to cancel. */
const HELD = 30;

const browser = browserForFile();
// the emulator's page script, bundled once for the file
const emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');

const soundName = (i: number) => `tone ${String(i).padStart(2, '0')}`;

/** A full backup of an EP-133 with 20 sounds in slots 101 to 120. */
const backup = () =>
  backupOfSounds(SERIAL, SOUNDS, { name: soundName, firstSlot: 101, bytes: 3000 });

/**
 * A page on Backup & Restore with an emulated EP-133 holding 30 sounds. The page presses the
 * running job's Cancel itself when the device takes the `nth` request of a kind it was told
 * to (`window.__cancelAt`), as a user would while that request is on its way, or the first one
 * after it once the bar is drawn; `window.__cancelledAt` says which.
 */
async function backupPage(viewport = { width: 1280, height: 800 }, { reminder = true } = {}) {
  const page = await browser().newPage();
  await page.setViewport(viewport);
  const errors = collectPageErrors(page);
  // the backup reminder off, for a test that counts exactly the notices its jobs leave
  if (!reminder)
    await page.evaluateOnNewDocument(() =>
      localStorage.setItem(
        'tamblewick_preferences',
        JSON.stringify({ backupReminderEnabled: false }),
      ),
    );
  await page.evaluateOnNewDocument(
    `${emulatorScript};
     const handle = TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: ${JSON.stringify(SERIAL)}, latencyMs: 2,
       sounds: Array.from({ length: ${HELD} }, (_, i) => ({ slot: 1 + i, metadata: { name: 'kit ' + i } })),
     });
     ${CANCEL_ON_REQUEST}`,
  );
  await openBackupRestore(page, browser().server.url);
  return { page, errors };
}

const deviceSounds = (page: Page) =>
  page.evaluate(
    () =>
      (
        window as never as {
          __tamblewickDeviceEmulator: { emulator: { fs: { children(id: number): unknown[] } } };
        }
      ).__tamblewickDeviceEmulator.emulator.fs.children(1000).length,
  );

async function loadBackup(page: Page) {
  await restoreTab(page);
  const input = await page.waitForSelector('input[type="file"][accept=".pak"]');
  await input!.uploadFile(backup());
  await until('the preview', async () => (await bodyText(page)).includes('samples in backup'));
}

/** Presses the enabled "Restore Full Device" button (not the tab of that name). */
const startRestore = (page: Page) => restoreButton(page, true);

it('closes the notice of a cancelled job once a later job makes it untrue', async () => {
  const { page, errors } = await backupPage();
  await loadBackup(page);

  // a restore cancelled at its third upload says so wherever the user is
  const stopped = `Restore cancelled: 3 of ${SOUNDS} items were written before it stopped. Restore again to finish the job: what is already on the device is skipped.`;
  await watchFor(page, [stopped]);
  await cancelAt(page, 'upload', 3, 'Cancel the restore');
  await startRestore(page);
  await waitShown(page, stopped);
  await jobBarGone(page);
  expect(await cancelledNotices(page)).toEqual([expect.stringContaining(stopped)]);

  // restored again to its end, the notice goes: the job is finished
  await watchFor(page, ['Restore complete!']);
  await startRestore(page);
  await waitShown(page, 'Restore complete!', 90_000);
  await jobBarGone(page);
  expect(await deviceSounds(page)).toBe(HELD + SOUNDS);
  await until('the restore notice to go', async () => (await cancelledNotices(page)).length === 0);

  // a sample clearing cancelled at its third deletion says how many are still there
  await cancelAt(page, 'delete', 3, 'Cancel the sample clearing');
  await clearing(page, 'Clear All Samples', 'Clear All Samples');
  await until('the clearing notice', async () =>
    (await cancelledNotices(page)).some((n) => n.includes('are still on the device')),
  );
  await jobBarGone(page);
  const deleted = await cancelledAt(page);
  const total = HELD + SOUNDS;
  expect(await cancelledNotices(page)).toEqual([
    expect.stringContaining(
      `Clearing cancelled: ${deleted} of ${total} samples were deleted; ${total - deleted} are still on the device.`,
    ),
  ]);
  expect(await deviceSounds(page)).toBe(total - deleted);
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'device-notices-clearing-cancelled.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);

  // a factory reset deletes them all: "… are still on the device" is no longer true
  await clearing(page, 'Factory Reset', 'Factory Reset Device');
  await until('the device emptied', async () => (await deviceSounds(page)) === 0, 90_000);
  await jobBarGone(page);
  await until('the clearing notice to go', async () => (await cancelledNotices(page)).length === 0);
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'device-notices-after-reset.png') });
  expect(errors).toEqual([]);
  await page.close();
}, 400_000);

it('keeps three notices above the page, never over it, in a 700 px window', async () => {
  const { page, errors } = await backupPage({ width: 1280, height: 700 }, { reminder: false });
  // three stopped jobs none of which makes another's notice untrue
  await cancelTwoClearings(page);
  await loadBackup(page);
  await cancelAt(page, 'upload', 3, 'Cancel the restore');
  await startRestore(page);
  await until('three notices', async () => (await cancelledNotices(page)).length === 3);
  await jobBarGone(page);

  await page.click('[data-testid="nav-sample-editor"]');
  await until('the editor', async () => (await bodyText(page)).includes('Load and Play Samples'));
  await settled(page);
  /** Where the notices, the tray, the page's heading and its pinned keyboard are, in the window. */
  const layout = () =>
    page.evaluate(() => {
      const box = (e: Element | null | undefined) => {
        const r = e?.getBoundingClientRect();
        return r ? { top: r.top, bottom: r.bottom, left: r.left, right: r.right } : null;
      };
      const content = document.querySelector('[data-testid="content"]')!;
      const keyboard = [...content.querySelectorAll<HTMLElement>('*')].find(
        (e) =>
          getComputedStyle(e).position === 'sticky' &&
          (e.textContent ?? '').startsWith('Load and Play Samples'),
      );
      const tray = document.querySelector('[data-testid="notice-tray"]');
      return {
        window: window.innerHeight,
        region: box(document.querySelector('[data-testid="status-region"]')),
        tray: tray && { ...box(tray)!, scrolls: tray.scrollHeight > tray.clientHeight },
        notices: [...document.querySelectorAll('.mantine-Notification-root')].flatMap((n) => {
          // what is seen of it: its box cut by every box around it that clips
          const seen = box(n)!;
          for (let up = n.parentElement; up; up = up.parentElement) {
            if (getComputedStyle(up).overflowY === 'visible') continue;
            const clip = box(up)!;
            seen.top = Math.max(seen.top, clip.top);
            seen.bottom = Math.min(seen.bottom, clip.bottom);
            seen.left = Math.max(seen.left, clip.left);
            seen.right = Math.min(seen.right, clip.right);
          }
          return seen.bottom > seen.top && seen.right > seen.left ? [seen] : [];
        }),
        count: box(document.querySelector('[data-testid="notice-tray-count"]')),
        heading: box(content.querySelector('h1'))!,
        keyboard: box(keyboard)!,
      };
    });
  type Box = { top: number; bottom: number; left: number; right: number };
  const overlaps = (a: Box, b: Box) =>
    a.top < b.bottom && b.top < a.bottom && a.left < b.right && b.left < a.right;
  /** The notices seen over the page's heading or keyboard, as "notice 2 over the keyboard". */
  const covering = (shown: Awaited<ReturnType<typeof layout>>) =>
    shown.notices.flatMap((n, i) =>
      (['heading', 'keyboard'] as const)
        .filter((part) => overlaps(n, shown[part]))
        .map((part) => `notice ${i + 1} over the ${part}`),
    );
  const atRest = await layout();
  await page.screenshot({ path: join(screenshotDir, 'device-notices-editor-light.png') });
  // the three stopped jobs' notices are there: the newest whole, the older ones folded behind
  // their count, which opens them
  expect(await cancelledNotices(page)).toHaveLength(3);
  expect(atRest.notices.length).toBeGreaterThan(0);
  expect(atRest.notices.length).toBeLessThan(3);
  const count = await page.$eval('[data-testid="notice-tray-count"]', (b) =>
    b.getAttribute('aria-expanded') === 'false' ? b.textContent : null,
  );
  expect(count).toBe(
    `${3 - atRest.notices.length} earlier notice${atRest.notices.length === 2 ? '' : 's'} ▾`,
  );
  // none lies over the page: they sit in the tray above it, which takes at most a quarter of
  // the window without scrolling
  expect(covering(atRest)).toEqual([]);
  expect(atRest.tray!.bottom - atRest.tray!.top).toBeLessThanOrEqual(atRest.window / 4 + 1);
  expect(atRest.tray!.scrolls).toBe(false);
  // opened, all three are there and the tray keeps its share, scrolling inside
  await page.click('[data-testid="notice-tray-count"]');
  await settled(page);
  const opened = await layout();
  expect(opened.tray!.bottom - opened.tray!.top).toBeLessThanOrEqual(opened.window / 4 + 1);
  expect(opened.tray!.scrolls).toBe(true);
  await page.screenshot({ path: join(screenshotDir, 'device-notices-editor-opened.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);
  await page.click('[data-testid="notice-tray-count"]');
  // at Extra Large text too
  await setFontScale(page, EXTRA_LARGE_SCALE);
  await settled(page);
  const large = await layout();
  expect(large.tray!.bottom - large.tray!.top).toBeLessThanOrEqual(large.window / 4 + 1);
  expect(large.notices.length).toBeGreaterThan(0);
  expect(covering(large)).toEqual([]);
  // the count of the folded ones stays in sight: a newest notice too tall beside it scrolls inside
  expect(large.count!.bottom).toBeLessThanOrEqual(large.tray!.bottom + 1);
  expect(large.tray!.scrolls).toBe(false);
  await page.screenshot({ path: join(screenshotDir, 'device-notices-editor-xl.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);
  await setFontScale(page, '1');
  await settled(page);
  expect(atRest.heading.top).toBeGreaterThanOrEqual(atRest.region!.bottom);
  expect(atRest.keyboard.top).toBeGreaterThanOrEqual(atRest.region!.bottom);
  expect(await seriousAxeFindings(page)).toEqual([]);

  // scrolled a little past where it sticks, the pinned keyboard stays below the notices, whole
  const past = atRest.keyboard.top - atRest.region!.bottom + 40;
  await page.evaluate(
    (by) => document.querySelector('[data-testid="content"]')!.scrollBy(0, by),
    past,
  );
  await settled(page);
  const scrolled = await layout();
  expect(covering(scrolled).filter((c) => c.endsWith('keyboard'))).toEqual([]);
  expect(scrolled.keyboard.top).toBeGreaterThanOrEqual(scrolled.region!.bottom);
  expect(scrolled.keyboard.top - scrolled.region!.bottom).toBeLessThan(20);
  expect(scrolled.keyboard.bottom).toBeLessThanOrEqual(scrolled.window);
  await switchTheme(page, 'default', 'dark');
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'device-notices-editor-dark-scrolled.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);
  expect(errors).toEqual([]);
  await page.close();
}, 400_000);

it('ends a clearing with a notice saying what it did, and the emptied device reads right', async () => {
  const { page, errors } = await backupPage({ width: 1200, height: 700 });
  const badge = () =>
    page.evaluate(
      () =>
        [...document.querySelectorAll('.mantine-Badge-root')]
          .map((b) => (b.textContent ?? '').trim())
          .find((t) => /samples?\b/i.test(t)) ?? null,
    );
  await until('the badge of the device', async () =>
    /^30 samples · [\d.]+ KB used$/.test((await badge()) ?? ''),
  );
  await watchFor(page, ['Samples Cleared']);
  await clearing(page, 'Clear All Samples', 'Clear All Samples');
  await waitShown(page, 'Samples Cleared');
  await until('the device emptied', async () => (await deviceSounds(page)) === 0, 90_000);
  const notice = await until('the notice', () =>
    page.evaluate(
      () =>
        [...document.querySelectorAll<HTMLElement>('.mantine-Notification-root')]
          .map((n) => n.innerText)
          .find((t) => t.includes('Samples Cleared')) ?? null,
    ),
  );
  expect(notice).toContain('Deleted 30 samples.');
  await until(
    'the badge of the emptied device',
    async () => (await badge()) === 'No samples · 0 B used',
  );
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'device-notices-cleared.png') });
  expect(await seriousAxeFindings(page)).toEqual([]);
  expect(errors).toEqual([]);
  await page.close();
}, 200_000);
