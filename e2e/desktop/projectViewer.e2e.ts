// The project viewer in the real program: a library project (its samples in the library's
// folders on disk) plays into a queued scene at its boundary and Escape stops it; the stems ZIP and
// the Live Set ZIP go through the (scripted) save dialog and the file service and are read
// back with Python, and a cancelled save leaves the dialog idle without a word.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { bundleForPage, REACT_PROD } from '../support/bundle';
import { acceptWelcome, launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { waitFor } from '../support/ports';

// 240 BPM: scene 1 (2 bars) lasts 2 s, scene 2 (1 bar) 1 s.
const BPM = 240;

let app: DesktopSession;
let answers: string;

const bodyText = () => app.page.evaluate(() => document.body.textContent ?? '');

async function waitForText(text: string, timeout = 15_000) {
  try {
    await app.page.waitForFunction(
      (t) => document.body.textContent?.includes(t),
      { timeout },
      text,
    );
  } catch (error) {
    const shown = (await bodyText()).slice(-600);
    throw new Error(
      `"${text}" did not appear; the page ends with: ${shown}\nprogram log: ${app.output().slice(-1500)}`,
      { cause: error },
    );
  }
}

/** Clicks the last enabled button named `label` (a dialog's button comes after the page's). */
async function click(label: string) {
  await app.page.waitForFunction(
    (l) =>
      [...document.querySelectorAll('button')].some(
        (b) => b.textContent?.trim() === l && !(b as HTMLButtonElement).disabled,
      ),
    { timeout: 15_000 },
    label,
  );
  await app.page.evaluate((l) => {
    const buttons = [...document.querySelectorAll('button')].filter(
      (b) => b.textContent?.trim() === l && !(b as HTMLButtonElement).disabled,
    );
    (buttons[buttons.length - 1] as HTMLButtonElement).click();
  }, label);
}

async function closeDialog() {
  await click('Close');
  await app.page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
}

const saveRequests = () =>
  existsSync(`${answers}.log`)
    ? readFileSync(`${answers}.log`, 'utf8')
        .trim()
        .split('\n')
        .map((line) => JSON.parse(line) as { dialog: string; args: unknown })
    : [];

/** A cancelled save: the dialog returns to idle with no message and nothing is written. */
async function cancelledSave(exportLabel: string, notice: string, quietTexts: string[]) {
  const before = saveRequests().length;
  writeFileSync(answers, JSON.stringify([{ dialog: 'save', cancel: true }]));
  await click(exportLabel);
  await waitFor(
    async () => (saveRequests().length > before ? true : undefined),
    15_000,
    'the save dialog',
  );
  // idle again: the export button is usable and no outcome or error is shown
  await app.page.waitForFunction(
    (l) =>
      [...document.querySelectorAll('[role="dialog"] button')].some(
        (b) => b.textContent?.trim() === l && !(b as HTMLButtonElement).disabled,
      ),
    { timeout: 15_000 },
    exportLabel,
  );
  const dialog = await app.page.$eval('[role="dialog"]', (d) => d.textContent ?? '');
  for (const text of quietTexts) expect(dialog).not.toContain(text);
  // no error text: the only alert is the dialog's standing notice
  const alerts = await app.page.$$eval('[role="dialog"] [role="alert"]', (list) =>
    list.map((a) => a.textContent ?? ''),
  );
  expect(alerts.map((a) => a.includes(notice))).toEqual([true]);
}

/** Python's zipfile, wave and gzip on a saved ZIP: entries, methods and WAV formats. */
function readZip(path: string) {
  const script = `
import gzip, io, json, sys, wave, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
out = []
for info in z.infolist():
    entry = {"name": info.filename, "method": info.compress_type}
    if info.filename.endswith(".wav"):
        with wave.open(io.BytesIO(z.read(info))) as w:
            entry["wav"] = [w.getnchannels(), w.getsampwidth() * 8, w.getframerate(), w.getnframes()]
    elif info.filename.endswith(".als"):
        entry["als"] = gzip.decompress(z.read(info))[:200].decode("utf-8")
    elif info.filename.endswith(".json"):
        entry["json"] = list(json.loads(z.read(info)).keys())
    out.append(entry)
print(json.dumps(out))
`;
  return JSON.parse(execFileSync('python3', ['-c', script, path], { encoding: 'utf8' })) as {
    name: string;
    method: number;
    wav?: [number, number, number, number];
    als?: string;
    json?: string[];
  }[];
}

beforeAll(async () => {
  const home = makeHome();
  answers = join(home.root, 'dialog-answers.json');
  writeFileSync(answers, '[]');
  app = await launchDesktop({ home, env: { TAMBLEWICK_SCRIPTED_DIALOGS: answers } });
  await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
  await acceptWelcome(app);
  // the library record is made through the page's own library code, so its samples are
  // written to the library's folders by the real file service
  await app.page.evaluate(bundleForPage('e2e/browser/fixtures/viewerFixtures.ts', REACT_PROD));
  const id = await app.page.evaluate(
    (bpm) =>
      (
        window as never as {
          ViewerFixtures: { addLibraryProject(n: string, b: number): Promise<string> };
        }
      ).ViewerFixtures.addLibraryProject('Desk Beat', bpm),
    BPM,
  );
  // every voice the player starts on the live audio context, counted from here on
  await app.page.evaluate(() => {
    localStorage.setItem('tw-tm:timeline-fidelity-banner-dismissed', '1');
    const starts: number[] = [];
    (window as never as { __voiceStarts: number[] }).__voiceStarts = starts;
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (this: AudioBufferSourceNode, ...args) {
      if (this.context instanceof AudioContext) starts.push(args[0] ?? 0);
      return start.apply(this, args);
    };
  });
  await app.page.evaluate(
    (i) => (window.location.hash = `#/project-viewer?libraryProjectId=${i}`),
    id,
  );
  await waitForText('Viewing "Desk Beat" from your local library (no device required)', 30_000);
}, 90_000);

afterAll(async () => {
  await app?.stop();
});

describe('the project viewer in the desktop program', { timeout: 60_000 }, () => {
  it('keeps the library project’s samples on disk and plays into a queued scene at the boundary until Escape', async () => {
    const wavs = execFileSync(
      'find',
      [app.home.root, '-path', '*project-library*', '-name', '*.wav'],
      {
        encoding: 'utf8',
      },
    )
      .trim()
      .split('\n')
      .filter(Boolean);
    expect(wavs.length).toBe(2);
    await waitForText('3/12 pads');

    await app.page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('[role="tab"]')]
        .find((t) => t.textContent?.trim() === 'Timeline')
        ?.click(),
    );
    await app.page.waitForSelector('[data-pattern-block="a-0"]');
    await app.page.$eval('button[aria-label="Play project"]', (b) => (b as HTMLElement).click());
    await waitForText('Playing');
    await app.page.waitForSelector('[data-scene-label="1"][aria-current="true"]');
    const startedInScene1 = await app.page.evaluate(
      () => (window as never as { __voiceStarts: number[] }).__voiceStarts.length,
    );
    expect(startedInScene1).toBeGreaterThan(0);
    // a scene repeats until another is chosen: scene 2, queued now, takes over at the
    // boundary 2 s in and its voices are scheduled then
    await app.page.$eval('[data-scene-label="2"]', (b) => (b as HTMLElement).click());
    await app.page.waitForSelector('[data-scene-label="2"][aria-current="true"]', {
      timeout: 10_000,
    });
    await app.page.waitForFunction(
      (n) => (window as never as { __voiceStarts: number[] }).__voiceStarts.length > n,
      { timeout: 5_000 },
      startedInScene1,
    );
    await app.page.keyboard.press('Escape');
    await app.page.waitForFunction(
      () => !document.querySelector('[data-testid="transport-status"]'),
    );
    expect(
      await app.page.$eval('button[aria-label="Stop"]', (b) => (b as HTMLButtonElement).disabled),
    ).toBe(true);
  });

  it('saves the stems ZIP through the save dialog, after a cancelled save that says nothing', async () => {
    await click('Export Stems');
    await waitForText('Include full mix bounce');
    await cancelledSave('Export Stems', 'Heads up', ['Export complete.', 'Saving...']);
    expect(saveRequests().at(-1)?.dialog).toBe('save');
    expect(JSON.stringify(saveRequests().at(-1)?.args)).toContain('Desk_Beat_stems_dry.zip');

    const target = join(app.home.root, 'saved-stems.zip');
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: target }]));
    await click('Export Stems');
    await waitForText('Export complete.');
    await waitFor(async () => (existsSync(target) ? true : undefined), 10_000, 'the stems ZIP');
    // three bars at 240 BPM, dry: exactly 3 s at 44.1 kHz, stereo 16-bit, stored entries
    const threeSeconds = [2, 16, 44100, 132300];
    expect(readZip(target)).toEqual([
      { name: 'Mix.wav', method: 0, wav: threeSeconds },
      { name: 'Group_A.wav', method: 0, wav: threeSeconds },
      { name: 'Group_B.wav', method: 0, wav: threeSeconds },
    ]);
    await closeDialog();
  });

  it('saves the Live Set ZIP through the save dialog, after a cancelled save that says nothing', async () => {
    await click('Export to Ableton');
    await waitForText('Preview Export, Some Features Deferred');
    await cancelledSave('Export to Ableton', 'Preview Export', ['Export complete.']);
    expect(JSON.stringify(saveRequests().at(-1)?.args)).toContain('_Ableton.zip');

    const target = join(app.home.root, 'saved-live-set.zip');
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: target }]));
    await click('Export to Ableton');
    await waitForText('Export complete. Wrote');
    await waitFor(async () => (existsSync(target) ? true : undefined), 10_000, 'the Live Set ZIP');
    const entries = readZip(target);
    const als = entries.find((e) => e.name.endsWith('.als'));
    expect(als?.method).toBe(8);
    expect(als?.als).toMatch(/^<\?xml[^>]*\?>\s*<Ableton /);
    const samples = entries.filter((e) => e.wav);
    expect(samples.length).toBeGreaterThan(0);
    for (const sample of samples) expect(sample.wav?.[1]).toBe(16);
    expect(entries.find((e) => e.name.endsWith('tamblewick.json'))?.json).toBeTruthy();
    expect(entries.some((e) => e.name.endsWith('/'))).toBe(true);
    await closeDialog();
    expect(readdirSync(app.home.root)).toEqual(
      expect.arrayContaining(['saved-stems.zip', 'saved-live-set.zip']),
    );
  });
});
