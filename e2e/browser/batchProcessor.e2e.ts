// The batch processor in the built UI: three short WAVs and a 100 s song exported as one ZIP
// with the long source split into 40-second chunks (checked with unzip, Python's zipfile, soxi
// and an independent TNGE reader), the long-sample question asked as the song is added, and a
// reload that offers
// the interrupted batch back. Screens are shot in light and dark and checked with axe.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { seriousAxeFindings, switchTheme } from '../support/axe';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import {
  bodyText,
  clickButton,
  until,
  waitShown,
  waitText,
  watchFor,
} from '../support/pageActions';
import { bundleForPage } from '../support/bundle';
import { cellText, emulatorSound, enterSelectMode } from '../support/fileManagerPage';
import { screenshotDir } from '../support/paths';
import { RETURNING_USER_STORAGE, storedRecords } from '../support/pageStorage';

let session: BrowserSession;
let emulatorScript = '';
const work = mkdtempSync(join(tmpdir(), 'tw-batch-e2e-'));
const downloads = join(work, 'downloads');
const READER = join(__dirname, '..', 'support', 'read_tnge.py');

/** A mono 16-bit WAV of a quiet sine at `rate`. */
function sineWav(seconds: number, rate: number, hz: number): Buffer {
  const frames = Math.round(seconds * rate);
  const out = Buffer.alloc(44 + frames * 2);
  out.write('RIFF', 0);
  out.writeUInt32LE(36 + frames * 2, 4);
  out.write('WAVEfmt ', 8);
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write('data', 36);
  out.writeUInt32LE(frames * 2, 40);
  for (let i = 0; i < frames; i++)
    out.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * hz * i) / rate)), 44 + i * 2);
  return out;
}

const HUMAN_STORAGE = RETURNING_USER_STORAGE;

beforeAll(async () => {
  session = await startBrowser();
  emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
  mkdirSync(screenshotDir, { recursive: true });
  mkdirSync(downloads, { recursive: true });
  writeFileSync(join(work, 'kick.wav'), sineWav(0.5, 44100, 60));
  writeFileSync(join(work, 'snare.wav'), sineWav(0.4, 44100, 200));
  writeFileSync(join(work, 'hat.wav'), sineWav(0.3, 44100, 3000));
  writeFileSync(join(work, 'song.wav'), sineWav(100, 8000, 220));
}, 180_000);

afterAll(async () => {
  await session?.close();
  rmSync(work, { recursive: true, force: true });
});

// A dialog's dimmed backdrop makes axe measure the page behind it at a lower contrast, so
// dialogs are shot without the axe check; the screens around them are checked.
async function shoot(page: Page, name: string, axe = true) {
  for (const scheme of ['light', 'dark'] as const) {
    await switchTheme(page, 'default', scheme);
    await page.screenshot({
      path: join(screenshotDir, `batch-${name}-${scheme}.png`),
      fullPage: true,
    });
    if (axe) expect(await seriousAxeFindings(page), `${name} ${scheme}`).toEqual([]);
  }
  await switchTheme(page, 'default', 'light');
}

