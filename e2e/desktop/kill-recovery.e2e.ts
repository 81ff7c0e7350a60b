// The real program killed part way through work that builds something (a file's write, a
// 99-project import, a split just finished, a backup save): at the next start nothing
// half-built is left or shown, what was made whole is kept, and the user is told.
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { zipSync } from 'fflate';
import type { Page } from 'puppeteer-core';
import { afterAll, describe, expect, it } from 'vitest';
import { padBytes, settingsBytes } from '../../ui/project-codec/testing/projectFixtures';
import { writeTar } from '../../ui/testing/device-emulator/tar';
import { bundleForPage } from '../support/bundle';
import {
  acceptWelcome,
  killProgram,
  launchDesktop,
  makeHome,
  startPageWrite,
  type DesktopSession,
} from '../support/desktop';
import { clickText, until, waitText } from '../support/pageActions';
import { screenshotDir } from '../support/paths';
import {
  TEST_PACK_4S,
  clickEnabledButton,
  ensureTestWeights4s,
  installTestPack,
} from '../support/stems';
import { monoWav16 } from '../support/wavFixture';

const appFolder = 'studio.velloran.tamblewick';
const homes: string[] = [];
let running: DesktopSession | null = null;

afterAll(async () => {
  await running?.stop();
  for (const root of homes) rmSync(root, { recursive: true, force: true });
});

async function start(
  home: DesktopSession['home'],
  env: Record<string, string> = {},
): Promise<DesktopSession> {
  running = await launchDesktop({ home, env });
  return running;
}

const go = (page: Page, route: string) =>
  page.evaluate((r) => (window.location.hash = `#${r}`), route);

/**
 * Accepts the welcome dialog when it shows: a kill soon after it was accepted can take the
 * page's stored acceptance with it (the web view writes local storage a little later).
 */
async function acceptWelcomeIfShown(app: DesktopSession) {
  const shown = await app.page
    .waitForSelector('button[aria-label="Continue with Tamblewick"]', { timeout: 10_000 })
    .catch(() => null);
  if (shown) await acceptWelcome(app);
}

/** Closes the first-visit tour when one opens over the page. */
async function closeTour(page: Page) {
  if (await page.waitForSelector('.driver-popover', { timeout: 3_000 }).catch(() => null))
    await page.keyboard.press('Escape');
}

/** The record folders ("<id>__<uuid>") of a library folder, none when it does not exist. */
const recordFolders = (root: string) =>
  existsSync(root) ? readdirSync(root).filter((f) => /__[0-9a-f-]{36}$/.test(f)) : [];

async function kill(app: DesktopSession): Promise<void> {
  await killProgram(app);
  running = null;
}

/** Polls `folder` until a name starts with `prefix`; true when one did in time. */
async function appears(folder: string, prefix: string): Promise<boolean> {
  for (let looks = 0; looks < 60_000; looks++) {
    if (readdirSync(folder).some((f) => f.startsWith(prefix))) return true;
    await new Promise((r) => setTimeout(r, 1));
  }
  return false;
}

/**
 * Writes `megabytes` MB into `path` and kills the program while the write's temporary is on
 * disk. A write that finished before the kill landed (a loaded machine) is undone, the file
 * put back as it was (or removed when it was new), and made again by a fresh start, so the
 * killed write always starts from the same file. Answers what the file held before (null: it
 * did not exist).
 */
async function killDuringWrite(
  home: DesktopSession['home'],
  path: string,
  megabytes: number,
): Promise<Buffer | null> {
  const folder = path.slice(0, path.lastIndexOf('/'));
  const prefix = `.${path.slice(path.lastIndexOf('/') + 1)}.tw-`;
  const before = existsSync(path) ? readFileSync(path) : null;
  for (let attempt = 0; attempt < 5; attempt++) {
    const app = await start(home);
    startPageWrite(app.page, path, megabytes);
    expect(await appears(folder, prefix), 'the write was under way').toBe(true);
    await kill(app);
    if (readdirSync(folder).some((f) => f.startsWith(prefix))) return before;
    if (before) writeFileSync(path, before);
    else rmSync(path, { force: true });
  }
  throw new Error(`every write to ${path} finished before its kill`);
}

