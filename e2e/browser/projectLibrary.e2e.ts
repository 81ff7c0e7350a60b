// The project library and project sets in the built UI against the emulated device: pulling
// P03, pushing to P05 (progress, closing after 2 s, the device holds it), capturing a set,
// a snapshot before loading three projects into P01–P03 (asked first about the slots holding
// other sounds), an EP-133 set refused on an EP-40, a project lacking a sound, asked about
// before its push, which ends in its warning, and the push dialog without a device asking for
// the project's own model.
// Every dialog of both screens is shot for review; the row, import and set dialogs in both
// colour schemes.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { bundleForPage, REACT_PROD } from '../support/bundle';
import { until as waitUntil, waitShown, watchFor } from '../support/pageActions';
import { seriousAxeFindings, settled, switchTheme } from '../support/axe';
import { EXTRA_LARGE_SCALE, setFontScale } from '../support/largeText';
import { screenshotDir } from '../support/paths';

let session: BrowserSession;
let emulatorScript = '';
let deviceTar: number[] = [];
let archive = '';
let fixtures = '';

const bodyText = (page: Page) => page.evaluate(() => document.body.textContent ?? '');

// Every wait here allows a loaded machine a minute.
const until = <T>(what: string, probe: () => Promise<T | null | false | undefined>) =>
  waitUntil(what, probe, 60_000);

const waitForText = (page: Page, text: string) =>
  until(`"${text}"`, async () => (await bodyText(page)).includes(text));

async function clickText(page: Page, selector: string, text: string) {
  await until(`${selector} "${text}"`, () =>
    page.evaluate(
      (s, t) => {
        const hit = [...document.querySelectorAll<HTMLElement>(s)].find(
          (e) => (e.textContent ?? '').trim() === t && !e.hasAttribute('data-disabled'),
        );
        hit?.click();
        return !!hit;
      },
      selector,
      text,
    ),
  );
}

/**
 * Starts the page's tour from the guide panel and steps it to its end; returns each step's
 * title with what `during` saw while that step showed.
 */
async function runTour(page: Page, during: (title: string) => Promise<string> = async () => '') {
  await clickText(page, 'button', 'Tour this tool');
  const steps: [string, string][] = [];
  for (;;) {
    const title = await until('the next tour step', () =>
      page.evaluate(
        (previous) => {
          const t = document.querySelector('.driver-popover-title')?.textContent;
          return t && t !== previous ? t : null;
        },
        steps.at(-1)?.[0] ?? null,
      ),
    );
    steps.push([title, await during(title)]);
    const last = await page.$eval('.driver-popover-next-btn', (b) => b.textContent === 'Done');
    await page.click('.driver-popover-next-btn');
    if (last) break;
  }
  await until('the tour to close', async () =>
    page.evaluate(() => !document.querySelector('.driver-popover')),
  );
  return steps;
}

/** Shoots the page once the filter panel has finished opening. */
async function shootFilters(page: Page, file: string) {
  await clickText(page, 'button', 'Filters');
  await until('the filter panel', () =>
    page.evaluate(() => {
      const panel = document.querySelector<HTMLElement>('.mantine-Popover-dropdown');
      return (
        !!panel?.textContent?.includes('Filter by BPM Range') &&
        getComputedStyle(panel).opacity === '1'
      );
    }),
  );
  await page.screenshot({ path: join(screenshotDir, file) });
  await page.keyboard.press('Escape');
}

/** Shoots a dialog once its opening transition has finished. */
async function shootDialog(page: Page, title: string, file: string) {
  await until(`dialog "${title}"`, () =>
    page.evaluate((t) => {
      const modal = [...document.querySelectorAll<HTMLElement>('.mantine-Modal-content')].find(
        (m) => m.textContent?.includes(t),
      );
      return !!modal && getComputedStyle(modal).opacity === '1';
    }, title),
  );
  await page.screenshot({ path: join(screenshotDir, file) });
}

/** Closes the open dialog with one of its buttons and waits until it has gone. */
async function dismissDialog(page: Page, button: string) {
  await clickText(page, '.mantine-Modal-content button', button);
  await until('the dialog to close', () =>
    page.evaluate(() => !document.querySelector('.mantine-Modal-content')),
  );
}