it(
  'exports a batch with a split long source and offers it back after a reload',
  { timeout: 240_000 },
  async () => {
    const page = await session.newPage();
    const errors = collectPageErrors(page);
    await page.goto(`${session.server.url}/#/batch-processor?skipModals=true`, {
      waitUntil: 'networkidle0',
    });
    await page.evaluate((s) => {
      for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
    }, HUMAN_STORAGE);
    await waitText(page, 'Drop audio files here');
    await shoot(page, 'empty');

    const input = await page.$('input[aria-label="Choose audio files"]');
    await input!.uploadFile(...['kick', 'snare', 'hat', 'song'].map((n) => join(work, `${n}.wav`)));
    // The long source is asked about as it is added, with no answer chosen for the user.
    await waitText(page, 'Long Sample Detected');
    const text = await bodyText(page);
    expect(text).toContain('song.wav is 1:40 long.');
    expect(text).toContain('Creates 3 files: song_00-40s.wav, song_40-80s.wav, etc.');
    const confirm = async () =>
      page.evaluate(
        () =>
          [...document.querySelectorAll('button')].find((b) => b.textContent === 'Confirm')
            ?.disabled,
      );
    expect(await confirm()).toBe(true);
    expect(await page.$$eval('[role="dialog"] input[type="radio"]:checked', (r) => r.length)).toBe(
      0,
    );
    await new Promise((r) => setTimeout(r, 400)); // the dialog fades in
    await shoot(page, 'long-sample', false);
    await page.click('input[type="radio"][value="auto_split"]');
    expect(await confirm()).toBe(false);
    await clickButton(page, 'Confirm');
    await until(
      'the question answered',
      async () => !(await bodyText(page)).includes('Long Sample Detected'),
    );
    await waitText(page, 'Total: 4 files');
    await waitText(page, '4 files ready to process');

    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    // the export's report (the files the archive holds: the long source is three) is a notice
    // that closes itself: watched for from before it can show
    await watchFor(page, ['6 files exported as Batch Processed.zip', 'Paused']);
    await clickButton(page, 'Export ZIP');

    const zipPath = join(downloads, 'Batch Processed.zip');
    await until(
      'the ZIP download',
      async () =>
        existsSync(zipPath) && !readdirSync(downloads).some((f) => f.endsWith('.crdownload')),
      120_000,
    );
    await waitShown(page, '6 files exported as Batch Processed.zip');
    await waitText(page, '4 of 4 files processed successfully');
    // the run went through without waiting on anything
    expect(
      await page.evaluate(
        () => (window as unknown as { __twShown?: Set<string> }).__twShown?.has('Paused') ?? false,
      ),
    ).toBe(false);
    await shoot(page, 'banner');

    execFileSync('unzip', ['-tq', zipPath]);
    const names = JSON.parse(
      execFileSync('python3', [
        '-c',
        'import json,sys,zipfile; print(json.dumps(zipfile.ZipFile(sys.argv[1]).namelist()))',
        zipPath,
      ]).toString(),
    );
    expect(names).toEqual([
      'kick.wav',
      'snare.wav',
      'hat.wav',
      'song_00-40s.wav',
      'song_40-80s.wav',
      'song_80-100s.wav',
    ]);
    const out = join(work, 'unzipped');
    execFileSync('unzip', ['-q', zipPath, '-d', out]);
    for (const name of names) {
      const soxi = (flag: string) =>
        execFileSync('soxi', [flag, join(out, name)])
          .toString()
          .trim();
      expect([soxi('-r'), soxi('-c'), soxi('-b')], name).toEqual(['22050', '1', '16']);
    }
    const kick = JSON.parse(execFileSync('python3', [READER, join(out, 'kick.wav')]).toString());
    expect(kick).toMatchObject({
      'sound.playmode': 'oneshot',
      'sound.amplitude': 127,
      'envelope.release': 255,
    });
    expect(typeof kick['sound.rootnote']).toBe('number');
    expect(() =>
      execFileSync('python3', [READER, join(out, 'song_40-80s.wav')], { stdio: 'pipe' }),
    ).toThrow();

    // The batch is saved for recovery when a run starts and a moment after a later change:
    // wait until the stored session holds all four files.
    await until(
      'the batch saved for recovery',
      async () =>
        (
          await storedRecords<{
            metadata?: { type?: string; itemCount?: number };
            state?: { queue?: unknown[] };
          }>(page, 'tamblewick-sessions', 'sessions')
        ).some(
          (saved) =>
            saved.metadata?.type === 'batch_processor' &&
            saved.metadata.itemCount === 4 &&
            saved.state?.queue?.length === 4,
        ),
      30_000,
    );
    const again = await session.newPage();
    const againErrors = collectPageErrors(again);
    await again.evaluateOnNewDocument(() => {
      Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false });
    });
    await page.close();
    await again.goto(`${session.server.url}/#/device-info`, { waitUntil: 'networkidle0' });
    await waitText(again, 'Recover Previous Session?');
    expect(await bodyText(again)).toContain('4 files');
    await clickButton(again, 'Recover Session');
    await waitText(again, 'Total: 4 files');
    expect(await bodyText(again)).toContain('song.wav');

    // The item editor of the restored first file, on both tabs.
    await clickButton(again, 'Edit');
    await waitText(again, 'File Information');
    // The marker read-outs come once the file is decoded (they count its frames).
    await waitText(again, 'Sample Start');
    expect(await bodyText(again)).toContain('✓ zero');
    await new Promise((r) => setTimeout(r, 400)); // the dialog fades in
    await shoot(again, 'editor-sample', false);
    await again.evaluate(() =>
      [...document.querySelectorAll('[role="tab"]')]
        .find((t) => t.textContent === 'Settings')
        ?.dispatchEvent(new MouseEvent('click', { bubbles: true })),
    );
    await waitText(again, 'Custom settings for this file. Changes will not affect other files.');
    await shoot(again, 'editor-settings', false);
    expect([...errors, ...againErrors].filter((e) => !e.includes('favicon'))).toEqual([]);
  },
);

