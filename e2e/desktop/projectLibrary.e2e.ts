// The project library in the real program against the emulated EP-133: a device backup comes
// in through the host's open dialog and file service, a project goes out as a .ppak through
// the save dialog (read back with unzip and Python), a set loads only after a full device
// backup has reached the backup library, and a project is published through the host's HTTP
// service to the sharing stand-in, whose page then opens in the system browser; two presses of
// Share Publicly share it once.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { zipSync } from 'fflate';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { StandInService } from '../../ui/packs-network/network/testing/standInService';
import { padBytes, settingsBytes } from '../../ui/project-codec/testing/projectFixtures';
import { writeTar } from '../../ui/testing/device-emulator/tar';
import { seriousAxeFindings, settled, switchTheme } from '../support/axe';
import { bundleForPage } from '../support/bundle';
import { acceptWelcome, launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { clickText, until, waitShown, waitText, watchFor } from '../support/pageActions';
import { EXTRA_LARGE_SCALE, setFontScale } from '../support/largeText';
import { desktopBinary, screenshotDir } from '../support/paths';
import {
  SHARING_ORIGIN,
  SHARING_PORT,
  seedAppData,
  startTestKeyring,
  writeTestBrowser,
  type TestKeyring,
} from '../support/sharingDesktop';
import { monoWav16 } from '../support/wavFixture';

const service = new StandInService();
const made: string[] = [];
let keyring: TestKeyring;
let app: DesktopSession;
let answers = '';
let opened = '';

/** A project archive whose pad A1 plays `soundId`, at `bpm`. */
const projectTar = (soundId: number, bpm: number) =>
  writeTar([
    { name: 'pads' },
    { name: 'pads/a/p01', data: padBytes({ soundId, size: 27 }) },
    { name: 'settings', data: settingsBytes(222, bpm) },
  ]);

const P01_TAR = projectTar(3, 120);
const P04_TAR = projectTar(3, 96);
const DEVICE_P01_TAR = projectTar(5, 140);

// A whole-device backup as the device's own tools lay it out, zipped here by fflate so the
// import is not read back by the writer that made it.
function devicePak(): Uint8Array {
  const text = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));
  return zipSync({
    'meta.json': text({ device_name: 'EP-133' }),
    'manifest.json': text({ sounds: [{ slot: 3, metadata: { name: 'hat', channels: 1 } }] }),
    'projects/01.tar': P01_TAR,
    'projects/04.tar': P04_TAR,
    'sounds/003 hat.wav': monoWav16(2000, (i) => ((i * 37) % 2000) - 1000),
  });
}

const answer = (...queue: object[]) => writeFileSync(answers, JSON.stringify(queue));
const lastDialogRequest = () =>
  JSON.parse(readFileSync(`${answers}.log`, 'utf8').trim().split('\n').pop()!) as {
    dialog: string;
    args: { filters?: { name: string; extensions: string[] }[] };
  };

/** Opens a row's menu; a click that lands while the list is still being read is repeated. */
const openRowMenu = (page: Page, name: string) =>
  until(`the menu of ${name}`, async () => {
    await page.click(`button[aria-label="Actions for ${name}"]`).catch(() => undefined);
    return page.waitForSelector('[role="menuitem"]', { timeout: 1_000 }).catch(() => null);
  });

const go = (page: Page, route: string) =>
  page.evaluate((r) => (window.location.hash = `#${r}`), route);

/** One zip member's bytes, read by Python's zipfile after its own integrity check. */
function pythonZip(path: string): { name: string; method: number; hex: string }[] {
  const script =
    'import sys, zipfile, json\n' +
    'z = zipfile.ZipFile(sys.argv[1])\n' +
    'assert z.testzip() is None\n' +
    'print(json.dumps([{"name": i.filename, "method": i.compress_type, "hex": z.read(i).hex()} for i in z.infolist()]))';
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, path]).toString());
}
const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString('hex');

beforeAll(async () => {
  await service.start(SHARING_PORT);
  keyring = await startTestKeyring();
  const browserBin = writeTestBrowser();
  const home = makeHome();
  made.push(keyring.root, browserBin, home.root);
  answers = join(home.root, 'dialog-answers.json');
  opened = join(home.root, 'opened.txt');
  seedAppData(home.data, { 'preferences.dat': { beta_tester_mode: true } });
  app = await launchDesktop({
    home,
    env: {
      TAMBLEWICK_SCRIPTED_DIALOGS: answers,
      PATH: `${browserBin}:${process.env.PATH}`,
      TW_TEST_PROGRAM: desktopBinary,
      TW_TEST_OPENED: opened,
      TAMBLEWICK_SHARING_ORIGIN: SHARING_ORIGIN,
      DBUS_SESSION_BUS_ADDRESS: keyring.address,
    },
  });
  await acceptWelcome(app);
  // The device holds its own P01; the moment the program first rewrites it is kept.
  await app.page.evaluateOnNewDocument(
    `${bundleForPage('ui/testing/device-emulator/browserEntry.ts')};
     window.__emu = TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: 'E2E-DESK-LIB', latencyMs: 1,
     });
     (() => {
       const fs = window.__emu.emulator.fs;
       fs.createProject(1, Uint8Array.from(${JSON.stringify([...DEVICE_P01_TAR])}));
       const write = fs.createProject.bind(fs);
       fs.createProject = (n, tar, name) => {
         if (n === 1 && window.__p01ChangedAt === undefined) window.__p01ChangedAt = Date.now();
         return write(n, tar, name);
       };
     })();`,
  );
  await go(app.page, '/project-library');
  await app.page.reload();
  await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
  // The welcome tour comes back with the reload; close it as a user would.
  if (await app.page.waitForSelector('.driver-popover', { timeout: 3_000 }).catch(() => null)) {
    await app.page.keyboard.press('Escape');
    await app.page.waitForFunction(() => !document.querySelector('.driver-active-element'));
  }
}, 90_000);

