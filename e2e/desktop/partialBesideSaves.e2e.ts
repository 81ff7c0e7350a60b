// A user's own "<name>.partial" beside a save target in the real program: the file manager's
// samples ZIP saved (its notice naming the file as saved, under another name too), and saved
// where a folder stands in the chosen file's place, and a long save killed part way (the
// temporary the page writes through, as every streamed export does, and a whole-file write,
// as a backup copy does): each leaves the user's file as it was, and the start after the kill
// removes only the program's own temporary and says so.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, describe, expect, it } from 'vitest';
import { bundleForPage } from '../support/bundle';
import {
  acceptWelcome,
  killProgram,
  launchDesktop,
  makeHome,
  startPageWrite,
  type DesktopSession,
} from '../support/desktop';
import { clickButton, clickByLabel, enterSelectMode, until } from '../support/fileManagerPage';
import { waitShown, waitText, watchFor } from '../support/pageActions';

const homes: string[] = [];
let running: DesktopSession | null = null;

afterAll(async () => {
  await running?.stop();
  for (const root of homes) rmSync(root, { recursive: true, force: true });
});

/** The user's own file beside `target`, named as an older save's temporary was. */
function usersPartial(target: string) {
  const path = `${target}.partial`;
  const text = `the user's own ${target}`;
  writeFileSync(path, text);
  return { path, untouched: () => existsSync(path) && readFileSync(path, 'utf8') === text };
}

/** The program's temporaries in a folder: "." + name + ".tw-" + six characters. */
const temporaries = (folder: string) => readdirSync(folder).filter((f) => /\.tw-\w{6}$/.test(f));

const closeTour = async (page: Page) => {
  if (await page.waitForSelector('.driver-popover', { timeout: 3_000 }).catch(() => null))
    await page.keyboard.press('Escape');
};

describe('the samples ZIP beside a user’s own .partial', () => {
  it('is saved, and fails with a folder in its place, leaving the user’s file as it was', async () => {
    const home = makeHome();
    homes.push(home.root);
    const music = join(home.root, 'Music');
    mkdirSync(music);
    const target = join(music, 'samples.zip');
    const blocked = join(music, 'blocked.zip');
    mkdirSync(blocked);
    const beside = [usersPartial(target), usersPartial(blocked)];
    const answers = join(home.root, 'answers.json');
    const app = (running = await launchDesktop({
      home,
      env: { TAMBLEWICK_SCRIPTED_DIALOGS: answers },
    }));
    await app.page.setViewport({ width: 1280, height: 900 });
    await acceptWelcome(app);
    await app.page.evaluateOnNewDocument(
      `${bundleForPage('ui/testing/device-emulator/browserEntry.ts')};
       TamblewickDeviceEmulator.installDeviceEmulator(window, {
         model: 'EP-133', serial: 'E2E-PARTIAL-133', latencyMs: 1,
         sounds: [{ slot: 1, metadata: { name: 'kick' } }, { slot: 3, metadata: { name: 'hat' } }],
       });`,
    );
    await app.page.evaluate(() => (window.location.hash = '#/file-manager'));
    await app.page.reload();
    await closeTour(app.page);
    await until('the rows', () => app.page.$('[data-testid="slot-name-3"]'), 60_000);
    await enterSelectMode(app.page);
    for (const label of ['Select slot 1', 'Select slot 3']) await clickByLabel(app.page, label);

    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: blocked }]));
    await clickButton(app.page, 'Export ZIP');
    await waitText(app.page, 'blocked.zip was not saved');
    await waitText(app.page, `Nothing was changed at ${blocked}.`);
    expect(readdirSync(blocked)).toEqual([]);

    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: target }]));
    await clickButton(app.page, 'Export ZIP');
    await waitText(app.page, '2 samples saved to samples.zip.');
    expect(execFileSync('unzip', ['-Z1', target]).toString().trim().split('\n')).toEqual([
      'kick.wav',
      'hat.wav',
    ]);
    for (const file of beside) expect(file.untouched(), file.path).toBe(true);
    expect(temporaries(music)).toEqual([]);

    // saved under another name than the one offered, in a folder named with spaces and
    // accents: the notice names the file where it now is
    const elsewhere = join(home.root, 'Mes Échantillons', 'ma sélection.zip');
    mkdirSync(join(home.root, 'Mes Échantillons'));
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: elsewhere }]));
    await watchFor(app.page, ['2 samples saved to ma sélection.zip.']);
    await clickButton(app.page, 'Export ZIP');
    await waitShown(app.page, '2 samples saved to ma sélection.zip.');
    expect(execFileSync('unzip', ['-Z1', elsewhere]).toString().trim().split('\n')).toEqual([
      'kick.wav',
      'hat.wav',
    ]);
    await app.stop();
    running = null;
  }, 240_000);
});

