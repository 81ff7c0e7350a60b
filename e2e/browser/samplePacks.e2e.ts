// The Sample Packs page in the built UI against the emulated EP-133: the empty page, packs
// read from the library with their tags, select mode, a push of five samples from slot 997
// (three land as 16-bit sounds, two are past the last slot: a partial push, not a success, that
// offers the free slots), the same push again onto the now occupied slots, taking the free slots
// it offers, a default push onto twelve full slots, two quick Duplicate clicks making one copy,
// the job bar gone in the commit that says a push is done, and axe in light and dark;
// the phone layout (list above details, larger touch controls) driven by taps; an MP3 and an AIFF made with Debian's ffmpeg converted as a pack import does; and a pack record that does not fit, named under Records Left Out and deleted.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { KnownDevices, type ElementHandle, type Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { bundleForPage, REACT_PROD } from '../support/bundle';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { axeEverywhere, seriousAxeFindings, settled, switchTheme } from '../support/axe';
import {
  bodyText,
  clickButton,
  emulatorWrites,
  tapButton,
  tapWhenStill,
  shownInView,
  until,
  waitShown,
  waitText,
  watchFor,
} from '../support/pageActions';
import { EXTRA_LARGE_SCALE, setFontScale } from '../support/largeText';
import { putStoredRecord, storedRecords } from '../support/pageStorage';
import { screenshotDir } from '../support/paths';
import { atEachTextSize } from '../support/textSizes';
import { monoWav16, wavHeader } from '../support/wavFixture';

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

/** A mono 16-bit WAV of `frames` frames at 44.1 kHz. */
const wav = (frames: number, seed: number): number[] => [
  ...monoWav16(frames, (i) => ((i * seed) % 2000) - 1000),
];

const SAMPLES = ['01 Kick', 'Snare', 'Hat', 'Clap', 'Tom'].map((name, i) => ({
  id: `s${i + 1}`,
  name,
  audio: wav(2205 * (i + 1), 7 + i),
}));

interface SeedPack {
  id: string;
  name: string;
  tags: string[];
  samples: typeof SAMPLES;
  at: number;
  rate?: number;
}

const SEED_AT = Date.UTC(2026, 11, 1);
/** The two packs most tests start from. */
const DEFAULT_PACKS: SeedPack[] = [
  { id: 'drums', name: 'Drum Kit', tags: ['drums'], samples: SAMPLES, at: SEED_AT + 1000 },
  { id: 'vox', name: 'Vocal Chops', tags: ['vocal'], samples: SAMPLES.slice(0, 1), at: SEED_AT },
];

/** Writes packs (by default the two above) straight into the library database the page opened. */
async function seedPacks(page: Page, packs: SeedPack[] = DEFAULT_PACKS) {
  await page.evaluate(async (packs) => {
    const db = await new Promise<IDBDatabase>((ok, fail) => {
      const request = indexedDB.open('tamblewick-projects');
      request.onsuccess = () => ok(request.result);
      request.onerror = () => fail(request.error);
    });
    const pack = ({ id, name, tags, samples: list, at, rate = 44100 }: (typeof packs)[number]) => {
      const full = list.map((s) => ({
        id: s.id,
        name: s.name,
        audioData: new Uint8Array(s.audio),
        sampleRate: rate,
        bitDepth: 16,
        channels: 1,
        sourceLabel: `${s.name}.wav`,
      }));
      const record = { id, name, tags, createdAt: at, modifiedAt: at, samples: full };
      const summaries = full.map((s) => ({
        id: s.id,
        name: s.name,
        sampleRate: rate,
        bitDepth: 16,
        channels: 1,
        sourceLabel: s.sourceLabel,
        audioByteLength: s.audioData.length,
      }));
      const summary = {
        id,
        name,
        createdAt: at,
        modifiedAt: at,
        tags,
        sampleCount: full.length,
        totalBytes: summaries.reduce((n, s) => n + s.audioByteLength, 0),
        sampleSummaries: summaries,
      };
      return { record, summary };
    };
    const tx = db.transaction(['sample_packs', 'sample_pack_metadata'], 'readwrite');
    for (const { record, summary } of packs.map(pack)) {
      tx.objectStore('sample_packs').put(record);
      tx.objectStore('sample_pack_metadata').put(summary);
    }
    await new Promise((ok, fail) => {
      tx.oncomplete = ok;
      tx.onerror = () => fail(tx.error);
    });
    db.close();
  }, packs);
}

