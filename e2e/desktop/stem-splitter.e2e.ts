// The stem splitter page in the real program: a full-size random-weight pack imported
// through the panel (test catalogue, scripted open dialog), a generated 10-second song
// picked and split with live progress to "Stems Ready", a stem auditioned and one exported
// (read back with Python's wave module), the stems saved to the library as pack files, and
// axe-core at each phase in a light and a dark theme; the page with a song set up is walked in
// every theme and at Extra Large (support/accessibilityWalk.ts).
import { spawnSync } from 'node:child_process';
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { findingsText, walkScreen, type Finding } from '../support/accessibilityWalk';
import { seriousAxeFindings, switchTheme } from '../support/axe';
import { launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { until } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import {
  TEST_PACK_4S,
  clickEnabledButton,
  ensureTestWeights4s,
  openSplitterPage,
  writeTestCatalogue,
  writeTestSong,
} from '../support/stems';

const appFolder = 'studio.velloran.tamblewick';
const modelFile = TEST_PACK_4S.fileName;

describe('the stem splitter page in the real program', () => {
  let app: DesktopSession;
  const home = makeHome();
  const song = join(home.root, 'song.wav');
  const packCopy = join(home.root, 'download', modelFile);
  const answers = join(home.root, 'dialog-answers.json');
  const exported = join(home.root, 'out', 'song (Drums).wav');
  const axeFindings: Record<string, string[]> = {};
  // The song set up to split: the page walked in every theme and at Extra Large, as the
  // browser suite walks every other page.
  let walked: Record<string, Finding[]> | null = null;

  const answer = (...list: object[]) => writeFileSync(answers, JSON.stringify(list));
  const dialogRequests = () =>
    readFileSync(`${answers}.log`, 'utf8')
      .trim()
      .split('\n')
      .map((l) => JSON.parse(l) as { dialog: string; args: Record<string, unknown> });
  const shot = (name: string) =>
    app.page.screenshot({ path: join(screenshotDir, `stem-splitter-${name}.png`) });
  const waitText = (text: string, timeout = 30_000) =>
    app.page.waitForFunction((t) => document.body.innerText.includes(t), { timeout }, text);
  const click = (name: string, timeout = 30_000) => clickEnabledButton(app.page, name, timeout);
  // axe-core in a light and a dark theme on the phase on screen now.
  const checkAxe = async (phase: string) => {
    for (const theme of ['studio-daylight', 'oxide']) {
      await switchTheme(app.page, theme);
      axeFindings[`${phase} ${theme}`] = await seriousAxeFindings(app.page, { headings: true });
    }
    await switchTheme(app.page, 'studio-daylight');
  };

  beforeAll(async () => {
    mkdirSync(screenshotDir, { recursive: true });
    mkdirSync(join(home.root, 'download'));
    mkdirSync(join(home.root, 'out'));
    const weights = ensureTestWeights4s();
    copyFileSync(weights, packCopy);
    const catalogue = writeTestCatalogue(home, weights, TEST_PACK_4S);
    writeTestSong(song);
    answer();
    app = await launchDesktop({
      home,
      env: { TAMBLEWICK_STEMS_CATALOGUE: catalogue, TAMBLEWICK_SCRIPTED_DIALOGS: answers },
    });
    await openSplitterPage(app);
  }, 240_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  it('offers the pack file in place of a download and imports it', async () => {
    await waitText('Download a Splitter Pack');
    const body = await app.page.evaluate(() => document.body.innerText);
    // No download source in this catalogue: the way that works is named, with file and size.
    expect(body).toContain('This build has no download source for splitter packs');
    expect(body).toContain(modelFile);
    expect(body).not.toMatch(/Download 4-Stem Splitter Pack/);
    await shot('1-setup');
    await checkAxe('setup');

    answer({ dialog: 'open', path: packCopy });
    await click('Add a Pack File');
    await waitText('By importing you confirm you have the rights');
    await click('Choose a Pack File');
    await waitText('Browse for an Audio File', 120_000);
    expect(existsSync(join(home.data, appFolder, 'models', modelFile))).toBe(true);
    expect(dialogRequests()[0]).toMatchObject({
      dialog: 'open',
      args: { title: 'Add a Pack File', filters: [{ name: 'Splitter Pack', extensions: ['bin'] }] },
    });
  }, 180_000);

  it('splits a picked song with progress to "Stems Ready"', async () => {
    answer({ dialog: 'open', path: song });
    await click('Browse for an Audio File');
    await waitText('Whole track: 10.0s');
    await waitText('song');
    await shot('2-configure');
    await checkAxe('configure');
    walked = await walkScreen(app.page);
    await switchTheme(app.page, 'studio-daylight');

    await click('Extract Stems');
    await waitText('Separating “song”');
    await app.page.waitForSelector('[aria-label^="Stem extraction "]');
    await shot('3-processing');
    await checkAxe('processing');
    const seen = new Set<string>();
    await until(
      'the stems',
      async () => {
        const label = await app.page
          .$eval('[aria-label^="Stem extraction "]', (el) => el.getAttribute('aria-label'))
          .catch(() => null);
        if (label) seen.add(label);
        return app.page.evaluate(() => document.body.innerText.includes('Stems Ready'));
      },
      300_000,
      200,
    );
    await waitText('Stems Ready');
    // The bar moved on from the start before the result replaced it.
    expect([...seen].some((l) => l !== 'Stem extraction 0 percent complete')).toBe(true);
    for (const stem of ['Drums', 'Bass', 'Other', 'Vocals']) {
      await app.page.waitForSelector(`button[aria-label="Play ${stem}"]:not([disabled])`, {
        timeout: 60_000,
      });
    }
    await shot('4-results');
    await checkAxe('results');
  }, 400_000);

  it('auditions one stem from its thumbnail', async () => {
    await click('Play Drums');
    await app.page.waitForSelector('button[aria-label="Pause Drums"][aria-pressed="true"]', {
      timeout: 20_000,
    });
    await shot('5-audition');
    await click('Pause Drums');
    await app.page.waitForSelector('button[aria-label="Play Drums"][aria-pressed="false"]');
  }, 60_000);

  it('exports a stem as 16-bit WAV through the save dialog', async () => {
    answer({ dialog: 'save', path: exported });
    await click('More actions for Drums');
    await app.page.waitForFunction(
      () => {
        const item = Array.from(document.querySelectorAll('[role="menuitem"]')).find(
          (b) => b.textContent?.trim() === 'Export as WAV',
        ) as HTMLElement | undefined;
        item?.click();
        return !!item;
      },
      { timeout: 10_000 },
    );
    await waitText('Saved song (Drums).wav');
    await shot('6-exported');
    expect(dialogRequests().at(-1)).toMatchObject({
      dialog: 'save',
      args: { title: 'Export Stem', defaultPath: 'song (Drums).wav' },
    });
    const read = spawnSync('/usr/bin/python3', [
      '-c',
      'import sys, wave; w = wave.open(sys.argv[1]); print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())',
      exported,
    ]);
    expect(read.stdout.toString().trim()).toBe('2 2 44100 441000');
  }, 60_000);

  it('saves the stems to the library as a pack of WAV files', async () => {
    await click('Save to Library');
    // Four 10-second stems cross the bridge twice (read from the job, written to the pack):
    // a few seconds on a quiet machine, and a busy two-core one may take many times that.
    await waitText('Saved to your library as song Stems', 240_000);
    await shot('7-saved');
    await checkAxe('saved');
    const packs = join(home.data, appFolder, 'sample-packs');
    const folders = readdirSync(packs);
    expect(folders).toHaveLength(1);
    expect(folders[0]).toMatch(/^[0-9a-f-]{36}__[0-9a-f-]{36}$/);
    const files = readdirSync(join(packs, folders[0]));
    expect(files).toHaveLength(4);
    const read = spawnSync('/usr/bin/python3', [
      '-c',
      'import sys, wave; w = wave.open(sys.argv[1]); print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())',
      join(packs, folders[0], files[0]),
    ]);
    expect(read.stdout.toString().trim()).toBe('2 2 44100 441000');

    await app.page.evaluate(() => (window.location.hash = '#/sample-packs'));
    await waitText('4 samples');
    await waitText('song Stems');
    await shot('8-packs-page');
  }, 300_000);

  it('has no finding with a song set up, in any theme or at Extra Large', () => {
    expect(walked, findingsText(walked ?? {})).toEqual({});
  });

  it('shows no serious or critical accessibility findings in either theme', () => {
    expect(Object.keys(axeFindings).length).toBeGreaterThanOrEqual(10);
    for (const [where, findings] of Object.entries(axeFindings))
      expect(findings, where).toEqual([]);
  });
});
