// The Backup & Restore page in the built UI against the emulated EP-133: a full device backup
// file loaded for restore shows its preview, the restore puts the sample back byte for byte,
// a full backup and the samples export land as files that unzip and Python read back, a
// typed confirmation clears a project, and axe-core finds nothing serious in light and dark.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { zipSync } from 'fflate';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { seriousAxeFindings, switchTheme } from '../support/axe';
import { bundleForPage } from '../support/bundle';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { EXTRA_LARGE_SCALE, setFontScale } from '../support/largeText';
import { emulatorWrites, until } from '../support/pageActions';
import { screenshotDir } from '../support/paths';

const SERIAL = 'E2E-BK-133';
const PCM = Uint8Array.from({ length: 800 }, (_, i) => (i * 13) & 0xff);

let session: BrowserSession;
let emulatorScript = '';

beforeAll(async () => {
  session = await startBrowser();
  emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
  mkdirSync(screenshotDir, { recursive: true });
}, 180_000);

afterAll(async () => {
  await session?.close();
});

/** The page on the emulated device; `faults` go to the emulator first, on a serial of its own. */
async function openPage(page: Page, scheme: 'light' | 'dark', faults: object[] = []) {
  const serial = faults.length > 0 ? `${SERIAL}-FAULTS` : SERIAL;
  await page.evaluateOnNewDocument(
    `${emulatorScript};
     localStorage.setItem('mantine-color-scheme-value', ${JSON.stringify(scheme)});
     const handle = TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: ${JSON.stringify(serial)}, latencyMs: 1,
       sounds: [{ slot: 1, metadata: { name: 'kick' } }, { slot: 4, metadata: { name: 'theirs' } }],
     });
     for (const fault of ${JSON.stringify(faults)}) handle.emulator.addFault(fault);`,
  );
  await page.goto(`${session.server.url}/#/backup-restore`, { waitUntil: 'networkidle0' });
}

const enabledButton = (page: Page, text: string) =>
  page.evaluate(
    (t) =>
      [...document.querySelectorAll('button')].some(
        (b) => (b.textContent ?? '').trim() === t && !b.disabled,
      ),
    text,
  );

/** Clicks a button (not a tab) by its text once it is enabled. */
async function clickButton(page: Page, text: string) {
  await until(`button "${text}"`, () => enabledButton(page, text));
  await page.evaluate((t) => {
    [...document.querySelectorAll('button:not([role="tab"])')]
      .find((b) => (b.textContent ?? '').trim() === t)
      ?.click();
  }, text);
}

async function clickTab(page: Page, text: string) {
  await page.evaluate((t) => {
    [...document.querySelectorAll<HTMLElement>('[role="tab"]')]
      .find((b) => (b.textContent ?? '').trim() === t)
      ?.click();
  }, text);
}

async function typeInto(page: Page, label: string, text: string) {
  const field = await page.waitForSelector(`::-p-aria(${label})`);
  await field!.click({ count: 3 });
  await page.keyboard.press('Backspace');
  await field!.type(text);
}

async function downloaded(dir: string, ending: string): Promise<string> {
  // a full backup reads every sound and project from the device: slow on a busy machine
  const name = await until(
    `a downloaded *${ending}`,
    async () => readdirSync(dir).find((n) => n.endsWith(ending) && !n.endsWith('.crdownload')),
    120_000,
  );
  return join(dir, name);
}

/** Python's own reading of a ZIP: its member names, after a clean testzip. */
function pythonZipNames(path: string): string[] {
  const script =
    'import sys, zipfile, json\n' +
    'z = zipfile.ZipFile(sys.argv[1])\n' +
    'assert z.testzip() is None\n' +
    'assert all(i.compress_type == zipfile.ZIP_DEFLATED for i in z.infolist())\n' +
    'print(json.dumps(z.namelist()))';
  return JSON.parse(execFileSync('python3', ['-c', script, path]).toString()) as string[];
}

const bodyText = (page: Page) => page.evaluate(() => document.body.innerText);

