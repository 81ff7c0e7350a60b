// The Backup & Restore page in the built UI against the emulated EP-133: a full device backup
// file loaded for restore shows its preview, the restore puts the sample back byte for byte,
// and axe-core finds nothing serious in a light and a dark scheme.
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { zipSync } from 'fflate';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { bundleForPage } from '../support/bundle';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { repoRoot, screenshotDir } from '../support/paths';

const uiRoot = resolve(repoRoot, 'ui');
const SERIAL = 'E2E-BK-133';
const PCM = Uint8Array.from({ length: 800 }, (_, i) => (i * 13) & 0xff);

let session: BrowserSession;
let emulatorScript = '';
let axeScript = '';

beforeAll(async () => {
  session = await startBrowser();
  emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
  const require = createRequire(resolve(uiRoot, 'package.json'));
  axeScript = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  mkdirSync(screenshotDir, { recursive: true });
}, 180_000);

afterAll(async () => {
  await session?.close();
});

async function openPage(page: Page, scheme: 'light' | 'dark') {
  await page.evaluateOnNewDocument(
    `${emulatorScript};
     localStorage.setItem('mantine-color-scheme-value', ${JSON.stringify(scheme)});
     TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: ${JSON.stringify(SERIAL)}, latencyMs: 1,
       sounds: [{ slot: 1, metadata: { name: 'kick' } }, { slot: 4, metadata: { name: 'theirs' } }],
     });`,
  );
  await page.goto(`${session.server.url}/#/backup-restore`, { waitUntil: 'networkidle0' });
}

async function until<T>(
  what: string,
  probe: () => Promise<T | null | false | undefined>,
  timeout = 30_000,
) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    const value = await probe();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}

const enabledButton = (page: Page, text: string) =>
  page.evaluate(
    (t) =>
      [...document.querySelectorAll('button')].some(
        (b) => (b.textContent ?? '').trim() === t && !b.disabled,
      ),
    text,
  );

async function clickButton(page: Page, text: string) {
  await until(`button "${text}"`, () => enabledButton(page, text));
  await page.evaluate((t) => {
    [...document.querySelectorAll('button')]
      .find((b) => (b.textContent ?? '').trim() === t)
      ?.click();
  }, text);
}

const bodyText = (page: Page) => page.evaluate(() => document.body.innerText);

async function seriousFindings(page: Page): Promise<string[]> {
  await page.evaluate(axeScript);
  return page.evaluate(async () => {
    const axe = (
      window as never as {
        axe: { run(d: Document): Promise<{ violations: Array<{ id: string; impact: string }> }> };
      }
    ).axe;
    const result = await axe.run(document);
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => v.id);
  });
}

/** A full device backup holding slot 4 (taken on the device by another sound) and slot 7. */
function backupFile(): string {
  const json = (value: unknown) => new TextEncoder().encode(JSON.stringify(value, null, 2));
  const zip = zipSync({
    '/meta.json': json({ device_name: 'EP-133', generated_at: '2026-12-01T10:00:00.000Z' }),
    '/manifest.json': json({
      version: '1.0.0',
      deviceModel: 'EP-133',
      deviceSerial: SERIAL,
      timestamp: '2026-12-01T10:00:00.000Z',
      type: 'full',
      sounds: [
        {
          slot: 4,
          filename: '004 snare.wav',
          name: 'snare',
          size: 800,
          metadata: { name: 'snare', channels: 1, samplerate: 46875 },
        },
        {
          slot: 7,
          filename: '007 clap.wav',
          name: 'clap',
          size: 800,
          metadata: { name: 'clap', channels: 1, samplerate: 46875 },
        },
      ],
      appVersion: '1.6.0',
      totalSampleSize: 1600,
    }),
    '/sounds/004 snare.pcm': PCM,
    '/sounds/007 clap.pcm': PCM.map((b) => b ^ 0x55),
  });
  const path = join(mkdtempSync(join(tmpdir(), 'pak-')), 'EP-133_backup.pak');
  writeFileSync(path, zip);
  return path;
}

const emulatorSound = (page: Page, slot: number) =>
  page.evaluate((s) => {
    const node = (
      window as never as {
        __tamblewickDeviceEmulator: {
          emulator: {
            fs: { sound(n: number): { data: Uint8Array; metadata: { name: string } } | undefined };
          };
        };
      }
    ).__tamblewickDeviceEmulator.emulator.fs.sound(s);
    return node ? { data: Array.from(node.data), name: node.metadata.name } : null;
  }, slot);

it.each(['light', 'dark'] as const)(
  'loads a backup, previews it and restores it (%s)',
  async (scheme) => {
    const page = await session.newPage();
    const errors = collectPageErrors(page);
    await openPage(page, scheme);
    await until('device connected', () => enabledButton(page, 'Backup Full Device'), 60_000);
    await page.screenshot({
      path: join(screenshotDir, `backup-restore-${scheme}.png`),
      fullPage: true,
    });
    expect(await seriousFindings(page)).toEqual([]);

    const input = await page.$('input[type="file"][accept=".pak"]');
    await input!.uploadFile(backupFile());
    await until('preview', async () => (await bodyText(page)).includes('2 samples in backup'));
    const text = await bodyText(page);
    expect(text).toContain('1 new samples to upload');
    expect(text).toContain(
      '1 samples go to free slots because their slot holds a different sound.',
    );
    expect(text).toMatch(/Slot 4: theirs/);
    await page.screenshot({
      path: join(screenshotDir, `backup-restore-preview-${scheme}.png`),
      fullPage: true,
    });
    expect(await seriousFindings(page)).toEqual([]);

    await clickButton(page, 'Restore Full Device');
    await until(
      'restore complete',
      async () => (await bodyText(page)).includes('Restore complete!'),
      60_000,
    );
    expect(await enabledButton(page, 'Dismiss')).toBe(true);
    await page.screenshot({
      path: join(screenshotDir, `backup-restore-done-${scheme}.png`),
      fullPage: true,
    });
    expect((await emulatorSound(page, 4))?.name).toBe('theirs');
    expect((await emulatorSound(page, 900))?.data).toEqual(Array.from(PCM));
    expect((await emulatorSound(page, 7))?.data).toEqual(Array.from(PCM.map((b) => b ^ 0x55)));
    expect(errors).toEqual([]);
    await page.close();
  },
  180_000,
);
