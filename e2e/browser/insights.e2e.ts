// Insights against a seeded library whose figures are worked out by hand in the fixture:
// every tab, the privacy note, the recap in its lifetime form, and exported cards checked
// with pngcheck, Python's PIL and zbarimg. Screenshots go to e2e/out for review.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { seriousAxeFindings } from '../support/axe';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { until, waitShown, watchFor } from '../support/pageActions';
import { EXPECTED, FIXED_CLOCK, seedLibrary } from './fixtures/insightsLibrary';

const OUT = join(__dirname, '..', 'out');
const PRODUCT_ORIGIN = 'https://studio.example';
const PRODUCT_ADDRESS = 'https://studio.example/tamblewick';

let session: BrowserSession;
let page: Page;
let errors: string[];
let downloads: string;

const shot = (name: string) =>
  page.screenshot({ path: join(OUT, `insights-${name}.png`) as `${string}.png` });
const bodyText = () => page.evaluate(() => document.body.innerText);
const waitForText = (text: string, timeout = 60_000) =>
  page.waitForFunction((t) => document.body.innerText.includes(t), { timeout }, text);

async function clickButton(label: string, scope = 'body') {
  await page.waitForFunction(
    (l, s) =>
      [...document.querySelectorAll(`${s} button`)].some(
        (b) =>
          (b.textContent?.trim() === l || b.getAttribute('aria-label') === l) &&
          !(b as HTMLButtonElement).disabled,
      ),
    { timeout: 60_000 },
    label,
    scope,
  );
  await page.evaluate(
    (l, s) =>
      (
        [...document.querySelectorAll(`${s} button`)].find(
          (b) => b.textContent?.trim() === l || b.getAttribute('aria-label') === l,
        ) as HTMLButtonElement
      ).click(),
    label,
    scope,
  );
}

async function openTab(label: string, expected: string) {
  await page.click(`[role="tab"][aria-label="${label}"]`);
  await waitForText(expected);
}

function pngSize(file: string): [number, number] {
  execFileSync('pngcheck', ['-q', file]);
  const out = execFileSync('/usr/bin/python3', [
    '-c',
    'import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); print(im.format, im.size[0], im.size[1])',
    file,
  ]).toString();
  const [format, w, h] = out.trim().split(' ');
  expect(format).toBe('PNG');
  return [Number(w), Number(h)];
}

async function downloadCard(aspect: string, fileName: string): Promise<string> {
  await page
    .click(`.mantine-Modal-content [role="radiogroup"] input[value="${aspect}"]`)
    .catch(async () => {
      await page.evaluate((a) => {
        const labels = [...document.querySelectorAll('label')].filter((l) => l.textContent === a);
        (labels[labels.length - 1] as HTMLElement).click();
      }, aspect);
    });
  // the report is a notice that closes after two seconds: watched for from before the click
  await watchFor(page, ['PNG saved']);
  await clickButton('Download PNG');
  const path = join(downloads, fileName);
  await until(`${fileName} to be downloaded`, async () => existsSync(path), 60_000);
  await waitShown(page, 'PNG saved');
  return path;
}

// The share dialog sits over the full-screen recap: close only the top one.
async function closeShareDialog() {
  await page.evaluate(() => {
    const closes = document.querySelectorAll<HTMLButtonElement>('.mantine-Modal-close');
    closes[closes.length - 1].click();
  });
  await page.waitForFunction(() => !document.body.innerText.includes('Caption: '));
}

beforeAll(async () => {
  mkdirSync(OUT, { recursive: true });
  downloads = mkdtempSync(join(tmpdir(), 'tw-insights-downloads-'));
  session = await startBrowser();
  page = await session.newPage();
  errors = collectPageErrors(page);
  await page.evaluateOnNewDocument(FIXED_CLOCK);
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
});
afterAll(async () => {
  await session?.close();
  rmSync(downloads, { recursive: true, force: true });
});

