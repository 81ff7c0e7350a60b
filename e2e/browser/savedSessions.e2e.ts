// Saved work offered and kept, as a returning user meets it in the built UI: a batch reloaded
// while its chosen files are still being read comes back whole; the editor's and the batch's
// saved work are offered together at one start, in words that fit (a one-shot, "1 sample");
// and a batch emptied with Clear All is not offered again.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { clickLabel } from '../support/editorScreen';
import {
  bodyText,
  clickButton,
  until,
  waitShown,
  waitText,
  watchFor,
} from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import { RETURNING_USER_STORAGE, storedRecords } from '../support/pageStorage';
import { monoWav16 } from '../support/wavFixture';

const work = mkdtempSync(join(tmpdir(), 'tw-saved-sessions-e2e-'));

interface StoredSession {
  metadata?: { type?: string; itemCount?: number };
  state?: { queue?: unknown[]; intake?: unknown[] };
}

// A returning user's page: terms accepted, tours seen. Not driven as automation, so the start
// offers saved work; while `e2e-hold-reading` is set, reading a chosen file's bytes never ends
// (the moment between choosing 31 files and the list showing them, held open).
async function returningUserPage(
  session: BrowserSession,
): Promise<{ page: Page; errors: string[] }> {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await page.evaluateOnNewDocument((storage: Record<string, string>) => {
    Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false });
    for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
    const read = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = function (this: Blob) {
      return localStorage.getItem('e2e-hold-reading')
        ? new Promise<ArrayBuffer>(() => undefined)
        : read.call(this);
    };
  }, RETURNING_USER_STORAGE);
  return { page, errors };
}

const sessionsOf = (page: Page) =>
  storedRecords<StoredSession>(page, 'tamblewick-sessions', 'sessions');

const shoot = (page: Page, name: string) =>
  page.screenshot({ path: join(screenshotDir, `saved-sessions-${name}.png`) });

/** The recovery dialog's text once it shows. */
async function offerText(page: Page): Promise<string> {
  return until('the recovery offer', () =>
    page.evaluate(() => {
      const dialog = [...document.querySelectorAll('[role="dialog"]')].find((d) =>
        /Recover Previous Session/.test(d.textContent ?? ''),
      ) as HTMLElement | undefined;
      return dialog?.innerText ?? null;
    }),
  );
}

beforeAll(() => {
  for (let i = 1; i <= 31; i++)
    writeFileSync(
      join(work, `take ${String(i).padStart(2, '0')}.wav`),
      monoWav16(4410, (n) =>
        Math.round(6000 * Math.sin((2 * Math.PI * (100 + 20 * i) * n) / 44100)),
      ),
    );
  writeFileSync(
    join(work, 'kick.wav'),
    monoWav16(11025, (n) => Math.round(14000 * Math.exp(-n / 3000) * Math.sin(n / 20))),
  );
});

afterAll(() => rmSync(work, { recursive: true, force: true }));

// Each test starts a browser of its own: a fresh profile, so no saved work of another test.
async function withBrowser(test: (session: BrowserSession) => Promise<void>): Promise<void> {
  const session = await startBrowser();
  try {
    await test(session);
  } finally {
    await session.close();
  }
}

const takes = () =>
  Array.from({ length: 31 }, (_, i) => join(work, `take ${String(i + 1).padStart(2, '0')}.wav`));

it(
  'brings back 31 chosen files when the page reloads before they are read',
  { timeout: 180_000 },
  () =>
    withBrowser(async (session) => {
      const { page, errors } = await returningUserPage(session);
      await page.goto(`${session.server.url}/#/batch-processor`, { waitUntil: 'networkidle0' });
      await page.evaluate(() => localStorage.setItem('e2e-hold-reading', '1'));
      await waitText(page, 'Drop audio files here');
      const input = await page.$('input[aria-label="Choose audio files"]');
      await input!.uploadFile(...takes());
      // The files are saved as chosen, while none of them has been read.
      await until(
        'the chosen files saved',
        async () =>
          (await sessionsOf(page)).some(
            (s) => s.metadata?.type === 'batch_processor' && s.state?.intake?.length === 31,
          ),
        60_000,
      );
      expect(await bodyText(page)).not.toContain('Total: 31 files');
      await page.evaluate(() => localStorage.removeItem('e2e-hold-reading'));
      await page.reload({ waitUntil: 'networkidle0' });

      const offer = await offerText(page);
      expect(offer).toContain('Batch Processor');
      expect(offer).toContain('31 files');
      expect(offer).toContain('0 files in queue, 31 being read');
      await shoot(page, 'chosen-not-read');
      await clickButton(page, 'Recover Session');
      await waitText(page, 'Total: 31 files');
      expect(await bodyText(page)).toContain('take 31.wav');
      await shoot(page, 'chosen-read-again');
      expect(errors.filter((e) => !e.includes('favicon'))).toEqual([]);
    }),
);