describe('writes cut short by a kill', () => {
  it('leave no temporary in Documents or the app data, and the next start names them', async () => {
    const home = makeHome();
    homes.push(home.root);
    const documents = join(home.root, 'Documents');
    const appData = join(home.data, appFolder);
    mkdirSync(documents, { recursive: true });
    mkdirSync(appData, { recursive: true });
    const notes = join(documents, 'notes.json');
    writeFileSync(notes, '{"kept": true}');

    // In Documents, over a file that was there.
    const held = await killDuringWrite(home, notes, 64);
    let app = await start(home);
    await waitText(app.page, 'Unfinished work from the last session');
    await waitText(
      app.page,
      `Tamblewick was closed while saving notes.json (in ${documents}), so it keeps what it held before; the unfinished copy was removed.`,
    );
    expect(readdirSync(documents).filter((f) => f.startsWith('.'))).toEqual([]);
    expect(held?.toString()).toBe('{"kept": true}');
    expect(readFileSync(notes).equals(held!), 'notes.json kept what it held').toBe(true);
    mkdirSync(screenshotDir, { recursive: true });
    await app.page.setViewport({ width: 1280, height: 900 });
    await waitText(app.page, 'Welcome to Tamblewick');
    await app.page.screenshot({ path: join(screenshotDir, 'kill-recovery-writes.png') });

    // In the app data's own folder, a file that was new.
    await app.stop();
    // A matcher's message would print a whole 64 MB file; the answer is only checked for none.
    expect((await killDuringWrite(home, join(appData, 'report.json'), 64)) === null).toBe(true);
    app = await start(home);
    await waitText(
      app.page,
      `Tamblewick was closed while saving report.json (in ${appData}), so it was never saved; the unfinished copy was removed.`,
    );
    expect(readdirSync(appData).filter((f) => f.includes('.tw-') || f === 'report.json')).toEqual(
      [],
    );
    // Every note was settled; the journal holds nothing for the start after this one.
    expect(readdirSync(join(home.cache, appFolder, 'write-journal'))).toEqual([]);
    await app.stop();
    running = null;
  }, 240_000);
});

// A device backup as the device's own tools lay it out: 99 projects, each playing a sound of
// its own, so its import writes for a while.
function ninetyNineProjects(): Uint8Array {
  const members: Record<string, Uint8Array> = {
    'meta.json': new TextEncoder().encode(JSON.stringify({ device_name: 'EP-133' })),
  };
  for (let n = 1; n <= 99; n++) {
    members[`projects/${String(n).padStart(2, '0')}.tar`] = writeTar([
      { name: 'pads' },
      { name: 'pads/a/p01', data: padBytes({ soundId: n, size: 27 }) },
      { name: 'settings', data: settingsBytes(222, 120) },
    ]);
    members[`sounds/${String(n).padStart(3, '0')} tone.wav`] = monoWav16(
      100_000,
      (i) => ((i * n) % 2000) - 1000,
    );
  }
  return zipSync(members, { level: 1 });
}

describe('an import of many projects cut short by a kill', () => {
  it('adds none of them, leaves no folder, and the next start names the import', async () => {
    const home = makeHome();
    homes.push(home.root);
    const library = join(home.data, appFolder, 'project-library');
    const pak = join(home.root, 'big.pak');
    writeFileSync(pak, ninetyNineProjects());
    const answers = join(home.root, 'answers.json');
    const env = { TAMBLEWICK_SCRIPTED_DIALOGS: answers };
    const note = () =>
      existsSync(library) && readdirSync(library).some((f) => f.startsWith('.import-'));

    let cut = false;
    for (let attempt = 0; attempt < 3 && !cut; attempt++) {
      const app = await start(home, env);
      if (attempt === 0) await acceptWelcome(app);
      await go(app.page, '/project-library');
      await closeTour(app.page);
      writeFileSync(answers, JSON.stringify([{ dialog: 'open', path: pak }]));
      await clickText(app.page, 'button', 'Import');
      await waitText(app.page, 'Importing big.pak');
      await clickText(app.page, '.mantine-Modal-body button', 'Import');
      // Killed once some projects are written and before the last of them.
      for (let looks = 0; looks < 120_000 && recordFolders(library).length < 5; looks++)
        await new Promise((r) => setTimeout(r, 1));
      expect(recordFolders(library).length, 'projects were being written').toBeGreaterThan(0);
      await kill(app);
      // The import's note is still there unless the whole import was stored first.
      cut = note();
    }
    expect(cut, 'an import was cut short').toBe(true);

    const app = await start(home, env);
    await waitText(
      app.page,
      'The import of “big.pak” was interrupted before its 99 projects were added, so nothing of it was kept. Import it again from the Project Library.',
    );
    await go(app.page, '/project-library');
    await waitText(
      app.page,
      'No projects yet. Import a project file, or pull one from your device.',
    );
    expect(recordFolders(library)).toEqual([]);
    expect(readdirSync(library).filter((f) => f.startsWith('.'))).toEqual([]);
    await app.page.screenshot({ path: join(screenshotDir, 'kill-recovery-import.png') });
    await app.stop();
    running = null;
  }, 600_000);
});

