// Backup & Restore in the real program against the emulated EP-133: a full backup is kept in the
// app's backup library (a folder holding "backup.bin") and, when asked, also saved to the file
// picked in the save dialog; both read back with unzip and Python. The library lists it, and
// restoring it from there loads the same preview a file would, with a way back out. A copy is
// called exported only once it is on the disk: a cancelled save dialog or a folder in the chosen
// file's place says no copy was saved, and writes nothing there. A library record that does not
// fit is named apart and deleted once asked. axe-core in light and dark.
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
import { EXTRA_LARGE_SCALE, setFontScale } from '../support/largeText';
import { waitShown, watchFor } from '../support/pageActions';
import { putStoredRecord, storedRecords } from '../support/pageStorage';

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

/** Waits until no notice is left on the page. */
const noticesGone = (page: Page) =>
  waitFor(
    async () =>
      (await page.evaluate(
        () => document.querySelectorAll('.mantine-Notification-root').length,
      )) === 0 || undefined,
    30_000,
    'the notices to close',
  );

/** Closes every notice on the page, as a user would, and waits until none is left. */
async function closeNotices(page: Page) {
  await page.evaluate(() =>
    document
      .querySelectorAll<HTMLButtonElement>('.mantine-Notification-root button')
      .forEach((b) => b.click()),
  );
  await noticesGone(page);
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
    await noticesGone(page);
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

  /** The backups the library keeps on disk: one folder each. */
  const libraryFolders = () => readdirSync(findDir(app.home.data, 'device-backups')!).length;

  /** Ticks "Also export a copy to disk" when it is not ticked. */
  const askForCopy = (page: Page) =>
    page.evaluate(() => {
      const label = [...document.querySelectorAll('label')].find((l) =>
        l.textContent?.startsWith('Also export a copy to disk'),
      );
      const box = label?.control as HTMLInputElement | null | undefined;
      if (label && !box?.checked) label.click();
    });

  /** Whether the page showed `text` at any moment since `watchFor` was called for it. */
  const everShown = (page: Page, text: string) =>
    page.evaluate(
      (t) => (window as never as { __twShown?: Set<string> }).__twShown?.has(t) ?? false,
      text,
    );

  const EXPORTED = 'Saved to your backup library and exported a copy to disk.';
  const EXPORT_AGAIN =
    'To export one, use “Export a copy to disk” on this backup under Your Backups.';

  it("leaves the user's own .partial beside a copy that cannot be saved as it was, and says so", async () => {
    const page = app.page;
    const blocked = join(app.home.root, 'blocked.pak');
    mkdirSync(blocked);
    writeFileSync(`${blocked}.partial`, 'mine too');
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: blocked }]));
    await askForCopy(page);
    const kept = libraryFolders();
    await watchFor(page, [EXPORTED]);
    await clickButton(page, 'Backup Device');
    await bodyHas(
      page,
      'Saved to your backup library. No copy was exported to disk. blocked.pak was not saved: ',
    );
    await bodyHas(
      page,
      `Nothing was changed at ${blocked}. Check that the folder is writable and has free space, then export again. ${EXPORT_AGAIN}`,
    );
    expect(await everShown(page, EXPORTED)).toBe(false);
    expect(libraryFolders()).toBe(kept + 1);
    expect(readFileSync(`${blocked}.partial`, 'utf8')).toBe('mine too');
    expect(readdirSync(blocked)).toEqual([]);
    expect(readdirSync(app.home.root).filter((f) => f.includes('.tw-'))).toEqual([]);
    await page.screenshot({ path: join(screenshotDir, 'backup-restore-desktop-copy-failed.png') });
    expect(await seriousFindings()).toEqual([]);
  });

  it('says a copy whose save dialog was cancelled was not exported, and writes no file', async () => {
    const page = app.page;
    await closeNotices(page);
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', cancel: true }]));
    await askForCopy(page);
    const before = readdirSync(app.home.root).sort();
    const kept = libraryFolders();
    await watchFor(page, [EXPORTED]);
    await clickButton(page, 'Backup Device');
    await bodyHas(
      page,
      `Saved to your backup library. No copy was exported to disk: the save was cancelled. ${EXPORT_AGAIN}`,
    );
    expect(await everShown(page, EXPORTED)).toBe(false);
    expect(libraryFolders()).toBe(kept + 1);
    expect(readdirSync(app.home.root).sort()).toEqual(before);
    const request = JSON.parse(readFileSync(`${answers}.log`, 'utf8').trim().split('\n').pop()!);
    expect(request.dialog).toBe('save');
  });

  it("exports a library backup's copy only once it reached the disk", async () => {
    const page = app.page;
    await closeNotices(page);
    const blocked = join(app.home.root, 'library-copy.pak');
    mkdirSync(blocked);
    const menuOfNewest = async () => {
      await waitFor(
        async () =>
          (await page.evaluate(
            () =>
              !!document.querySelector<HTMLButtonElement>(
                'button[aria-label^="More actions for the backup from"]:not([disabled])',
              ),
          )) || undefined,
        30_000,
        'the row actions',
      );
      await page.click('button[aria-label^="More actions for the backup from"]');
      await page.waitForSelector('[role="menuitem"]');
      await page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>('[role="menuitem"]')]
          .find((item) => item.textContent?.trim() === 'Export a copy to disk')
          ?.click(),
      );
    };
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: blocked }]));
    await watchFor(page, ['Backup Exported', 'Export Failed', 'library-copy.pak was not saved: ']);
    await menuOfNewest();
    await waitShown(page, 'library-copy.pak was not saved: ');
    await waitShown(page, 'Export Failed');
    expect(await everShown(page, 'Backup Exported')).toBe(false);
    expect(readdirSync(blocked)).toEqual([]);

    const copy = join(app.home.root, 'library-copy-2.pak');
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: copy }]));
    await watchFor(page, ['Saved a copy of ']);
    await menuOfNewest();
    await waitShown(page, 'Saved a copy of ');
    expect(execFileSync('unzip', ['-t', copy]).toString()).toContain('No errors detected');
  });

  it('names a library record that does not fit, and deletes it once asked', async () => {
    const page = app.page;
    await closeNotices(page);
    await putStoredRecord(
      page,
      'tamblewick-projects',
      'device_backups',
      {
        id: 'damaged-1',
        serial: SERIAL,
        model: 'EP-133',
        createdAt: 'last week',
        type: 'full',
        sizeBytes: 1,
        filename: 'damaged.pak',
        data: [],
      },
      ['data'],
    );
    // the list is read again when another scope is chosen
    await page.evaluate(() =>
      [...document.querySelectorAll('label')]
        .find((l) => l.textContent?.trim() === 'All backups')
        ?.click(),
    );
    const named =
      'The backup library record damaged-1 is damaged: field "createdAt" holds the text "last week" where a number belongs. It is left out of this list, and nothing of it was changed or removed. Delete it if you no longer need what it held.';
    await bodyHas(page, named);
    await scrollTo(page, 'Records Left Out');
    await page.screenshot({ path: join(screenshotDir, 'backup-restore-desktop-left-out.png') });
    expect(await seriousFindings()).toEqual([]);
    await page.click('#toggle-theme');
    await setFontScale(page, EXTRA_LARGE_SCALE);
    await page.screenshot({
      path: join(screenshotDir, 'backup-restore-desktop-left-out-other-xl.png'),
    });
    expect(await seriousFindings()).toEqual([]);
    await setFontScale(page, '1');
    await page.click('#toggle-theme');

    await page.click('button[aria-label="Delete the damaged record damaged-1"]');
    await bodyHas(
      page,
      'Delete the damaged record damaged-1 from your backup library? It and the files it points to are removed, and this cannot be undone.',
    );
    await watchFor(page, ['The damaged record damaged-1 was removed from your library.']);
    await clickButton(page, 'Delete', '[role="dialog"]');
    await waitShown(page, 'The damaged record damaged-1 was removed from your library.');
    await waitFor(
      async () =>
        !(await page.evaluate(() => document.body.innerText.includes('Records Left Out'))) ||
        undefined,
      30_000,
      'the notice to go',
    );
    const left = await storedRecords<{ id: string }>(page, 'tamblewick-projects', 'device_backups');
    expect(left.map((r) => r.id)).not.toContain('damaged-1');
  });
});
