// The recap's share dialog in the real program: Download goes through the (scripted) save
// dialog and the file service, Copy Image and Copy Caption reach the X clipboard (read back
// with xclip), and the platform share is absent.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { FIXED_CLOCK, seedLibrary } from '../browser/fixtures/insightsLibrary';
import {
  acceptWelcome,
  clickLastButton,
  launchDesktop,
  makeHome,
  waitForProgramText,
  type DesktopSession,
} from '../support/desktop';
import { waitShown, watchFor } from '../support/pageActions';
import { waitFor } from '../support/ports';

let app: DesktopSession;
let answers: string;
let xEnv: Record<string, string> = {};

/** The virtual display the program runs on and its access file, read from its environment. */
function programDisplay(runtimeDir: string): Record<string, string> {
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    let env: string[];
    try {
      env = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
    } catch {
      continue;
    }
    if (!env.includes(`XDG_RUNTIME_DIR=${runtimeDir}`)) continue;
    const value = (name: string) =>
      env.find((e) => e.startsWith(`${name}=`))?.slice(name.length + 1);
    const display = value('DISPLAY');
    if (display) return { DISPLAY: display, XAUTHORITY: value('XAUTHORITY') ?? '' };
  }
  throw new Error('The program has no display');
}

const clipboard = (...args: string[]) =>
  execFileSync('xclip', ['-selection', 'clipboard', '-o', ...args], {
    env: { ...process.env, ...xEnv },
  });

const click = (label: string) => clickLastButton(app.page, label);
const waitForText = (text: string) => waitForProgramText(app, text);

beforeAll(async () => {
  const home = makeHome();
  answers = join(home.root, 'dialog-answers.json');
  app = await launchDesktop({ home, env: { TAMBLEWICK_SCRIPTED_DIALOGS: answers } });
  await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
  await acceptWelcome(app);
  xEnv = programDisplay(home.runtime);
  await app.page.evaluateOnNewDocument(FIXED_CLOCK);
  await app.page.evaluate(() => (window.location.hash = '#/insights'));
  await waitForText('Nothing here yet.');
  await seedLibrary(app.page);
  await app.page.reload();
  await waitForText('Insights is private');
  await click('Got it');
});
afterAll(async () => {
  await app?.stop();
});

describe('sharing a recap card from the desktop program', { timeout: 120_000 }, () => {
  it('saves, copies the image and the caption, and offers no platform share', async () => {
    await click('Open Wrapped');
    await waitForText('Lifetime');
    await app.page.evaluate(() =>
      (document.querySelector('[data-card-index="3"] button') as HTMLButtonElement).click(),
    );
    await waitForText('Caption: Your most-reached effect so far: Reverb. Made with Tamblewick.');
    expect(await app.page.evaluate(() => document.body.innerText.includes('Share...'))).toBe(false);

    const target = join(app.home.root, 'saved-card.png');
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: target }]));
    // the report is a notice that closes after two seconds: watched for from before the click
    await watchFor(app.page, ['PNG saved']);
    await click('Download PNG');
    await waitShown(app.page, 'PNG saved');
    await waitFor(async () => (existsSync(target) ? true : undefined), 60_000, 'the saved card');
    execFileSync('pngcheck', ['-q', target]);
    const request = JSON.parse(readFileSync(`${answers}.log`, 'utf8').trim().split('\n')[0]);
    expect(request.dialog).toBe('save');
    expect(JSON.stringify(request.args)).toContain('top-fx-1x1.png');
    expect(JSON.stringify(request.args)).toContain('PNG Image');

    // a notice that closes after two seconds: watched for from before the click
    await watchFor(app.page, ['Image copied']);
    await click('Copy Image');
    await waitShown(app.page, 'Image copied');
    // The X clipboard changes hands a moment after the page says so: ask until it has.
    await waitFor(
      async () => clipboard('-t', 'TARGETS').toString().includes('image/png') || undefined,
      60_000,
      'a PNG image on the clipboard',
    );
    const copied = join(app.home.root, 'copied.png');
    writeFileSync(copied, clipboard('-t', 'image/png'));
    execFileSync('pngcheck', ['-q', copied]);

    await click('Copy Caption');
    await waitForText('Caption copied');
    // This build has no product address configured, so the caption stands alone.
    expect(clipboard().toString()).toBe(
      'Your most-reached effect so far: Reverb. Made with Tamblewick.',
    );
  });
});
