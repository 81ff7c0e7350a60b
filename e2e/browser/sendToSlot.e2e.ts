// The sample editor's "Upload to Slot 900" in the built UI against the emulated EP-133: a sound
// opened from the file manager and recorded over on the device before the edit goes back is
// never written over unasked. The editor says the slot holds another sound since it was opened,
// where that take is kept, and what each answer does; "Replace It" writes the edit and keeps the
// take in the recycle bin, "Cancel" leaves the take on the device. Axe in light and dark.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { axeEverywhere, settled } from '../support/axe';
import { bundleForPage } from '../support/bundle';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { clickByLabel, emulatorSound, type EmulatorHandle } from '../support/fileManagerPage';
import { clickButton, until, waitShown, waitText, watchFor } from '../support/pageActions';
import { storedRecords } from '../support/pageStorage';
import { screenshotDir } from '../support/paths';

const SLOT = 900;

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

/** The file manager against an emulated EP-133 whose slot 900 holds "Take one". */
async function openFileManager(page: Page, serial: string) {
  await page.evaluateOnNewDocument(
    `${emulatorScript};
     TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: 'EP-133', serial: ${JSON.stringify(serial)}, latencyMs: 1,
       sounds: [{ slot: ${SLOT}, pcm: new Uint8Array(9400).map((_, i) => (i * 7) & 0xff),
                  metadata: { name: 'Take one', 'sound.playmode': 'oneshot' } }],
     });`,
  );
  await page.goto(`${session.server.url}/#/file-manager`, { waitUntil: 'networkidle0' });
}

/** The musician records a new take into the slot on the device itself. */
const recordOnDevice = (page: Page) =>
  page.evaluate((slot) => {
    const { fs } = (window as never as { __tamblewickDeviceEmulator: EmulatorHandle })
      .__tamblewickDeviceEmulator.emulator as never as {
      fs: { putSound(slot: number, pcm: Uint8Array, metadata: object): void };
    };
    fs.putSound(
      slot,
      new Uint8Array(12000).map((_, i) => (i * 13 + 5) & 0xff),
      {
        name: 'Take two',
        channels: 1,
      },
    );
  }, SLOT);

/** Opens the slot in the sample editor from its row and sends the edit back, confirmed. */
async function openAndSendBack(page: Page) {
  // slot 900 is on the SFX tab
  await until('the SFX tab', () =>
    page.evaluate(() => {
      const tab = [...document.querySelectorAll<HTMLElement>('[role="tab"]')].find(
        (el) => el.textContent?.trim() === 'SFX',
      );
      tab?.click();
      return tab !== undefined;
    }),
  );
  await clickByLabel(page, 'Edit Take one in the sample editor');
  await waitText(page, `Upload to Slot ${SLOT}`);
  await recordOnDevice(page);
  await clickButton(page, `Upload to Slot ${SLOT}`);
  await waitText(page, `Replace Sample in Slot ${SLOT}?`);
  await clickButton(page, 'Overwrite');
  await waitText(page, `Slot ${SLOT} Holds Another Sound`);
}

const QUESTION = `Slot ${SLOT} holds another sound since you opened it ("Take two"), so your edit was not sent. A copy of that sound is in the recycle bin. Replace it with your edit, or cancel to keep it on the device.`;

const binNames = async (page: Page) =>
  (
    await storedRecords<{ slot: number; name: string }>(
      page,
      'tamblewick-recycle-bin',
      'deletedSamples',
    )
  ).map((item) => `${item.slot} ${item.name}`);

it('asks before a take recorded on the device since opening is replaced, and keeps it', async () => {
  const page = await session.browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  const errors = collectPageErrors(page);
  await openFileManager(page, 'E2E-SEND-1');
  await openAndSendBack(page);
  const dialog = await page.$eval('[role="dialog"]', (el) => (el as HTMLElement).innerText);
  expect(dialog.replace(/\s+/g, ' ')).toContain(QUESTION);
  // nothing was written yet: the device holds the new take, the bin a copy of it
  expect((await emulatorSound(page, SLOT))?.name).toBe('Take two');
  expect(await binNames(page)).toEqual([`${SLOT} Take two`]);
  await settled(page);
  await page.screenshot({ path: join(screenshotDir, 'send-to-slot-1-asked.png') });
  expect(await axeEverywhere(page)).toEqual([]);
  await watchFor(page, ['Upload Complete']);
  await clickButton(page, 'Replace It');
  await waitShown(page, 'Upload Complete');
  await waitText(page, 'The sound it replaced is in the recycle bin.');
  await page.screenshot({ path: join(screenshotDir, 'send-to-slot-2-replaced.png') });
  const sent = await emulatorSound(page, SLOT);
  expect(sent?.name).not.toBe('Take two');
  // the take is kept once, in the bin
  expect(await binNames(page)).toEqual([`${SLOT} Take two`]);
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);

it('leaves the take on the device when the user cancels', async () => {
  const page = await session.browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  const errors = collectPageErrors(page);
  await openFileManager(page, 'E2E-SEND-2');
  await openAndSendBack(page);
  await clickButton(page, 'Cancel');
  await until('question closed', async () => !(await page.$('[role="dialog"]')));
  expect((await emulatorSound(page, SLOT))?.name).toBe('Take two');
  expect(await page.evaluate(() => document.body.innerText)).not.toContain('Upload Complete');
  expect(errors).toEqual([]);
  await page.close();
}, 180_000);