afterAll(async () => {
  await app?.stop();
  keyring?.stop();
  await service.stop();
  for (const dir of made) rmSync(dir, { recursive: true, force: true });
});

describe('project library in the desktop program', { timeout: 180_000 }, () => {
  it('imports a device backup through the open dialog and exports a project through the save dialog', async () => {
    const page = app.page;
    const pak = join(app.home.root, 'device.pak');
    writeFileSync(pak, devicePak());
    await waitText(page, 'No projects yet. Import a project file, or pull one from your device.');
    answer({ dialog: 'open', path: pak });
    await clickText(page, 'button', 'Import');
    await waitText(page, 'Importing device.pak');
    await page.screenshot({ path: join(screenshotDir, 'project-library-desktop-import.png') });
    const pick = lastDialogRequest();
    expect(pick.dialog).toBe('open');
    expect(pick.args.filters?.[0].extensions).toEqual(['tar', 'pak', 'ppak']);
    await clickText(page, '.mantine-Modal-body button', 'Import');
    await waitText(page, '2 projects have been added to your library');
    await waitText(page, '2 projects');

    const ppak = join(app.home.root, 'P01 copy.ppak');
    answer({ dialog: 'save', path: ppak });
    await openRowMenu(page, 'P01');
    await clickText(page, '[role="menuitem"]', 'Export as Backup');
    await waitText(page, 'Project exported successfully');
    expect(lastDialogRequest()).toEqual({
      dialog: 'save',
      args: expect.objectContaining({
        defaultPath: 'P01.ppak',
        filters: [{ name: 'EP Backup', extensions: ['pak', 'ppak', 'zip'] }],
      }),
    });
    expect(execFileSync('unzip', ['-t', ppak]).toString()).toContain('No errors detected');
    const members = pythonZip(ppak);
    expect(members.map((m) => [m.name, m.method])).toEqual([
      ['/meta.json', 0],
      ['/manifest.json', 0],
      ['/projects/P01.tar', 0],
      ['/sounds/3 hat.wav', 0],
    ]);
    expect(members[2].hex).toBe(hex(P01_TAR));
    // The manifest carries the sample's slot, so Backup & Restore and re-import keep its metadata.
    const manifest = JSON.parse(Buffer.from(members[1].hex, 'hex').toString('utf8'));
    expect(manifest).toMatchObject({ type: 'project', projectId: '01', sounds: [{ slot: 3 }] });
  });

  it('backs the device up into the backup library before a set overwrites P01', async () => {
    const page = app.page;
    await clickText(page, 'button', 'Select');
    await page.click('input[aria-label="Select P04"]');
    await clickText(page, 'button', 'Create Set from Selected');
    await page.type('input[placeholder="e.g. Friday night gig"]', 'Desk gig');
    await clickText(page, '.mantine-Modal-body button', 'Create Set');
    await waitText(page, 'Projects load in this order, starting at slot P01.');
    await clickText(page, 'button', 'Load to Device');
    await waitText(page, 'Full device backup (recommended)');
    await clickText(page, 'label', 'Full device backup (recommended)');
    // the report is a notice that closes itself: watched for from before the load
    await watchFor(page, ['Loaded 1 project to P01–P01.']);
    await clickText(page, 'button', 'Back up & Load');
    // the device's slot 3 holds another "hat" than the backup's: asked before anything is written
    await until('the question about the sounds', () => page.$('[data-testid="sound-question"]'));
    expect(
      await page.$eval('[data-testid="sound-question"]', (q) => q.textContent ?? ''),
    ).toContain('Slot 3 holds "hat", not the project\'s "hat"');
    await clickText(page, '[data-testid="sound-question"] button', 'Load');
    await waitShown(page, 'Loaded 1 project to P01–P01.');

    const root = join(app.home.data, 'studio.velloran.tamblewick', 'device-backups');
    const folders = readdirSync(root);
    expect(folders).toHaveLength(1);
    const archive = join(root, folders[0], 'backup.bin');
    const changedAt = await page.evaluate(
      () => (window as never as Record<string, number>).__p01ChangedAt,
    );
    expect(statSync(archive).mtimeMs).toBeLessThanOrEqual(changedAt);
    // The backup holds the device's own P01, and the device now holds the set's project.
    const backedUp = pythonZip(archive).find((m) => /projects\/P?01\.tar$/.test(m.name));
    expect(backedUp?.hex).toBe(hex(DEVICE_P01_TAR));
    const deviceP01 = await page.evaluate(() => {
      const emu = (window as never as Record<string, { emulator: { fs: never } }>).__emu;
      const fs = emu.emulator.fs as { projectFolder(n: number): { data: Uint8Array } | undefined };
      return [...(fs.projectFolder(1)?.data ?? [])];
    });
    expect(hex(Uint8Array.from(deviceP01))).not.toBe(hex(DEVICE_P01_TAR));
  });

  it('publishes a project to the sharing service and opens its page in the browser', async () => {
    const page = app.page;
    await go(page, '/velloran-network');
    await clickText(page, 'button', 'Sign in');
    await waitText(page, '@standin_user');

    await go(page, '/project-library');
    await openRowMenu(page, 'P01');
    await clickText(page, '[role="menuitem"]', 'Share on Velloran');
    await waitText(page, 'Shared projects are public');
    await page.screenshot({ path: join(screenshotDir, 'project-library-desktop-share.png') });
    await clickText(page, '.mantine-Modal-body button', 'Share Publicly');
    await waitText(page, 'View on web');
    await page.screenshot({ path: join(screenshotDir, 'project-library-desktop-shared.png') });
    // A pointer press outside the dialog would close it; the switch is pressed from the page.
    const toggleTheme = () =>
      page.evaluate(() => document.querySelector<HTMLElement>('#toggle-theme')?.click());
    await toggleTheme();
    await page.screenshot({ path: join(screenshotDir, 'project-library-desktop-shared-dark.png') });
    await toggleTheme();

    expect(service.publishedProjects).toHaveLength(1);
    const upload = service.publishedProjects[0];
    expect(upload.filename).toBe('P01.zip');
    expect(upload.meta).toEqual({ title: 'P01', deviceId: 'ep-133', visibility: 'public' });
    const bundle = join(app.home.root, 'shared.zip');
    writeFileSync(bundle, upload.bytes);
    const members = pythonZip(bundle);
    expect(members.map((m) => [m.name, m.method])).toEqual([
      ['project.tar', 0],
      ['samples/hat.wav', 0],
      ['manifest.json', 0],
    ]);
    expect(members[0].hex).toBe(hex(P01_TAR));

    await clickText(page, '.mantine-Modal-body button', 'View on web');
    await until('the browser to open the page', async () => {
      try {
        return readFileSync(opened, 'utf8').includes(`${SHARING_ORIGIN}/projects/project-one`);
      } catch {
        return false;
      }
    });
  });

  it('shares a project once for two presses of Share Publicly, and says one is on its way', async () => {
    const page = app.page;
    await clickText(page, '.mantine-Modal-body button', 'Done');
    await page.waitForFunction(() => !document.querySelector('.mantine-Modal-body'));
    await openRowMenu(page, 'P01');
    await clickText(page, '[role="menuitem"]', 'Share on Velloran');
    await waitText(page, 'Shared projects are public');
    const release = service.holdPublishAnswers();
    try {
      const before = service.publishedProjects.length;
      // Twice in one moment, once the dialog has read the project's name and model.
      await until('Share Publicly to be pressable', () =>
        page.evaluate(() => {
          const share = [...document.querySelectorAll('.mantine-Modal-body button')].find(
            (b) => b.textContent?.trim() === 'Share Publicly',
          ) as HTMLButtonElement | undefined;
          if (!share || share.disabled) return false;
          share.click();
          share.click();
          return true;
        }),
      );
      await waitText(page, 'This project is already being shared, so it was not sent again.');
      await until('the share to reach the service', () =>
        service.publishedProjects.length === before + 1 ? true : undefined,
      );
      for (const scheme of ['light', 'dark'] as const) {
        await switchTheme(page, 'default', scheme);
        for (const scale of ['1', EXTRA_LARGE_SCALE]) {
          await setFontScale(page, scale);
          await settled(page);
          expect(await seriousAxeFindings(page, { within: '[role="dialog"]' })).toEqual([]);
          const size = scale === '1' ? 'normal' : 'xl';
          await page.screenshot({
            path: join(
              screenshotDir,
              `project-library-desktop-share-under-way-${scheme}-${size}.png`,
            ),
          });
        }
      }
      await setFontScale(page, '1');
      await switchTheme(page, 'default', 'light');
      release();
      await waitText(page, 'View on web');
      expect(service.publishedProjects.length).toBe(before + 1);
      await clickText(page, '.mantine-Modal-body button', 'Done');
    } finally {
      release();
    }
  });
});