it(
  'uploads a 24-bit batch to the emulated device as 16-bit sounds',
  { timeout: 180_000 },
  async () => {
    const page = await session.newPage();
    const errors = collectPageErrors(page);
    await page.evaluateOnNewDocument(
      `${emulatorScript};
     TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: 'E2E-BATCH', latencyMs: 1,
       sounds: [{ slot: 1, metadata: { name: 'kick' } }],
     });`,
    );
    await page.goto(`${session.server.url}/#/batch-processor?skipModals=true`, {
      waitUntil: 'networkidle0',
    });
    const input = await page.$('input[aria-label="Choose audio files"]');
    await input!.uploadFile(join(work, 'kick.wav'), join(work, 'snare.wav'));
    await waitText(page, 'Total: 2 files');
    // Bit depth 24 through its select.
    await page.evaluate(() => {
      const label = [...document.querySelectorAll('label')].find(
        (l) => l.textContent === 'Bit Depth',
      );
      (document.getElementById(label!.htmlFor) as HTMLElement).click();
    });
    await until('the 24-bit option', () =>
      page.evaluate(() => {
        const option = [...document.querySelectorAll('[role="option"]')].find(
          (o) => o.textContent === '24-bit',
        );
        (option as HTMLElement | undefined)?.click();
        return Boolean(option);
      }),
    );
    await until('24-bit chosen', () =>
      page.evaluate(() => {
        const label = [...document.querySelectorAll('label')].find(
          (l) => l.textContent === 'Bit Depth',
        );
        return (document.getElementById(label!.htmlFor) as HTMLInputElement).value === '24-bit';
      }),
    );
    await clickButton(page, 'Upload to Device');
    await waitText(page, 'Ready to Upload Samples');
    // The file manager takes clicks for placement once it has read the device's sounds.
    await until('the device listing', async () => (await cellText(page, 1)) === 'kick', 60_000);
    await until('the empty slot 50', () => page.$('tr[data-slot="50"]'));
    await watchFor(page, ['Batch Upload Complete']);
    await page.$eval('tr[data-slot="50"]', (row) => (row as HTMLElement).click());
    await waitShown(page, 'Batch Upload Complete');
    for (const [slot, seconds] of [
      [50, 0.5],
      [51, 0.4],
    ] as const) {
      const sound = await emulatorSound(page, slot);
      expect(sound, `slot ${slot}`).not.toBeNull();
      // 16-bit mono at 22,050 Hz: two bytes a frame, a few frames fewer after the silence trim.
      const frames = sound!.data.length / 2;
      expect(frames).toBeGreaterThan(seconds * 22050 - 50);
      expect(frames).toBeLessThanOrEqual(seconds * 22050);
      expect(sound!.format ?? 's16').toBe('s16');
    }
    expect(errors.filter((e) => !e.includes('favicon'))).toEqual([]);
  },
);