describe('a finished split and a backup save cut short by a kill', () => {
  it('keep the stems until they are saved or discarded, and remove the empty backup folder', async () => {
    const home = makeHome();
    homes.push(home.root);
    const catalogue = installTestPack(home, ensureTestWeights4s(), TEST_PACK_4S);
    const song = join(home.root, 'song.wav');
    writeFileSync(
      song,
      monoWav16(3 * 44100, (i) => Math.round(8000 * Math.sin(i / 20))),
    );
    const answers = join(home.root, 'answers.json');
    const env = { TAMBLEWICK_STEMS_CATALOGUE: catalogue, TAMBLEWICK_SCRIPTED_DIALOGS: answers };
    const jobs = join(home.cache, appFolder, 'stems');
    const backups = join(home.data, appFolder, 'device-backups');

    // A whole-device backup saved into the library, killed once its folder is made; a save
    // that got its archive written before the kill landed is made again by a fresh start.
    const emulator = `${bundleForPage('ui/testing/device-emulator/browserEntry.ts')};
       // Sounds of noise, so the backup is megabytes and its write takes a moment.
       const noise = (seed) => {
         const pcm = new Uint8Array(2_000_000);
         let x = seed;
         for (let i = 0; i < pcm.length; i++) {
           x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
           pcm[i] = x & 255;
         }
         return pcm;
       };
       TamblewickDeviceEmulator.installDeviceEmulator(window, {
         model: 'EP-133', serial: 'E2E-KILL-133', latencyMs: 1,
         sounds: [1, 2, 3, 4].map((slot) => ({ slot, pcm: noise(slot * 7919), metadata: { name: 'noise ' + slot } })),
       });`;
    let app: DesktopSession;
    let leftEmpty = false;
    for (let attempt = 0; attempt < 5 && !leftEmpty; attempt++) {
      app = await start(home, env);
      await app.page.setViewport({ width: 1280, height: 900 });
      await acceptWelcomeIfShown(app);
      await app.page.evaluateOnNewDocument(emulator);
      await go(app.page, '/backup-restore');
      await app.page.reload();
      await closeTour(app.page);
      const before = new Set(recordFolders(backups));
      await clickEnabledButton(app.page, 'Backup Device', 60_000);
      for (let looks = 0; looks < 120_000; looks++) {
        const made = recordFolders(backups).find((f) => !before.has(f));
        if (made) {
          await kill(app);
          leftEmpty = !readdirSync(join(backups, made)).includes('backup.bin');
          break;
        }
        await new Promise((r) => setTimeout(r, 1));
      }
      if (running) await kill(app);
    }
    expect(leftEmpty, 'a backup save was cut short before its archive').toBe(true);

    // A split that finishes; the program is killed as soon as it is shown.
    app = await start(home, env);
    await app.page.setViewport({ width: 1280, height: 900 });
    // The start after the kill says the backup was never saved, and its folder is gone.
    await waitText(
      app.page,
      'A device backup being saved when Tamblewick last closed never finished, so it is not in the backup library; its empty folder was removed.',
    );
    expect(
      recordFolders(backups).every((f) => readdirSync(join(backups, f)).includes('backup.bin')),
    ).toBe(true);
    await acceptWelcomeIfShown(app);
    await go(app.page, '/stem-splitter');
    await closeTour(app.page);
    writeFileSync(answers, JSON.stringify([{ dialog: 'open', path: song }]));
    await clickEnabledButton(app.page, 'Browse for an Audio File', 60_000);
    await waitText(app.page, 'Whole track: 3.0s');
    await clickEnabledButton(app.page, 'Extract Stems');
    await until(
      'the split to finish',
      () => app.page.evaluate(() => document.body.innerText.includes('Stems Ready')),
      300_000,
    );
    const [jobId] = readdirSync(jobs);
    await kill(app);

    app = await start(home, env);
    await app.page.setViewport({ width: 1280, height: 900 });
    // Whether the page's own record of the result reached the disk before the kill or not,
    // the kept job folder brings the stems back.
    await until('the kept stems notice', () =>
      app.page.evaluate(() =>
        /“song”.* Its stems are kept until you save or discard them: open Stem Splitter\.|The stems of “song” from your last session are kept until you save or discard them: open Stem Splitter\./.test(
          document.body.innerText,
        ),
      ),
    );
    expect(readdirSync(join(jobs, jobId)).sort()).toEqual([
      'manifest.json',
      'target_0_drums.wav',
      'target_1_bass.wav',
      'target_2_other.wav',
      'target_3_vocals.wav',
    ]);
    await acceptWelcomeIfShown(app);
    await go(app.page, '/stem-splitter');
    await closeTour(app.page);
    await waitText(app.page, 'Stems Ready');
    await app.page.screenshot({ path: join(screenshotDir, 'kill-recovery-stems.png') });
    // Discarded (the splitter asks first: they are not in the library), the job goes.
    await clickEnabledButton(app.page, 'Choose a Different Song');
    await clickEnabledButton(app.page, 'Discard Stems');
    await until('the job to be cleared', async () => !existsSync(join(jobs, jobId)));
    await app.stop();
    running = null;
  }, 900_000);
});