/** Connects the page, from its first script on, to an emulated EP-133 with slot 1 taken. */
const withEmulatedDevice = (page: Page, serial: string) =>
  page.evaluateOnNewDocument(
    `${emulatorScript};
     TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: ${JSON.stringify(serial)}, latencyMs: 1,
       sounds: [{ slot: 1, metadata: { name: 'kick' } }],
     });`,
  );

/** Text as the page lays it out: runs of white space are one space. */
const flat = (text: string) => text.replace(/\s+/g, ' ');

/** The text of the open dialog. */
const dialogText = (page: Page) =>
  page.$eval('[role="dialog"]', (el) => (el as HTMLElement).innerText.replace(/\s+/g, ' '));

/** The names the emulated device keeps for these slots (null for an empty slot). */
const soundNames = (page: Page, slots: number[]) =>
  page.evaluate((list) => {
    const { fs } = (
      window as never as {
        __tamblewickDeviceEmulator: {
          emulator: { fs: { sound(n: number): { metadata: { name?: string } } | undefined } };
        };
      }
    ).__tamblewickDeviceEmulator.emulator;
    return list.map((n) => fs.sound(n)?.metadata.name ?? null);
  }, slots);

async function shot(page: Page, name: string) {
  const path = join(screenshotDir, `sample-packs-${name}.png`);
  await page.screenshot({ path, fullPage: true });
}