/** The page on the emulated device, connected, saving its downloads in a folder of its own. */
async function connectedPageWithDownloads(prefix: string) {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  const downloads = mkdtempSync(join(tmpdir(), prefix));
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await openPage(page, 'light');
  await until('device connected', () => enabledButton(page, 'Backup Device'), 60_000);
  return { page, errors, downloads };
}

/** Scrolls the page's scrolling area until the element holding this text is in view. */
const showText = (page: Page, text: string) =>
  page.evaluate((t) => {
    const holders = [...document.querySelectorAll('body *')].filter(
      (e) => e.textContent?.trim() === t,
    );
    holders.pop()?.scrollIntoView({ block: 'center' });
  }, text);

async function seriousFindings(page: Page): Promise<string[]> {
  // A notification fading in has text of too little contrast for a moment: check it settled.
  await until('notifications settled', () =>
    page.evaluate(() =>
      [...document.querySelectorAll('.mantine-Notification-root')].every(
        (n) => getComputedStyle(n.parentElement ?? n).opacity === '1',
      ),
    ),
  );
  return seriousAxeFindings(page);
}

/**
 * A full device backup holding slot 4 (taken on the device by another sound) and slot 7; with
 * `lacking`, its manifest also lists slot 9, whose member is not in the archive; with `damaged`,
 * slot 7's bytes are not the ones its recorded checksum was taken from; without `manifest`, its
 * list of contents is gone.
 */
/** A project whose pad A1 plays slot 4, as GNU tar writes it (the device reads such tars). */
function projectTarByTar(): Uint8Array {
  const folder = mkdtempSync(join(tmpdir(), 'project-'));
  mkdirSync(join(folder, 'pads', 'a'), { recursive: true });
  const pad = new Uint8Array(27);
  pad[1] = 4;
  writeFileSync(join(folder, 'pads', 'a', 'p01'), pad);
  return new Uint8Array(execFileSync('tar', ['-cf', '-', '-C', folder, 'pads']));
}

function backupFile({
  lacking = false,
  damaged = false,
  manifest = true,
  project = false,
  model = 'EP-133',
  clapSettings = {} as Record<string, unknown>,
} = {}): string {
  const json = (value: unknown) => new TextEncoder().encode(JSON.stringify(value, null, 2));
  const members: Record<string, Uint8Array> = {
    '/meta.json': json({ device_name: model, generated_at: '2026-12-01T10:00:00.000Z' }),
    '/manifest.json': json({
      version: '1.0.0',
      deviceModel: model,
      deviceSerial: SERIAL,
      timestamp: '2026-12-01T10:00:00.000Z',
      type: 'full',
      sounds: [
        {
          slot: 4,
          filename: '004 snare.wav',
          name: 'snare',
          size: 800,
          metadata: { name: 'snare', channels: 1, samplerate: 46875 },
        },
        {
          slot: 7,
          filename: '007 clap.wav',
          name: 'clap',
          size: 800,
          metadata: {
            name: 'clap',
            channels: 1,
            samplerate: 46875,
            ...(damaged ? { crc: 12345 } : {}),
            ...clapSettings,
          },
        },
        ...(lacking
          ? [{ slot: 9, filename: '009 tom.wav', name: 'tom', size: 800, metadata: null }]
          : []),
      ],
      appVersion: '1.6.0',
      totalSampleSize: 1600,
    }),
    '/sounds/004 snare.pcm': PCM,
    '/sounds/007 clap.pcm': PCM.map((b) => b ^ 0x55),
    ...(project ? { '/projects/P01.tar': projectTarByTar() } : {}),
  };
  if (!manifest) delete members['/manifest.json'];
  const zip = zipSync(members);
  const path = join(mkdtempSync(join(tmpdir(), 'pak-')), 'EP-133_backup.pak');
  writeFileSync(path, zip);
  return path;
}

const emulatorSound = (page: Page, slot: number) =>
  page.evaluate((s) => {
    const node = (
      window as never as {
        __tamblewickDeviceEmulator: {
          emulator: {
            fs: { sound(n: number): { data: Uint8Array; metadata: { name: string } } | undefined };
          };
        };
      }
    ).__tamblewickDeviceEmulator.emulator.fs.sound(s);
    return node ? { data: Array.from(node.data), name: node.metadata.name } : null;
  }, slot);

