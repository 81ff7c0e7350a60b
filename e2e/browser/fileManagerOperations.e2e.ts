// Writing to slots from the file manager page against the emulated EP-133: files dropped on a
// slot (one of them unreadable, then one longer than the device plays), cancelling the upload queue, dragging a row onto another slot and undoing it, a swap
// whose second write fails, optimising a 24-bit sound; the device is checked after each step.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { ElementHandle, Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { seriousAxeFindings, settled, switchTheme } from '../support/axe';
import { bundleForPage } from '../support/bundle';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import {
  cellText,
  clickButton,
  emulatorSound,
  enterSelectMode,
  until,
} from '../support/fileManagerPage';
import { atEachTextSize } from '../support/textSizes';
import { bodyText, emulatorWrites, shownInView, watchFor, waitShown } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import { PAGE_WAV_SOURCE } from '../support/wavFixture';

const SERIAL = 'E2E-FM-OPS';
// 46 sounds in KICK with 10, 11 and 20 free; slot 30 holds 24-bit mono data; slot 40 carries
// loop points the device computed
const SOUNDS = [
  ...Array.from({ length: 47 }, (_, i) => i + 1)
    .filter((slot) => ![10, 11, 20, 30].includes(slot))
    .map((slot) => ({
      slot,
      metadata: {
        name: `Sound ${slot}`,
        ...(slot === 40 ? { 'sound.loopstart': 10, 'sound.loopend': 500 } : {}),
      },
    })),
  {
    slot: 30,
    metadata: { name: 'Deep 24', channels: 1, samplerate: 46875, format: 's24' },
    pcm24: 3000,
  },
];

let session: BrowserSession;
let page: Page;
let errors: string[];

beforeAll(async () => {
  session = await startBrowser();
  mkdirSync(screenshotDir, { recursive: true });
  const emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
  page = await session.newPage();
  errors = collectPageErrors(page);
  await page.evaluateOnNewDocument(
    `${emulatorScript}; ${PAGE_WAV_SOURCE};
     TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: ${JSON.stringify(SERIAL)}, latencyMs: 1,
       sounds: ${JSON.stringify(SOUNDS)}.map((s) => s.pcm24
         ? { slot: s.slot, metadata: s.metadata, pcm: Uint8Array.from({ length: s.pcm24 * 3 }, (_, i) => (i * 37) % 251) }
         : s),
     });`,
  );
  await page.setViewport({ width: 1400, height: 900 });
  await page.goto(`${session.server.url}/#/file-manager`, { waitUntil: 'networkidle0' });
  await until('rows', async () => (await cellText(page, 47)) === 'Sound 47', 60_000);
}, 180_000);

afterAll(async () => {
  await session?.close();
});

const emulator = (p: Page, script: string) =>
  p.evaluate(
    `(() => { const emulator = window.__tamblewickDeviceEmulator.emulator; ${script} })()`,
  );

/** Drops WAV files (and anything else by name) on a row, as a drop from the desktop does. */
const dropFiles = (slot: number, files: { name: string; frames: number }[]) =>
  page.evaluate(
    (s, list) => {
      const transfer = new DataTransfer();
      for (const f of list) {
        const bytes = f.name.endsWith('.wav')
          ? (window as never as { __wav(n: number): Uint8Array }).__wav(f.frames)
          : new TextEncoder().encode('notes');
        transfer.items.add(new File([bytes], f.name));
      }
      const row = document.querySelector(`[data-slot="${s}"]`) as HTMLElement;
      row.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    },
    slot,
    files,
  );

/** Drags one row onto another through the page's own drag handlers. */
const dragRow = (from: number, to: number) =>
  page.evaluate(
    (a, b) => {
      const transfer = new DataTransfer();
      const row = (s: number) => document.querySelector(`[data-slot="${s}"]`) as HTMLElement;
      row(a).dispatchEvent(new DragEvent('dragstart', { dataTransfer: transfer, bubbles: true }));
      row(b).dispatchEvent(
        new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }),
      );
      row(b).dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
      row(a).dispatchEvent(new DragEvent('dragend', { dataTransfer: transfer, bubbles: true }));
    },
    from,
    to,
  );

const idle = () =>
  until('no operation running', () =>
    page.evaluate(() => !document.querySelector('[data-testid="slot-table"] .mantine-Loader-root')),
  );

