// A split in the real program, watched as it runs: its progress moves as it goes, and the time
// left is never estimated while the bar stands still. After a restart, "Split This Song Again" and "Discard Stems" split the song
// the kept job names in its manifest.json again at once, as the button does within a session
// (its own file when the program may read it, else the one picked in the file dialog opened
// on it), never an empty screen.
import { chmodSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { until, waitShown, watchFor } from '../support/pageActions';
import { desktopBinary, screenshotDir } from '../support/paths';
import {
  clickEnabledButton,
  openSplitterPage,
  recordStemProgress,
  writeTestSong,
  testPackEnv,
  relaunch,
  type StemProgress,
} from '../support/stems';
import { jobsFolder, placeFinishedJob } from '../support/stemsMemory';

const EMPTY_SOURCE = 'Drop a song here to split it into stems';

// Records every status line the progress panel shows ("<pct>%  ·  <time left>").
function watchStatusLines(page: Page): Promise<void> {
  return page.evaluate(() => {
    const w = window as unknown as { __statusLines: string[] };
    w.__statusLines = [];
    const look = () => {
      for (const match of document.body.innerText.matchAll(/^\d+%(?:\s+·\s+.+)?$/gm))
        if (!w.__statusLines.includes(match[0])) w.__statusLines.push(match[0]);
    };
    new MutationObserver(look).observe(document.body, {
      subtree: true,
      childList: true,
      characterData: true,
    });
  });
}

describe('splitting a song again after a restart', () => {
  let app: DesktopSession | null = null;
  let env: Record<string, string>;
  const home = makeHome();
  const song = join(home.root, 'Downloads', 'song.wav');
  const answers = join(home.root, 'dialog-answers.json');
  const page = () => app!.page;
  const body = () => page().evaluate(() => document.body.innerText);

  beforeAll(async () => {
    writeTestSong(song, 30);
    env = testPackEnv(home, answers);
  }, 240_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  async function restartAtTheKeptStems(): Promise<void> {
    await app?.stop();
    app = await relaunch(home, env);
    await page().evaluate(() => (window.location.hash = '#/stem-splitter'));
    await until('the kept stems', async () => (await body()).includes('Stems Ready'), 60_000).catch(
      async (error) => {
        await page().screenshot({ path: join(screenshotDir, 'stems-again-no-kept-stems.png') });
        throw new Error(`${error}; the page: ${(await body()).slice(0, 600)}`);
      },
    );
    await page().keyboard.press('Escape');
  }

  // The song is split again at once (a short one may be done before a look from here, so the
  // page records the progress view), and the split runs to its end.
  async function splitAgainAndDiscard(shot: string): Promise<void> {
    await clickEnabledButton(page(), 'Split This Song Again');
    await page().waitForSelector('::-p-aria(Discard Unsaved Stems?)');
    await watchFor(page(), ['Separating “song”']);
    await clickEnabledButton(page(), 'Discard Stems');
    await waitShown(page(), 'Separating “song”');
    await page().screenshot({ path: join(screenshotDir, `stems-again-${shot}.png`) });
    expect(await body()).not.toContain(EMPTY_SOURCE);
    await until('the split to finish', async () => (await body()).includes('Stems Ready'), 300_000);
  }

  it('estimates no time left while the bar stands still, and the job names its song', async () => {
    writeFileSync(answers, JSON.stringify([{ dialog: 'open', path: song }]));
    // On one processor the first separating report comes seconds after the bar reached 5 %:
    // long enough for an estimate made from the time since the start to climb.
    const oneCore = join(home.root, 'tamblewick-one-core');
    writeFileSync(oneCore, `#!/bin/sh\nexec taskset -c 0 ${JSON.stringify(desktopBinary)} "$@"\n`);
    chmodSync(oneCore, 0o755);
    app = await launchDesktop({ home, env, binary: oneCore });
    await openSplitterPage(app);
    await clickEnabledButton(page(), 'Browse for an Audio File', 60_000);
    await until('the song', async () => (await body()).includes('Whole track: 30.0s'), 60_000);
    await watchStatusLines(page());
    await recordStemProgress(page());
    await clickEnabledButton(page(), 'Extract Stems');
    await until('the split to finish', async () => (await body()).includes('Stems Ready'), 300_000);
    const lines = await page().evaluate(
      () => (window as unknown as { __statusLines: string[] }).__statusLines,
    );
    expect(lines.length).toBeGreaterThan(0);
    // Until separating work is reported the bar stands at 5 %, with no estimate (the program
    // used to estimate from the time since the start, and the estimate climbed while nothing
    // moved: "5% · About 2 minutes left", then 3, then 4).
    expect(
      lines.filter((l) => /^5%\s+·/.test(l)),
      lines.join(' | '),
    ).toEqual([]);
    // A song split as one stretch moves on as its chunks end, not from 5 % straight to 97 %.
    const separating = await page().evaluate(() =>
      (window as unknown as { __stemProgress: StemProgress[] }).__stemProgress
        .filter((p) => p.stage === 'separating')
        .map((p) => p.pct),
    );
    expect(
      new Set(separating.filter((pct) => pct > 5 && pct < 97)).size,
      separating.join(' '),
    ).toBeGreaterThanOrEqual(3);
    const [job] = readdirSync(jobsFolder(home));
    const manifest = JSON.parse(readFileSync(join(jobsFolder(home), job, 'manifest.json'), 'utf8'));
    expect(manifest.source_path).toBe(song);
  }, 420_000);

  it('splits the song again at once after a restart when the stems are discarded', async () => {
    await restartAtTheKeptStems();
    // The split ends before the next start, which then finds the kept stems rather than a
    // split stopped by the restart.
    await splitAgainAndDiscard('readable');
  }, 420_000);

  it('offers the file dialog on the song when this run may not read it yet, then splits it', async () => {
    // A kept split of a song outside every folder the program may read without a pick.
    const elsewhere = join(home.root, 'Music', 'song.wav');
    writeTestSong(elsewhere);
    rmSync(jobsFolder(home), { recursive: true, force: true });
    placeFinishedJob(home, 10, { sourceName: 'song.wav', sourcePath: elsewhere });
    writeFileSync(answers, JSON.stringify([{ dialog: 'open', path: elsewhere }]));
    await restartAtTheKeptStems();
    await splitAgainAndDiscard('picked-again');
    const asked = readFileSync(`${answers}.log`, 'utf8').trim().split('\n').at(-1)!;
    expect(JSON.parse(asked)).toMatchObject({ dialog: 'open', args: { defaultPath: elsewhere } });
  }, 240_000);
});