/** Brings the notice with this title into view, saves the screen and checks it with axe. */
async function lookAt(page: Page, title: string, picture: string) {
  await showText(page, title);
  await page.screenshot({ path: join(screenshotDir, picture), fullPage: true });
  expect(await seriousFindings(page)).toEqual([]);
}

/** Restores the loaded backup and checks that its last line names what it could not bring back. */
async function restorePartly(page: Page, notBroughtBack: string) {
  await clickButton(page, 'Restore Full Device');
  await until(
    'restore done',
    async () => (await bodyText(page)).includes('Partial restore!'),
    60_000,
  );
  expect(await bodyText(page)).toContain(`Not brought back: ${notBroughtBack}`);
}

/** A fresh page on the full-device restore tab with this backup file chosen. */
async function pageWithBackup(scheme: 'light' | 'dark', file: string) {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await openPage(page, scheme);
  await until('device connected', () => enabledButton(page, 'Backup Device'), 60_000);
  await clickTab(page, 'Restore Full Device');
  const input = await page.$('input[type="file"][accept=".pak"]');
  await input!.uploadFile(file);
  return { page, errors };
}

it.each(['light', 'dark'] as const)(
  'loads a backup, previews it and restores it (%s)',
  async (scheme) => {
    const page = await session.newPage();
    const errors = collectPageErrors(page);
    await openPage(page, scheme);
    await until('device connected', () => enabledButton(page, 'Backup Device'), 60_000);
    await page.screenshot({
      path: join(screenshotDir, `backup-restore-${scheme}.png`),
      fullPage: true,
    });
    expect(await seriousFindings(page)).toEqual([]);

    // One device project saved to the library asks for its name and tags first.
    await clickTab(page, 'Single Project');
    await clickButton(page, 'Save to Library');
    await until('the save dialog', () =>
      page.evaluate(() => {
        const modal = document.querySelector('.mantine-Modal-content');
        return (
          !!modal?.textContent?.includes('Save Project to Library') &&
          getComputedStyle(modal).opacity === '1'
        );
      }),
    );
    await page.screenshot({
      path: join(screenshotDir, `backup-restore-save-to-library-${scheme}.png`),
    });
    expect(await seriousFindings(page)).toEqual([]);
    await page.keyboard.press('Escape');
    await until('the save dialog to close', () =>
      page.evaluate(() => !document.querySelector('.mantine-Modal-content')),
    );
    await clickTab(page, 'Full Device');

    await clickTab(page, 'Restore Full Device');
    const input = await page.$('input[type="file"][accept=".pak"]');
    await input!.uploadFile(backupFile());
    await until('preview', async () => (await bodyText(page)).includes('2 samples in backup'));
    const text = await bodyText(page);
    expect(text).toContain('1 new sample to upload');
    expect(text).toContain(
      '1 sample goes to a free slot because its slot holds a different sound.',
    );
    expect(text).toMatch(/Slot 4: theirs/);
    await page.screenshot({
      path: join(screenshotDir, `backup-restore-preview-${scheme}.png`),
      fullPage: true,
    });
    expect(await seriousFindings(page)).toEqual([]);

    await clickButton(page, 'Restore Full Device');
    await until(
      'restore complete',
      async () => (await bodyText(page)).includes('Restore complete!'),
      60_000,
    );
    expect(await enabledButton(page, 'Dismiss')).toBe(true);
    await page.screenshot({
      path: join(screenshotDir, `backup-restore-done-${scheme}.png`),
      fullPage: true,
    });
    expect((await emulatorSound(page, 4))?.name).toBe('theirs');
    expect((await emulatorSound(page, 900))?.data).toEqual(Array.from(PCM));
    expect((await emulatorSound(page, 7))?.data).toEqual(Array.from(PCM.map((b) => b ^ 0x55)));
    expect(errors).toEqual([]);
    await page.close();
  },
  180_000,
);

