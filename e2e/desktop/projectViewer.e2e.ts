// The project viewer in the real program: a library project (its samples in the library's
// folders on disk) plays into a queued scene at its boundary and Escape stops it; dry and wet
// stems ZIPs and the Live Set ZIP go through the (scripted) save dialog and the file service
// and are read back with the same independent readers as the exports' unit tests (a user's
// own "<name>.partial" beside them untouched, also by a save that fails), and a cancelled
// save leaves the dialog idle without a word.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { bundleForPage, REACT_PROD } from '../support/bundle';
import {
  acceptWelcome,
  clickLastButton,
  launchDesktop,
  makeHome,
  waitForProgramText,
  type DesktopSession,
} from '../support/desktop';
import { waitFor } from '../support/ports';
import {
  PROTECTED_PEAK,
  readLiveSetZip,
  readStemsZip,
} from '../../ui/project-viewer/testing/exportReaders';

// 240 BPM: scene 1 (2 bars) lasts 2 s, scene 2 (1 bar) 1 s. The master effect is a reverb
// (a wet export adds its 4 s tail) that groups A and B send to.
const BPM = 240;
const STEMS = ['Mix.wav', 'Group_A.wav', 'Group_B.wav'];

let app: DesktopSession;
let answers: string;

const waitForText = (text: string, timeout = 60_000) => waitForProgramText(app, text, timeout);
const click = (label: string) => clickLastButton(app.page, label, 60_000);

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
    60_000,
    'the save dialog',
  );
  // idle again: the export button is usable and no outcome or error is shown
  await app.page.waitForFunction(
    (l) =>
      [...document.querySelectorAll('[role="dialog"] button')].some(
        (b) => b.textContent?.trim() === l && !(b as HTMLButtonElement).disabled,
      ),
    { timeout: 60_000 },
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
          ViewerFixtures: {
            addLibraryProject(n: string, b: number, reverb: boolean): Promise<string>;
          };
        }
      ).ViewerFixtures.addLibraryProject('Desk Beat', bpm, true),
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

