// Undo in the sample editor as a user meets it: each action is one step (a knob turn apart
// from the sample loaded before it), redo brings them back one by one, and Clear All says
// truly that undo brings the samples back.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { describe, expect, it } from 'vitest';
import { seriousAxeFindings, settled } from '../support/axe';
import { browserForFile, collectPageErrors } from '../support/browser';
import { clickLabel, clickNamed, waitRows } from '../support/editorScreen';
import { EXTRA_LARGE_SCALE } from '../support/largeText';
import { until, waitText } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import { writeTones } from '../support/wavFixture';

const browser = browserForFile();

const pitch = (page: Page) =>
  page.$eval('[role="slider"][aria-label="Pitch"]', (k) => Number(k.getAttribute('aria-valuenow')));

/** Turns the Pitch knob with the arrow keys, as a user at the keyboard does. */
async function turnPitch(page: Page, to: number) {
  const from = await pitch(page);
  await page.focus('[role="slider"][aria-label="Pitch"]');
  for (let i = 0; i < Math.abs(to - from); i++)
    await page.keyboard.press(to > from ? 'ArrowUp' : 'ArrowDown');
  await until(`Pitch ${to}`, async () => (await pitch(page)) === to);
  // Key presses close together are one turn: the next action must not join it.
  await new Promise((r) => setTimeout(r, 1200));
}

async function keys(page: Page, key: string, modifiers: string[]) {
  for (const m of modifiers) await page.keyboard.down(m);
  await page.keyboard.press(key);
  for (const m of [...modifiers].reverse()) await page.keyboard.up(m);
}

const seen = async (page: Page) => ({
  rows: await page.$$eval('[data-testid="sample-row"]', (r) => r.length),
  pitch: await pitch(page),
});

async function editorWithFiles(fontScale?: string) {
  const page = await browser().newPage();
  const errors = collectPageErrors(page);
  await page.goto(`${browser().server.url}/#/sample-editor`, { waitUntil: 'domcontentloaded' });
  if (fontScale) {
    await page.evaluate((s) => localStorage.setItem('tamblewick_font_scale', s), fontScale);
    await page.reload({ waitUntil: 'domcontentloaded' });
  }
  await waitText(page, 'Editor Mode');
  await clickLabel(page, 'Multisample');
  await waitText(page, 'No samples loaded');
  const files = writeTones(mkdtempSync(join(tmpdir(), 'tw-undo-')), [220, 247, 262, 294, 330]);
  const add = async (chosen: string[], count: number) => {
    const input = await until('file input', () => page.$('input[type=file][multiple]'));
    await input.uploadFile(...chosen);
    await waitRows(page, count);
  };
  return { page, errors, files, add };
}

describe('undo in the sample editor', { timeout: 240_000 }, () => {
  it('takes back one action per step, a knob turn apart from the load before it', async () => {
    const { page, errors, files, add } = await editorWithFiles();
    await add(files.slice(0, 4), 4);
    await turnPitch(page, 2);
    await add([files[4]], 5);
    await turnPitch(page, 4);

    await keys(page, 'KeyZ', ['Control']);
    await until('the pitch back at 2', async () => (await pitch(page)) === 2);
    expect(await seen(page)).toEqual({ rows: 5, pitch: 2 });
    await keys(page, 'KeyZ', ['Control']);
    await waitRows(page, 4);
    expect(await seen(page)).toEqual({ rows: 4, pitch: 2 });
    await keys(page, 'KeyZ', ['Control', 'Shift']);
    await waitRows(page, 5);
    expect(await seen(page)).toEqual({ rows: 5, pitch: 2 });
    await keys(page, 'KeyZ', ['Control', 'Shift']);
    await until('the pitch at 4 again', async () => (await pitch(page)) === 4);
    expect(await seen(page)).toEqual({ rows: 5, pitch: 4 });

    // Clear All tells the truth about undo, and undo keeps that promise.
    await clickNamed(page, 'Clear All');
    await waitText(
      page,
      'Are you sure you want to remove all 5 samples? Undo (Ctrl+Z) brings them back.',
    );
    await settled(page);
    for (const scheme of ['light', 'dark'] as const) {
      await page.evaluate(
        (s) => document.documentElement.setAttribute('data-mantine-color-scheme', s),
        scheme,
      );
      await settled(page);
      await page.screenshot({ path: join(screenshotDir, `editor-clear-all-${scheme}.png`) });
      expect(await seriousAxeFindings(page), scheme).toEqual([]);
    }
    await clickNamed(page, 'Clear All', true);
    await waitText(page, 'No samples loaded');
    await keys(page, 'KeyZ', ['Control']);
    await waitRows(page, 5);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('shows the Clear All question whole at Extra Large text', async () => {
    const { page, errors, files, add } = await editorWithFiles(EXTRA_LARGE_SCALE);
    await add(files.slice(0, 2), 2);
    await clickNamed(page, 'Clear All');
    await waitText(page, 'Undo (Ctrl+Z) brings them back.');
    await settled(page);
    await page.screenshot({ path: join(screenshotDir, 'editor-clear-all-extra-large.png') });
    expect(await seriousAxeFindings(page)).toEqual([]);
    expect(errors).toEqual([]);
    await page.close();
  });
});