const menuItems = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('[role="menuitem"]')].map((e) => e.textContent ?? ''),
  );

/** Picks an item of a row's menu; a click landing while the list is still read is repeated. */
async function rowMenu(page: Page, name: string, item: string) {
  await until(`the menu of ${name}`, async () => {
    await page.click(`button[aria-label="Actions for ${name}"]`);
    return (await menuItems(page)).includes(item);
  });
  await clickText(page, '[role="menuitem"]', item);
  // the dialog is shot without the menu still fading out over it
  await until('the menu to close', async () => (await menuItems(page)).length === 0);
}

/**
 * Shoots the dialogs of a row's menu (tags, delete, conversion, sharing while signed out) and
 * the import dialog, closing each unused.
 */
async function shootLibraryDialogs(page: Page, scheme: 'light' | 'dark') {
  const dialogs: [item: string, shows: string, file: string, close: string][] = [
    ['Edit Tags', 'Add or remove tags for Beat 01', 'tags', 'Cancel'],
    ['Delete', 'Are you sure you want to delete this project?', 'delete-one', 'Cancel'],
    ['Convert for Device...', 'Conversion Preview', 'convert', 'Cancel'],
    ['Share on Velloran', 'Sign in first', 'share-signed-out', 'Close'],
  ];
  for (const [item, shows, file, close] of dialogs) {
    await rowMenu(page, 'Beat 01', item);
    await shootDialog(page, shows, `project-library-${file}-${scheme}.png`);
    await dismissDialog(page, close);
  }
  const [chooser] = await Promise.all([
    page.waitForFileChooser(),
    clickText(page, 'button', 'Import'),
  ]);
  await chooser.accept([archive]);
  await shootDialog(page, 'Importing Live set.tar', `project-library-import-${scheme}.png`);
  await dismissDialog(page, 'Cancel');
}

/** Shoots "New Set", and "Rename Set" and "Delete Set" of the selected set, closing each unused. */
async function shootSetDialogs(page: Page, scheme: 'light' | 'dark') {
  const dialogs: [open: () => Promise<unknown>, shows: string, file: string][] = [
    [() => clickText(page, 'button', 'New Set'), 'New Set', 'new'],
    [() => page.click('button[aria-label="Rename set"]'), 'Rename Set', 'rename'],
    [() => page.click('button[aria-label="Delete set"]'), 'stay in your library', 'delete'],
  ];
  for (const [open, shows, file] of dialogs) {
    await open();
    await shootDialog(page, shows, `project-sets-${file}-${scheme}.png`);
    await dismissDialog(page, 'Cancel');
  }
}

/** The emulated device's project archive in a slot, or null. */
const deviceProject = (page: Page, slot: number) =>
  page.evaluate((n) => {
    const data = (
      window as never as {
        __emu: { emulator: { fs: { projectFolder(n: number): { data: Uint8Array } | undefined } } };
      }
    ).__emu.emulator.fs.projectFolder(n)?.data;
    return data ? [...data] : null;
  }, slot);

async function devicePage(model: string, scheme: 'light' | 'dark' = 'light') {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await page.setViewport({ width: 1400, height: 1000 });
  await page.evaluateOnNewDocument(
    `${emulatorScript};
     localStorage.setItem('mantine-color-scheme-value', ${JSON.stringify(scheme)});
     // The pages' own first-visit tours stay away: the test starts each tour itself.
     localStorage.setItem('tour_seen:project-library', 'true');
     localStorage.setItem('tour_seen:project-sets', 'true');
     // Sharing is offered only while the sharing service's page is on.
     localStorage.setItem('tamblewick_preferences', JSON.stringify({ betaTesterMode: true }));
     window.__emu = TamblewickDeviceEmulator.installDeviceEmulator(window, {
       model: ${JSON.stringify(model)}, serial: 'E2E-LIB', latencyMs: 1,
     });
     window.__emu.emulator.fs.createProject(3, Uint8Array.from(${JSON.stringify(deviceTar)}));`,
  );
  return { page, errors };
}