describe('Insights', { timeout: 120_000 }, () => {
  it('shows the empty state, then every tab of a seeded library with its hand-worked figures', async () => {
    await page.goto(`${session.server.url}/#/insights`, { waitUntil: 'networkidle0' });
    await waitForText('Nothing here yet. Import a project to start seeing your stats.');
    await shot('empty');
    await page.evaluate((origin) => {
      localStorage.setItem('tamblewick_endpoint_override:studioOrigin', origin);
    }, PRODUCT_ORIGIN);
    await seedLibrary(page);
    await page.reload({ waitUntil: 'networkidle0' });

    await waitForText('Insights is private');
    await shot('privacy');
    await clickButton('Got it');
    expect(await page.evaluate(() => localStorage.getItem('insights-seen'))).toBe('1');

    await waitForText('A look at what you have made across 8 projects.');
    await waitForText(EXPECTED.dna);
    const summary = await bodyText();
    expect(summary).toContain('1 samples define 63% of your work.');
    expect(summary).toContain(EXPECTED.identityReuse);
    expect(summary).toContain(EXPECTED.fx);
    // Badges are drawn in capitals.
    expect(summary.toLowerCase()).toContain('a: reverb');
    expect(summary.toLowerCase()).toContain('b: distortion');
    expect(summary).toContain('All analysis runs locally. Nothing leaves your device.');
    await shot('tab-summary');

    await openTab('Sound Usage', 'Top 10 Most-Used Samples');
    expect((await bodyText()).toLowerCase()).toContain(`${EXPECTED.sounds} sounds`);
    await clickButton('View as table');
    await waitForText('My Vox');
    const usage = await bodyText();
    expect(usage).toMatch(/ark kick\s+5/);
    expect(usage.toLowerCase()).toContain('1 custom samples');
    const [, untouched, total] =
      /You haven't touched (\d+) of (\d+) factory sounds/.exec(usage) ?? [];
    expect(Number(total) - Number(untouched)).toBe(5);
    await shot('tab-sound-usage');

    await openTab('Mixing', EXPECTED.mix);
    expect(await bodyText()).toMatch(/80%\s+median fader/);
    await shot('tab-mixing');

    await openTab('FX Habits', EXPECTED.fx);
    expect(await bodyText()).toContain('on 4 of 6 projects');
    await shot('tab-fx');

    await openTab('Temporal', EXPECTED.activity);
    await waitForText(EXPECTED.calendar);
    expect(await bodyText()).toContain('Peak hour: 22:00');
    await shot('tab-temporal');

    await openTab('Personality', 'You strip everything back.');
    expect((await bodyText()).toLowerCase()).toContain(EXPECTED.archetype.toLowerCase());
    await shot('tab-personality');

    await openTab('Structural', 'Lifetime totals');
    expect((await bodyText()).replace(/\s+/g, ' ')).toContain(
      '8 Projects 3 Patterns 1 Scenes 8 Notes sequenced',
    );
    expect((await bodyText()).replace(/\s+/g, ' ')).toContain(
      '0.4 Patterns / project 0.1 Scenes / project 1 Notes / project',
    );
    await shot('tab-structural');

    await openTab('Tempo', 'BPM distribution');
    const tempo = (await bodyText()).replace(/\s+/g, ' ');
    expect(tempo).toContain(
      `${EXPECTED.tempoMean} Mean BPM 90 Lowest 140 Highest 120-129 Most common`,
    );
    await clickButton('View as table');
    await waitForText('140-149');
    expect((await bodyText()).replace(/\s+/g, ' ')).toContain(
      '90-99 2 100-109 0 110-119 0 120-129 3 130-139 2 140-149 1',
    );
    await shot('tab-tempo');

    for (const scheme of ['light', 'dark']) {
      await page.evaluate((s) => localStorage.setItem('mantine-color-scheme-value', s), scheme);
      await page.reload({ waitUntil: 'networkidle0' });
      await waitForText(EXPECTED.dna);
      expect(await seriousAxeFindings(page)).toEqual([]);
    }
    expect(errors).toEqual([]);
  });

  it('opens the lifetime recap from the banner and exports cards that outside tools read', async () => {
    await waitForText('Your 2026 Year in Beats is here.');
    // the loading line shows only while the recap is worked out
    await watchFor(page, ['Loading your year...']);
    await clickButton('View Wrapped');
    await waitShown(page, 'Loading your year...');
    await waitForText('Lifetime');
    const recap = await bodyText();
    expect(recap).toContain(
      'Not enough activity this year yet, so this is the lifetime view instead.',
    );
    expect(recap).toContain('Your library so far');
    expect(recap).toContain(EXPECTED.deadZones);
    await shot('recap-cover');

    // The Count card: its caption, and one export per shape.
    const shareButtons = await page.$$('[data-card-index] button');
    const countShare = await page.$('[data-card-index="1"] button');
    expect(shareButtons.length).toBeGreaterThan(7);
    await countShare!.click();
    await waitForText(`Caption: ${EXPECTED.countCaption}`);
    await waitForText('Download PNG');
    await shot('share-dialog');
    const square = await downloadCard('1:1', 'count-1x1.png');
    expect(pngSize(square)).toEqual([960, 960]);
    const decoded = execFileSync('zbarimg', ['--quiet', '--raw', square]).toString().trim();
    expect(decoded).toBe(PRODUCT_ADDRESS);
    copyFileSync(square, join(OUT, 'insights-export-count-1x1.png'));
    expect(pngSize(await downloadCard('9:16', 'count-9x16.png'))).toEqual([960, 1706]);
    expect(pngSize(await downloadCard('1.91:1', 'count-1-91x1.png'))).toEqual([960, 502]);
    await closeShareDialog();

    const fxShare = await page.$('[data-card-index="3"] button');
    await fxShare!.click();
    await waitForText('Caption: Your most-reached effect so far: Reverb. Made with Tamblewick.');
    await closeShareDialog();
    expect(errors).toEqual([]);
  });
});
