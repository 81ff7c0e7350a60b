// What the page tells of a write that the device changed under, in the built UI against the
// emulated EP-133: a drop over a sound says the sound it replaced is in the recycle bin; a drop
// over a sound deleted on the device meanwhile goes into that slot, with no word of a move or of
// a copy; a drop of four files whose cable is pulled after the second names the two not sent,
// on the page with no device and after the replug; a restore that stops says so in its own card,
// beside its button. Each screen is checked with axe-core in light and dark, at Extra Large text.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { seriousAxeFindings, settled, switchTheme } from '../support/axe';
import { writeFullBackup } from '../support/backupArchive';
import { bundleForPage } from '../support/bundle';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { cellText, emulatorSound, until } from '../support/fileManagerPage';
import { EXTRA_LARGE_SCALE, setFontScale } from '../support/largeText';
import { bodyText, waitShown, watchFor } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import { PAGE_WAV_SOURCE } from '../support/wavFixture';

const SOUNDS = [
  { slot: 5, metadata: { name: 'Old Tom' } },
  { slot: 6, metadata: { name: 'Old Rim' } },
  { slot: 7, metadata: { name: 'Old Clap' } },
];

let session: BrowserSession;
let emulatorScript = '';

beforeAll(async () => {
  session = await startBrowser();
  emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
  mkdirSync(screenshotDir, { recursive: true });
}, 180_000);

afterAll(async () => {
  await session?.close();
});

/** The page at `route` on the emulated device; `setUp` runs in the page once the emulator is in. */
async function openPage(route: string, serial: string, setUp = '') {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await page.setViewport({ width: 1400, height: 900 });
  await page.evaluateOnNewDocument(
    `${emulatorScript}; ${PAGE_WAV_SOURCE};
     window.__emu = TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: ${JSON.stringify(serial)}, latencyMs: 1,
       sounds: ${JSON.stringify(SOUNDS)},
     });
     ${setUp}`,
  );
  await page.goto(`${session.server.url}/#/${route}`, { waitUntil: 'networkidle0' });
  return { page, errors };
}

async function fileManager(serial: string, setUp = '') {
  const opened = await openPage('file-manager', serial, setUp);
  await until('rows', async () => (await cellText(opened.page, 7)) === 'Old Clap', 60_000);
  return opened;
}

/** Drops WAV files on a row, as a drop from the desktop does. */
const dropFiles = (page: Page, slot: number, names: string[]) =>
  page.evaluate(
    (s, list) => {
      const transfer = new DataTransfer();
      for (const name of list)
        transfer.items.add(
          new File([(window as never as { __wav(n: number): Uint8Array }).__wav(3000)], name),
        );
      const row = document.querySelector(`[data-slot="${s}"]`) as HTMLElement;
      row.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    },
    slot,
    names,
  );

/**
 * Shoots the page at the normal size and at Extra Large text (with `shown` in view) and checks
 * it with axe.
 */
async function lookAt(page: Page, picture: string, within?: string, shown?: string) {
  for (const [scheme, scale] of [
    ['light', '1'],
    ['dark', EXTRA_LARGE_SCALE],
  ] as const) {
    await switchTheme(page, 'default', scheme);
    await setFontScale(page, scale);
    if (shown) await page.$eval(shown, (e) => e.scrollIntoView({ block: 'center' }));
    await settled(page);
    await page.screenshot({ path: join(screenshotDir, `${picture}-${scheme}-${scale}.png`) });
    expect(await seriousAxeFindings(page, within ? { within } : {}), scheme).toEqual([]);
  }
  await switchTheme(page, 'default', 'light');
  await setFontScale(page, '1');
}

it('says the sound a drop replaced is in the recycle bin', async () => {
  const { page, errors } = await fileManager('E2E-WO-REPLACE');
  await watchFor(page, ['The sound it replaced is in the recycle bin.']);
  await dropFiles(page, 5, ['kick.wav']);
  await waitShown(page, 'The sound it replaced is in the recycle bin.');
  expect(await bodyText(page)).toContain('"kick.wav" uploaded to slot 5. It replaced "Old Tom".');
  expect((await emulatorSound(page, 5))?.name).toBe('kick');
  await lookAt(page, 'write-outcomes-drop-replaced', '[data-testid="notice-tray"]');
  expect(errors).toEqual([]);
  await page.close();
}, 120_000);

it('drops a file into a slot whose sound was deleted on the device meanwhile, moving nothing', async () => {
  // the musician deletes slot 6 on the device just as the upload looks at it
  const { page, errors } = await fileManager(
    'E2E-WO-EMPTIED',
    `let looked = false;
     window.__emu.emulator.addFault({
       when: (r) => {
         if (!looked && r.command === 5 && r.sub === 7 && r.phase === 2 && r.fileId === 6 && window.__dropped) {
           looked = true;
           window.__emu.emulator.fs.remove(6);
         }
         return false;
       },
       action: { kind: 'drop' },
     });`,
  );
  await watchFor(page, ['Upload moved', 'recycle bin']);
  await page.evaluate(() => ((window as never as { __dropped: boolean }).__dropped = true));
  await dropFiles(page, 6, ['rim.wav']);
  await until('rim in slot 6', async () => (await emulatorSound(page, 6))?.name === 'rim');
  await until('row 6 shows it', async () => (await cellText(page, 6)) === 'rim');
  const said = await page.evaluate(() => [
    ...((window as never as { __twShown?: Set<string> }).__twShown ?? []),
  ]);
  expect(said).toEqual([]);
  expect(await bodyText(page)).not.toContain('went to slot');
  expect(errors).toEqual([]);
  await page.close();
}, 120_000);

