// A split running when the page is loaded again (the program goes on running): the new page
// tells it as stopped by the page's load, not by the app closing, the program stops it (no
// page can hear its end any more), its Guide says it stopped, and "Try Again" splits the song
// again at once.
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { seriousAxeFindings, settled } from '../support/axe';
import { EXTRA_LARGE_SCALE, cutOffButtonLabels, setFontScale } from '../support/largeText';
import { until } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import {
  clickEnabledButton,
  openSplitterPage,
  splitUntilSeparating,
  testPackEnv,
  writeTestSong,
} from '../support/stems';

const STOPPED = '“song”: The split stopped when the page was loaded again. Try again.';
const STOPPED_HELP = 'The split stopped before it finished, so it left no stems.';

describe('a split running when the page is loaded again', () => {
  let app: DesktopSession;
  const home = makeHome();
  const song = join(home.root, 'Downloads', 'song.wav');
  const answers = join(home.root, 'dialog-answers.json');
  const sessionLog = join(home.data, 'studio.velloran.tamblewick', 'logs', 'session.log');
  const body = () => app.page.evaluate(() => document.body.innerText);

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

  it('is told as stopped by the load, is stopped in the program, and runs again', async () => {
    const jobId = await splitUntilSeparating(app.page, 40);
    await app.page.reload();
    await until('the stopped split', async () => (await body()).includes(STOPPED), 120_000);
    const text = await body();
    expect(text).toContain('Split Stopped');
    expect(text).not.toContain('when the app was closed');
    // The Guide tells the stop, not a failed separation.
    await until('the Guide on the stopped split', async () =>
      (await body()).includes(STOPPED_HELP),
    );
    expect(await body()).not.toContain('Separation Failed');
    await app.page.screenshot({ path: join(screenshotDir, 'stems-stopped-reload.png') });
    await setFontScale(app.page, EXTRA_LARGE_SCALE);
    await settled(app.page);
    await app.page.screenshot({ path: join(screenshotDir, 'stems-stopped-reload-xl.png') });
    expect(await seriousAxeFindings(app.page)).toEqual([]);
    expect(await cutOffButtonLabels(app.page)).toEqual([]);
    await setFontScale(app.page, '1');
    // The page that was loaded again stopped the split its predecessor left running.
    await until('the split to be cancelled', () =>
      readFileSync(sessionLog, 'utf8').includes(`Stem separation job '${jobId}' cancelled`),
    );
    await clickEnabledButton(app.page, 'Try Again');
    await until(
      'the split to run again',
      async () => (await body()).includes('Stems Ready'),
      300_000,
    );
  }, 420_000);
});