it('lists packs, pushes a pack to the emulated device and duplicates once', async () => {
  const page = await session.browser.newPage();
  await page.setViewport({ width: 1280, height: 860 });
  const errors = collectPageErrors(page);
  await withEmulatedDevice(page, 'E2E-PACKS');
  await page.goto(`${session.server.url}/#/sample-packs`, { waitUntil: 'networkidle0' });
  await waitText(page, 'No packs yet');
  await waitText(page, 'Create your first pack to get started.');
  await shot(page, '1-empty');

  await seedPacks(page);
  await page.reload({ waitUntil: 'networkidle0' });
  await waitText(page, 'Drum Kit');
  const list = await bodyText(page);
  expect(list).toContain('5 samples •');
  expect(list).toContain('1 sample •');
  expect(await page.$('[aria-label="Filter by tag"]')).not.toBeNull();
  await openDrumKit(page);
  const details = await bodyText(page);
  expect(details).toContain('44.1kHz • 1ch • 16bit • 50 ms •');
  expect(details).toContain('44.1kHz • 1ch • 16bit • 250 ms • 21.6 KB');
  // The arrow keys move the focus frame down the rows and stop at the last.
  for (let i = 0; i < 6; i++) await page.keyboard.press('ArrowDown');
  await clickButton(page, 'Select');
  await page.click('[aria-label="Select Hat"]');
  await page.click('[aria-label="Select Clap"]');
  await waitText(page, '2 selected');
  await shot(page, '2-details-select-mode');
  await clickButton(page, 'Done');
  await until('selection cleared', async () => !(await bodyText(page)).includes('2 selected'));

  // Push: five samples from 997 land in 997-999; two would be past the last slot.
  await until('device connected', () =>
    page.evaluate(() =>
      [...document.querySelectorAll('button')].some(
        (b) => b.textContent === 'Push to Device' && !b.disabled,
      ),
    ),
  );
  await clickButton(page, 'Push to Device');
  await waitText(page, 'Target: K.O. II. Samples will be written sequentially');
  const slotField = await page.waitForSelector('input[inputmode="numeric"]');
  await slotField!.click({ clickCount: 3 });
  await slotField!.type('9x97');
  expect(await slotField!.evaluate((el) => (el as HTMLInputElement).value)).toBe('997');
  await shot(page, '3-push-dialog');
  // a push that left samples out is not a success: the dialog stays, says why and offers slots
  await clickButton(page, 'Push');
  await waitText(page, 'Pack partly pushed');
  const partial = await dialogText(page);
  expect(partial).toContain(
    flat(
      'Pushed 3 samples to slots 997–999 (2 skipped).  2 samples had no slot: the pack runs past slot 999.',
    ),
  );
  expect(partial).toContain('Slots 2–3 are free: push the 2 samples left out there.');
  expect(partial).not.toContain('Pack pushed');
  await settled(page);
  await shot(page, '3b-push-partly');
  expect(await axeEverywhere(page)).toEqual([]);
  const slots = await page.evaluate(() => {
    const emulator = (
      window as never as {
        __tamblewickDeviceEmulator: {
          emulator: {
            fs: {
              sound(n: number): { name: string; metadata: Record<string, unknown> } | undefined;
            };
          };
        };
      }
    ).__tamblewickDeviceEmulator.emulator;
    return [997, 998, 999].map((n) => {
      const sound = emulator.fs.sound(n);
      return sound && [sound.metadata.name, sound.metadata.format, sound.metadata.samplerate];
    });
  });
  expect(slots).toEqual([
    ['01 Kick', 's16', 44100],
    ['Snare', 's16', 44100],
    ['Hat', 's16', 44100],
  ]);
  await clickButton(page, 'Close');
  await until('push dialog closed', async () => !(await page.$('[role="dialog"]')));

  // The same push again: every target slot is occupied or past the end; nothing is written,
  // said in red, and the free slots the five samples could take are offered.
  await clickButton(page, 'Push to Device');
  const again = await page.waitForSelector('input[inputmode="numeric"]');
  await again!.click({ clickCount: 3 });
  await again!.type('997');
  await clickButton(page, 'Push');
  await waitText(page, 'Nothing pushed');
  expect(await dialogText(page)).toContain(
    flat(
      'Pushed 0 samples (5 skipped).  Slots 997–999 hold other sounds and "Overwrite occupied slots" is off, so their samples were not written.  2 samples had no slot: the pack runs past slot 999.',
    ),
  );
  await watchFor(page, ['Pushed 5 samples to slots 2–6.']);
  await clickButton(page, 'Push to slots 2–6');
  await waitShown(page, 'Pushed 5 samples to slots 2–6.');
  await until('push dialog closed', async () => !(await page.$('[role="dialog"]')));
  expect(await soundNames(page, [1, 2, 3, 4, 5, 6])).toEqual([
    'kick',
    '01 Kick',
    'Snare',
    'Hat',
    'Clap',
    'Tom',
  ]);

  // Two clicks in the same moment: the second is refused while the first runs. With debug
  // logging on, the refusal is echoed to the console; it is made in the click itself, so once
  // it is seen and the first copy shows, no second copy can still come.
  const refusals: string[] = [];
  page.on('console', (message) => {
    if (message.text().includes('Ignored re-entry on duplicate')) refusals.push(message.text());
  });
  await debugLoggingOn(page);
  await openDrumKit(page);
  await clickButton(page, 'Duplicate', 2);
  await until('the second click refused', async () => refusals.length > 0);
  const copies = async () => (await bodyText(page)).split('Drum Kit (copy)').length - 1;
  await until('the copy listed and shown', async () => (await copies()) >= 2);
  expect(await copies()).toBe(2); // the list row and the details title of the selected copy
  const rows = await page.evaluate(
    () =>
      [...document.querySelectorAll('button')].filter((b) =>
        (b.textContent ?? '').startsWith('Drum Kit (copy)'),
      ).length,
  );
  expect(rows).toBe(1);
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);

/** Opens the "Drum Kit" pack's details from the list. */
async function openDrumKit(page: Page) {
  await until('the Drum Kit row', () =>
    page.evaluate(() => {
      const row = [...document.querySelectorAll('button')].find((b) =>
        (b.textContent ?? '').startsWith('Drum Kit'),
      );
      row?.click();
      return Boolean(row);
    }),
  );
  await waitText(page, 'Source: 01 Kick.wav');
}

/** Turns debug logging on from Help & Support and comes back to the page without a reload. */
async function debugLoggingOn(page: Page) {
  const back = await page.evaluate(() => window.location.hash);
  await page.evaluate(() => (window.location.hash = '#/settings?tab=help'));
  const toggle = await page.waitForSelector('button[aria-label="Enable debug logging"]');
  await toggle!.click();
  await page.waitForSelector('button[aria-label="Disable debug logging"]');
  await page.evaluate((hash) => (window.location.hash = hash), back);
}

/** Notes whether the device job bar is on the page in the commit that first shows `text`. */
async function barWhenShown(page: Page, text: string) {
  await page.evaluate((wanted) => {
    const w = window as never as { __twBarAtText?: boolean };
    delete w.__twBarAtText;
    const watch = new MutationObserver(() => {
      if (!(document.body?.textContent ?? '').includes(wanted)) return;
      w.__twBarAtText = !!document.querySelector('[data-testid="device-job-bar"]');
      watch.disconnect();
    });
    watch.observe(document.documentElement, {
      subtree: true,
      childList: true,
      characterData: true,
    });
  }, text);
}

it('a default push onto twelve full slots is not a success: it names them and offers 13 on', async () => {
  const page = await session.browser.newPage();
  await page.setViewport({ width: 1280, height: 860 });
  const errors = collectPageErrors(page);
  await page.evaluateOnNewDocument(
    `${emulatorScript};
     TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: 'E2E-PACKS-FULL', latencyMs: 1,
       sounds: Array.from({ length: 12 }, (_, i) => ({ slot: i + 1, metadata: { name: 'taken ' + (i + 1) } })),
     });`,
  );
  await page.goto(`${session.server.url}/#/sample-packs?pack=drums`, { waitUntil: 'networkidle0' });
  await waitText(page, 'Source: 01 Kick.wav');
  await until('device connected', () =>
    page.evaluate(() =>
      [...document.querySelectorAll('button')].some(
        (b) => b.textContent === 'Push to Device' && !b.disabled,
      ),
    ),
  );
  await clickButton(page, 'Push to Device');
  await waitText(page, 'Overwrite occupied slots');
  // the dialog's defaults: slot 1, overwrite off
  await clickButton(page, 'Push');
  await waitText(page, 'Nothing pushed');
  const text = await dialogText(page);
  expect(text).toContain(
    flat(
      'Pushed 0 samples (5 skipped).  Slots 1–5 hold other sounds and "Overwrite occupied slots" is off, so their samples were not written.',
    ),
  );
  expect(text).toContain('Slots 13–17 are free: push the 5 samples left out there.');
  await settled(page);
  await shot(page, '5-nothing-pushed');
  expect(await axeEverywhere(page)).toEqual([]);
  expect(await soundNames(page, [1, 5, 13])).toEqual(['taken 1', 'taken 5', null]);
  await watchFor(page, ['Pushed 5 samples to slots 13–17.']);
  await barWhenShown(page, 'Pushed 5 samples to slots 13–17.');
  await clickButton(page, 'Push to slots 13–17');
  await waitShown(page, 'Pushed 5 samples to slots 13–17.');
  // the push that says it is done no longer shows in the job bar as running
  expect(
    await page.evaluate(() => (window as never as { __twBarAtText?: boolean }).__twBarAtText),
  ).toBe(false);
  expect(await soundNames(page, [1, 13, 17])).toEqual(['taken 1', '01 Kick', 'Tom']);
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);

it('refuses, before its first write, a push holding a sample longer than the device plays', async () => {
  const page = await session.browser.newPage();
  await page.setViewport({ width: 1280, height: 860 });
  const errors = collectPageErrors(page);
  await withEmulatedDevice(page, 'E2E-PACKS-LONG');
  await page.goto(`${session.server.url}/#/sample-packs`, { waitUntil: 'networkidle0' });
  // the page has opened the library (empty, or holding the packs earlier tests left)
  await until('the pack list', async () => /No packs yet|Drum Kit/.test(await bodyText(page)));
  // 41 s at 8 kHz: one second past what an EP-133 plays
  const at8k = (seconds: number) => {
    const data = Buffer.alloc(seconds * 8000 * 2, 1);
    return [...wavHeader({ tag: 1, channels: 1, rate: 8000, bits: 16 }, data.length), ...data];
  };
  await seedPacks(page, [
    {
      id: 'long',
      name: 'Long Takes',
      tags: [],
      rate: 8000,
      at: SEED_AT,
      samples: [
        { id: 'l1', name: 'Short', audio: at8k(1) },
        { id: 'l2', name: 'Whole Take', audio: at8k(41) },
      ],
    },
  ]);
  await page.goto(`${session.server.url}/#/sample-packs?pack=long`, { waitUntil: 'networkidle0' });
  await waitText(page, 'Whole Take');
  await until('device connected', () =>
    page.evaluate(() =>
      [...document.querySelectorAll('button')].some(
        (b) => b.textContent === 'Push to Device' && !b.disabled,
      ),
    ),
  );
  const writesBefore = await emulatorWrites(page);
  await clickButton(page, 'Push to Device');
  await waitText(page, 'Start slot (1–999)');
  const slotField = await page.waitForSelector('input[inputmode="numeric"]');
  await slotField!.click({ clickCount: 3 });
  await slotField!.type('300');
  await clickButton(page, 'Push');
  const refusal =
    'Nothing was written to the device: the sample "Whole Take": 41.0 s is longer than an EP-133 takes (at most 40 s).';
  await waitText(page, refusal);
  expect(await emulatorWrites(page)).toBe(writesBefore);
  expect(await soundNames(page, [300, 301])).toEqual([null, null]);
  await settled(page);
  // said where the user pressed Push: in the open dialog, in the window, nothing over it
  await atEachTextSize(page, async (size) => {
    expect(await page.$('[role="dialog"]')).not.toBeNull();
    expect(await shownInView(page, refusal)).toEqual({
      found: true,
      inViewport: true,
      uncovered: true,
    });
    await page.screenshot({
      path: join(screenshotDir, `sample-packs-5b-push-refused-${size}.png`),
    });
  });
  expect(await axeEverywhere(page)).toEqual([]);
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);

it('has no serious axe findings in light and dark', async () => {
  for (const scheme of ['light', 'dark'] as const) {
    const page = await session.browser.newPage();
    await page.setViewport({ width: 1280, height: 860 });
    await page.evaluateOnNewDocument(
      `localStorage.setItem('mantine-color-scheme-value', ${JSON.stringify(scheme)});`,
    );
    await page.goto(`${session.server.url}/#/sample-packs?pack=drums`, {
      waitUntil: 'networkidle0',
    });
    await waitText(page, 'Source: Snare.wav');
    await clickButton(page, 'Select');
    await page.click('[aria-label="Select Hat"]');
    await waitText(page, '1 selected');
    await shot(page, `4-${scheme}`);
    expect(await seriousAxeFindings(page)).toEqual([]);
    await page.close();
  }
}, 180_000);

it('on a phone: list above details, touch-sized controls, a new pack and select mode by tap', async () => {
  const page = await session.browser.newPage();
  const errors = collectPageErrors(page);
  // The phone layout follows the device, so the page must believe it runs on a phone.
  await page.emulate(KnownDevices['iPhone 13']);
  await page.evaluateOnNewDocument(`localStorage.setItem('mantine-color-scheme-value', 'light');`);
  await withEmulatedDevice(page, 'E2E-PACKS-PHONE');
  await page.goto(`${session.server.url}/#/sample-packs`, { waitUntil: 'networkidle0' });
  await waitText(page, 'Vocal Chops');
  const LIST = '[data-tour="sample-packs.list"]';
  const box = (selector: string) =>
    page.$eval(selector, (el) => {
      const r = el.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, height: r.height };
    });
  // Nothing is wider than the phone: no sideways scrolling, no control pushed off the edge.
  const noSidewaysScroll = async () =>
    expect(
      await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth),
    ).toBeLessThanOrEqual(0);
  const list = await box(LIST);
  const details = await box(`${LIST} + *`);
  expect(list.height).toBeLessThanOrEqual(260);
  expect(details.top).toBeGreaterThanOrEqual(list.bottom);
  expect([details.left, details.right]).toEqual([list.left, list.right]);
  expect((await box('[aria-label="New empty pack"]')).height).toBeGreaterThanOrEqual(44);
  await noSidewaysScroll();
  // The header hides its overflow, so check its two buttons lie on screen beside the device
  // widgets.
  for (const id of ['#toggle-theme', '#toggle-help']) {
    expect((await box(id)).right).toBeLessThanOrEqual(await page.evaluate(() => innerWidth));
  }
  await settled(page);
  await shot(page, 'phone-1-list');

  await page.tap('[aria-label="New empty pack"]');
  await waitText(page, 'Description (optional)');
  await page.type('input[placeholder="My pack"]', 'Phone Pack');
  await tapButton(page, 'Create');
  await waitText(page, 'This pack is empty.');
  // Four packs overflow the capped list, which scrolls within itself to reach every row.
  expect(
    await page.$eval(
      `${LIST} .mantine-ScrollArea-viewport`,
      (v) => v.scrollHeight > v.clientHeight,
    ),
  ).toBe(true);
  const tapPack = async (name: string) => {
    const row = await page.evaluateHandle(
      (selector, n) =>
        [...document.querySelectorAll(`${selector} button`)].find(
          (b) => b.firstElementChild?.textContent === n,
        ) ?? null,
      LIST,
      name,
    );
    await tapWhenStill(page, row.asElement() as ElementHandle<Element>);
    await until(`${name} shown`, () =>
      page.$$eval('h2', (hs, n) => hs.some((h) => h.textContent === n), name),
    );
  };
  // The oldest pack sits below the cap: the list must scroll for the tap to reach it.
  await tapPack('Vocal Chops');
  await waitText(page, '1 SAMPLE');
  await tapPack('Drum Kit');
  await waitText(page, 'Source: 01 Kick.wav');

  // The push dialog fits the phone and closes by its own button.
  await tapButton(page, 'Push to Device');
  await waitText(page, 'Overwrite occupied slots');
  const dialog = await box('[role="dialog"]');
  expect(dialog.left).toBeGreaterThanOrEqual(0);
  expect(dialog.right).toBeLessThanOrEqual(await page.evaluate(() => window.innerWidth));
  await tapButton(page, 'Cancel');
  await until('push dialog closed', async () => !(await page.$('[role="dialog"]')));

  await tapButton(page, 'Select');
  await page.tap('[aria-label="Select Hat"]');
  await waitText(page, '1 selected');
  const remove = await page.evaluate(() => {
    const b = [...document.querySelectorAll('button')].find(
      (x) => x.textContent === 'Remove from pack',
    );
    const r = b!.getBoundingClientRect();
    return { left: r.left, right: r.right, width: window.innerWidth };
  });
  expect(remove.left).toBeGreaterThanOrEqual(0);
  expect(remove.right).toBeLessThanOrEqual(remove.width);
  await noSidewaysScroll();
  for (const scheme of ['light', 'dark'] as const) {
    await switchTheme(page, 'default', scheme);
    await shot(page, `phone-2-details-${scheme}`);
    expect(await seriousAxeFindings(page)).toEqual([]);
  }
  await tapButton(page, 'Done');
  await until('selection cleared', async () => !(await bodyText(page)).includes('1 selected'));
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);

it('stores a 48 kHz MP3 and a 22.05 kHz stereo AIFF each at its own rate, 16-bit', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tw-packs-decode-'));
  try {
    const tone = (rate: number, channels: number, out: string, codec: string[]) => {
      const made = spawnSync('ffmpeg', [
        ...['-hide_banner', '-loglevel', 'error', '-f', 'lavfi'],
        ...['-i', `sine=frequency=440:sample_rate=${rate}:duration=0.5`],
        ...['-ac', String(channels), ...codec, join(dir, out)],
      ]);
      expect(made.status, made.stderr.toString()).toBe(0);
      return [...readFileSync(join(dir, out))];
    };
    const sources = [
      // The audio input decodes the MP3 at the rate its frames state; the engine has no AIFF
      // decoder, so the AIFF is read by the program's own reader; both keep their rate.
      {
        name: 'Tone.mp3',
        bytes: tone(48000, 1, 'Tone.mp3', ['-c:a', 'libmp3lame']),
        ch: 1,
        rate: 48000,
      },
      {
        name: 'Pad.aiff',
        bytes: tone(22050, 2, 'Pad.aiff', ['-c:a', 'pcm_s16be']),
        ch: 2,
        rate: 22050,
      },
    ];
    const page = await session.browser.newPage();
    await page.goto(`${session.server.url}/#/sample-packs`, { waitUntil: 'networkidle0' });
    await page.evaluate(bundleForPage('e2e/browser/fixtures/packDecode.ts', REACT_PROD));
    for (const source of sources) {
      const result = await page.evaluate(
        (bytes, name) =>
          (
            window as never as {
              PackDecode: { convert(b: number[], n: string): Promise<unknown> };
            }
          ).PackDecode.convert(bytes, name),
        source.bytes,
        source.name,
      );
      expect(result).not.toHaveProperty('failed');
      const { wav, ...rest } = result as { wav: number[] } & Record<string, unknown>;
      const label = source.name.endsWith('.mp3') ? 'MP3' : 'AIFF';
      expect(rest).toEqual({
        sampleRate: source.rate,
        channels: source.ch,
        sourceLabel: `${source.name} (converted from ${label})`,
      });
      // Read back by an independent tool: 16-bit PCM at that rate, about half a second.
      const out = join(dir, `${source.name}.wav`);
      writeFileSync(out, Buffer.from(wav));
      const info = (flag: string) => spawnSync('soxi', [flag, out]).stdout.toString().trim();
      expect([info('-r'), info('-c'), info('-b'), info('-e')]).toEqual([
        String(source.rate),
        String(source.ch),
        '16',
        'Signed Integer PCM',
      ]);
      expect(Number(info('-D'))).toBeGreaterThan(0.45);
      expect(Number(info('-D'))).toBeLessThan(0.6);
    }
    await page.close();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}, 60_000);

it('names a pack whose record does not fit, readable in both schemes at Extra Large text, and deletes it once asked', async () => {
  const page = await session.browser.newPage();
  await page.setViewport({ width: 1280, height: 860 });
  const errors = collectPageErrors(page);
  await withEmulatedDevice(page, 'E2E-PACKS-LEFT-OUT');
  await page.goto(`${session.server.url}/#/sample-packs`, { waitUntil: 'networkidle0' });
  const stored = () => storedRecords<{ id: string }>(page, 'tamblewick-projects', 'sample_packs');
  await putStoredRecord(
    page,
    'tamblewick-projects',
    'sample_packs',
    {
      id: 'worn',
      name: 'Worn Kit',
      createdAt: 1,
      modifiedAt: 1,
      samples: [
        {
          id: 's1',
          name: 'Kick',
          audioData: [0, 0, 0, 0],
          sampleRate: 44100,
          bitDepth: 'sixteen',
          channels: 1,
        },
      ],
    },
    ['samples.0.audioData'],
  );
  await page.reload({ waitUntil: 'networkidle0' });
  await waitText(
    page,
    'The sample pack record worn is damaged: entry samples[0], field "bitDepth" holds the text "sixteen" where a number belongs. It is left out of this list, and nothing of it was changed or removed. Delete it if you no longer need what it held.',
  );
  expect(await bodyText(page)).not.toContain('Worn Kit');
  await settled(page);
  await shot(page, 'left-out-light');
  expect(await seriousAxeFindings(page)).toEqual([]);
  await setFontScale(page, EXTRA_LARGE_SCALE);
  await switchTheme(page, 'default', 'dark');
  await settled(page);
  await shot(page, 'left-out-dark-extra-large');
  expect(await seriousAxeFindings(page)).toEqual([]);
  await setFontScale(page, '1');
  await switchTheme(page, 'default', 'light');

  await page.click('button[aria-label="Delete the damaged record worn"]');
  await waitText(
    page,
    'Delete the damaged record worn from your sample packs? It and the files it points to are removed, and this cannot be undone.',
  );
  await page.evaluate(() =>
    [...document.querySelectorAll<HTMLButtonElement>('[role="dialog"] button')]
      .find((b) => b.textContent?.trim() === 'Delete')
      ?.click(),
  );
  await until('the notice to go', async () => !(await bodyText(page)).includes('Records Left Out'));
  expect((await stored()).map((p) => p.id)).not.toContain('worn');
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);