beforeAll(async () => {
  mkdirSync(screenshotDir, { recursive: true });
  archive = join(mkdtempSync(join(tmpdir(), 'library-import-')), 'Live set.tar');
  session = await startBrowser();
  emulatorScript = bundleForPage('ui/testing/device-emulator/browserEntry.ts');
  fixtures = bundleForPage('e2e/browser/fixtures/libraryFixtures.ts', REACT_PROD);
  const page = await session.newPage();
  await page.goto(`${session.server.url}/#/settings`, { waitUntil: 'networkidle0' });
  await page.evaluate(fixtures);
  deviceTar = await page.evaluate(async () => {
    const f = (
      window as never as { LibraryFixtures: Record<string, (...a: unknown[]) => Promise<unknown>> }
    ).LibraryFixtures;
    await f.seedLibrary(11);
    return (await f.projectTar('Device Beat')) as number[];
  });
  writeFileSync(archive, Uint8Array.from(deviceTar));
  await page.close();
}, 180_000);

afterAll(async () => {
  await session?.close();
});

describe('project library and sets', () => {
  let page: Page;
  let errors: string[];

  it('pulls P03 and pushes a project to P05, which the device then holds', async () => {
    ({ page, errors } = await devicePage('EP-133'));
    await page.goto(`${session.server.url}/#/project-library`, { waitUntil: 'domcontentloaded' });
    await waitForText(page, '11 projects');
    await clickText(page, 'button', 'Pull from Device');
    await page.click('.mantine-Modal-body .mantine-Select-input');
    await clickText(page, '[role="option"]', 'Project 03');
    await shootDialog(page, 'Download a project from your device', 'project-library-pull.png');
    // the reports below are notices that close themselves, or a dialog that closes after its
    // success: each is watched for from before the step that shows it
    await watchFor(page, ['P03 saved to library as "Project 03"']);
    await clickText(page, 'button', 'Pull to Library');
    await waitShown(page, 'P03 saved to library as "Project 03"');
    await waitForText(page, '12 projects');
    await settled(page);
    await page.screenshot({ path: join(screenshotDir, 'project-library-light.png') });
    // The rows' model, slot and tag badges stay readable in both schemes and at Extra Large text.
    expect(await seriousAxeFindings(page, { within: 'table' })).toEqual([]);
    await setFontScale(page, EXTRA_LARGE_SCALE);
    await switchTheme(page, 'default', 'dark');
    await page.screenshot({ path: join(screenshotDir, 'project-library-dark-extra-large.png') });
    expect(await seriousAxeFindings(page, { within: 'table' })).toEqual([]);
    await setFontScale(page, '1');
    await switchTheme(page, 'default', 'light');

    await page.click('button[aria-label="Actions for Project 03"]');
    await clickText(page, '[role="menuitem"]', 'Restore to Device');
    await page.click('.mantine-Modal-body .mantine-Select-input');
    await clickText(page, '[role="option"]', 'Project 05');
    await waitForText(page, 'This will overwrite any existing project in slot P05.');
    await page.screenshot({ path: join(screenshotDir, 'project-library-push.png') });
    await watchFor(page, ['Project successfully pushed to slot P05.']);
    await clickText(page, 'button', 'Push to Device');
    await waitShown(page, 'Project successfully pushed to slot P05.');
    // The dialog closes itself after showing the success (its delay is held by the unit test).
    await until(
      'dialog closed',
      async () => !(await bodyText(page)).includes('Push Project to Device'),
    );
    expect(await deviceProject(page, 5)).toEqual(deviceTar);

    // The tour opens the first row's menu for its last step and closes it at the end.
    const steps = await runTour(page, async (title) =>
      title === 'Project Actions'
        ? (await until('the demo menu', async () => (await menuItems(page)).join('|'))) || ''
        : (await menuItems(page)).join('|'),
    );
    expect(steps.map(([title]) => title)).toEqual([
      'Pull From Device',
      'Import Projects',
      'Organise In Bulk',
      'Search And Filter',
      'Project Actions',
    ]);
    expect(steps[4][1]).toContain('Export as Backup');
    expect(steps[3][1]).toBe('');
    await until('the menu to close', async () => (await menuItems(page)).length === 0);

    await shootFilters(page, 'project-library-filters-light.png');
    await rowMenu(page, 'Beat 02', 'Rename');
    await shootDialog(page, 'Rename Project', 'project-library-rename-light.png');
    await dismissDialog(page, 'Cancel');
    await shootLibraryDialogs(page, 'light');
    expect(errors).toEqual([]);
  }, 180_000);

  it('captures the device as a set, then snapshots it and loads three projects into P01–P03', async () => {
    await page.goto(`${session.server.url}/#/project-sets`, { waitUntil: 'domcontentloaded' });
    await clickText(page, 'button', 'Capture Device');
    await shootDialog(page, 'Capture Device as a Set', 'project-sets-capture-light.png');
    await watchFor(page, ['from 2 projects on your device.']);
    await clickText(page, 'button', 'Capture');
    await waitShown(page, 'from 2 projects on your device.');

    // a set of three library projects, made from the library's selection
    await page.goto(`${session.server.url}/#/project-library`, { waitUntil: 'domcontentloaded' });
    // the capture added the device's P03 and P05
    await waitForText(page, '14 projects');
    await page.type('input[placeholder="Search projects..."]', 'Beat 0');
    await clickText(page, 'button', 'Select');
    for (const name of ['Beat 09', 'Beat 01', 'Beat 05']) {
      await page.click(`input[aria-label="Select ${name}"]`);
    }
    await waitForText(page, '3 projects selected');
    await clickText(page, 'button', 'Create Set from Selected');
    await page.type('input[placeholder="e.g. Friday night gig"]', 'Gig');
    await shootDialog(page, 'The selection order becomes', 'project-library-create-set.png');
    await clickText(page, 'button', 'Create Set');
    await waitForText(page, 'Projects load in this order, starting at slot P01.');
    await page.screenshot({ path: join(screenshotDir, 'project-sets-light.png') });
    await shootSetDialogs(page, 'light');
    expect((await runTour(page)).map(([title]) => title)).toEqual([
      'New Set',
      'Capture Device',
      'Add Projects',
      'Back Up And Load',
    ]);

    await clickText(page, 'button', 'Load to Device');
    await waitForText(page, 'Snapshot projects to my library');
    await clickText(page, 'label', 'Snapshot projects to my library');
    await shootDialog(page, 'Before overwriting', 'project-sets-load.png');
    await watchFor(page, ['Loaded 3 projects to P01–P03.']);
    await clickText(page, 'button', 'Snapshot & Load');
    // the device's slots 1 and 3 hold other sounds than the projects' own: asked before writing
    await until('the question about the sounds', () => page.$('[data-testid="sound-question"]'));
    const asked = await page.$eval('[data-testid="sound-question"]', (q) => q.textContent ?? '');
    expect(asked).toContain(
      'P01 "Beat 09", P02 "Beat 01" and P03 "Beat 05": Slot 1 holds "kick", not the project\'s "kick tone": "kick" stays, and the project\'s sound goes to a free slot',
    );
    await settled(page);
    await shootDialog(page, 'Check the Sounds Before Loading', 'project-sets-load-question.png');
    expect(await seriousAxeFindings(page, { within: '.mantine-Modal-content' })).toEqual([]);
    await clickText(page, '[data-testid="sound-question"] button', 'Load');
    await waitShown(page, 'Loaded 3 projects to P01–P03.');
    const library = await page.evaluate(() => document.body.textContent);
    expect(library).toContain('Device snapshot');
    expect(errors).toEqual([]);
  }, 180_000);

  it('refuses to load an EP-133 set onto an EP-40', async () => {
    const { page: riddim, errors: riddimErrors } = await devicePage('EP-40', 'dark');
    await riddim.goto(`${session.server.url}/#/project-library`, { waitUntil: 'domcontentloaded' });
    await waitForText(riddim, '16 projects');
    await shootFilters(riddim, 'project-library-filters-dark.png');
    await riddim.type('input[placeholder="Search projects..."]', 'Beat 0');
    await shootLibraryDialogs(riddim, 'dark');
    await clickText(riddim, 'button', 'Select');
    for (const name of ['Beat 03', 'Beat 04']) {
      await (await riddim.waitForSelector(`input[aria-label="Select ${name}"]`))!.click();
    }
    await clickText(riddim, 'button', 'Delete Selected');
    await shootDialog(riddim, 'Delete 2 Projects', 'project-library-delete-dark.png');
    await clickText(riddim, '.mantine-Modal-body button', 'Cancel');
    await clickText(riddim, 'button', 'Edit Tags');
    await shootDialog(riddim, 'Edit Tags (2 projects)', 'project-library-bulk-tags-dark.png');
    await clickText(riddim, '.mantine-Modal-body button', 'Cancel');

    await riddim.goto(`${session.server.url}/#/project-sets`, { waitUntil: 'domcontentloaded' });
    await clickText(riddim, '[role="button"] p', 'Gig');
    await waitForText(riddim, 'Beat 09');
    await riddim.screenshot({ path: join(screenshotDir, 'project-sets-dark.png') });
    await shootSetDialogs(riddim, 'dark');
    await clickText(riddim, 'button', 'Capture Device');
    await shootDialog(riddim, 'Capture Device as a Set', 'project-sets-capture-dark.png');
    await dismissDialog(riddim, 'Cancel');
    // once the device has said what it is, loading is refused
    await until('load refused', () =>
      riddim.evaluate(
        () =>
          [...document.querySelectorAll('button')].find((b) => b.textContent === 'Load to Device')
            ?.disabled,
      ),
    );
    // the disabled button takes no pointer: its wrapper shows why
    const button = await riddim.evaluateHandle(
      () =>
        [...document.querySelectorAll('button')].find((b) => b.textContent === 'Load to Device')
          ?.parentElement,
    );
    await (button as import('puppeteer-core').ElementHandle<Element>).hover();
    await waitForText(riddim, 'but the connected device is an EP-40.');

    // An EP-40 project joins the EP-133 set: the set is now mixed.
    await riddim.type('input[placeholder="Search projects to add..."]', 'Beat 02');
    await clickText(riddim, '[role="option"]', 'Beat 02 (EP-40)');
    await clickText(riddim, 'button', 'Add');
    await waitForText(
      riddim,
      'This set contains projects from more than one device (EP-133 and EP-40).',
    );
    await riddim.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await riddim.mouse.move(0, 0);
    await until('the tooltip and list to close', () =>
      riddim.evaluate(() =>
        [
          ...document.querySelectorAll<HTMLElement>('.mantine-Tooltip-tooltip, [role="listbox"]'),
        ].every((e) => e.offsetParent === null),
      ),
    );
    await riddim.screenshot({ path: join(screenshotDir, 'project-sets-mixed-dark.png') });
    expect(riddimErrors).toEqual([]);
    await riddim.close();
  }, 180_000);

  it('lists the records that fit and names a damaged one, which it leaves alone', async () => {
    const plain = await session.newPage();
    const plainErrors = collectPageErrors(plain);
    await plain.goto(`${session.server.url}/#/settings`, { waitUntil: 'networkidle0' });
    /** Puts or deletes a record past the library, as a damaged database could hold it. */
    const raw = (put: boolean) =>
      plain.evaluate(
        (write) =>
          new Promise<void>((resolve, reject) => {
            const open = indexedDB.open('tamblewick-projects');
            open.onerror = () => reject(open.error);
            open.onsuccess = () => {
              const tx = open.result.transaction('projects', 'readwrite');
              const record = { id: 'damaged-1', name: 'Damaged', bpm: 'fast', tags: [] };
              if (write) tx.objectStore('projects').put({ ...record, tarData: new Uint8Array(4) });
              else tx.objectStore('projects').delete(record.id);
              tx.oncomplete = () => (open.result.close(), resolve());
              tx.onerror = () => reject(tx.error);
            };
          }),
        put,
      );
    await raw(true);
    await plain.goto(`${session.server.url}/#/project-library`, { waitUntil: 'domcontentloaded' });
    await waitForText(plain, 'Records Left Out');
    expect(await bodyText(plain)).toContain(
      'The library project “Damaged” is damaged: field "bpm" holds the text "fast" where a number belongs. It is left out of this list, and nothing of it was changed or removed.',
    );
    await settled(plain);
    await plain.screenshot({ path: join(screenshotDir, 'project-library-damaged-record.png') });
    expect(await seriousAxeFindings(plain)).toEqual([]);
    await switchTheme(plain, 'default', 'dark');
    expect(await seriousAxeFindings(plain)).toEqual([]);
    await switchTheme(plain, 'default', 'light');
    await raw(false);
    expect(plainErrors).toEqual([]);
    await plain.close();
  }, 180_000);

  it("asks for the project's own device while none is connected", async () => {
    const page = await session.newPage();
    const errors = collectPageErrors(page);
    await page.setViewport({ width: 1400, height: 1000 });
    await page.evaluateOnNewDocument(() =>
      localStorage.setItem('tour_seen:project-library', 'true'),
    );
    await page.goto(`${session.server.url}/#/project-library`, { waitUntil: 'domcontentloaded' });
    const pushWithout = async (name: string, asked: string) => {
      await page.$eval(
        'input[placeholder="Search projects..."]',
        (i) => ((i as HTMLInputElement).value = ''),
      );
      await page.type('input[placeholder="Search projects..."]', name);
      await until(`the row of ${name}`, () => page.$(`button[aria-label="Actions for ${name}"]`));
      await rowMenu(page, name, 'Restore to Device');
      await waitForText(page, asked);
    };
    // the seeded library's first record comes from an EP-133, the second from an EP-40
    await pushWithout(
      'Beat 01',
      'Please connect an EP-133 K.O. II device before pushing projects.',
    );
    await shootDialog(page, 'Push Project to Device', 'project-library-push-no-device.png');
    expect(await seriousAxeFindings(page, { within: '.mantine-Modal-content' })).toEqual([]);
    await setFontScale(page, EXTRA_LARGE_SCALE);
    await settled(page);
    await page.screenshot({
      path: join(screenshotDir, 'project-library-push-no-device-extra-large.png'),
    });
    expect(await seriousAxeFindings(page, { within: '.mantine-Modal-content' })).toEqual([]);
    await setFontScale(page, '1');
    await dismissDialog(page, 'Cancel');
    await pushWithout('Beat 02', 'Please connect an EP-40 Riddim device before pushing projects.');
    await dismissDialog(page, 'Cancel');
    expect(errors).toEqual([]);
    await page.close();
  }, 180_000);

  it('asks before pushing a project that lacks a sound, and ends in a warning, not a success', async () => {
    const { page: lib, errors: libErrors } = await devicePage('EP-133');
    await lib.goto(`${session.server.url}/#/project-library`, { waitUntil: 'domcontentloaded' });
    await lib.evaluate(fixtures);
    await lib.evaluate(() =>
      (
        window as never as { LibraryFixtures: { addLackingProject(n: string): Promise<string> } }
      ).LibraryFixtures.addLackingProject('Half Kit'),
    );
    await lib.reload({ waitUntil: 'domcontentloaded' });
    await lib.type('input[placeholder="Search projects..."]', 'Half Kit');
    await until('the row of Half Kit', () => lib.$('button[aria-label="Actions for Half Kit"]'));
    await rowMenu(lib, 'Half Kit', 'Restore to Device');
    await clickText(lib, 'button', 'Push to Device');
    await until('the question about the sounds', () => lib.$('[data-testid="sound-question"]'));
    const asked = await lib.$eval('[data-testid="sound-question"]', (q) => q.textContent ?? '');
    // the device's slot 3 holds "hat": the pads that play sound 3 would play it
    expect(asked).toContain(
      'This library project lacks the sound for slot 3. Pad A2 will play "hat", which the device holds there.',
    );
    expect(asked).toContain('Slot 1 holds "kick", not the project\'s "kick tone"');
    // the job bar says what the push waits for, and offers no Cancel beside the question's own
    const bar = () =>
      lib.evaluate(() => {
        const shown = document.querySelector('[data-testid="device-job-bar"]');
        return shown
          ? {
              doing: shown.querySelector('[data-testid="device-job-doing"]')?.textContent,
              buttons: shown.querySelectorAll('button').length,
            }
          : null;
      });
    expect(await bar()).toEqual({ doing: 'Waiting for your answer before writing...', buttons: 0 });
    await settled(lib);
    await shootDialog(lib, 'Check the Sounds Before Pushing', 'project-library-push-question.png');
    expect(await seriousAxeFindings(lib, { within: '.mantine-Modal-content' })).toEqual([]);
    await clickText(lib, '[data-testid="sound-question"] button', 'Push Anyway');
    await until('the warning', () => lib.$('[data-testid="push-warning"]'));
    const said = await lib.$eval('[data-testid="push-warning"]', (w) => w.textContent ?? '');
    expect(said).toContain('Project Pushed With Warnings');
    expect(said).toContain('This library project lacks the sound for slot 3.');
    expect(await bodyText(lib)).not.toContain('Project successfully pushed');
    // the push has ended: the bar of the running job is gone
    await until('the job bar to go', async () => !(await lib.$('[data-testid="device-job-bar"]')));
    await settled(lib);
    await lib.screenshot({ path: join(screenshotDir, 'project-library-push-warning.png') });
    await switchTheme(lib, 'default', 'dark');
    await settled(lib);
    await lib.screenshot({ path: join(screenshotDir, 'project-library-push-warning-dark.png') });
    expect(await seriousAxeFindings(lib, { within: '.mantine-Modal-content' })).toEqual([]);
    await dismissDialog(lib, 'Close');
    expect(libErrors).toEqual([]);
    await lib.close();
  }, 180_000);

  it('refuses to push a library copy that no longer matches its checksum, and writes nothing', async () => {
    const { page: lib, errors: libErrors } = await devicePage('EP-133');
    await lib.goto(`${session.server.url}/#/project-library`, { waitUntil: 'domcontentloaded' });
    await lib.evaluate(fixtures);
    await lib.evaluate(() =>
      (
        window as never as { LibraryFixtures: { addDamagedCopy(n: string): Promise<string> } }
      ).LibraryFixtures.addDamagedCopy('Changed Kit'),
    );
    await lib.reload({ waitUntil: 'domcontentloaded' });
    await lib.type('input[placeholder="Search projects..."]', 'Changed Kit');
    await until('the row of Changed Kit', () =>
      lib.$('button[aria-label="Actions for Changed Kit"]'),
    );
    const before = await deviceProject(lib, 1);
    const requestsBefore = await lib.evaluate(
      () =>
        (window as never as { __emu: { emulator: { requests: unknown[] } } }).__emu.emulator
          .requests.length,
    );
    await rowMenu(lib, 'Changed Kit', 'Restore to Device');
    await clickText(lib, 'button', 'Push to Device');
    await waitForText(
      lib,
      "The library's copy of the sound for slot 1 of Changed Kit does not match the checksum it was checked against when it came in. Nothing was written to the device. Import it again from a good copy.",
    );
    expect(await bodyText(lib)).not.toContain('Project successfully pushed');
    // the device was only read, never written
    const writes = await lib.evaluate(
      (from) =>
        (
          window as never as {
            __emu: { emulator: { requests: Array<{ command: number; sub?: number }> } };
          }
        ).__emu.emulator.requests
          .slice(from)
          .filter((r) => r.command === 5 && (r.sub === 2 || r.sub === 6)).length,
      requestsBefore,
    );
    expect(writes).toBe(0);
    expect(await deviceProject(lib, 1)).toEqual(before);
    await settled(lib);
    await lib.screenshot({ path: join(screenshotDir, 'project-library-push-damaged-copy.png') });
    expect(await seriousAxeFindings(lib, { within: '.mantine-Modal-content' })).toEqual([]);
    await setFontScale(lib, EXTRA_LARGE_SCALE);
    await switchTheme(lib, 'default', 'dark');
    await settled(lib);
    await lib.screenshot({
      path: join(screenshotDir, 'project-library-push-damaged-copy-dark-extra-large.png'),
    });
    expect(await seriousAxeFindings(lib, { within: '.mantine-Modal-content' })).toEqual([]);
    await setFontScale(lib, '1');
    await switchTheme(lib, 'default', 'light');
    expect(libErrors).toEqual([]);
    await lib.close();
  }, 180_000);
});
