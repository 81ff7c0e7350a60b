// Unsaved stems in the real program: "Choose a Different Song" asks before it throws them away
// and "Keep Stems" keeps them (also across a restart, where the "Stems Kept" notice closes once
// the splitter is opened); "Discard Stems" clears the job folder and the screen. The question
// is checked with axe-core in a light and a dark theme. "Split This Song Again", once the
// unsaved stems are let go, splits the same song again at once, whole.
import { existsSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { seriousAxeFindings, settled, switchTheme } from '../support/axe';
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

const appFolder = 'studio.velloran.tamblewick';
const QUESTION = 'Discard Unsaved Stems?';

describe('unsaved stems in the real program', () => {
  let app: DesktopSession;
  let env: Record<string, string>;
  const home = makeHome();
  const song = join(home.root, 'Downloads', 'song.wav');
  const answers = join(home.root, 'dialog-answers.json');
  const jobsDir = join(home.cache, appFolder, 'stems');
  const keptJobs = () =>
    existsSync(jobsDir)
      ? readdirSync(jobsDir).filter((d) => existsSync(join(jobsDir, d, 'manifest.json')))
      : [];
  const body = () => app.page.evaluate(() => document.body.innerText);
  const waitText = (text: string, timeout = 60_000) =>
    app.page.waitForFunction((t) => document.body.innerText.includes(t), { timeout }, text);
  const click = (name: string, timeout = 30_000) => clickEnabledButton(app.page, name, timeout);
  const dialogText = () =>
    app.page.evaluate(
      () => (document.querySelector('[role="dialog"]') as HTMLElement | null)?.innerText ?? null,
    );

  beforeAll(async () => {
    const cataloguePath = installTestPack(home, ensureTestWeights4s(), TEST_PACK_4S);
    writeTestSong(song);
    writeFileSync(answers, JSON.stringify([{ dialog: 'open', path: song }]));
    env = { TAMBLEWICK_STEMS_CATALOGUE: cataloguePath, TAMBLEWICK_SCRIPTED_DIALOGS: answers };
    app = await launchDesktop({ home, env });
    await openSplitterPage(app);
  }, 240_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  it('asks before "Choose a Different Song" throws unsaved stems away, and keeps them', async () => {
    await click('Browse for an Audio File', 60_000);
    await waitText('Whole track: 10.0s');
    await click('Extract Stems');
    await waitText('Stems Ready', 300_000);
    expect(keptJobs()).toHaveLength(1);
    expect(await body()).toContain(
      'They stay here, also after Tamblewick closes, until you save them to your library or discard them',
    );

    await click('Choose a Different Song');
    await app.page.waitForSelector(`::-p-aria(${QUESTION})`);
    expect(await dialogText()).toContain(
      'The 4 stems of “song” are not saved to your library. Choosing a different song deletes them.',
    );
    for (const theme of ['light', 'dark'] as const) {
      await switchTheme(app.page, 'default', theme);
      await settled(app.page);
      await app.page.screenshot({
        path: join(screenshotDir, `stems-discard-question-${theme}.png`),
      });
      expect(await seriousAxeFindings(app.page)).toEqual([]);
    }
    await switchTheme(app.page, 'default', 'light');
    await click('Keep Stems');
    await until('the question to close', async () => (await dialogText()) === null);
    // nothing was thrown away
    expect(await body()).toContain('Stems Ready');
    expect(keptJobs()).toHaveLength(1);
  }, 420_000);

  it('keeps them across a restart, where "Stems Kept" closes as the splitter opens', async () => {
    await app.page.evaluate(() => (window.location.hash = '#/file-manager'));
    await app.stop();
    app = await launchDesktop({ home, env });
    await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
    await watchFor(app.page, ['Stems Kept']);
    await waitShown(app.page, 'Stems Kept');
    await app.page.evaluate(() => (window.location.hash = '#/stem-splitter'));
    await waitText('Stems Ready');
    // the splitter shows what the notice said: the notice goes
    await until('the notice to close', async () => !(await body()).includes('Stems Kept'));
    expect(keptJobs()).toHaveLength(1);
  }, 240_000);

  it('throws them away once the user says so', async () => {
    await app.page.keyboard.press('Escape');
    await click('Choose a Different Song');
    await app.page.waitForSelector(`::-p-aria(${QUESTION})`);
    await click('Discard Stems');
    await waitText('Browse for an Audio File');
    expect(await body()).not.toContain('Stems Ready');
    await until('the job folder to go', async () => keptJobs().length === 0);
  }, 120_000);

  /** The job of the split on screen and its length, as the store keeps them. */
  const keptResult = () =>
    app.page.evaluate(() => {
      const kept = localStorage.getItem('tamblewick_stems_kept_result');
      const result = kept
        ? (JSON.parse(kept) as { result?: { jobId?: string; durationSeconds?: number } }).result
        : undefined;
      return result?.jobId ? { jobId: result.jobId, seconds: result.durationSeconds ?? 0 } : null;
    });

  it('"Split This Song Again" splits the same song again, whole, once the stems are let go', async () => {
    writeFileSync(answers, JSON.stringify([{ dialog: 'open', path: song }]));
    await click('Browse for an Audio File', 60_000);
    await waitText('Whole track: 10.0s');
    await click('Extract Stems');
    await waitText('Stems Ready', 300_000);
    const first = await until('the split kept', keptResult);

    await click('Split This Song Again');
    await app.page.waitForSelector(`::-p-aria(${QUESTION})`);
    await watchFor(app.page, ['Separating “song”']);
    await click('Discard Stems');
    // the split runs again without another step, and shows its own new stems
    await waitShown(app.page, 'Separating “song”');
    await waitText('Stems Ready', 300_000);
    const second = await until('the new split kept', async () => {
      const now = await keptResult();
      return now && now.jobId !== first.jobId ? now : null;
    });
    // the whole song again
    expect(second.seconds).toBeCloseTo(10, 1);
    expect(keptJobs()).toEqual([second.jobId]);
    await app.page.screenshot({ path: join(screenshotDir, 'stems-split-again.png') });
  }, 600_000);
});