it('names the files a pulled cable left unsent, with no device and after the replug', async () => {
  // the cable comes out as the third file's upload starts
  const { page, errors } = await fileManager(
    'E2E-WO-CABLE',
    `window.__emu.emulator.addFault({
       when: { command: 5, sub: 2, phase: 0, fileId: 22 },
       action: { kind: 'disconnect' },
     });`,
  );
  await dropFiles(page, 20, ['a.wav', 'b.wav', 'c.wav', 'd.wav']);
  await until('the page without a device', async () =>
    (await bodyText(page)).includes('No Device Connected'),
  );
  const notice = 'This file was not sent: "d.wav" (slot 23).';
  await until('the notice', async () => (await bodyText(page)).includes(notice));
  const text = await bodyText(page);
  expect(text).toMatch(
    /(Whether "c\.wav" \(slot 22\) reached the device is not known|"c\.wav" \(slot 22\) was not uploaded)/,
  );
  expect(text).toContain('2 files were uploaded before it.');
  expect((await emulatorSound(page, 21))?.name).toBe('b');
  expect(await emulatorSound(page, 22)).toBeNull();
  await lookAt(page, 'write-outcomes-cable-pulled', '[data-testid="notice-tray"]');
  await page.evaluate(() =>
    (window as never as { __emu: { device: { replug(): void } } }).__emu.device.replug(),
  );
  await until('rows again', async () => (await cellText(page, 21)) === 'b', 60_000);
  // still said once the device is back
  expect(await bodyText(page)).toContain(notice);
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);

it('shows a restore that stopped in its own card, beside its button', async () => {
  const pcm = (seed: number) => Uint8Array.from({ length: 800 }, (_, i) => (i * seed) & 0xff);
  const backup = writeFullBackup(
    'E2E-WO-RESTORE',
    [8, 9].map((slot) => ({
      slot,
      filename: `00${slot} s${slot}.wav`,
      name: `s${slot}`,
      size: 800,
      metadata: { name: `s${slot}`, channels: 1, samplerate: 46875 },
    })),
    { '/sounds/008 s8.pcm': pcm(3), '/sounds/009 s9.pcm': pcm(5) },
  );
  // the device refuses the second sound's upload
  const { page, errors } = await openPage(
    'backup-restore',
    'E2E-WO-RESTORE',
    `window.__emu.emulator.addFault({
       when: { command: 5, sub: 2, phase: 0, fileId: 9 },
       action: { kind: 'refuse', status: 1, text: 'storage full' },
     });`,
  );
  await until('device connected', () =>
    page.evaluate(() =>
      [...document.querySelectorAll('button')].some(
        (b) => b.textContent?.trim() === 'Backup Device' && !b.disabled,
      ),
    ),
  );
  await page.evaluate(() =>
    [...document.querySelectorAll<HTMLElement>('[role="tab"]')]
      .find((t) => t.textContent?.trim() === 'Restore Full Device')
      ?.click(),
  );
  const input = await page.$('input[type="file"][accept=".pak"]');
  await input!.uploadFile(backup);
  await until('the preview', async () => (await bodyText(page)).includes('2 samples in backup'));
  const restore = '[data-tour="backup-restore.restore"]';
  await page.$eval(restore, (card) => card.scrollIntoView({ block: 'end' }));
  await page.evaluate((card) => {
    [...document.querySelectorAll<HTMLElement>(`${card} button:not([role="tab"])`)]
      .find((b) => b.textContent?.trim() === 'Restore Full Device')
      ?.click();
  }, restore);
  await until('the outcome in the card', () => page.$(`${restore} [data-testid="restore-error"]`));
  // the card brings it into view
  const shown = await until('the outcome in view', () =>
    page.$eval(`${restore} [data-testid="restore-error"]`, (alert) => {
      const box = alert.getBoundingClientRect();
      return box.top >= 0 && box.bottom <= innerHeight ? (alert.textContent ?? '') : null;
    }),
  );
  expect(shown).toContain('storage full');
  expect(shown).toContain('Restore Stopped');
  // said once, where the user is: not again at the top of the page
  const titles = await page.$$eval('.mantine-Alert-title', (all) => all.map((t) => t.textContent));
  expect(titles.filter((t) => t === 'Error')).toEqual([]);
  expect((await emulatorSound(page, 8))?.name).toBe('s8');
  await lookAt(
    page,
    'write-outcomes-restore-stopped',
    restore,
    `${restore} [data-testid="restore-error"]`,
  );
  // the device client logs the refusal it was given; nothing else went wrong
  expect(errors.filter((e) => !e.includes('[parseFilePutInitResponse]'))).toEqual([]);
  await page.close();
}, 180_000);