describe('the project viewer in the desktop program', { timeout: 180_000 }, () => {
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
      timeout: 60_000,
    });
    await app.page.waitForFunction(
      (n) => (window as never as { __voiceStarts: number[] }).__voiceStarts.length > n,
      { timeout: 60_000 },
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
    // The user's own files named as an older save's temporary was, beside a folder in the
    // chosen file's place and beside the file saved: never touched.
    const blocked = join(app.home.root, 'blocked-stems.zip');
    mkdirSync(blocked);
    for (const path of [blocked, target]) writeFileSync(`${path}.partial`, `mine: ${path}`);
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: blocked }]));
    await click('Export Stems');
    await waitForText('blocked-stems.zip was not saved');
    await waitForText(`Nothing was changed at ${blocked}.`);
    expect(readdirSync(blocked)).toEqual([]);

    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: target }]));
    await click('Export Stems');
    await waitForText('Export complete.');
    await waitFor(async () => (existsSync(target) ? true : undefined), 60_000, 'the stems ZIP');
    for (const path of [blocked, target])
      expect(readFileSync(`${path}.partial`, 'utf8')).toBe(`mine: ${path}`);
    expect(readdirSync(app.home.root).filter((f) => f.includes('.tw-'))).toEqual([]);
    // before the dialog closes itself
    await closeDialog();
    // three bars at 240 BPM, dry: exactly 3 s at 44.1 kHz, stereo 16-bit, stored entries
    const { listing, wav } = readStemsZip(target);
    expect(listing.map(([name, method]) => [name, method])).toEqual(STEMS.map((n) => [n, 0]));
    for (const name of STEMS) {
      const stem = wav(name);
      expect(stem, name).toMatchObject({ rate: 44100, channels: 2, bits: 16, frames: 132300 });
      expect(stem.peak, name).toBeGreaterThan(0.1);
      expect(stem.peak, name).toBeLessThanOrEqual(PROTECTED_PEAK);
    }
  });

  it('saves a wet stems ZIP: the reverb rings on for its tail and the mix keeps under −0.1 dBFS', async () => {
    const target = join(app.home.root, 'saved-stems-wet.zip');
    await click('Export Stems');
    await waitForText('Include Master Effect (wet)');
    await app.page.evaluate(() =>
      [...document.querySelectorAll<HTMLInputElement>('[role="dialog"] input[type="checkbox"]')]
        .find((input) => input.labels?.[0]?.textContent?.includes('Include Master Effect'))
        ?.click(),
    );
    await waitForText('Effects are software approximations');
    writeFileSync(answers, JSON.stringify([{ dialog: 'save', path: target }]));
    await click('Export Stems');
    await waitForText('Export complete.');
    await waitFor(async () => (existsSync(target) ? true : undefined), 60_000, 'the wet ZIP');
    await closeDialog();
    expect(JSON.stringify(saveRequests().at(-1)?.args)).toContain('Desk_Beat_stems_wet.zip');
    const { listing, wav } = readStemsZip(target);
    expect(listing.map(([name]) => name)).toEqual(STEMS);
    // 3 s of scenes and the reverb's 4 s tail, which still sounds after the last scene
    const stems = STEMS.map((name) => wav(name));
    stems.forEach((stem, k) => {
      expect(stem, STEMS[k]).toMatchObject({ rate: 44100, channels: 2, frames: 7 * 44100 });
      expect(wav(STEMS[k], 3).peak, STEMS[k]).toBeGreaterThan(1e-3);
    });
    // both groups hit together at tick 0, so the mix clips before protection brings it to
    // −0.1 dBFS
    expect(stems[0].peak).toBeLessThanOrEqual(PROTECTED_PEAK);
    expect(stems[0].peak).toBeGreaterThan(0.98);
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
    await waitFor(async () => (existsSync(target) ? true : undefined), 60_000, 'the Live Set ZIP');
    const { report, samples } = readLiveSetZip(target, 'Desk_Beat');
    // one 16-bit WAV per sound, the real audio (0.4 s and 1.5 s), not silent stand-ins
    expect(
      Object.entries(samples).map(([name, w]) => [name, w.bits, Number(w.seconds.toFixed(2))]),
    ).toEqual([
      ['1 kick_tone.wav', 16, 0.4],
      ['3 loop_tone.wav', 16, 1.5],
    ]);
    expect(report).toMatchObject({
      entries: [
        'Desk_Beat/',
        'Desk_Beat/Desk_Beat.als',
        'Desk_Beat/Ableton Project Info/',
        'Desk_Beat/Ableton Project Info/AbletonProjectInfo.cfg',
        'Desk_Beat/Ableton Project Info/tamblewick.json',
        'Desk_Beat/Samples/',
        'Desk_Beat/Samples/Imported/',
        'Desk_Beat/Samples/Imported/1 kick_tone.wav',
        'Desk_Beat/Samples/Imported/3 loop_tone.wav',
      ],
      deflated: true,
      // groups A (pads 1, 2, 5) and B (pad 1); two scenes fill the minimum of eight
      groupTracks: 2,
      midiTracks: 2,
      drumBranches: [3, 1],
      scenes: ['S.01', 'S.02', 'S.03', 'S.04', 'S.05', 'S.06', 'S.07', 'S.08'],
      pointeesUnique: true,
      pointeeMin: 16384,
      pointeeBelowNext: true,
      samplePaths: 4,
      samplePathsInZip: true,
      stubBytes: [],
      stubbed: [false, false, false, false],
      sidecarKeys: [
        'schemaVersion',
        'producer',
        'exportedAt',
        'projectName',
        'bpm',
        'deviceModel',
        'sceneCount',
        'groupMixer',
        'pads',
        'missingSounds',
      ],
    });
    await closeDialog();
    expect(readdirSync(app.home.root)).toEqual(
      expect.arrayContaining(['saved-stems.zip', 'saved-stems-wet.zip', 'saved-live-set.zip']),
    );
  });
});