it(
  "offers the editor's and the batch's work together, and not a batch cleared away",
  { timeout: 180_000 },
  () =>
    withBrowser(async (session) => {
      const { page, errors } = await returningUserPage(session);
      await page.goto(`${session.server.url}/#/sample-editor`, { waitUntil: 'networkidle0' });
      await waitText(page, 'Editor Mode');
      await clickLabel(page, 'Oneshot');
      const editorInput = await until('the editor file chooser', () =>
        page.$('input[type=file][aria-label="Choose an audio file"]'),
      );
      await editorInput.uploadFile(join(work, 'kick.wav'));
      await until('the sample loaded', () =>
        page.$('[aria-label="Open kick.wav in the waveform editor"]'),
      );

      await page.evaluate(() => (location.hash = '#/batch-processor'));
      await waitText(page, 'Drop audio files here');
      const input = await page.$('input[aria-label="Choose audio files"]');
      await input!.uploadFile(...takes().slice(0, 2));
      await waitText(page, 'Total: 2 files');
      await until('both saved', async () => {
        const saved = await sessionsOf(page);
        return (
          saved.some((s) => s.metadata?.type === 'multisample' && s.metadata.itemCount === 1) &&
          saved.some((s) => s.metadata?.type === 'batch_processor' && s.state?.queue?.length === 2)
        );
      });

      await page.reload({ waitUntil: 'networkidle0' });
      const offer = await offerText(page);
      expect(offer).toContain('Recover Previous Sessions?');
      expect(offer).toContain('Sample Editor (Oneshot)');
      expect(offer).toContain('1 sample');
      expect(offer).toContain('2 files');
      expect(offer).not.toContain('Multisample Editor');
      expect(offer).not.toMatch(/\b1 files\b/);
      await shoot(page, 'both-offered');
      await watchFor(page, ['Also Recovered']);
      await clickButton(page, 'Recover Sessions');
      await until('the editor with its sample', () =>
        page.$('[aria-label="Open kick.wav in the waveform editor"]'),
      );
      expect(page.url()).toContain('#/sample-editor');
      await waitShown(page, 'Also Recovered');
      await shoot(page, 'both-recovered');

      await page.evaluate(() => (location.hash = '#/batch-processor'));
      await waitText(page, 'Total: 2 files');
      await clickButton(page, 'Clear All');
      const confirm = await until('the Clear All question', () =>
        page.evaluate(() => {
          const dialog = [...document.querySelectorAll('[role="dialog"]')].find((d) =>
            (d.textContent ?? '').includes('Clear All Samples'),
          ) as HTMLElement | undefined;
          return dialog?.innerText ?? null;
        }),
      );
      expect(confirm).toContain('Remove all 2 files from the batch');
      await shoot(page, 'clear-all-question');
      await page.evaluate(() => {
        const dialog = [...document.querySelectorAll('[role="dialog"]')].find((d) =>
          (d.textContent ?? '').includes('Clear All Samples'),
        );
        [...(dialog?.querySelectorAll('button') ?? [])]
          .find((b) => b.textContent?.trim() === 'Clear All')
          ?.click();
      });
      await waitText(page, 'Drop audio files here');
      await until('the batch no longer saved', async () => {
        const saved = await sessionsOf(page);
        return (
          !saved.some((s) => s.metadata?.type === 'batch_processor') &&
          saved.some((s) => s.metadata?.type === 'multisample')
        );
      });

      // The next start offers the editor's work alone.
      await page.reload({ waitUntil: 'networkidle0' });
      const next = await offerText(page);
      expect(next).toContain('Recover Previous Session?');
      expect(next).toContain('Sample Editor (Oneshot)');
      expect(next).not.toContain('Batch Processor');
      await shoot(page, 'cleared-batch-not-offered');
      expect(errors.filter((e) => !e.includes('favicon'))).toEqual([]);
    }),
);
