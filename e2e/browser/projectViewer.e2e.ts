// The project viewer in the built UI: a device project from the emulated EP-133 with its
// samples downloaded into the sample cache (and not again after a reload), a missing slot,
// the timeline's keys, fit and inspector, and a library project without any device; pages
// checked with axe-core in light and dark schemes, with the three export dialogs opened
// from the row menus and the header.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { seriousAxeFindings, settled } from '../support/axe';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { bundleForPage, REACT_PROD } from '../support/bundle';
import { until, waitShown, watchFor } from '../support/pageActions';
import { screenshotDir } from '../support/paths';

const SERIAL = 'E2E-VIEW-133';

interface Fixtures {
  tar: number[];
  sounds: { slot: number; name: string; pcm: number[] }[];
  rate: number;
  libraryId: string;
}

let session: BrowserSession;
let emulatorScript = '';
let fixtureScript = '';
let fixtures: Fixtures;

// textContent: badges draw their text upper-case, which innerText would report
const bodyText = (page: Page) => page.evaluate(() => document.body.textContent ?? '');

const waitForText = (page: Page, text: string, timeout = 60_000) =>
  until(`"${text}"`, async () => (await bodyText(page)).includes(text), timeout);

async function clickText(page: Page, selector: string, text: string) {
  await until(`${selector} "${text}"`, () =>
    page.evaluate(
      (s, t) => {
        const hit = [...document.querySelectorAll<HTMLElement>(s)].find(
          (e) => (e.textContent ?? '').trim() === t,
        );
        hit?.click();
        return !!hit;
      },
      selector,
      text,
    ),
  );
}

beforeAll(async () => {
  mkdirSync(screenshotDir, { recursive: true });
  session = await startBrowser();
  emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
  fixtureScript = bundleForPage('e2e/browser/fixtures/viewerFixtures.ts', REACT_PROD);
  // The fixtures are made at the app's own origin, so the library record lands in its database.
  const page = await session.newPage();
  await page.goto(`${session.server.url}/#/settings`, { waitUntil: 'networkidle0' });
  await page.evaluate(fixtureScript);
  fixtures = await page.evaluate(async () => {
    const f = (window as never as { ViewerFixtures: Record<string, (...a: unknown[]) => unknown> })
      .ViewerFixtures;
    return {
      tar: (await f.projectTar('Device Beat')) as number[],
      sounds: f.soundPcm() as Fixtures['sounds'],
      rate: (f as never as { rate: number }).rate,
      libraryId: (await f.addLibraryProject('Library Beat')) as string,
    };
  });
  await page.close();
}, 180_000);

afterAll(async () => {
  await session?.close();
});

/**
 * A page with the emulated device holding the test project in slot 01 and no slot 05; `faults`
 * go to the emulator before the page starts, on a device of its own serial.
 */
async function devicePage(scheme: 'light' | 'dark' = 'light', faults: object[] = []) {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await page.setViewport({ width: 1400, height: 1000 });
  const sounds = fixtures.sounds.map((s) => ({
    slot: s.slot,
    pcm: s.pcm,
    metadata: { name: s.name, channels: 1, samplerate: fixtures.rate },
  }));
  await page.evaluateOnNewDocument(
    `${emulatorScript};
     localStorage.setItem('mantine-color-scheme-value', ${JSON.stringify(scheme)});
     localStorage.setItem('tw-tm:timeline-fidelity-banner-dismissed', '1');
     {
       const sounds = ${JSON.stringify(sounds)}.map((s) => ({ ...s, pcm: Uint8Array.from(s.pcm) }));
       const handle = TamblewickDeviceEmulator.installDeviceEmulator(window, {
         model: 'EP-133', serial: ${JSON.stringify(faults.length > 0 ? `${SERIAL}-FAULTS` : SERIAL)}, latencyMs: 1, sounds,
       });
       for (const fault of ${JSON.stringify(faults)}) handle.emulator.addFault(fault);
       const fs = handle.emulator.fs;
       fs.createProject(1, Uint8Array.from(${JSON.stringify(fixtures.tar)}));
       fs.remove(fs.projectFolder(5).id);
       window.__loadingTexts = [];
       new MutationObserver(() => {
         const text = document.querySelector('[data-testid="viewer-loading"]')?.innerText;
         if (text && window.__loadingTexts.at(-1) !== text) window.__loadingTexts.push(text);
       }).observe(document, { subtree: true, childList: true, characterData: true });
     }`,
  );
  return { page, errors };
}

