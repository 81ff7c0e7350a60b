// The batch processor in the real program: "Export ZIP" goes through the host's save dialog
// (scripted) and file service. A cancelled save writes and announces nothing; a saved ZIP
// passes `unzip -t` and Python's zipfile and wave read every entry at the batch's output format.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { acceptWelcome, launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { waitShown, watchFor } from '../support/pageActions';
import { monoWav16 } from '../support/wavFixture';

/** A quarter-second sine at `hz`, 44.1 kHz mono. */
const tone = (hz: number) =>
  monoWav16(11025, (i) => Math.round(9000 * Math.sin((2 * Math.PI * hz * i) / 44100)));

describe('batch ZIP export in the real program', () => {
  let app: DesktopSession;
  const home = makeHome();
  const input = join(home.root, 'in');
  const out = join(home.root, 'out');
  const zipPath = join(out, 'Drums.zip');
  const answers = join(home.root, 'dialog-answers.json');
  const answer = (...list: object[]) => writeFileSync(answers, JSON.stringify(list));
  const requests = () =>
    existsSync(`${answers}.log`)
      ? readFileSync(`${answers}.log`, 'utf8')
          .trim()
          .split('\n')
          .filter(Boolean)
          .map((line) => JSON.parse(line) as { dialog: string; args: Record<string, unknown> })
      : [];
  const text = () => app.page.evaluate(() => document.body.innerText);
  const waitText = (wanted: string, timeout = 20_000) =>
    app.page.waitForFunction((t) => document.body.innerText.includes(t), { timeout }, wanted);
  const exportZip = () =>
    app.page.waitForFunction(
      () => {
        const button = Array.from(document.querySelectorAll('button')).find(
          (b) => b.textContent?.trim() === 'Export ZIP' && !b.disabled,
        );
        button?.click();
        return !!button;
      },
      { timeout: 60_000 },
    );

  beforeAll(async () => {
    mkdirSync(input);
    mkdirSync(out);
    writeFileSync(join(input, 'kick.wav'), tone(60));
    writeFileSync(join(input, 'snare.wav'), tone(200));
    answer();
    app = await launchDesktop({ home, env: { TAMBLEWICK_SCRIPTED_DIALOGS: answers } });
    await app.page.setViewport({ width: 1280, height: 860 });
    await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
    await acceptWelcome(app);
    await app.page.evaluate(() => {
      localStorage.setItem('tour_seen:batch-processor', 'true');
      window.location.hash = '#/batch-processor';
    });
    await waitText('Drop audio files here');
    const picker = await app.page.waitForSelector('input[aria-label="Choose audio files"]');
    await picker!.uploadFile(join(input, 'kick.wav'), join(input, 'snare.wav'));
    await waitText('Total: 2 files');
  }, 120_000);

  afterAll(async () => {
    await app?.stop();
    rmSync(home.root, { recursive: true, force: true });
  });

  it('writes and announces nothing when the save dialog is cancelled', async () => {
    answer();
    await exportZip();
    await waitText('2 of 2 files processed successfully');
    const [request] = requests();
    expect(request).toMatchObject({
      dialog: 'save',
      args: {
        defaultPath: 'Batch Processed.zip',
        filters: [{ name: 'ZIP Archive', extensions: ['zip'] }],
      },
    });
    const shown = await text();
    expect(shown).not.toContain('Export Complete');
    expect(shown).not.toContain('Export Failed');
    expect(readdirSync(out)).toEqual([]);
  });

  it('saves the ZIP where the dialog says, readable by unzip and Python', async () => {
    answer({ dialog: 'save', path: zipPath });
    // the report is a notice that closes itself: watched for from before the export
    await watchFor(app.page, ['Export Complete', '2 files saved to Drums.zip']);
    await exportZip();
    await waitShown(app.page, 'Export Complete');
    await waitShown(app.page, '2 files saved to Drums.zip');
    expect(requests()).toHaveLength(2);

    execFileSync('unzip', ['-tq', zipPath]);
    const read = execFileSync('python3', [
      '-c',
      [
        'import json, sys, wave, zipfile',
        'z = zipfile.ZipFile(sys.argv[1])',
        'out = []',
        'for n in z.namelist():',
        '    w = wave.open(z.open(n))',
        '    out.append([n, w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes()])',
        'print(json.dumps(out))',
      ].join('\n'),
      zipPath,
    ]).toString();
    const entries = JSON.parse(read) as [string, number, number, number, number][];
    expect(entries.map(([name, rate, channels, width]) => [name, rate, channels, width])).toEqual([
      ['kick.wav', 22050, 1, 2],
      ['snare.wav', 22050, 1, 2],
    ]);
    // A quarter second at 22,050 Hz, less what the silence trim may take from the ends.
    for (const [name, , , , frames] of entries) {
      expect(frames, name).toBeGreaterThan(5000);
      expect(frames, name).toBeLessThanOrEqual(5513);
    }
  });
});
