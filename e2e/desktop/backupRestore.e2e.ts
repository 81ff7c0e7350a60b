// Backup & Restore in the real program against the emulated EP-133: a full backup is kept in the
// app's backup library (a folder holding "backup.bin") and, when asked, also saved to the file
// picked in the save dialog; both read back with unzip and Python. The library lists it, and
// restoring it from there loads the same preview a file would, with a way back out. axe-core in
// light and dark.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { seriousAxeFindings } from '../support/axe';
import { bundleForPage } from '../support/bundle';
import { acceptWelcome, launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { screenshotDir } from '../support/paths';
import { waitFor } from '../support/ports';

const SERIAL = 'E2E-DESK-133';

const buttonReady = (page: Page, text: string) =>
  page.evaluate(
    (t) =>
      [...document.querySelectorAll<HTMLButtonElement>('button:not([role="tab"])')].some(
        (b) => (b.textContent ?? '').trim() === t && !b.disabled,
      ),
    text,
  );

async function clickButton(page: Page, text: string, within = 'body') {
  await waitFor(async () => (await buttonReady(page, text)) || undefined, 30_000, `"${text}"`);
  await page.evaluate(
    (t, scope) =>
      [...document.querySelectorAll<HTMLButtonElement>(`${scope} button:not([role="tab"])`)]
        .find((b) => (b.textContent ?? '').trim() === t && !b.disabled)
        ?.click(),
    text,
    within,
  );
}

const bodyHas = (page: Page, text: string) =>
  waitFor(
    async () => (await page.evaluate(() => document.body.innerText)).includes(text) || undefined,
    60_000,
    `the text "${text}"`,
  );

/** Brings the first element whose own text starts with `text` into view. */
async function scrollTo(page: Page, text: string) {
  await page.evaluate((t) => {
    const all = [...document.querySelectorAll<HTMLElement>('h2, p, span, div')];
    all.find((el) => el.childElementCount === 0 && el.textContent?.startsWith(t))?.scrollIntoView();
  }, text);
}

function findDir(root: string, name: string): string | null {
  for (const entry of readdirSync(root)) {
    const path = join(root, entry);
    if (!statSync(path).isDirectory()) continue;
    if (entry === name) return path;
    const inner = findDir(path, name);
    if (inner) return inner;
  }
  return null;
}

function pythonZipNames(path: string): string[] {
  const script =
    'import sys, zipfile, json\n' +
    'z = zipfile.ZipFile(sys.argv[1])\n' +
    'assert z.testzip() is None\n' +
    'assert all(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist())\n' +
    'print(json.dumps(z.namelist()))';
  return JSON.parse(execFileSync('python3', ['-c', script, path]).toString()) as string[];
}

describe('backup and restore in the desktop program', { timeout: 180_000 }, () => {
  let app: DesktopSession;
  let answers: string;

  beforeAll(async () => {
    const emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
    mkdirSync(screenshotDir, { recursive: true });
    const home = makeHome();
    answers = join(home.root, 'dialog-answers.json');
    app = await launchDesktop({ home, env: { TAMBLEWICK_SCRIPTED_DIALOGS: answers } });
    await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
    await acceptWelcome(app);
    await app.page.evaluateOnNewDocument(
      `${emulatorScript};
       TamblewickDeviceEmulator.installDeviceEmulator(window, {
         model: 'EP-133', serial: ${JSON.stringify(SERIAL)}, latencyMs: 1,
       });`,
    );
    await app.page.evaluate(() => (window.location.hash = '#/backup-restore'));
    await app.page.reload();
    await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
    // The welcome tour comes back with the reload; close it as a user would.
    if (await app.page.waitForSelector('.driver-popover', { timeout: 5_000 }).catch(() => null)) {
      await app.page.keyboard.press('Escape');
      await app.page.waitForFunction(() => !document.querySelector('.driver-active-element'));
    }
  });
  afterAll(async () => {
    await app?.stop();
    if (app) rmSync(app.home.root, { recursive: true, force: true });
  });

  const seriousFindings = () => seriousAxeFindings(app.page);

  it('keeps a full backup in the library and saves a copy where the dialog says', async () => {
    const page = app.page;
    await bodyHas(page, 'Your Backups');
    await waitFor(
      async () => (await buttonReady(page, 'Backup Device')) || undefined,
      60_000,
      'a connected device',
    );
    await page.evaluate(() =>
      [...document.querySelectorAll('label')]
        .find((l) => l.textContent?.startsWith('Also export a copy to disk'))
        ?.click(),
    );
    const copy = join(app.home.root, 'copy.pak');
    // The user's own file named as an older save's temporary was: never touched.
    writeFileSync(`${copy}.partial`, 'mine');
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: copy }]));
    await clickButton(page, 'Backup Device');
    await bodyHas(page, 'Saved to your backup library and exported a copy to disk.');
    expect(readFileSync(`${copy}.partial`, 'utf8')).toBe('mine');
    expect(readdirSync(app.home.root).filter((f) => f.startsWith('.copy.pak.tw-'))).toEqual([]);

    expect(execFileSync('unzip', ['-t', copy]).toString()).toContain('No errors detected');
    const names = pythonZipNames(copy);
    expect(names.slice(0, 2)).toEqual(['/meta.json', '/manifest.json']);
    expect(names.filter((n) => n.startsWith('/sounds/'))).toHaveLength(4);
    const library = findDir(app.home.data, 'device-backups');
    expect(library).not.toBeNull();
    const folders = readdirSync(library!);
    expect(folders).toHaveLength(1);
    expect(readFileSync(join(library!, folders[0], 'backup.bin'))).toEqual(readFileSync(copy));
    const request = JSON.parse(readFileSync(`${answers}.log`, 'utf8').trim().split('\n').pop()!);
    expect(request.dialog).toBe('save');

    await bodyHas(page, 'just now');
    await scrollTo(page, 'Your Backups');
    await page.screenshot({ path: join(screenshotDir, 'backup-restore-desktop-library.png') });
    await waitFor(
      async () =>
        (await page.evaluate(
          () => document.querySelectorAll('.mantine-Notification-root').length,
        )) === 0 || undefined,
      30_000,
      'the notices to close',
    );
    expect(await seriousFindings()).toEqual([]);
  });

  it('loads a library backup for restore with the same preview a file gives', async () => {
    const page = app.page;
    await clickButton(page, 'Restore');
    await bodyHas(page, 'I will load it and show you exactly what will change');
    await clickButton(page, 'Restore Backup', '[role="dialog"]');
    await bodyHas(page, '4 samples in backup');
    await bodyHas(page, '4 samples already on the device, no upload needed');
    await scrollTo(page, '4 samples in backup');
    await page.screenshot({ path: join(screenshotDir, 'backup-restore-desktop-preview.png') });
    await page.click('#toggle-theme');
    await page.screenshot({ path: join(screenshotDir, 'backup-restore-desktop-dark.png') });
    expect(await seriousFindings()).toEqual([]);
    // Writing it back is the browser test's and the round trip's part; here the way out.
    await clickButton(page, 'Cancel');
    await waitFor(
      async () =>
        !(await page.evaluate(() => document.body.innerText.includes('samples in backup'))) ||
        undefined,
      60_000,
      'the preview to close',
    );
    expect(await buttonReady(page, 'Select Full Device Backup (.pak)')).toBe(true);
  });

  it("leaves the user's own .partial beside a copy that cannot be saved as it was", async () => {
    const page = app.page;
    const blocked = join(app.home.root, 'blocked.pak');
    mkdirSync(blocked);
    writeFileSync(`${blocked}.partial`, 'mine too');
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: blocked }]));
    await page.evaluate(() => {
      const label = [...document.querySelectorAll('label')].find((l) =>
        l.textContent?.startsWith('Also export a copy to disk'),
      );
      const box = label?.control as HTMLInputElement | null | undefined;
      if (label && !box?.checked) label.click();
    });
    await clickButton(page, 'Backup Device');
    await bodyHas(page, 'Saved to your backup library');
    expect(readFileSync(`${blocked}.partial`, 'utf8')).toBe('mine too');
    expect(readdirSync(blocked)).toEqual([]);
    expect(readdirSync(app.home.root).filter((f) => f.includes('.tw-'))).toEqual([]);
  });
});