const loadingTexts = (page: Page) =>
  page.evaluate(() => (window as never as { __loadingTexts: string[] }).__loadingTexts);

const dialogText = (page: Page) =>
  page.evaluate(() => document.querySelector('[role="dialog"]')?.textContent ?? '');
const checkedLabels = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll<HTMLInputElement>('[role="dialog"] input[type="checkbox"]')]
      .filter((box) => box.checked)
      .map((box) => box.closest('.mantine-Checkbox-root')?.textContent ?? ''),
  );

async function closeDialog(page: Page) {
  await clickText(page, '[role="dialog"] button', 'Close');
  await until('dialog closed', async () => (await page.$('[role="dialog"]')) === null);
}

/** Waits out a dialog's opening transition, so pictures and axe see it settled. */
const dialogSettled = (page: Page) =>
  until('dialog settled', () =>
    page.evaluate(() => {
      const content = document.querySelector('.mantine-Modal-content');
      return !!content && getComputedStyle(content).opacity === '1';
    }),
  );

const menuText = (page: Page) =>
  until('a menu', () =>
    page.evaluate(() => document.querySelector('[role="menu"]')?.textContent ?? null),
  );

/** A pattern block and a group header have no actions: their right-click opens no menu at all. */
async function rightClicksWithoutMenu(page: Page) {
  for (const target of ['[data-pattern-block="a-0"]', '[data-testid="group-header-a"]']) {
    const box = (await (await page.waitForSelector(target))!.boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2, { button: 'right' });
    // a menu opened by the click would be on the page by the second frame after it
    const menu = await page.evaluate(
      () =>
        new Promise<string | null>((resolve) =>
          requestAnimationFrame(() =>
            requestAnimationFrame(() =>
              resolve(document.querySelector('[role="menu"]')?.textContent ?? null),
            ),
          ),
        ),
    );
    expect(menu, target).toBeNull();
  }
}

/** Each export dialog opened from a row menu or the header, with its preselection. */
async function exportDialogsFromRowMenus(page: Page, scheme: string) {
  const shot = async (name: string) => {
    await dialogSettled(page);
    await page.screenshot({ path: join(screenshotDir, `project-viewer-${name}-${scheme}.png`) });
    expect(await seriousAxeFindings(page)).toEqual([]);
  };
  await rightClicksWithoutMenu(page);
  // group A's row, right-clicked over scene 1 in the strip above its pattern block
  const row = await page.waitForSelector('[data-testid="group-row-a"]');
  const box = (await row!.boundingBox())!;
  await page.mouse.click(box.x + 20, box.y + 2, { button: 'right' });
  expect(await menuText(page)).toMatch(/^Group A/);
  await clickText(page, '[role="menuitem"]', 'Export Group as WAV');
  await waitForText(page, 'Include full mix bounce');
  expect(await dialogText(page)).toContain('Stem Export');
  expect(await checkedLabels(page)).toEqual(['Group A']);
  const scenes = await page.$$eval('[role="dialog"] input.mantine-Select-input', (inputs) =>
    inputs.map((input) => (input as HTMLInputElement).value),
  );
  expect(scenes).toEqual(['S.01', 'S.01']);
  await shot('stem-dialog');
  await closeDialog(page);

  // the first pad lane of group A: its header's menu exports that pad as MIDI
  const lane = await page.$eval('[data-lane^="a-"]', (e) => e.getAttribute('data-lane'));
  await page.click(`[data-lane="${lane}"] [role="button"]`, { button: 'right' });
  await clickText(page, '[role="menuitem"]', 'Export as MIDI');
  await waitForText(page, 'Export Mode');
  expect(await dialogText(page)).toContain('Select All'); // one of group A's pads
  expect(await checkedLabels(page)).toHaveLength(1);
  await shot('midi-dialog');
  await closeDialog(page);

  await clickText(page, 'button', 'Export to Ableton');
  await waitForText(page, 'Preview Export, Some Features Deferred');
  await shot('ableton-dialog');
  await closeDialog(page);
}