type PageWindow = Window & {
  __TAMBLEWICK_HOST__: { invoke(name: string, args?: object): Promise<unknown> };
};

/**
 * Starts a save of `target` as the page's streamed exports make one (a temporary the host
 * makes beside it, written piece by piece), not awaited: it writes until the program ends.
 */
function startStreamedSave(page: Page, target: string): void {
  void page
    .evaluate(async (path: string) => {
      const host = (window as unknown as PageWindow).__TAMBLEWICK_HOST__;
      const made = (await host.invoke('plugin:fs|open', {
        path,
        options: { temporary: true },
      })) as { rid: number };
      const piece = btoa('PK'.repeat(384 * 1024)); // 768 KiB a piece
      for (;;) await host.invoke('plugin:fs|write', { rid: made.rid, data: piece });
    }, target)
    .catch(() => undefined);
}

describe('a save killed part way beside a user’s own .partial', () => {
  it('leaves the user’s file, and the next start removes only the program’s temporary', async () => {
    const home = makeHome();
    homes.push(home.root);
    const music = join(home.root, 'Music');
    mkdirSync(music);
    const streamed = join(music, 'Field Kit.zip');
    const whole = join(music, 'copy.pak');
    const beside = [usersPartial(streamed), usersPartial(whole)];
    const answers = join(home.root, 'answers.json');
    const env = { TAMBLEWICK_SCRIPTED_DIALOGS: answers };

    const name = (path: string) => path.slice(path.lastIndexOf('/') + 1);
    const several = (file: string) =>
      new RegExp(
        `Tamblewick was closed while saving \\d+ files \\([^)]*${file.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}[^)]*\\), so each keeps what it held before \\(a new one was never saved\\); the unfinished copies were removed\\.`,
      );
    const line = (path: string) =>
      `Tamblewick was closed while saving ${name(path)} (in ${music}), so it was never saved; the unfinished copy was removed.`;
    // The start names the save the kill cut short; a write of the program's own records that
    // the same kill cut short is named beside it, in the line for several.
    const toldOf = async (page: Page, path: string) => {
      let seen = '';
      await until(`the start to name ${name(path)}`, async () => {
        seen = await page.evaluate(() => document.body.innerText);
        return seen.includes(line(path)) || several(name(path)).test(seen);
      }).catch((error: unknown) => {
        throw new Error(`${String(error)}; the page said: ${seen.slice(-1500)}`);
      });
    };
    let app: DesktopSession;
    let told: string | null = null; // the save the next start must name
    for (const [target, start] of [
      [streamed, startStreamedSave],
      [whole, (page: Page, path: string) => startPageWrite(page, path, 64)],
    ] as const) {
      // A whole-file write can finish before its kill lands: then it is undone and made again.
      for (let attempt = 0; ; attempt++) {
        app = running = await launchDesktop({ home, env });
        if (told) await toldOf(app.page, told);
        told = null;
        expect(temporaries(music)).toEqual([]);
        // Picked for saving, as the export's save dialog does.
        writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: target }]));
        const picked = await app.page.evaluate(
          (file) =>
            (window as unknown as PageWindow).__TAMBLEWICK_HOST__.invoke('plugin:dialog|save', {
              defaultPath: file,
            }),
          name(target),
        );
        expect(picked).toBe(target);
        start(app.page, target);
        await until('the save under way', () => temporaries(music).length > 0, 60_000, 1);
        await killProgram(app);
        running = null;
        for (const file of beside) expect(file.untouched(), file.path).toBe(true);
        if (temporaries(music).length === 1) break;
        rmSync(target, { force: true });
        expect(attempt, `every save of ${target} finished before its kill`).toBeLessThan(4);
      }
      told = target;
    }

    app = running = await launchDesktop({ home, env });
    await toldOf(app.page, whole);
    expect(temporaries(music)).toEqual([]);
    expect(readdirSync(music).sort()).toEqual(['Field Kit.zip.partial', 'copy.pak.partial']);
    for (const file of beside) expect(file.untouched(), file.path).toBe(true);
    await app.stop();
    running = null;
  }, 300_000);
});
