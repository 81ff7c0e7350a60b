// The sample editor in the real program: three WAVs through the page's file chooser, then a
// 2x Speed 24-bit multisample saved through the host's save dialog (scripted) and written by
// the host's file service; Python's wave module and soxi read the file back.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { acceptWelcome, launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { chooseOption, clickLabel, clickNamed, rowNames, waitRows } from '../support/editorScreen';
import { bodyText, until, waitText } from '../support/pageActions';
import { writeTones } from '../support/wavFixture';

describe('the sample editor in the desktop program', { timeout: 90_000 }, () => {
  let app: DesktopSession;
  let answers: string;

  beforeAll(async () => {
    const home = makeHome();
    answers = join(home.root, 'dialog-answers.json');
    app = await launchDesktop({ home, env: { TAMBLEWICK_SCRIPTED_DIALOGS: answers } });
    await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
    await acceptWelcome(app);
  });
  afterAll(async () => {
    await app?.stop();
  });

  it('saves a 2x Speed 24-bit multisample through the save dialog as a 44,100 Hz 24-bit file', async () => {
    const { page } = app;
    const inputs = join(app.home.root, 'inputs');
    mkdirSync(inputs);
    const files = writeTones(inputs, [220, 440, 880]);

    await page.evaluate(() => (window.location.hash = '#/sample-editor'));
    await waitText(page, 'Editor Mode');
    await clickLabel(page, 'Multisample');
    await waitText(page, 'No samples loaded');
    // "Add Samples" is the page's own file chooser in the program as well.
    const input = await until('file input', () => page.$('input[type=file][multiple]'));
    await input.uploadFile(...files);
    await waitRows(page, 3);
    const loaded = await rowNames(page);
    expect([...loaded].sort()).toEqual(['tone1.wav', 'tone2.wav', 'tone3.wav']);
    // The document takes the first loaded file's name (the list keeps load order).
    const saveName = loaded[0];

    // Exported at 22,050 Hz and played at double speed, the file holds 44,100 Hz audio.
    await clickLabel(page, '2x Speed (40s max)');
    await chooseOption(page, 'Sample Rate', '22.05 kHz');
    await chooseOption(page, 'Bit Depth', '24-bit');
    await waitText(page, '(raw: 3.00s at 2x speed)');

    const target = join(app.home.root, 'saved', 'kit.wav');
    mkdirSync(join(app.home.root, 'saved'));
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: target }]));
    await clickNamed(page, 'Save Sample');
    // The notice names the file as saved, not the name the dialog offered.
    await waitText(page, 'Successfully saved kit.wav');
    expect(existsSync(target)).toBe(true);

    const request = JSON.parse(readFileSync(`${answers}.log`, 'utf8').trim().split('\n').pop()!);
    expect(request.dialog).toBe('save');
    expect(request.args).toMatchObject({ title: 'Save Sample', defaultPath: saveName });

    const info = execFileSync('/usr/bin/python3', [
      '-c',
      'import sys,wave; w=wave.open(sys.argv[1]); print(w.getframerate(), w.getsampwidth()*8, w.getnchannels(), w.getnframes())',
      target,
    ])
      .toString()
      .trim()
      .split(' ')
      .map(Number);
    expect(info.slice(0, 3)).toEqual([44100, 24, 1]);
    // Three 1 s samples at 22,050 Hz, with their guards: about 66,150 frames, not 132,300.
    expect(info[3]).toBeGreaterThan(60_000);
    expect(info[3]).toBeLessThan(75_000);
    expect(execFileSync('soxi', ['-r', target]).toString().trim()).toBe('44100');
    expect(execFileSync('soxi', ['-b', target]).toString().trim()).toBe('24');
    expect(await bodyText(page)).not.toContain('Save failed');
  });
});