it('uploads the audio files of a drop on slot 10 into 10 and 11 and names the text file it left out', async () => {
  await dropFiles(10, [
    { name: 'b.wav', frames: 4000 },
    { name: 'notes.txt', frames: 0 },
    { name: 'a.wav', frames: 3000 },
  ]);
  await until('a in 10 and b in 11', async () => {
    const [a, b] = [await emulatorSound(page, 10), await emulatorSound(page, 11)];
    return a?.name === 'a' && b?.name === 'b';
  });
  expect((await emulatorSound(page, 10))!.data.length).toBe(6000);
  expect((await emulatorSound(page, 11))!.data.length).toBe(8000);
  expect((await emulatorSound(page, 12))?.name).toBe('Sound 12');
  await until('rows show the names', async () => (await cellText(page, 11)) === 'b');
  await page.screenshot({
    path: join(screenshotDir, 'file-manager-48-sounds.png'),
    fullPage: true,
  });
  const text = await bodyText(page);
  expect(text).toContain('1 file could not be added');
  expect(text).toContain('notes.txt: Not a format this program reads');
  for (const scheme of ['light', 'dark'] as const) {
    await switchTheme(page, 'default', scheme);
    await page.screenshot({
      path: join(screenshotDir, `file-manager-not-added-${scheme}.png`),
      fullPage: true,
    });
    expect(await seriousAxeFindings(page), scheme).toEqual([]);
  }
  await switchTheme(page, 'default', 'light');
  await clickButton(page, 'Dismiss');
  await until(
    'the notice gone',
    async () => !(await bodyText(page)).includes('could not be added'),
  );
}, 60_000);

it('a drop of four files with one that cannot be read sends the other three and names it at the drop', async () => {
  // the browser cannot read "c.wav" any more (moved, or its permission taken away after the drop)
  await page.evaluate(() => {
    const read = File.prototype.arrayBuffer;
    File.prototype.arrayBuffer = function (this: File) {
      return this.name === 'c.wav'
        ? Promise.reject(
            new DOMException('The requested file could not be read.', 'NotReadableError'),
          )
        : read.call(this);
    };
  });
  // the user scrolled down to slot 50 and drops there
  await page.$eval('tr[data-slot="50"]', (row) => row.scrollIntoView({ block: 'center' }));
  await dropFiles(
    50,
    ['a', 'b', 'c', 'd'].map((n) => ({ name: `${n}.wav`, frames: 2000 })),
  );
  await until(
    'a, b and d on the device',
    async () => (await emulatorSound(page, 53))?.name === 'd',
  );
  expect((await emulatorSound(page, 50))?.name).toBe('a');
  expect((await emulatorSound(page, 51))?.name).toBe('b');
  expect(await emulatorSound(page, 52)).toBeNull();
  await until('rows show the sent files', async () => (await cellText(page, 53)) === 'd');
  await until('row 52 empty', () => page.$('tr[data-slot="52"][data-empty="true"]'));
  const notice = await page.$eval('[data-testid="drop-notice-row"]', (row) => {
    const box = (selector: string) => document.querySelector(selector)!.getBoundingClientRect();
    const shown = box('[data-testid="slot-scroll"]');
    const [cell, alert] = [
      row.getBoundingClientRect(),
      row.querySelector('[role="alert"]')!.getBoundingClientRect(),
    ];
    return {
      text: row.textContent,
      before: row.nextElementSibling?.getAttribute('data-slot'),
      // where the user looks: in the table's view, and its text not cut off at the right
      inView: cell.top >= shown.top && cell.bottom <= shown.bottom && cell.bottom <= innerHeight,
      fits: alert.left >= shown.left && alert.right <= shown.right,
    };
  });
  expect(notice.text).toContain('1 file could not be added');
  expect(notice.text).toContain(
    'c.wav: Not sent to slot 52: The requested file could not be read.',
  );
  expect(notice).toMatchObject({ before: '50', inView: true, fits: true });
  // nothing about it at the top of the page, out of the user's sight
  const titles = await page.$$eval('.mantine-Alert-title', (all) => all.map((t) => t.textContent));
  expect(titles).not.toContain('Error');
  for (const scheme of ['light', 'dark'] as const) {
    await switchTheme(page, 'default', scheme);
    await page.screenshot({
      path: join(screenshotDir, `file-manager-drop-left-out-${scheme}.png`),
    });
    expect(await seriousAxeFindings(page), scheme).toEqual([]);
  }
  await switchTheme(page, 'default', 'light');
  await clickButton(page, 'Dismiss');
  await until('the notice gone', async () => !(await page.$('[data-testid="drop-notice-row"]')));
  await page.evaluate(() => {
    delete (File.prototype as { arrayBuffer?: unknown }).arrayBuffer;
  });
}, 90_000);