/** A slot's sound on the emulated device with its whole metadata record. */
const deviceSlot = (page: Page, slot: number) =>
  page.evaluate((s) => {
    const node = (
      window as never as {
        __tamblewickDeviceEmulator: {
          emulator: {
            fs: {
              sound(n: number): { data: Uint8Array; metadata: Record<string, unknown> } | undefined;
            };
          };
        };
      }
    ).__tamblewickDeviceEmulator.emulator.fs.sound(s);
    return node
      ? {
          bytes: node.data.length,
          head: Array.from(node.data.slice(0, 64)),
          metadata: node.metadata,
        }
      : null;
  }, slot);

it(
  'writes two slots sent from the file manager back over themselves, keeping their settings',
  { timeout: 180_000 },
  async () => {
    const page = await session.newPage();
    const errors = collectPageErrors(page);
    await page.evaluateOnNewDocument(
      `${emulatorScript};
     TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: 'E2E-WRITEBACK', latencyMs: 1,
       sounds: [
         { slot: 1, metadata: { name: 'kick', 'sound.playmode': 'key', 'envelope.release': 40, 'sound.rootnote': 50 } },
         { slot: 2, metadata: { name: 'snare', 'sound.playmode': 'oneshot', 'envelope.attack': 10 } },
       ],
     });`,
    );
    await page.goto(`${session.server.url}/#/file-manager?skipModals=true`, {
      waitUntil: 'networkidle0',
    });
    await until('the device listing', async () => (await cellText(page, 2)) === 'snare', 60_000);
    const before = [await deviceSlot(page, 1), await deviceSlot(page, 2)];
    await enterSelectMode(page);
    await page.waitForSelector('[aria-label="Select slot 1"]');
    await page.click('[aria-label="Select slot 1"]');
    await page.click('[aria-label="Select slot 2"]');
    await clickButton(page, 'Batch Process (2)');
    await waitText(page, 'Total: 2 files');
    await waitText(page, 'Write Back to Device');
    await page.$eval('[data-testid="write-back-block"]', (el) => el.scrollIntoView());
    await shoot(page, 'write-back');

    // The first file's own release: the only slot setting the overwrite may change.
    await page.$$eval('[aria-label^="More actions for"]', (b) => (b[0] as HTMLElement).click());
    await clickButton(page, 'Override settings').catch(() =>
      page.evaluate(() =>
        [...document.querySelectorAll('[role="menuitem"]')]
          .find((m) => m.textContent === 'Override settings')
          ?.dispatchEvent(new MouseEvent('click', { bubbles: true })),
      ),
    );
    await waitText(page, 'Custom settings for this file. Changes will not affect other files.');
    const release = await page.evaluateHandle(() => {
      const label = [...document.querySelectorAll('label')].find(
        (l) => l.textContent === 'Release' && l.closest('[role="dialog"]'),
      );
      return document.getElementById(label!.htmlFor);
    });
    await (release as unknown as { click(o: object): Promise<void> }).click({ clickCount: 3 });
    await page.keyboard.type('100');
    await clickButton(page, 'Save');
    await waitText(page, 'Custom');

    await clickButton(page, 'Write Back (Overwrite)');
    await waitText(page, 'Overwrite 2 Samples');
    await watchFor(page, ['Write-Back Complete']);
    await clickButton(page, 'Overwrite');
    await waitShown(page, 'Write-Back Complete');
    const [one, two] = [await deviceSlot(page, 1), await deviceSlot(page, 2)];
    expect(one!.metadata).toMatchObject({
      'sound.playmode': 'key',
      'envelope.release': 100,
      'sound.rootnote': 50,
    });
    expect(two!.metadata).toMatchObject({ 'sound.playmode': 'oneshot', 'envelope.attack': 10 });
    expect(two!.metadata['envelope.release']).not.toBe(100);
    // New audio: processed at 22,050 Hz mono, so neither the bytes nor the rate stay the same.
    expect([one!.head, two!.head]).not.toEqual([before[0]!.head, before[1]!.head]);
    expect(one!.metadata.samplerate).toBe(22050);
    expect(errors.filter((e) => !e.includes('favicon'))).toEqual([]);
  },
);