describe('project viewer without a project', () => {
  it('says how to get one and shows no made-up project or exports', async () => {
    const page = await session.newPage();
    const errors = collectPageErrors(page);
    await page.goto(`${session.server.url}/#/project-viewer`, { waitUntil: 'domcontentloaded' });
    await waitForText(page, 'Connect your EP device via USB to get started');
    const body = await bodyText(page);
    expect(body).toContain('load a project from your library');
    for (const absent of ['Tempo', 'P01', 'Group A', '/12 pads'])
      expect(body, absent).not.toContain(absent);
    const buttons = await page.$$eval('button', (all) => all.map((b) => b.textContent?.trim()));
    expect(buttons).toContain('Load from Library');
    for (const hidden of ['Export MIDI', 'Export Stems', 'Export to Ableton'])
      expect(buttons).not.toContain(hidden);
    expect(errors).toEqual([]);
    await page.close();
  }, 60_000);
});

describe('project viewer', () => {
  let device: Page;
  let deviceErrors: string[];

  it('loads P01 from the device, downloading its two samples once, and names the missing P05', async () => {
    ({ page: device, errors: deviceErrors } = await devicePage());
    await device.goto(`${session.server.url}/#/project-viewer`, { waitUntil: 'domcontentloaded' });
    await waitForText(device, 'Viewing from Device P01');
    await waitForText(device, '3/12 pads');
    const texts = await loadingTexts(device);
    expect(texts).toContain('Downloading 2 samples from device… (1/2)');
    expect(texts).toContain('Downloading 2 samples from device… (2/2)');
    expect(await bodyText(device)).toContain('A01 7 events · 2 bars');
    // names read from the downloaded samples' metadata reach the pads
    await until('pad names', () =>
      device.evaluate(() => !!document.querySelector('[aria-label*="loaded with kick tone"]')),
    );
    await device.screenshot({ path: join(screenshotDir, 'project-viewer-pads.png') });

    await device.reload({ waitUntil: 'domcontentloaded' });
    await waitForText(device, '3/12 pads');
    expect((await loadingTexts(device)).filter((t) => t.includes('samples from device'))).toEqual(
      [],
    );

    await device.click('input[aria-label="Project Slot"], .mantine-Select-input');
    await clickText(device, '[role="option"]', 'Project 05');
    await waitForText(device, 'Project P05 not found on device. This slot may be empty.');
    expect(await bodyText(device)).not.toContain('A01 7 events');
    await device.click('.mantine-Select-input');
    await clickText(device, '[role="option"]', 'Project 01');
    await waitForText(device, 'A01 7 events · 2 bars');
    expect(deviceErrors).toEqual([]);
  }, 180_000);

  it('walks notes with the arrow keys, stops a sounding preview with Space and fits a scene', async () => {
    await clickText(device, '[role="tab"]', 'Timeline');
    await device.waitForSelector('[data-note="a-0-0"]');
    // The preview of the 0.4 s kick sounds for less than two looks from here may take on a
    // busy machine: the page itself presses Space once it shows the preview sounding (Stop is
    // enabled while nothing plays), a moment later so the page has taken in its new state.
    await device.evaluate(() => {
      const w = window as never as { __spaceWhileSounding: boolean | null };
      w.__spaceWhileSounding = null;
      const stop = () => document.querySelector<HTMLButtonElement>('button[aria-label="Stop"]');
      const watch = new MutationObserver(() => {
        if (stop()?.disabled !== false) return;
        watch.disconnect();
        setTimeout(() => {
          w.__spaceWhileSounding = stop()?.disabled === false;
          document.body.dispatchEvent(
            new KeyboardEvent('keydown', { key: ' ', code: 'Space', bubbles: true }),
          );
        }, 50);
      });
      watch.observe(document.body, { subtree: true, childList: true, attributes: true });
    });
    await device.click('[data-note="a-0-0"]');
    const selectedNote = () =>
      device.evaluate(() => document.querySelector('[data-selected]')?.getAttribute('data-note'));
    expect(await selectedNote()).toBe('a-0-0');
    const pressed = await until('Space pressed on the preview', async () => {
      const sounding = await device.evaluate(
        () => (window as never as { __spaceWhileSounding: boolean | null }).__spaceWhileSounding,
      );
      return sounding === null ? null : { sounding };
    });
    expect(pressed.sounding).toBe(true);
    await until('preview stopped', () =>
      device.evaluate(
        () => (document.querySelector('button[aria-label="Stop"]') as HTMLButtonElement).disabled,
      ),
    );
    expect(await device.$('[data-testid="transport-status"]')).toBeNull();

    await device.keyboard.press('ArrowRight');
    expect(await selectedNote()).toBe('a-0-288');
    // down walks to the next lane in pad order (pad 2, the live loop) and its nearest note
    await device.keyboard.press('ArrowDown');
    expect(await selectedNote()).toBe('a-1-384');
    await device.keyboard.press('ArrowDown');
    expect(await selectedNote()).toBe('a-4-192');
    await device.keyboard.press('Escape');
    expect(await selectedNote()).toBeUndefined();

    // scene 1 is 2 bars: fitted into 840 px it is exactly 1.0x
    await device.keyboard.press('+');
    await waitForText(device, '1.5x');
    await device.evaluate(() => {
      const scroller = document.querySelector<HTMLElement>('[data-testid="timeline-scroll"]')!;
      Object.assign(scroller.style, { width: '840px', border: 'none', maxHeight: 'none' });
    });
    await clickText(device, 'button', 'Fit scene to window');
    await until(
      'fit',
      async () =>
        (await device.$eval('[data-testid="zoom-value"]', (e) => e.textContent)) === '1.0x',
    );

    await clickText(device, 'button', 'Piano Roll');
    await device.evaluate(() => document.querySelector('[data-lane="a-4"]')?.scrollIntoView());
    await device.screenshot({ path: join(screenshotDir, 'project-viewer-timeline-group.png') });
    // pad 5 plays notes 60, 64 and 67: a 120-px roll; pad 1 only 60: 40 px
    const heights = await device.evaluate(() =>
      ['a-4', 'a-0'].map(
        (lane) => (document.querySelector(`[data-lane="${lane}"]`) as HTMLElement).offsetHeight,
      ),
    );
    expect(heights).toEqual([120, 40]);
    await clickText(device, 'button', 'Piano Roll');

    await device.waitForSelector('[data-note="a-0-0"]');
    const box = await (await device.$('[data-note="a-0-0"]'))!.boundingBox();
    await device.mouse.click(box!.x + 2, box!.y + 5, { clickCount: 2 });
    await waitForText(device, 'Sound Inspector');
    await waitForText(device, 'kick tone');
    await dialogSettled(device);
    await device.screenshot({ path: join(screenshotDir, 'project-viewer-inspector.png') });
    await device.keyboard.press('Escape');
    expect(deviceErrors).toEqual([]);
  }, 180_000);

  it('plays the device project and stops on Escape', async () => {
    await device.keyboard.press('Escape');
    // the two-bar project may play through between two looks from here on a busy machine
    await watchFor(device, ['Playing']);
    await clickText(device, 'button[aria-label="Play project"]', '▶').catch(() => undefined);
    await device.click('button[aria-label="Play project"]').catch(() => undefined);
    await waitShown(device, 'Playing');
    await until('playhead moves', () =>
      device.evaluate(() => !!document.querySelector('[data-testid="timeline-playhead"]')),
    );
    await device.keyboard.press('Escape');
    await until(
      'stopped',
      async () => (await device.$('[data-testid="transport-status"]')) === null,
    );
    await device.close();
  }, 180_000);

  it.each(['light', 'dark'] as const)(
    'opens a library project without a device, readable in the %s scheme',
    async (scheme) => {
      const page = await session.newPage();
      const errors = collectPageErrors(page);
      await page.setViewport({ width: 1400, height: 1000 });
      await page.evaluateOnNewDocument(
        `localStorage.setItem('mantine-color-scheme-value', ${JSON.stringify(scheme)});`,
      );
      await page.goto(
        `${session.server.url}/#/project-viewer?libraryProjectId=${fixtures.libraryId}`,
        {
          waitUntil: 'domcontentloaded',
        },
      );
      await waitForText(
        page,
        'Viewing "Library Beat" from your local library (no device required)',
      );
      await waitForText(page, '3/12 pads');
      expect(await bodyText(page)).toContain('Active Scenes (2)');
      expect(await seriousAxeFindings(page)).toEqual([]);
      await page.evaluate(() =>
        localStorage.removeItem('tw-tm:timeline-fidelity-banner-dismissed'),
      );
      await clickText(page, '[role="tab"]', 'Timeline');
      await page.waitForSelector('[data-pattern-block="a-0"]');
      // the fidelity note shows until dismissed
      await waitForText(page, 'Heads up: timeline preview and stem export');
      // the timeline's own scrollbar is below the window: a pinned one scrolls it
      const pinned = await page.waitForSelector('[data-testid="timeline-pinned-scrollbar"]');
      await pinned!.evaluate((bar) => (bar.scrollLeft = 300));
      await until('the timeline follows the pinned scrollbar', () =>
        page.$eval('[data-testid="timeline-scroll"]', (e) => e.scrollLeft === 300),
      );
      // the window as it is (a full-page picture would grow it and drop the pinned bar)
      await page.screenshot({
        path: join(screenshotDir, `project-viewer-pinned-scrollbar-${scheme}.png`),
        captureBeyondViewport: false,
      });
      await pinned!.evaluate((bar) => (bar.scrollLeft = 0));
      await until('the timeline back at its start', () =>
        page.$eval('[data-testid="timeline-scroll"]', (e) => e.scrollLeft === 0),
      );
      await page.screenshot({ path: join(screenshotDir, `project-viewer-library-${scheme}.png`) });
      expect(await seriousAxeFindings(page)).toEqual([]);
      await exportDialogsFromRowMenus(page, scheme);
      expect(errors).toEqual([]);
      await page.close();
    },
    180_000,
  );

  it('runs the viewer tour to its end on the device project', async () => {
    const { page, errors } = await devicePage();
    await page.goto(`${session.server.url}/#/project-viewer`, { waitUntil: 'domcontentloaded' });
    await waitForText(page, 'A01 7 events · 2 bars');
    if (await page.$('button[aria-label="Show guide"]'))
      await page.click('button[aria-label="Show guide"]');
    await clickText(page, 'button', 'Tour this tool');
    const titles: string[] = [];
    for (let step = 0; step < 4; step++) {
      const title = await until(`the tour step after ${JSON.stringify(titles)}`, () =>
        page.evaluate(
          (previous) => {
            const popover = document.querySelector('.driver-popover');
            const text = popover?.querySelector('.driver-popover-title')?.textContent;
            // a step counts once its popover has arrived next to its target
            return text && text !== previous && getComputedStyle(popover!).opacity === '1'
              ? text
              : null;
          },
          titles.at(-1) ?? null,
        ),
      );
      titles.push(title);
      if (step === 2)
        await page.screenshot({ path: join(screenshotDir, 'project-viewer-tour.png') });
      await page.click('.driver-popover-next-btn');
    }
    expect(titles).toEqual(['Pad And Timeline', 'Load A Project', 'Pad Grid', 'Save To Library']);
    await until('the tour closed', async () => (await page.$('.driver-popover')) === null);
    expect(await bodyText(page)).toContain('Viewing from Device P01');
    expect(errors).toEqual([]);
    await page.close();
  }, 180_000);

  it('shows the project when a sound never reads back whole, naming it, its pads silent', async () => {
    // every download of the loop tone (slot 3) arrives with one bit flipped
    const { page, errors } = await devicePage('light', [
      {
        when: { command: 5, sub: 3, phase: 0, fileId: 3 },
        action: { kind: 'flipBit' },
        times: 1e9,
      },
    ]);
    await page.goto(`${session.server.url}/#/project-viewer`, { waitUntil: 'domcontentloaded' });
    await waitForText(page, 'A01 7 events · 2 bars');
    await waitForText(
      page,
      'Could not read the sound in slot 3 ("loop tone") whole: 3 reads did not match the checksum the device reports for it. Its pads stay silent here. Check the cable and try again.',
    );
    // the kick tone still reached its pad
    await until('pad names', () =>
      page.evaluate(() => !!document.querySelector('[aria-label*="loaded with kick tone"]')),
    );
    await settled(page);
    await page.screenshot({ path: join(screenshotDir, 'project-viewer-unread-sound.png') });
    expect(await seriousAxeFindings(page)).toEqual([]);
    expect(errors).toEqual([]);
    await page.close();
  }, 180_000);
});
