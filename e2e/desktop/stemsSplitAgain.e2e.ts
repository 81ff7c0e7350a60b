// "Split This Song Again" in the real program: once the user lets the unsaved stems go, the same
// song is split again at once, whole, and its new stems are shown; a selection made for the
// first split does not carry over (the whole song is split).
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { until, waitShown, watchFor } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import {
  TEST_PACK_4S,
  clickEnabledButton,
  ensureTestWeights4s,
  installTestPack,
  openSplitterPage,
  writeTestSong,
} from '../support/stems';

describe('split this song again', () => {
  let app: DesktopSession;
  const home = makeHome();
  const song = join(home.root, 'Downloads', 'song.wav');
  const answers = join(home.root, 'dialog-answers.json');
  const waitText = (text: string, timeout = 60_000) =>
    app.page.waitForFunction((t) => document.body.innerText.includes(t), { timeout }, text);
  const click = (name: string, timeout = 30_000) => clickEnabledButton(app.page, name, timeout);
  /** The job of the split on screen, as the store keeps it. */
  const keptResult = () =>
    app.page.evaluate(() => {
      const kept = localStorage.getItem('tamblewick_stems_kept_result');
      const result = kept
        ? (JSON.parse(kept) as { result?: { jobId?: string; durationSeconds?: number } }).result
        : undefined;
      return result?.jobId ? { jobId: result.jobId, seconds: result.durationSeconds ?? 0 } : null;
    });
  const keptResultJob = async () => (await keptResult())?.jobId ?? null;

  beforeAll(async () => {
    const cataloguePath = installTestPack(home, ensureTestWeights4s(), TEST_PACK_4S);
    writeTestSong(song);
    writeFileSync(answers, JSON.stringify([{ dialog: 'open', path: song }]));
    app = await launchDesktop({
      home,
      env: { TAMBLEWICK_STEMS_CATALOGUE: cataloguePath, TAMBLEWICK_SCRIPTED_DIALOGS: answers },
    });
    await openSplitterPage(app);
  }, 240_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  it('splits the same song again, whole, once the unsaved stems are let go', async () => {
    await click('Browse for an Audio File', 60_000);
    await waitText('Whole track: 10.0s');
    await click('Extract Stems');
    await waitText('Stems Ready', 300_000);
    const firstJob = await keptResultJob();
    expect(firstJob).toBeTruthy();

    await click('Split This Song Again');
    await app.page.waitForSelector('::-p-aria(Discard Unsaved Stems?)');
    await watchFor(app.page, ['Separating “song”']);
    await click('Discard Stems');
    // the split runs again without another step, and shows its own new stems
    await waitShown(app.page, 'Separating “song”');
    await waitText('Stems Ready', 300_000);
    const secondJob = await until('the new split kept', async () => {
      const id = await keptResultJob();
      return id && id !== firstJob ? id : null;
    });
    expect(secondJob).not.toBe(firstJob);
    // the whole song again
    expect((await keptResult())?.seconds).toBeCloseTo(10, 1);
    await app.page.screenshot({ path: join(screenshotDir, 'stems-split-again.png') });
  }, 600_000);
});
