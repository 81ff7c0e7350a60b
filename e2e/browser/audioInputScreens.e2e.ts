// What the user sees of the audio input in the built app: the editor opening AIFF, FLAC and
// Opus files beside a text file and a compressed WAV it names with their reasons, and a batch
// stopped mid-run that says it was stopped and that nothing was written. Each screen is shot in
// light, dark and at Extra Large text, and checked with axe.
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { audioFixtureDir } from '../../ui/audio/testing/audioFixtures';
import { seriousAxeFindings, settled, switchTheme } from '../support/axe';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { clickLabel, rowNames, waitRows } from '../support/editorScreen';
import { EXTRA_LARGE_SCALE, cutOffButtonLabels } from '../support/largeText';
import { bodyText, clickButton, until, waitText } from '../support/pageActions';
import { RETURNING_USER_STORAGE } from '../support/pageStorage';
import { screenshotDir } from '../support/paths';

let session: BrowserSession;
let fixtures = '';

const HUMAN_STORAGE = RETURNING_USER_STORAGE;

beforeAll(async () => {
  fixtures = audioFixtureDir();
  session = await startBrowser();
}, 180_000);
afterAll(async () => session?.close());

async function open(route: string, fontScale?: string): Promise<{ page: Page; errors: string[] }> {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await page.evaluateOnNewDocument(
    (storage, scale) => {
      for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
      if (scale) localStorage.setItem('tamblewick_font_scale', scale);
      else localStorage.removeItem('tamblewick_font_scale');
    },
    HUMAN_STORAGE,
    fontScale ?? '',
  );
  await page.goto(`${session.server.url}/#/${route}`, { waitUntil: 'networkidle0' });
  return { page, errors };
}

async function shoot(page: Page, name: string) {
  for (const scheme of ['light', 'dark'] as const) {
    await switchTheme(page, 'default', scheme);
    await settled(page);
    await page.screenshot({ path: join(screenshotDir, `${name}-${scheme}.png`), fullPage: true });
    expect(await seriousAxeFindings(page), `${name} ${scheme}`).toEqual([]);
  }
  await switchTheme(page, 'default', 'light');
}

const files = (...names: string[]) => names.map((n) => join(fixtures, n));

describe('files left out, on screen', () => {
  it.each([undefined, EXTRA_LARGE_SCALE])(
    'the editor opens AIFF, FLAC and Opus files and names what it left out (text scale %s)',
    async (scale) => {
      const { page, errors } = await open('sample-editor', scale);
      await waitText(page, 'Editor Mode');
      await clickLabel(page, 'Multisample');
      await waitText(page, 'No samples loaded');
      const input = await until('file input', () => page.$('input[type=file][multiple]'));
      await input.uploadFile(
        ...files(
          'aiff-s16-stereo-44k.aiff',
          'flac-s24-mono-96k.flac',
          'opus-stereo-48k.opus',
          'notes.txt',
          'wav-alaw-mono-8k.wav',
        ),
      );
      await waitRows(page, 3);
      expect((await rowNames(page)).sort()).toEqual(
        ['aiff-s16-stereo-44k.aiff', 'flac-s24-mono-96k.flac', 'opus-stereo-48k.opus'].sort(),
      );
      await waitText(page, '2 files could not be added');
      const text = await bodyText(page);
      expect(text).toContain('notes.txt: Not a format this program reads');
      expect(text).toContain('wav-alaw-mono-8k.wav: This WAV is compressed (format code 6)');
      if (scale) {
        await page.screenshot({
          path: join(screenshotDir, 'editor-not-added-xl.png'),
          fullPage: true,
        });
        expect(await cutOffButtonLabels(page)).toEqual([]);
      } else await shoot(page, 'editor-not-added');
      await clickButton(page, 'Dismiss');
      await until(
        'the notice gone',
        async () => !(await bodyText(page)).includes('could not be added'),
      );
      expect(errors).toEqual([]);
      await page.close();
    },
  );

  it.each([undefined, EXTRA_LARGE_SCALE])(
    'a batch stopped after its first file says so and that nothing was written (text scale %s)',
    async (scale) => {
      const { page, errors } = await open('batch-processor?skipModals=true', scale);
      await waitText(page, 'Drop audio files here');
      const input = await page.$('input[aria-label="Choose audio files"]');
      await input!.uploadFile(
        ...files(
          'wav-s16-stereo-44k.wav',
          'aif-s24-mono-48k.aif',
          'wav-s16-2s-48k.wav',
          'flac-s16-stereo-44k.flac',
          'notes.txt',
        ),
      );
      await waitText(page, 'Total: 4 files');
      await waitText(page, '1 file could not be added');
      // the rows show each file's own rate and depth
      const rows = await bodyText(page);
      expect(rows).toContain('48.0k · 24-bit');
      expect(rows).toContain('44.1k · 16-bit');
      // The page stops the run itself once the first file is complete: a run is quick.
      await page.evaluate(() => {
        const observer = new MutationObserver(() => {
          if (!document.body.textContent?.includes('1 completed')) return;
          const stop = [...document.querySelectorAll('button')].find(
            (b) => b.textContent === 'Stop',
          );
          if (stop) {
            stop.click();
            observer.disconnect();
          }
        });
        observer.observe(document.body, { subtree: true, childList: true, characterData: true });
      });
      await clickButton(page, 'Export ZIP');
      await waitText(page, 'Nothing was exported or sent to a device');
      // the file in work when Stop was pressed finishes and is counted: the banner and the
      // queue's count agree
      await until('the file in work finished', async () => {
        const text = await bodyText(page);
        const completed = /(\d) completed/i.exec(text)?.[1];
        return !!completed && text.includes(`Stopped after ${completed} of 4 files.`);
      });
      expect(await bodyText(page)).not.toContain('processed successfully');
      await page.evaluate(() =>
        document.querySelector('[data-testid="batch-banner"]')?.scrollIntoView({ block: 'center' }),
      );
      if (scale) {
        await page.screenshot({
          path: join(screenshotDir, 'batch-stopped-xl.png'),
          fullPage: true,
        });
        expect(await cutOffButtonLabels(page)).toEqual([]);
      } else await shoot(page, 'batch-stopped');
      expect(errors).toEqual([]);
      await page.close();
    },
  );
});
