// A split the program was killed in is told at the next start: killed as soon as the job
// began (its folder just made) and killed later, once separating, the next start shows
// "Split Stopped" with the song's name, and "Try Again" splits the same song.
import { existsSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { killProgram, launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { until, waitShown, watchFor } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import {
  clickEnabledButton,
  openSplitterPage,
  recordStemProgress,
  writeTestSong,
  type StemProgress,
  testPackEnv,
  relaunch,
} from '../support/stems';
import { jobsFolder } from '../support/stemsMemory';

const STOPPED_NOTICE =
  'The split stopped when the app was closed. Open Stem Splitter to try again.';
const STOPPED_PANEL = '“song”: The split stopped when the app was closed. Try again.';

describe('a split the program was killed in', () => {
  let app: DesktopSession | null = null;
  let env: Record<string, string>;
  const home = makeHome();
  const song = join(home.root, 'Downloads', 'song.wav');
  const answers = join(home.root, 'dialog-answers.json');
  const jobs = jobsFolder(home);
  const jobFolders = () => (existsSync(jobs) ? readdirSync(jobs) : []);
  const page = () => app!.page;
  const body = () => page().evaluate(() => document.body.innerText);

  beforeAll(async () => {
    writeTestSong(song, 40);
    env = testPackEnv(home, answers);
  }, 240_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  // Starts again on the same home and waits for the notice, then opens the splitter.
  async function restartAndFindTheStoppedSplit(shot: string): Promise<void> {
    app = await relaunch(home, env);
    await watchFor(page(), [STOPPED_NOTICE]);
    await waitShown(page(), STOPPED_NOTICE);
    await page().evaluate(() => (window.location.hash = '#/stem-splitter'));
    await until('the stopped split on the splitter', async () =>
      (await body()).includes(STOPPED_PANEL),
    );
    expect(await body()).toContain('Split Stopped');
    // The Guide tells the stop, not a failed separation.
    await until('the Guide on the stopped split', async () =>
      (await body()).includes('The split stopped before it finished, so it left no stems.'),
    );
    expect(await body()).not.toContain('Separation Failed');
    await page().screenshot({ path: join(screenshotDir, `stems-stopped-${shot}.png`) });
  }

  it('killed as soon as the job began, the next start says so', async () => {
    app = await launchDesktop({ home, env });
    await openSplitterPage(app);
    writeFileSync(answers, JSON.stringify([{ dialog: 'open', path: song }]));
    await clickEnabledButton(page(), 'Browse for an Audio File', 60_000);
    await until('the song', async () => (await body()).includes('Whole track: 40.0s'), 60_000);
    const before = new Set(jobFolders());
    await clickEnabledButton(page(), 'Extract Stems');
    await until('the job folder', () => jobFolders().some((f) => !before.has(f)), 60_000, 1);
    await killProgram(app);
    app = null;

    await restartAndFindTheStoppedSplit('first-seconds');
  }, 600_000);

  it('killed later, while separating, the next start says so too', async () => {
    await recordStemProgress(page());
    await clickEnabledButton(page(), 'Try Again');
    const startedAt = Date.now();
    // Separating, and past the moment the page's own storage would have been written.
    await until(
      'the split to be separating for a while',
      async () => {
        const events = await page().evaluate(
          () => (window as unknown as { __stemProgress: StemProgress[] }).__stemProgress,
        );
        return events.some((e) => e.stage === 'separating') && Date.now() - startedAt > 8_000;
      },
      240_000,
    );
    expect(await body()).not.toContain('Stems Ready');
    await killProgram(app!);
    app = null;

    await restartAndFindTheStoppedSplit('separating');
    // Trying again splits the same song.
    await clickEnabledButton(page(), 'Try Again');
    await until('the split to run again', async () => (await body()).includes('Separating “song”'));
  }, 600_000);
});