it('lists the files a backup lacks and restores the rest only once the user agrees', async () => {
  const { page, errors } = await pageWithBackup('light', backupFile({ lacking: true }));
  await until('preview', async () =>
    (await bodyText(page)).includes('Files Missing From This Backup'),
  );
  expect(await bodyText(page)).toContain(
    'This backup lacks the sound for slot 9, which its list of contents names',
  );
  const restoreButtonEnabled = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('button:not([role="tab"])')].some(
        (b) =>
          (b.textContent ?? '').trim() === 'Restore Full Device' &&
          !(b as HTMLButtonElement).disabled,
      ),
    );
  expect(await restoreButtonEnabled()).toBe(false);
  await page.screenshot({
    path: join(screenshotDir, 'backup-restore-missing-files.png'),
    fullPage: true,
  });
  expect(await seriousFindings(page)).toEqual([]);
  const tick = await page.waitForSelector('::-p-aria(Restore the rest without them)');
  await tick!.click();
  await restorePartly(page, 'the sound for slot 9, which the backup lacks');
  expect((await emulatorSound(page, 7))?.data).toEqual(Array.from(PCM.map((b) => b ^ 0x55)));
  expect(await emulatorSound(page, 9)).toBeNull();
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);

it("says before restoring that an older backup's projects and sounds cannot be checked", async () => {
  // This backup's list of contents predates project checksums, and its sounds carry none.
  const { page, errors } = await pageWithBackup('light', backupFile({ project: true }));
  await until('the notice', async () => (await bodyText(page)).includes('Not Checked'));
  expect(await bodyText(page)).toContain(
    'Not checked: this backup holds no checksum recorded on the device for project P01 and the sounds for slots 4 and 7, so a change to their files since they were read from the device would not be noticed.',
  );
  await lookAt(page, 'Not Checked', 'backup-restore-projects-unchecked.png');
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);

it('says before restoring which settings a backup without its list of contents cannot bring back', async () => {
  const { page, errors } = await pageWithBackup('dark', backupFile({ manifest: false }));
  await until('the notice', async () =>
    (await bodyText(page)).includes('Settings Not In This Backup'),
  );
  expect(await bodyText(page)).toContain(
    'The sounds in slots 4, 7 have no settings at all: they come back with the device\'s default settings, and their names lose any "/" or "\\" ("snare/hat" becomes "snarehat").',
  );
  await lookAt(page, 'Settings Not In This Backup', 'backup-restore-no-manifest-dark.png');
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);

it('names a damaged member, writes nothing, and restores everything else once the user confirms', async () => {
  const { page, errors } = await pageWithBackup('light', backupFile({ damaged: true }));
  await until('the refusal', async () => (await bodyText(page)).includes('Damaged Backup'));
  expect(await bodyText(page)).toContain(
    'The backup is damaged: /sounds/007 clap.pcm does not match its checksum. Nothing was written to the device.',
  );
  expect(await emulatorSound(page, 7)).toBeNull();
  await lookAt(page, 'Damaged Backup', 'backup-restore-damaged.png');

  await clickButton(page, 'Restore everything else');
  await until('the confirmation', () =>
    page.evaluate(() => {
      const modal = document.querySelector('.mantine-Modal-content');
      return (
        !!modal?.textContent?.includes('Restore everything else?') &&
        getComputedStyle(modal).opacity === '1'
      );
    }),
  );
  await page.screenshot({ path: join(screenshotDir, 'backup-restore-everything-else.png') });
  expect(await seriousFindings(page)).toEqual([]);
  await page.evaluate(() =>
    [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')]
      .find((b) => (b.textContent ?? '').trim() === 'Restore everything else')
      ?.click(),
  );
  await until('the preview of the rest', async () =>
    (await bodyText(page)).includes('Left Out Of This Restore'),
  );
  expect(await bodyText(page)).toContain(
    'Not restored: the sound for slot 7, whose file in the backup is damaged.',
  );
  expect(await bodyText(page)).toContain('1 samples in backup');
  await lookAt(page, 'Left Out Of This Restore', 'backup-restore-damaged-preview.png');
  await restorePartly(page, 'the sound for slot 7, whose file in the backup is damaged');
  expect((await emulatorSound(page, 900))?.data).toEqual(Array.from(PCM));
  expect(await emulatorSound(page, 7)).toBeNull();
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);

it('writes a full backup and a samples export, and clears a project behind DELETE', async () => {
  const { page, errors, downloads } = await connectedPageWithDownloads('bk-files-');

  await clickButton(page, 'Backup Device');
  const pak = await downloaded(downloads, '_backup.pak');
  expect(execFileSync('unzip', ['-t', pak]).toString()).toContain('No errors detected');
  const members = pythonZipNames(pak);
  expect(members.slice(0, 2)).toEqual(['/meta.json', '/manifest.json']);
  expect(members.filter((m) => m.startsWith('/sounds/'))).toHaveLength(2);
  expect(members.filter((m) => m.startsWith('/projects/'))).toHaveLength(9);

  await clickButton(page, 'Export All Samples');
  const zip = await downloaded(downloads, '_full_sample_export.zip');
  const wavs = pythonZipNames(zip);
  expect(wavs).toHaveLength(2);
  const wavInfo = execFileSync('python3', [
    '-c',
    'import sys, zipfile, wave, io\n' +
      'z = zipfile.ZipFile(sys.argv[1])\n' +
      'for n in sorted(z.namelist()):\n' +
      '  w = wave.open(io.BytesIO(z.read(n)))\n' +
      '  print(n, w.getnchannels(), w.getnframes())',
    zip,
  ])
    .toString()
    .trim()
    .split('\n');
  expect(wavInfo[0]).toMatch(/^001.* 1 \d+$/);

  await clickTab(page, 'Full Device');
  await clickButton(page, 'Clear Project 01');
  await typeInto(page, 'Type DELETE to confirm', 'delete');
  expect(await enabledButton(page, 'Clear Project 01')).toBe(true); // the page's own button
  const confirmEnabled = () =>
    page.evaluate(() =>
      [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')].some(
        (b) => (b.textContent ?? '').trim() === 'Clear Project 01' && !b.disabled,
      ),
    );
  expect(await confirmEnabled()).toBe(false);
  await typeInto(page, 'Type DELETE to confirm', 'DELETE');
  expect(await confirmEnabled()).toBe(true);
  await page.screenshot({ path: join(screenshotDir, 'backup-restore-clear-dialog.png') });
  expect(await seriousFindings(page)).toEqual([]);
  await page.evaluate(() =>
    [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')]
      .find((b) => (b.textContent ?? '').trim() === 'Clear Project 01')
      ?.click(),
  );
  const projectSize = () =>
    page.evaluate(() => {
      const fs = (
        window as never as {
          __tamblewickDeviceEmulator: {
            emulator: { fs: { projectFolder(n: number): { data: Uint8Array } | undefined } };
          };
        }
      ).__tamblewickDeviceEmulator.emulator.fs;
      return fs.projectFolder(1)?.data.length ?? 0;
    });
  await until('project cleared', async () => (await projectSize()) === 51200);
  expect(errors).toEqual([]);
  await page.close();
}, 300_000);

it("Device Info's Back Up Now lands on the device backup and starts it, wherever the page was left", async () => {
  const { page, errors, downloads } = await connectedPageWithDownloads('bk-now-');
  // left at the foot of the page, by its clearing buttons
  await showText(page, 'Factory Reset');
  const backupInView = () =>
    page.evaluate(() => {
      const content = document.querySelector('[data-testid="content"]')!.getBoundingClientRect();
      const card = document
        .querySelector('[data-tour="backup-restore.backup"]')
        ?.getBoundingClientRect();
      return !!card && card.top >= content.top - 1 && card.top < content.bottom - 100;
    });
  expect(await backupInView()).toBe(false);

  await page.evaluate(() => (window.location.hash = '#/device-info'));
  await until('Back Up Now', () => enabledButton(page, 'Back Up Now'), 60_000);
  await clickButton(page, 'Back Up Now');
  await until('the device backup in view', backupInView);
  await page.screenshot({ path: join(screenshotDir, 'backup-restore-back-up-now.png') });
  const pak = await downloaded(downloads, '_backup.pak');
  expect(execFileSync('unzip', ['-t', pak]).toString()).toContain('No errors detected');
  // the address no longer asks for a backup: a reload starts nothing more
  expect(page.url()).toMatch(/#\/backup-restore$/);
  expect(errors).toEqual([]);
  await page.close();
}, 300_000);

it('says which sounds the background cache could not store', async () => {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  // every download of slot 4 arrives with one bit flipped
  await openPage(page, 'light', [
    { when: { command: 5, sub: 3, phase: 0, fileId: 4 }, action: { kind: 'flipBit' }, times: 1e9 },
  ]);
  const text =
    '1 of 2 samples cached. Slot 4 could not be read from the device, so a backup reads it from the device again. If a backup cannot read it either, check the cable.';
  await until(
    'the cache sync names slot 4',
    async () => (await bodyText(page)).includes(text),
    60_000,
  );
  await lookAt(page, 'Some samples are not cached', 'backup-restore-cache-gap.png');
  // the sync's own log line of the failure is the page's only error
  expect(errors).toEqual([
    'console: [SampleCacheSync] Failed to download slot 4: SoundChecksumError: Could not read the sound in slot 4 ("theirs") whole: 3 reads did not match the checksum the device reports for it. Check the cable and try again.',
  ]);
  await page.close();
}, 120_000);

it.each([
  [
    'an EP-133 backup holding a play mode no EP-133 takes',
    { clapSettings: { 'sound.playmode': 'legato', 'envelope.release': 64 } },
    'The backup is damaged: slot 7: play mode "legato" is not one an EP-133 takes (it takes "oneshot" or "key"). Nothing was written to the device.',
    'backup-restore-value-damaged.png',
  ],
  [
    "an EP-40 backup holding the EP-40's looping play mode",
    { model: 'EP-40', clapSettings: { 'sound.playmode': 'loop', 'envelope.release': 15 } },
    'This backup cannot be restored to this EP-133: slot 7: play mode "loop" is not one an EP-133 takes (it takes "oneshot" or "key"). Nothing was changed.',
    'backup-restore-value-refused.png',
  ],
] as const)(
  '%s: the restore writes nothing and says why',
  async (_, options, why, picture) => {
    const { page, errors } = await pageWithBackup('light', backupFile(options));
    const writesBefore = await emulatorWrites(page);
    await until('the reason', async () => (await bodyText(page)).includes(why), 60_000);
    await showText(page, why);
    await page.screenshot({ path: join(screenshotDir, picture), fullPage: true });
    expect(await seriousFindings(page)).toEqual([]);
    expect(await emulatorWrites(page)).toBe(writesBefore);
    expect(await emulatorSound(page, 7)).toBeNull();
    expect(errors).toEqual([]);
    await page.close();
  },
  120_000,
);

it('says what it mended in a sound it restores, readable at Extra Large text in both schemes', async () => {
  const file = backupFile({
    clapSettings: { name: 'cl\u0007ap with a very long name', 'sound.evil': 'x'.repeat(300) },
  });
  const { page, errors } = await pageWithBackup('light', file);
  const mended =
    'Mended for the device: slot 7: key "sound.evil" left out (the EP-133 does not keep it); control characters taken out of the name; name cut to 16 characters ("clap with a very").';
  await until('the mended notice', async () => (await bodyText(page)).includes(mended), 60_000);
  for (const scheme of ['light', 'dark'] as const) {
    await switchTheme(page, 'default', scheme);
    for (const [scale, size] of [
      ['1', 'normal'],
      [EXTRA_LARGE_SCALE, 'xl'],
    ] as const) {
      await setFontScale(page, scale);
      await lookAt(page, 'Mended For The Device', `backup-restore-mended-${scheme}-${size}.png`);
    }
  }
  await setFontScale(page, '1');
  await clickButton(page, 'Restore Full Device');
  await until(
    'restore complete',
    async () => (await bodyText(page)).includes('Restore complete!'),
    60_000,
  );
  // slot 7 was free: the clap lands there under the mended name, without the unknown key
  expect((await emulatorSound(page, 7))?.name).toBe('clap with a very');
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);
