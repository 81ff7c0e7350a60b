// One damaged project record in the library, as a damaged database could hold it: Insights and
// Project Sets list what is whole and name the damaged record by its project's name, readable
// in light and dark at normal and Extra Large text, with nothing serious for axe-core.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { axeEverywhere } from '../support/axe';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { bodyText, until } from '../support/pageActions';
import { putStoredRecord, RETURNING_USER_STORAGE } from '../support/pageStorage';
import { screenshotDir } from '../support/paths';
import { atEachTextSize } from '../support/textSizes';

let session: BrowserSession;

beforeAll(async () => {
  session = await startBrowser();
  mkdirSync(screenshotDir, { recursive: true });
}, 180_000);

afterAll(async () => {
  await session?.close();
});

const WHOLE = {
  id: 'whole-1',
  name: 'Whole Song',
  bpm: 120,
  groups: [],
  tags: [],
  tarData: [0],
  createdAt: Date.UTC(2026, 10, 1),
  modifiedAt: Date.UTC(2026, 10, 1),
};
/** A record whose tempo is text and whose sound is for a slot no device has. */
const DAMAGED = {
  ...WHOLE,
  id: 'damaged-1',
  name: 'P01',
  bpm: 'fast',
  samples: [{ soundId: 5000, wavData: [1, 2] }],
};
const NAMED =
  'The library project “P01” is damaged: field "bpm" holds the text "fast" where a number belongs; entry samples[0], field "soundId" holds the number 5000 where a slot number from 1 to 999 belongs.';

/** A fresh page on `route` with the whole and the damaged record in its library. */
async function pageWithDamage(route: string): Promise<{ page: Page; errors: string[] }> {
  const page = await session.newPage();
  await page.setViewport({ width: 1200, height: 800 });
  const errors = collectPageErrors(page);
  // a returning user who has read Insights' privacy note
  await page.evaluateOnNewDocument(
    (storage) => {
      for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
    },
    { ...RETURNING_USER_STORAGE, 'insights-seen': '1' },
  );
  await page.goto(`${session.server.url}/#/project-library`, { waitUntil: 'networkidle0' });
  await until('the library page', async () => (await bodyText(page)).includes('Project Library'));
  for (const record of [WHOLE, DAMAGED])
    await putStoredRecord(page, 'tamblewick-projects', 'projects', record, [
      'tarData',
      ...('samples' in record ? ['samples.0.wavData'] : []),
    ]);
  await page.goto(`${session.server.url}/#${route}`, { waitUntil: 'networkidle0' });
  return { page, errors };
}

async function lookAt(page: Page, name: string) {
  await atEachTextSize(page, async (size) => {
    await page.screenshot({ path: join(screenshotDir, `${name}-${size}.png`) });
  });
  expect(await axeEverywhere(page)).toEqual([]);
}

/** Whether the notice titled `title` follows the page's first heading and stands below it. */
function noticeAgainstTitle(page: Page, title: string) {
  return page.evaluate((wanted) => {
    const heading = document.querySelector('main h1, h1');
    const notice = [...document.querySelectorAll('[role="alert"], .mantine-Alert-root')].find(
      (el) => el.textContent?.includes(wanted),
    );
    if (!heading || !notice) return { after: false, below: false };
    return {
      after: !!(heading.compareDocumentPosition(notice) & Node.DOCUMENT_POSITION_FOLLOWING),
      below: notice.getBoundingClientRect().top >= heading.getBoundingClientRect().bottom,
    };
  }, title);
}

it.each([
  ['/insights', 'Some Projects Are Not Counted', 'A look at what you have made across 1 project.'],
  ['/project-sets', 'Damaged Library Records', 'Project Sets'],
])(
  '%s lists the whole record and names the damaged one',
  async (route, title, whole) => {
    const { page, errors } = await pageWithDamage(route);
    await until(`"${title}"`, async () => (await bodyText(page)).includes(title), 60_000);
    const text = await bodyText(page);
    expect(text).toContain(NAMED);
    expect(text).toContain(whole);
    expect(text).not.toMatch(/Could Not Load|Failed to load projects/);
    // the notice stands where the page's content starts: under its title, not above it
    expect(await noticeAgainstTitle(page, title)).toEqual({ after: true, below: true });
    await lookAt(page, `damaged-record${route.replace('/', '-')}`);
    expect(errors).toEqual([]);
    await page.close();
  },
  180_000,
);
