// A new empty pack filled from the computer, with no device: files chosen with "Add files..."
// and files dropped on the pack both land as its samples, and a file the pack cannot take is
// named with its reason. The pack's screen in both schemes and at Extra Large text, axe-clean.
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { describe, expect, it } from 'vitest';
import { seriousAxeFindings, settled } from '../support/axe';
import { browserForFile, collectPageErrors } from '../support/browser';
import { EXTRA_LARGE_SCALE, cutOffButtonLabels } from '../support/largeText';
import { clickButton, until, waitText } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import { writeTones } from '../support/wavFixture';

const browser = browserForFile();

const sampleNames = (page: Page) =>
  page.$$eval('[role="list"][aria-label="Samples in this pack"] [role="listitem"]', (rows) =>
    rows.map((r) => (r.textContent ?? '').trim()),
  );

async function newEmptyPack(page: Page, name: string) {
  await page.goto(`${browser().server.url}/#/sample-packs`, { waitUntil: 'domcontentloaded' });
  await until('the new pack button', () => page.$('button[aria-label="New empty pack"]'));
  await page.$eval('button[aria-label="New empty pack"]', (b) => (b as HTMLElement).click());
  const field = await until('the name field', () => page.$('[role="dialog"] input'));
  await field.type(name);
  await clickButton(page, 'Create');
  await waitText(page, 'This pack is empty.');
}

async function looks(page: Page, name: string) {
  for (const scheme of ['light', 'dark'] as const) {
    await page.evaluate(
      (s) => document.documentElement.setAttribute('data-mantine-color-scheme', s),
      scheme,
    );
    await settled(page);
    await page.screenshot({ path: join(screenshotDir, `pack-add-${name}-${scheme}.png`) });
    expect(await seriousAxeFindings(page), `${name} ${scheme}`).toEqual([]);
  }
}

describe('filling a pack from the computer', { timeout: 240_000 }, () => {
  it('adds chosen and dropped files to an empty pack and names what it left out', async () => {
    const page = await browser().newPage();
    const errors = collectPageErrors(page);
    const dir = mkdtempSync(join(tmpdir(), 'tw-pack-add-'));
    const [one, two, three] = writeTones(dir, [220, 330, 440]);
    const notes = join(dir, 'notes.txt');
    writeFileSync(notes, 'not audio');
    await newEmptyPack(page, 'From my computer');
    await looks(page, 'empty');

    const chooser = await until('the file chooser', () =>
      page.$('input[type=file][aria-label="Choose audio files to add to the pack"]'),
    );
    await chooser.uploadFile(one, notes, two);
    await until('two samples', async () => (await sampleNames(page)).length === 2);
    expect(await sampleNames(page)).toEqual([
      expect.stringContaining('tone1'),
      expect.stringContaining('tone2'),
    ]);
    const report = await until('the report', () => page.$('[data-testid="pack-add-report"]'));
    expect(await report.evaluate((r) => r.textContent)).toContain(
      'notes.txt: not an audio file the pack can take (WAV, AIFF, FLAC, MP3, Ogg Vorbis, Opus or M4A (AAC)).',
    );
    await looks(page, 'filled');

    // A file dropped on the pack goes in after the others.
    await page.evaluate(
      (bytes) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], 'dropped.wav'));
        const target = document.querySelector('[data-testid="pack-details"]')!;
        for (const type of ['dragover', 'drop'])
          target.dispatchEvent(
            new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }),
          );
      },
      [...readFileSync(three)],
    );
    await until('three samples', async () => (await sampleNames(page)).length === 3);
    expect((await sampleNames(page))[2]).toContain('dropped');
    // Stored in the library: the pack reads back the same after a reload.
    await page.reload({ waitUntil: 'domcontentloaded' });
    await waitText(page, 'From my computer');
    await page.evaluate(() =>
      [...document.querySelectorAll('*')]
        .find(
          (e) =>
            e.textContent?.trim() === 'From my computer' &&
            e.closest('button,[role="option"],[role="button"]'),
        )
        ?.closest<HTMLElement>('button,[role="option"],[role="button"]')
        ?.click(),
    );
    await until('the stored samples', async () => (await sampleNames(page)).length === 3);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('keeps the empty pack and its Add files button whole at Extra Large text', async () => {
    const page = await browser().newPage();
    await page.goto(`${browser().server.url}/#/sample-packs`, { waitUntil: 'domcontentloaded' });
    await page.evaluate((s) => localStorage.setItem('tamblewick_font_scale', s), EXTRA_LARGE_SCALE);
    await newEmptyPack(page, 'Large text');
    await settled(page);
    await page.screenshot({ path: join(screenshotDir, 'pack-add-empty-extra-large.png') });
    expect(await cutOffButtonLabels(page)).toEqual([]);
    expect(await seriousAxeFindings(page)).toEqual([]);
    await page.close();
  });
});
