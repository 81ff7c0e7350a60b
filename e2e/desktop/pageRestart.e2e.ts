// The page's process ended under the real program (killed, as the system does when memory runs
// short): the window loads the page again and the page says what happened; a split running
// then was stopped with it, is told as stopped, and can be started again at once. A page that
// ends three times within a minute is not loaded again on its own.
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  launchDesktop,
  makeHome,
  pageProcesses,
  programPid,
  screenshotDisplay,
  type DesktopSession,
} from '../support/desktop';
import { until } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import {
  clickEnabledButton,
  openSplitterPage,
  splitUntilSeparating,
  testPackEnv,
  writeTestSong,
} from '../support/stems';

const NOTICE = 'The Page Was Loaded Again';

/** The program's page that shows `text` now, if one does. */
async function pageShowingNow(browser: Browser, text: string): Promise<Page | null> {
  for (const page of await browser.pages()) {
    if (!page.url().startsWith('twapp://')) continue;
    const shown = await page
      .evaluate((t) => document.body?.innerText.includes(t) ?? false, text)
      .catch(() => false);
    if (shown) return page;
  }
  return null;
}

/** The program's page, found again by its text once it has been loaded anew. */
const pageShowing = (browser: Browser, text: string) =>
  until(`a page showing "${text}"`, () => pageShowingNow(browser, text), 120_000, 250);

describe('the page process ended', () => {
  let app: DesktopSession;
  const home = makeHome();
  const song = join(home.root, 'Downloads', 'song.wav');
  const answers = join(home.root, 'dialog-answers.json');
  const sessionLog = join(home.data, 'studio.velloran.tamblewick', 'logs', 'session.log');

  const killPage = async () => {
    const [renderer] = await pageProcesses(app);
    process.kill(renderer, 'SIGKILL');
    return renderer;
  };

  beforeAll(async () => {
    writeTestSong(song, 40);
    writeFileSync(answers, JSON.stringify([{ dialog: 'open', path: song }]));
    app = await launchDesktop({ home, env: testPackEnv(home, answers) });
    await openSplitterPage(app);
  }, 240_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  it('loads the page again and says so; the split it was running stops and can run again', async () => {
    const jobId = await splitUntilSeparating(app.page, 40);
    const ended = await killPage();

    const page = await pageShowing(app.browser, NOTICE);
    app.page = page;
    const text = await page.evaluate(() => document.body.innerText);
    expect(text).toContain(
      "Tamblewick's page was ended by the system (often when the computer runs short of memory), and it was loaded again.",
    );
    expect(await pageProcesses(app)).not.toContain(ended);
    await page.screenshot({ path: join(screenshotDir, 'page-restart-notice.png') });
    // The split went with the page (the program cancelled it, as no page could hear its end):
    // it is told as stopped, and runs again at once.
    await until('the split to be cancelled', () =>
      readFileSync(sessionLog, 'utf8').includes(`Stem separation job '${jobId}' cancelled`),
    );
    await until('the stopped split', () =>
      page.evaluate(() => document.body.innerText.includes('Split Stopped')),
    );
    // Told as what happened: the page stopped, not the app.
    await until('the stop told by its cause', () =>
      page.evaluate(() =>
        document.body.innerText.includes(
          "The split stopped when Tamblewick's page stopped and was loaded again.",
        ),
      ),
    );
    expect(await page.evaluate(() => document.body.innerText)).not.toContain(
      'when the app was closed',
    );
    await clickEnabledButton(page, 'Try Again');
    await until(
      'the split to run again',
      () => page.evaluate(() => document.body.innerText.includes('Stems Ready')),
      300_000,
    );
  }, 420_000);

  it('holds a page that keeps ending, and says so in the log', async () => {
    const held = () =>
      existsSync(sessionLog) &&
      readFileSync(sessionLog, 'utf8').includes('it ended too often to load again');
    // Within a minute of the first end, the third is not loaded again on its own.
    let ends = 0;
    while (!held() && ends < 3) {
      const killed = await killPage();
      ends++;
      await until(
        'the page loaded again, or held',
        async () => {
          if (held()) return true;
          const now = await pageProcesses(app).catch(() => [] as number[]);
          if (now.length === 0 || now.includes(killed)) return null;
          const page = await pageShowingNow(app.browser, NOTICE);
          if (page) app.page = page;
          return page;
        },
        120_000,
      );
    }
    expect(held()).toBe(true);
    expect(programPid(app.process.pid!)).toBeGreaterThan(0);
    // The window, at its first size, shows the whole message above its button (looked at).
    await until(
      'the held screen drawn',
      async () => {
        const shot = join(screenshotDir, 'page-held.png');
        screenshotDisplay(app, shot);
        return existsSync(shot) ? shot : null;
      },
      30_000,
    );
  }, 300_000);
});