it('refuses a drop holding a sound longer than the device plays, saying so at the drop, and writes nothing', async () => {
  await page.$eval('tr[data-slot="70"]', (row) => row.scrollIntoView({ block: 'center' }));
  const writes = await emulatorWrites(page);
  await dropFiles(70, [
    { name: 'fine.wav', frames: 2000 },
    // 41 s at 46,875 Hz: a second past what an EP-133 plays
    { name: 'long take.wav', frames: 41 * 46875 },
  ]);
  const refusal =
    'Nothing was written to the device: "long take.wav": 41.0 s is longer than an EP-133 takes (at most 40 s). Save those files again in a form the device takes, then drop them again.';
  await until('the refusal at the drop', async () => (await bodyText(page)).includes(refusal));
  expect(await emulatorWrites(page)).toBe(writes);
  expect([await emulatorSound(page, 70), await emulatorSound(page, 71)]).toEqual([null, null]);
  await until('rows 70 and 71 empty', () => page.$('tr[data-slot="71"][data-empty="true"]'));
  expect(
    await page.$eval('[data-testid="drop-notice-row"]', (row) =>
      row.nextElementSibling?.getAttribute('data-slot'),
    ),
  ).toBe('70');
  await atEachTextSize(page, async (size) => {
    // where the user dropped the files: in the window, nothing over it
    expect(await shownInView(page, refusal), size).toEqual({
      found: true,
      inViewport: true,
      uncovered: true,
    });
    await page.screenshot({ path: join(screenshotDir, `file-manager-drop-refused-${size}.png`) });
  });
  for (const scheme of ['light', 'dark'] as const) {
    await switchTheme(page, 'default', scheme);
    expect(await seriousAxeFindings(page), scheme).toEqual([]);
  }
  await switchTheme(page, 'default', 'light');
  await clickButton(page, 'Dismiss');
  await until('the notice gone', async () => !(await page.$('[data-testid="drop-notice-row"]')));
}, 90_000);

it('cancelling the queue finishes the file in progress and drops the rest', async () => {
  // Cancel is pressed the moment the device is asked to start the second file, so the file in
  // progress is always q2, however slowly this machine runs the page or the test.
  await emulator(
    page,
    `let starts = 0;
     window.__cancelPressed = null;
     emulator.addFault({
       when: (r) => {
         if (r.command === 5 && r.sub === 2 && r.phase === 0 && ++starts === 2) {
           // the rows as they stand: sent (60), sending (61), queued (62, 63) and empty (70)
           window.__rowHeights = [60, 61, 62, 63, 70].map((slot) =>
             document.querySelector('tr[data-slot="' + slot + '"]').getBoundingClientRect().height);
           const cancel = document.querySelector('[aria-label="Cancel upload"]');
           cancel?.click();
           window.__cancelPressed = !!cancel;
         }
         return false;
       },
       action: { kind: 'drop' },
     });`,
  );
  const names = ['q1', 'q2', 'q3', 'q4', 'q5', 'q6'].map((n) => ({
    name: `${n}.wav`,
    frames: 12_000,
  }));
  await dropFiles(60, names);
  await until('cancel pressed', () =>
    page.evaluate(() => (window as never as { __cancelPressed: boolean | null }).__cancelPressed),
  );
  await until('queue ended', () =>
    page.evaluate(() => !document.querySelector('[aria-label="Cancel upload"]')),
  );
  // a row waiting in the queue is as tall as the others, so the queue filling its rows moves
  // nothing below them
  const heights = await page.evaluate(
    () => (window as never as { __rowHeights: number[] }).__rowHeights,
  );
  for (const height of heights) expect(Math.abs(height - heights[4])).toBeLessThan(0.5);
  expect((await emulatorSound(page, 60))?.name).toBe('q1');
  expect((await emulatorSound(page, 61))?.name).toBe('q2');
  for (const slot of [62, 63, 64, 65]) expect(await emulatorSound(page, slot)).toBeNull();
  // the rows of the dropped files are empty again
  for (const slot of [62, 63, 64, 65])
    await until(`row ${slot} empty`, () => page.$(`tr[data-slot="${slot}"][data-empty="true"]`));
}, 90_000);

it('drags 10 onto the empty slot 20, then undo puts it back', async () => {
  const before = await emulatorSound(page, 10);
  await dragRow(10, 20);
  await clickButton(page, 'Move');
  await until('moved on the device', async () => (await emulatorSound(page, 10)) === null);
  expect(await emulatorSound(page, 20)).toEqual(before);
  await idle();
  await until('row 20 shows a', async () => (await cellText(page, 20)) === 'a');

  await clickButton(page, 'Undo Move of slot 10 to 20');
  await until('back in 10', async () => (await emulatorSound(page, 20)) === null);
  expect(await emulatorSound(page, 10)).toEqual(before);
  await until('row 10 shows a', async () => (await cellText(page, 10)) === 'a');
}, 60_000);

