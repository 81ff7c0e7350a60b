// A first start of the real program with empty folders: the window has the system's
// frame, the page knows its platform, the licence list loads from inside the program,
// the scripted dialogs answer, and the native log records no error.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  acceptWelcome,
  invokeInPage,
  launchDesktop,
  makeHome,
  type DesktopSession,
} from '../support/desktop';
import { waitFor } from '../support/ports';

const appFolder = 'studio.velloran.tamblewick';
// The page's line once its start-up work (migration, sweeps, old sessions) has settled.
const SETTLED = '[Startup] Start-up work settled';

describe('a first start of the desktop program', { timeout: 120_000 }, () => {
  let app: DesktopSession;
  let answers: string;

  beforeAll(async () => {
    const home = makeHome();
    // An older build saved the window frameless; the frame must survive that.
    const stateDir = join(home.data, appFolder);
    mkdirSync(stateDir, { recursive: true });
    writeFileSync(
      join(stateDir, '.window-state.json'),
      JSON.stringify({
        main: {
          width: 1200,
          height: 700,
          x: 0,
          y: 0,
          maximized: false,
          fullscreen: false,
          decorated: false,
        },
      }),
    );
    answers = join(home.root, 'dialog-answers.json');
    app = await launchDesktop({
      home,
      env: { TAMBLEWICK_SCRIPTED_DIALOGS: answers },
    });
    await app.page.waitForSelector('[data-testid="content"]', {
      timeout: 60_000,
    });
    await acceptWelcome(app);
  });
  afterAll(async () => {
    await app?.stop();
  });

  it('opens a window with the system frame, whatever was saved, and tells the page its platform', async () => {
    expect(await invokeInPage(app.page, 'plugin:window|is_decorated')).toBe(true);
    expect(
      await app.page.evaluate(
        () => (window as { __TAMBLEWICK_PLATFORM__?: string }).__TAMBLEWICK_PLATFORM__,
      ),
    ).toBe('linux');
    expect(await invokeInPage(app.page, 'plugin:os|platform')).toBe('linux');
  });

  it('says so on Device Info when the computer has no MIDI at all', async () => {
    // Containers and CI machines usually lack the ALSA sequencer; with one, there is nothing to say.
    if (existsSync('/dev/snd/seq')) return;
    // The program opens on Device Info.
    await app.page.waitForFunction(
      () => document.body.innerText.includes('MIDI is not available on this computer'),
      { timeout: 20_000 },
    );
    // A welcome tour that came up late would cover the next pages.
    await app.page.keyboard.press('Escape');
  });

  it('lists the open-source packages in the licence dialog', async () => {
    await app.page.evaluate(() => (window.location.hash = '#/settings?tab=about'));
    await app.page.waitForFunction(
      () => {
        const button = Array.from(document.querySelectorAll('button')).find(
          (b) => b.textContent?.trim() === 'Open Source Licences',
        );
        button?.click();
        return !!button;
      },
      { timeout: 60_000 },
    );
    await app.page.waitForFunction(
      () => (document.querySelector('[data-testid="licence-rows"]')?.children.length ?? 0) > 20,
      { timeout: 60_000 },
    );
    const rows = await app.page.$eval(
      '[data-testid="licence-rows"]',
      (el) => (el as HTMLElement).innerText,
    );
    expect(rows).toContain('react');
    expect(rows).not.toContain('Could not load the licence list');
    await app.page.keyboard.press('Escape');
  });

  it('answers a save dialog from the script and lets the page write the chosen file', async () => {
    mkdirSync(join(app.home.root, 'chosen'));
    const chosen = join(app.home.root, 'chosen', 'report.txt');
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: chosen }]));
    const picked = await invokeInPage(app.page, 'plugin:dialog|save', {
      defaultPath: 'report.txt',
    });
    expect(picked).toBe(chosen);
    // The pick joins the file scope exactly as a real one does.
    await invokeInPage(app.page, 'plugin:fs|write_text_file', {
      path: chosen,
      data: 'hello',
    });
    expect(readFileSync(chosen, 'utf8')).toBe('hello');
    const request = JSON.parse(readFileSync(`${answers}.log`, 'utf8').trim().split('\n').pop()!);
    expect(request).toEqual({
      dialog: 'save',
      args: { defaultPath: 'report.txt' },
    });
    // With the queue used up the next dialog is cancelled rather than left open.
    expect(await invokeInPage(app.page, 'plugin:dialog|save', {})).toBeNull();
    expect(
      await invokeInPage(app.page, 'plugin:dialog|message', {
        message: 'Sure?',
      }),
    ).toBe(false);
  });

  it('exports a support ZIP that names the platform, through the save dialog', async () => {
    mkdirSync(join(app.home.root, 'chosen'), { recursive: true });
    const target = join(app.home.root, 'chosen', 'support.zip');
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: target }]));
    await app.page.evaluate(() => (window.location.hash = '#/settings?tab=help'));
    await app.page.waitForSelector('button[aria-label="Export diagnostic logs"]', {
      timeout: 60_000,
    });
    // Clicked in the page rather than at the button's place on the screen: while the tab's
    // content is still settling, a click at its first position can land beside it.
    await app.page.$eval('button[aria-label="Export diagnostic logs"]', (button) =>
      (button as HTMLButtonElement).click(),
    );
    await waitFor(async () => (existsSync(target) ? true : undefined), 60_000, 'support.zip');
    // Read back with Python's zipfile rather than the library that wrote it.
    const info = execFileSync('/usr/bin/python3', [
      '-c',
      'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; print(z.read("support-info.txt").decode())',
      target,
    ]).toString();
    expect(info).toContain('Platform: linux');
    expect(info).not.toMatch(/^(Platform|OS Version|Architecture): unknown/im);
  });

  it('writes no error to session.log during start-up', async () => {
    const logFile = join(app.home.data, appFolder, 'logs', 'session.log');
    // The page forwards its lines in order as it goes, and says when its start-up work has
    // settled: once that line is in the file, every line of the start-up is.
    const settled = () => existsSync(logFile) && readFileSync(logFile, 'utf8').includes(SETTLED);
    await waitFor(async () => (settled() ? true : undefined), 60_000, 'the start-up to settle');
    const text = readFileSync(logFile, 'utf8');
    expect(text).toContain('[INFO]');
    const errors = text.split('\n').filter((line) => line.includes('[ERROR]'));
    expect(errors).toEqual([]);
  });
});
