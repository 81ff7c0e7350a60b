// Archives the library takes in that are not whole, in the built UI: a backup lacking a sound
// its list of contents names (imported, with a notice naming the sound and the project), a
// backup whose project archive is cut short (refused, naming the project), and a stored
// project cut short as the conversion dialog and the viewer show it. Each notice, dialog and
// the viewer's page are checked with axe and shot for review.
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { seriousAxeFindings, settled } from '../support/axe';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { bundleForPage, REACT_PROD } from '../support/bundle';
import { clickText, until as waitUntil, waitShown, watchFor } from '../support/pageActions';
import { screenshotDir } from '../support/paths';

let session: BrowserSession;
let fixtures = '';
const files: Record<'lacking' | 'cut' | 'oneCut', string> = { lacking: '', cut: '', oneCut: '' };

const until = <T>(what: string, probe: () => Promise<T | null | false | undefined>) =>
  waitUntil(what, probe, 60_000);
const bodyText = (page: Page) => page.evaluate(() => document.body.textContent ?? '');
const waitForText = (page: Page, text: string) =>
  until(`"${text}"`, async () => (await bodyText(page)).includes(text));

type Fixtures = Record<string, (...args: unknown[]) => Promise<unknown>>;
const inPage = <T>(page: Page, name: string, ...args: unknown[]) =>
  page.evaluate(
    (n, a) =>
      (window as never as { LibraryFixtures: Fixtures }).LibraryFixtures[n](...a) as Promise<T>,
    name,
    args,
  );

async function libraryPage(): Promise<{ page: Page; errors: string[] }> {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await page.setViewport({ width: 1400, height: 1000 });
  await page.evaluateOnNewDocument(`localStorage.setItem('tour_seen:project-library', 'true');`);
  await page.goto(`${session.server.url}/#/project-library`, { waitUntil: 'networkidle0' });
  return { page, errors };
}

async function importFile(page: Page, path: string, name: string) {
  const [chooser] = await Promise.all([
    page.waitForFileChooser(),
    clickText(page, 'button', 'Import'),
  ]);
  await chooser.accept([path]);
  await waitForText(page, `Importing ${name}`);
  await clickText(page, '.mantine-Modal-content button', 'Import');
}

beforeAll(async () => {
  mkdirSync(screenshotDir, { recursive: true });
  session = await startBrowser();
  fixtures = bundleForPage('e2e/browser/fixtures/libraryFixtures.ts', REACT_PROD);
  const page = await session.newPage();
  await page.goto(`${session.server.url}/#/settings`, { waitUntil: 'networkidle0' });
  await page.evaluate(fixtures);
  const folder = mkdtempSync(join(tmpdir(), 'archive-imports-'));
  for (const [key, options] of [
    ['lacking', { lackSound3: true }],
    ['cut', { cutTar: true }],
    ['oneCut', { cutSecondProject: true }],
  ] as const) {
    files[key] = join(folder, `${key}.pak`);
    writeFileSync(
      files[key],
      Uint8Array.from(await inPage<number[]>(page, 'deviceBackup', options)),
    );
  }
  await page.close();
}, 180_000);

afterAll(async () => {
  await session?.close();
});

describe('archives that are not whole', () => {
  it('imports a backup lacking a sound, naming it, and refuses one whose project is cut short', async () => {
    const { page, errors } = await libraryPage();
    await importFile(page, files.lacking, 'lacking.pak');
    const notice =
      'This backup lacks the sound for slot 3, which its list of contents names: the file was renamed or removed from the archive. The pads of P01 that play it stay silent until that sound is on the device.';
    await waitForText(page, `P01 has been added to your library. ${notice}`);
    await waitForText(page, '1 project');
    await settled(page);
    await page.screenshot({ path: join(screenshotDir, 'archive-import-missing-sound.png') });
    expect(await seriousAxeFindings(page, { within: '.mantine-Notification-root' })).toEqual([]);

    const refusal =
      'The backup is damaged: /projects/P01.tar is not a project the device can read (the project archive is damaged and cut short: it ends after "settings", before its end marker). Nothing was added to the library.';
    await watchFor(page, [refusal]);
    await importFile(page, files.cut, 'cut.pak');
    await waitShown(page, refusal);
    await waitForText(page, 'Import Failed');
    await settled(page);
    await page.screenshot({ path: join(screenshotDir, 'archive-import-cut-short.png') });
    expect(await seriousAxeFindings(page, { within: '.mantine-Notification-root' })).toEqual([]);
    expect(await bodyText(page)).toContain('1 project');
    expect(errors).toEqual([]);
    await page.close();
  }, 180_000);

  it('names a damaged project and imports everything else when asked', async () => {
    const { page, errors } = await libraryPage();
    await importFile(page, files.oneCut, 'oneCut.pak');
    await waitForText(
      page,
      'The backup is damaged: /projects/P02.tar is not a project the device can read',
    );
    await waitForText(
      page,
      'Everything else in this backup is whole. You can import it without project P02.',
    );
    await settled(page);
    await page.screenshot({ path: join(screenshotDir, 'archive-import-damaged-offer.png') });
    expect(await seriousAxeFindings(page, { within: '.mantine-Notification-root' })).toEqual([]);
    await clickText(page, '.mantine-Notification-root button', 'Import everything else');
    await waitForText(
      page,
      'P01 has been added to your library. Not imported: project P02, whose file in the backup is damaged.',
    );
    await settled(page);
    await page.screenshot({ path: join(screenshotDir, 'archive-import-everything-else.png') });
    expect(errors).toEqual([]);
    await page.close();
  }, 180_000);

  it('says a stored project cut short is damaged, naming it, in the conversion dialog and the viewer', async () => {
    const { page, errors } = await libraryPage();
    await page.evaluate(fixtures);
    const id = await inPage<string>(page, 'addCutProject', 'Cut Beat');
    await page.reload({ waitUntil: 'networkidle0' });
    await until('the row menu', async () => {
      await page.click('button[aria-label="Actions for Cut Beat"]').catch(() => undefined);
      return (await bodyText(page)).includes('Convert for Device...');
    });
    await clickText(page, '[role="menuitem"]', 'Convert for Device...');
    const damaged = 'The project archive of Cut Beat is damaged and cut short:';
    await waitForText(page, damaged);
    expect(await bodyText(page)).toContain(
      'It cannot be converted; import it again from a good copy.',
    );
    await settled(page);
    await page.screenshot({ path: join(screenshotDir, 'archive-convert-cut-short.png') });
    expect(await seriousAxeFindings(page, { within: '.mantine-Modal-content' })).toEqual([]);

    await page.goto(`${session.server.url}/#/project-viewer?libraryProjectId=${id}`, {
      waitUntil: 'networkidle0',
    });
    await waitForText(
      page,
      `${damaged} it ends after "settings", before its end marker. Import it again from a good copy.`,
    );
    await settled(page);
    await page.screenshot({ path: join(screenshotDir, 'archive-viewer-cut-short.png') });
    expect(await seriousAxeFindings(page)).toEqual([]);
    expect(errors).toEqual([]);
    await page.close();
  }, 180_000);
});