it('a swap whose second write fails leaves both sounds where they were', async () => {
  await idle();
  const [one, two] = [await emulatorSound(page, 1), await emulatorSound(page, 2)];
  // the first upload (1 into 2) goes through, the second (2 into 1) is refused once
  await emulator(
    page,
    `emulator.addFault({ when: { command: 5, sub: 2, phase: 0 }, action: { kind: 'refuse', status: 1, text: 'write error' }, after: 1 });`,
  );
  await dragRow(1, 2);
  // the report is a notice that closes itself: watched for from before the swap starts
  await watchFor(page, ['Rollback succeeded - no data was lost.']);
  await clickButton(page, 'Swap');
  await waitShown(page, 'Rollback succeeded - no data was lost.');
  expect(await emulatorSound(page, 1)).toEqual(one);
  expect(await emulatorSound(page, 2)).toEqual(two);
}, 60_000);

it('moves a looped sound and says it lost its loop points, as the device shows', async () => {
  await idle();
  const before = await emulatorSound(page, 40);
  const lost = '1 sound lost its loop points: the device does not take them back.';
  await dragRow(40, 20);
  await watchFor(page, [lost]);
  await clickButton(page, 'Move');
  await waitShown(page, lost);
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'file-manager-move-loop-points.png') });
  expect(await emulatorSound(page, 20)).toEqual(before);
  expect(await emulator(page, `return emulator.fs.sound(20).metadata['sound.loopstart'];`)).toBe(
    undefined,
  );
}, 60_000);

it('optimises a 24-bit mono sound to 16-bit at two thirds of its size', async () => {
  await idle();
  const before = await emulatorSound(page, 30);
  expect(before?.data.length).toBe(9000);
  await enterSelectMode(page);
  await until('row boxes', () => page.$('[aria-label="Select slot 30"]'));
  await page.$eval('[aria-label="Select slot 30"]', (el) => (el as HTMLElement).click());
  await clickButton(page, 'Optimise (1)');
  await until('dialog', () =>
    page.evaluate(() => document.body.textContent?.includes('I will rewrite 1 sample in place')),
  );
  await page.screenshot({ path: join(screenshotDir, 'file-manager-optimise.png') });
  // The sound is written in steps (its audio, then its settings): once the page says it is
  // done, the device must hold the whole result. The summary is a notice that closes itself.
  await watchFor(page, ['Sample optimised']);
  await clickButton(page, 'Optimise');
  await waitShown(page, 'Sample optimised');
  const after = await emulatorSound(page, 30);
  expect(after).toMatchObject({ name: 'Deep 24', format: 's16' });
  expect(after!.data.length).toBe(6000);
}, 60_000);

it('⋯ › Rename puts the focus in the name field: what is typed and Enter rename the slot', async () => {
  await idle();
  // as a pointer does it: the row's ⋯ button, then the menu's Rename
  await page.waitForSelector('[aria-label="More actions for Sound 5"]', { timeout: 15_000 });
  await page.click('[aria-label="More actions for Sound 5"]');
  const rename = await until('the Rename item', () =>
    page
      .evaluateHandle(
        () =>
          [...document.querySelectorAll('[role="menuitem"]')].find(
            (item) => (item.textContent ?? '').trim() === 'Rename',
          ) ?? null,
      )
      .then((handle) => handle.asElement()),
  );
  await (rename as ElementHandle<Element>).click();
  await until('the focus in the name field', () =>
    page.evaluate(
      () => document.activeElement?.getAttribute('aria-label') === 'New name for slot 5',
    ),
  );
  // the menu's own hand-back of the focus comes a moment after it closes: still in the field
  await settled(page);
  expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe(
    'New name for slot 5',
  );
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.type('Snare Ace');
  await page.screenshot({ path: join(screenshotDir, 'file-manager-rename-focus.png') });
  await page.keyboard.press('Enter');
  await until(
    'the device renamed',
    async () => (await emulatorSound(page, 5))?.name === 'Snare Ace',
  );
  await until('the row renamed', async () => (await cellText(page, 5)) === 'Snare Ace');
}, 60_000);

it('has no serious accessibility findings with writing controls shown, light and dark', async () => {
  for (const theme of ['studio-daylight', 'oxide']) {
    await page.evaluate((t) => localStorage.setItem('tamblewick_theme', t), theme);
    await page.reload({ waitUntil: 'networkidle0' });
    await until('rows', async () => (await cellText(page, 47)) === 'Sound 47', 30_000);
    await enterSelectMode(page);
    await until('row boxes', () => page.$('[aria-label="Select slot 3"]'));
    await page.$eval('[aria-label="Select slot 3"]', (el) => (el as HTMLElement).click());
    expect(await seriousAxeFindings(page)).toEqual([]);
  }
  // the only console errors are the device's refusal the swap test asked for
  expect(errors.filter((e) => !/write error|Status: 1/.test(e))).toEqual([]);
}, 90_000);
