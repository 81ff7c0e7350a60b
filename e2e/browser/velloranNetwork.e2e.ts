// The sharing page in the built UI against the loopback stand-in of the service: search
// debounce, Load more, a throttled answer, sign-in with a pasted connection code (the
// stand-in checks the proof key), the item modal, imports into the sample editor (an SFZ
// asks first, an OP-1 kit goes straight in, an oversized download is refused before its
// body), publishing the editor's patch (the form as the service reads it, a held publish),
// and axe-core in light and dark. Then the same page against the stand-in answering as a
// hostile service would: more cards than asked for, an item listing 50,000 devices with a
// cover elsewhere, a browse and a download that never come, two presses of Publish, and the
// publish dialog opened again while its patch is still on its way.
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fixture } from '../../ui/packs-network/convert/testing/fixtures';
import { StandInService } from '../../ui/packs-network/network/testing/standInService';
import { seriousAxeFindings, settled, switchTheme } from '../support/axe';
import { EXTRA_LARGE_SCALE, setFontScale } from '../support/largeText';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { clickButton as clickEnabledButton, until } from '../support/pageActions';
import { CONTRAST_AUDIT } from '../support/contrastAudit';
import { type OtherOrigin, startOtherOrigin } from '../support/otherOrigin';
import { screenshotDir } from '../support/paths';
import { monoWav16 } from '../support/wavFixture';

const AXE = join(__dirname, '..', '..', 'ui', 'node_modules', 'axe-core', 'axe.min.js');

const service = new StandInService();
let session: BrowserSession;
let page: Page;
let errors: string[];

beforeAll(async () => {
  const origin = await service.start();
  service.items = [
    {
      id: 'k1',
      slug: 'dusty-keys',
      title: 'Dusty keys',
      description: 'Warm electric piano in four zones.',
      deviceName: 'ep-40',
      typeName: 'Multisample',
      lossy: true,
    },
    {
      id: 'k2',
      slug: 'kick-pack',
      title: 'Kick pack',
      description: 'Twelve punchy kicks.',
      deviceName: 'ep-133',
      typeName: 'Kit',
    },
    {
      id: 'k3',
      slug: 'kick-tail',
      title: 'Kick with tail',
      description: 'One long kick.',
      deviceName: null,
      typeName: 'Sample',
      hasPreview: false,
    },
  ];
  session = await startBrowser();
  page = await session.newPage();
  errors = collectPageErrors(page);
  await page.evaluateOnNewDocument((o: string) => {
    if (location.protocol !== 'http:') return;
    localStorage.setItem('tamblewick_endpoint_override:sharingOrigin', o);
    localStorage.setItem('tamblewick_preferences', JSON.stringify({ betaTesterMode: true }));
  }, origin);
  mkdirSync(screenshotDir, { recursive: true });
}, 180_000);

afterAll(async () => {
  await session?.close();
  await service.stop();
});

async function open(scheme: 'light' | 'dark' = 'light') {
  await page.evaluateOnNewDocument((s: string) => {
    if (location.protocol !== 'http:') return;
    localStorage.setItem('mantine-color-scheme-value', s);
  }, scheme);
  // A fresh document each time (a hash change alone would keep the last test's page).
  await page.goto('about:blank');
  // The page is listed once the stored beta-tester preference has been read.
  await page.goto(`${session.server.url}/#/device-info`, { waitUntil: 'networkidle0' });
  await page.waitForSelector('[data-testid="nav-velloran-network"]');
  await page.click('[data-testid="nav-velloran-network"]');
  await page
    .waitForSelector('[data-testid="network-card"]', { timeout: 60_000 })
    .catch(async (e) => {
      await page.screenshot({ path: join(screenshotDir, 'network-failed-open.png') });
      throw e;
    });
}

const text = () =>
  page.evaluate(() => document.querySelector('[data-testid="content"]')?.textContent ?? '');
const cardCount = () => page.$$eval('[data-testid="network-card"]', (c) => c.length);
// Waits for the enabled button first: a dialog's buttons can come a moment after the dialog.
const clickButton = (label: string) => clickEnabledButton(page, label);
const settle = (ms: number) => new Promise((r) => setTimeout(r, ms));

const CODE_FIELD = 'input[placeholder="Paste your connection code"]';
const waitFor = (wanted: string) =>
  page.waitForFunction(
    (t: string) => document.body.textContent?.includes(t),
    { timeout: 60_000 },
    wanted,
  );

/** Starts a sign-in; the stand-in approves it in a new window, which then goes again. */
async function approveInBrowser(): Promise<URLSearchParams> {
  const redirects = service.redirects.length;
  await clickButton('Sign in');
  await waitFor('Signing in…').catch(async (e) => {
    await page.screenshot({ path: join(screenshotDir, 'network-failed-sign-in.png') });
    throw e;
  });
  for (let i = 0; service.redirects.length === redirects; i++) {
    if (i === 1200) throw new Error('the stand-in never approved the sign-in');
    await settle(50);
  }
  // The browser window goes; the app is in front again, as after approving in a browser.
  for (const other of await session.browser.pages()) if (other !== page) await other.close();
  await page.bringToFront();
  return new URLSearchParams(service.redirects.at(-1)!.split('?')[1]);
}

/** Back from the editor to the sharing page, signed in with the pasted connection code. */
async function signInFromEditor() {
  await page.click('[data-testid="nav-velloran-network"]');
  await page.waitForSelector('[data-testid="network-card"]');
  const back = await approveInBrowser();
  await page.type(CODE_FIELD, `${back.get('code')}.${back.get('state')}`);
  await clickButton('Connect');
  await waitFor('@standin_user');
}

/** Opens an item's modal and asks for the import into the editor. */
async function importItem(title: string) {
  await page.click(`[aria-label="Open ${title}"]`);
  await page.waitForSelector('[role="dialog"]');
  await clickButton('Import to editor');
}

/** Signs in with the stand-in's `item` in the sample editor, ready to be published. */
async function editorHolding(item: { id: string; title: string; seed: number }) {
  service.items.push({
    id: item.id,
    slug: item.id,
    title: item.title,
    bytes: monoWav16(4410, (i) => Math.sin(i / item.seed) * 0.5),
    contentType: 'audio/wav',
  });
  await open();
  await importItem(item.title);
  await page.waitForFunction(() => location.hash.startsWith('#/sample-editor'));
  // The editor has the hit before the page is left.
  await waitFor('1 / 8 loaded');
  await signInFromEditor();
}

/** Fills the open publish dialog with a title, a description and one tag. */
async function fillPublishForm(title: string, description: string) {
  const dialog = '[role="dialog"]';
  await page.waitForSelector('textarea');
  await page.click(`${dialog} input[maxlength="120"]`, { clickCount: 3 });
  await page.type(`${dialog} input[maxlength="120"]`, title);
  await page.type(`${dialog} textarea`, description);
  await page.type(`${dialog} input[placeholder="comma, separated, tags"]`, 'hit');
}

/** The publishes the stand-in has been sent. */
const publishPosts = () => service.requests('/api/v1/items').filter((r) => r.method === 'POST');

describe('sharing page', { timeout: 180_000 }, () => {
  it('shows Load more for a full page of 24, not for 23', async () => {
    service.browseResultCount = 24;
    await open();
    expect(await cardCount()).toBe(24);
    expect(await text()).toContain('Load more');
    await page.screenshot({ path: join(screenshotDir, 'network-browse.png') });
    // The next page asks for 48; an answer of fewer than that ends the list.
    await clickButton('Load more');
    await page.waitForFunction(() => !document.body.textContent?.includes('Load more'));
    expect(service.requests('/api/v1/items').at(-1)?.query.limit).toBe('48');

    service.browseResultCount = 23;
    await open();
    expect(await cardCount()).toBe(23);
    expect(await text()).not.toContain('Load more');
    service.browseResultCount = null;
  });

  it('sends one search for four quick keystrokes, and shows a throttled answer', async () => {
    await open();
    const before = service.requests('/api/v1/search').length;
    // Typed inside the page, 40 ms apart: keys sent one by one from here can be held back
    // past the search delay on a busy machine, which makes them two searches.
    await page.focus('input[placeholder="Search patches, presets, samples…"]');
    await page.evaluate(async (text) => {
      for (const key of text) {
        document.execCommand('insertText', false, key);
        await new Promise((r) => setTimeout(r, 40));
      }
    }, 'kick');
    await page.waitForFunction(
      () => document.querySelectorAll('[data-testid="network-card"]').length === 2,
    );

    service.script('/api/v1/search', { status: 429, headers: { 'retry-after': '30' }, body: '{}' });
    await page.type('input[placeholder="Search patches, presets, samples…"]', 's');
    await page.waitForFunction(() =>
      document.body.textContent?.includes('Too many requests. Try again in about 30s.'),
    );
    // The fifth key's search went out after any the first four could have made: up to it,
    // the service saw one search for them.
    const searches = service.requests('/api/v1/search').slice(before);
    expect(searches.map((r) => r.query.q)).toEqual(['kick', 'kicks']);
    await clickButton('Retry');
    await page.waitForFunction(() => !document.body.textContent?.includes('Too many requests'));
  });

  it('signs in with a pasted connection code checked by the stand-in', async () => {
    await open();
    const back = await approveInBrowser();
    const field = CODE_FIELD;
    await page.type(field, 'not a code');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() =>
      document.body.textContent?.includes('That does not look like a connection code.'),
    );
    await page.screenshot({ path: join(screenshotDir, 'network-signing-in.png') });
    await page.click(field, { clickCount: 3 });
    await page.type(field, `${back.get('code')}.${back.get('state')}`);
    await clickButton('Connect');
    await page.waitForFunction(() => document.body.textContent?.includes('@standin_user'));
    const exchange = service.requests('/api/v1/auth/app/token');
    expect(exchange).toHaveLength(1);
    expect(JSON.parse(new TextDecoder().decode(exchange[0].body)).codeVerifier).toMatch(
      /^[A-Za-z0-9_-]{43}$/,
    );
    await clickButton('Sign out');
    await page.waitForFunction(() =>
      [...document.querySelectorAll('button')].some((b) => b.textContent === 'Sign in'),
    );
    // The page shows the signed-out state first and revokes the old token after it.
    for (let i = 0; i < 400 && service.requests('/api/v1/auth/app/revoke').length === 0; i++)
      await settle(50);
    expect(service.requests('/api/v1/auth/app/revoke')).toHaveLength(1);
  });

  it('plays one preview at a time from the service', async () => {
    await open();
    // Dusty keys plays for half a minute, so it is still playing when Kick pack starts. The page
    // records each preview it marks as playing and any moment two are marked: the quarter-second
    // Kick pack preview may come and go between two looks from here on a busy machine.
    service.script('/api/v1/items/k1/preview', {
      headers: { 'content-type': 'audio/wav' },
      body: monoWav16(44100 * 30, () => 0),
    });
    await page.evaluate(() => {
      const w = window as never as { __playing: string[]; __twoAtOnce: boolean };
      w.__playing = [];
      w.__twoAtOnce = false;
      const look = () => {
        const marks = [...document.querySelectorAll('[aria-label^="Pause preview of "]')];
        if (marks.length > 1) w.__twoAtOnce = true;
        for (const mark of marks) {
          const title = mark.getAttribute('aria-label')!.slice('Pause preview of '.length);
          if (!w.__playing.includes(title)) w.__playing.push(title);
        }
      };
      new MutationObserver(look).observe(document.body, {
        subtree: true,
        childList: true,
        attributes: true,
        attributeFilter: ['aria-label'],
      });
    });
    const playing = () =>
      page.evaluate(() => (window as never as { __playing: string[] }).__playing);
    await page.click('[aria-label="Play preview of Dusty keys"]');
    await page.waitForFunction(() =>
      (window as never as { __playing: string[] }).__playing.includes('Dusty keys'),
    );
    await page.click('[aria-label="Play preview of Kick pack"]');
    await page.waitForFunction(() =>
      (window as never as { __playing: string[] }).__playing.includes('Kick pack'),
    );
    expect(await playing()).toEqual(['Dusty keys', 'Kick pack']);
    expect(await page.$('[aria-label="Pause preview of Dusty keys"]')).toBeNull();
    // The quarter-second preview ends on its own and the mark goes.
    await page.waitForSelector('[aria-label="Play preview of Kick pack"]', { timeout: 60_000 });
    expect(
      await page.evaluate(() => (window as never as { __twoAtOnce: boolean }).__twoAtOnce),
    ).toBe(false);
    expect(service.requests('/api/v1/items/k1/preview').length).toBeGreaterThan(0);
    expect(service.requests('/api/v1/items/k2/preview').length).toBeGreaterThan(0);
  });

  it('opens an item with where it works', async () => {
    await open();
    await page.click('[aria-label="Open Dusty keys"]');
    await page.waitForFunction(() => document.body.textContent?.includes('Works on'));
    const modal = await page.evaluate(
      () => document.querySelector('[role="dialog"]')?.textContent ?? '',
    );
    expect(modal).toContain('EP-40 Riddim · convertible (lossy)');
    expect(modal).toContain('This was made with multiple sample zones.');
    expect(modal).toContain('by Stand-in Creator');
    await settle(300);
    await page.screenshot({ path: join(screenshotDir, 'network-item.png') });
    await page.keyboard.press('Escape');
  });

  it('imports an SFZ only after Import anyway, an OP-1 kit straight away, refuses 25 MiB + 1', async () => {
    const added = [
      {
        id: 'sfz',
        slug: 'sfz-piano',
        title: 'Grand piano zones',
        typeName: 'Multisample',
        bytes: fixture('sfz_piano.zip'),
        contentType: 'application/zip',
      },
      {
        id: 'kit',
        slug: 'op1-kit',
        title: 'Tape drums',
        typeName: 'Kit',
        bytes: fixture('op1_drum_mono.aif'),
        contentType: 'audio/aiff',
      },
      { id: 'huge', slug: 'huge', title: 'Huge sample', typeName: 'Sample' },
    ];
    service.items.push(...added);
    try {
      await open();
      // One byte over the cap is announced and the body held back: refused on the headers.
      service.script('/api/v1/items/huge/download', {
        headers: { 'content-type': 'audio/wav', 'content-length': '26214401' },
        holdBody: true,
      });
      await importItem('Huge sample');
      await waitFor('That file is too large to import.');
      await page.keyboard.press('Escape');

      await importItem('Grand piano zones');
      await waitFor('Import anyway');
      expect(page.url()).toContain('/velloran-network');
      await page.screenshot({ path: join(screenshotDir, 'network-import-confirm.png') });
      await clickButton('Import anyway');
      await page.waitForFunction(() => location.hash.startsWith('#/sample-editor'));
      // The three zones with a sample, named after the item and their root notes.
      await waitFor('3 / 8 loaded');
      await waitFor('Grand_piano_zones D4');
      await page.screenshot({ path: join(screenshotDir, 'network-sfz-in-editor.png') });

      await page.click('[data-testid="nav-velloran-network"]');
      await page.waitForSelector('[data-testid="network-card"]');
      await importItem('Tape drums');
      await page.waitForFunction(() => location.hash.startsWith('#/sample-editor'));
      expect(service.requests('/api/v1/items/kit/download')).toHaveLength(1);
      await waitFor('2 / 8 loaded');
      await page.screenshot({ path: join(screenshotDir, 'network-kit-in-editor.png') });
    } finally {
      service.items = service.items.filter((i) => !added.includes(i as (typeof added)[number]));
    }
  });

  it('publishes the editor’s patch: the form is the metadata in key order; held shows no link', async () => {
    // The editor still holds the kit of the last test: no new document.
    await signInFromEditor();
    for (const [round, scheme] of (['light', 'dark'] as const).entries()) {
      await switchTheme(page, 'default', scheme);
      service.holdPublishes = round === 0;
      await clickButton('Publish');
      await page.waitForSelector('textarea');
      const dialog = '[role="dialog"]';
      await page.click(`${dialog} input[maxlength="120"]`, { clickCount: 3 });
      await page.type(`${dialog} input[maxlength="120"]`, `  Tape drums ${round}  `);
      await page.type(`${dialog} textarea`, 'Eight hits from tape.');
      await page.type(`${dialog} input[placeholder="comma, separated, tags"]`, 'Drums, tape,');
      await page.screenshot({ path: join(screenshotDir, `network-publish-form-${scheme}.png`) });
      await page.evaluate(() => {
        const buttons = [...document.querySelectorAll('[role="dialog"] button')];
        (buttons.find((b) => b.textContent?.trim() === 'Publish') as HTMLButtonElement).click();
      });
      await waitFor(round === 0 ? 'Published — in review' : 'Your patch is live');
      await page.screenshot({ path: join(screenshotDir, `network-publish-result-${scheme}.png`) });
      const inDialog = await page.$eval(dialog, (d) => d.textContent ?? '');
      if (round === 0) expect(inDialog).not.toContain('View on web');
      else expect(inDialog).toContain('View on web');
      const sent = service.published.at(-1)!;
      expect(Object.keys(JSON.parse(sent.rawMeta))).toEqual([
        'title',
        'description',
        'typeId',
        'deviceId',
        'licenceId',
        'genreIds',
        'tags',
        'bpm',
        'musicalKey',
        'sourceApp',
      ]);
      expect(sent.meta).toMatchObject({
        title: `Tape drums ${round}`,
        description: 'Eight hits from tape.',
        deviceId: 'ep-133',
        tags: ['Drums', 'tape'],
        sourceApp: 'tamblewick',
      });
      expect(new TextDecoder().decode(sent.bytes.subarray(0, 4))).toBe('RIFF');
      await clickButton('Done');
    }
    await switchTheme(page, 'default', 'light');
    await clickButton('Sign out');
  });

  it.each(['light', 'dark'] as const)('has no serious axe findings in %s', async (scheme) => {
    await open(scheme);
    expect(
      await page.evaluate(() => document.documentElement.getAttribute('data-mantine-color-scheme')),
    ).toBe(scheme);
    await settled(page);
    await page.addScriptTag({ content: readFileSync(AXE, 'utf8') });
    const findings = await page.evaluate(async () => {
      const axe = (
        window as unknown as {
          axe: {
            run(d: Document): Promise<{
              violations: { id: string; impact: string; nodes: { target: string[] }[] }[];
            }>;
          };
        }
      ).axe;
      const result = await axe.run(document);
      return result.violations
        .filter((v) => v.impact === 'serious' || v.impact === 'critical')
        .map(
          (v) =>
            `${v.id}: ${v.nodes
              .map((n) => n.target.join(' '))
              .slice(0, 3)
              .join(', ')}`,
        );
    });
    const contrast = (await page.evaluate(CONTRAST_AUDIT)) as string[];
    await page.screenshot({ path: join(screenshotDir, `network-browse-${scheme}.png`) });
    expect([...findings, ...contrast]).toEqual([]);
    // The browser reports the throttled answer the search test asked for; nothing else.
    expect(errors.filter((e) => !e.includes('status of 429'))).toEqual([]);
  });
});

describe('a hostile sharing service', { timeout: 240_000 }, () => {
  // Another origin, to see whether the page ever asks it for a cover.
  let elsewhere: OtherOrigin;
  beforeAll(async () => {
    elsewhere = await startOtherOrigin();
  });
  afterAll(() => elsewhere.close());

  const cutNote = () =>
    page.evaluate(
      () =>
        [...document.querySelectorAll('[role="status"]')]
          .map((e) => e.textContent ?? '')
          .find((t) => t.startsWith('The sharing service sent')) ?? null,
    );

  it('shows at most what it asked for, says so, and stops Load more at 240', async () => {
    service.ignoreLimit = true;
    service.browseResultCount = 500;
    try {
      await open();
      await waitFor('only the first 24 are shown');
      expect(await cardCount()).toBe(24);
      expect(await cutNote()).toBe(
        'The sharing service sent 500 items where 24 were asked for; only the first 24 are shown.',
      );
      await page.screenshot({ path: join(screenshotDir, 'network-hostile-cut.png') });
      for (let limit = 48; limit <= 240; limit += 24) {
        await clickButton('Load more');
        await waitFor(`only the first ${limit} are shown`);
      }
      expect(await cardCount()).toBe(240);
      expect(service.requests('/api/v1/items').at(-1)?.query.limit).toBe('240');
      expect(await text()).not.toContain('Load more');
      for (const scheme of ['light', 'dark'] as const) {
        await switchTheme(page, 'default', scheme);
        for (const scale of ['1', EXTRA_LARGE_SCALE]) {
          await setFontScale(page, scale);
          await settled(page);
          expect(await seriousAxeFindings(page)).toEqual([]);
        }
      }
      await page.screenshot({ path: join(screenshotDir, 'network-hostile-cut-xl-dark.png') });
      await setFontScale(page, '1');
      await switchTheme(page, 'default', 'light');
    } finally {
      service.ignoreLimit = false;
      service.browseResultCount = null;
    }
  });

  it('keeps the first devices of an item that lists 50,000 and loads no cover from elsewhere', async () => {
    service.items.push({
      id: 'wide',
      slug: 'wide',
      title: 'Works everywhere',
      compatibilityCount: 50_000,
      coverUrl: `${elsewhere.origin}/cover.svg`,
    });
    try {
      await open();
      await page.click('[aria-label="Open Works everywhere"]');
      await waitFor('only the first 24 are shown');
      const modal = await page.$eval('[role="dialog"]', (d) => ({
        text: d.textContent ?? '',
        badges: d.querySelectorAll('.mantine-Badge-root').length,
        images: [...d.querySelectorAll('img')].map((i) => i.getAttribute('src')),
      }));
      expect(modal.text).toContain(
        'The sharing service listed 50000 devices; only the first 24 are shown.',
      );
      expect(modal.text).toContain('The cover is not shown: its address is not on');
      // The type badge and the 24 devices.
      expect(modal.badges).toBe(25);
      expect(modal.images).toEqual([]);
      expect(elsewhere.asked()).toBe(0);
      expect(await seriousAxeFindings(page, { within: '[role="dialog"]' })).toEqual([]);
      await settle(300);
      await page.screenshot({ path: join(screenshotDir, 'network-hostile-item.png') });
      await setFontScale(page, EXTRA_LARGE_SCALE);
      await settled(page);
      expect(await seriousAxeFindings(page, { within: '[role="dialog"]' })).toEqual([]);
      await page.screenshot({ path: join(screenshotDir, 'network-hostile-item-xl.png') });
      await setFontScale(page, '1');
      await page.keyboard.press('Escape');
    } finally {
      service.items = service.items.filter((i) => i.id !== 'wide');
    }
  });

  it('a browse that never answers can be stopped, and loads again on Retry', async () => {
    await open();
    // A search the stand-in never answers.
    service.script('/api/v1/search', { holdAll: true });
    const closed = service.closedHeld;
    await page.type('input[placeholder="Search patches, presets, samples…"]', 'kick');
    await waitFor('Waiting for');
    await page.screenshot({ path: join(screenshotDir, 'network-hostile-waiting.png') });
    await clickButton('Cancel');
    await waitFor('Stopped before the sharing service answered.');
    await service.whenHeldClosed(closed + 1);
    await clickButton('Retry');
    await page.waitForFunction(
      () => document.querySelectorAll('[data-testid="network-card"]').length === 2,
    );
    expect(await text()).not.toContain('Stopped before');
  });

  it('a download that never comes shows its wait and can be cancelled', async () => {
    await open();
    service.script('/api/v1/items/k2/download', { holdAll: true });
    const closed = service.closedHeld;
    await importItem('Kick pack');
    await waitFor('Cancel import');
    const modal = await page.$eval('[role="dialog"]', (d) => d.textContent ?? '');
    expect(modal).toMatch(/Waiting for 127\.0\.0\.1:\d+…/);
    await page.screenshot({ path: join(screenshotDir, 'network-hostile-import-waiting.png') });
    await clickButton('Cancel import');
    await page.waitForFunction(
      () => !document.querySelector('[role="dialog"]')?.textContent?.includes('Cancel import'),
    );
    await service.whenHeldClosed(closed + 1);
    // The import button is free again.
    expect(
      await page.$$eval('[role="dialog"] button', (bs) =>
        bs.some(
          (b) => b.textContent?.trim() === 'Import to editor' && !b.hasAttribute('data-loading'),
        ),
      ),
    ).toBe(true);
    await page.keyboard.press('Escape');
  });

  it('two presses of Publish in one moment publish once', async () => {
    try {
      await editorHolding({ id: 'plain', title: 'Plain hit', seed: 10 });
      await clickButton('Publish');
      await fillPublishForm('Plain hit', 'One plain hit, twice pressed.');
      const before = service.published.length;
      const posts = publishPosts;
      const postsBefore = posts().length;
      await page.evaluate(() => {
        const publish = [...document.querySelectorAll('[role="dialog"] button')].find(
          (b) => b.textContent?.trim() === 'Publish',
        ) as HTMLButtonElement;
        publish.click();
        publish.click();
      });
      await waitFor('Your patch is live');
      expect(service.published.length).toBe(before + 1);
      expect(posts()).toHaveLength(postsBefore + 1);
      await clickButton('Done');
      await clickButton('Sign out');
    } finally {
      service.items = service.items.filter((i) => i.id !== 'plain');
    }
  });

  it('the publish dialog opened again while its patch is on its way does not send it again', async () => {
    const release = service.holdPublishAnswers();
    try {
      await editorHolding({ id: 'again', title: 'Again hit', seed: 7 });
      const dialog = '[role="dialog"]';
      const fill = () => fillPublishForm('Again hit', 'One hit, published once.');
      // The dialog's own Publish, once the form lets it be pressed.
      const publishInDialog = () =>
        until('the dialog to let Publish be pressed', () =>
          page.evaluate(() => {
            const publish = [...document.querySelectorAll('[role="dialog"] button')].find(
              (b) => b.textContent?.trim() === 'Publish',
            ) as HTMLButtonElement | undefined;
            if (!publish || publish.disabled) return false;
            publish.click();
            return true;
          }),
        );
      const posts = publishPosts;
      const postsBefore = posts().length;
      const before = service.published.length;
      await clickButton('Publish');
      await fill();
      await publishInDialog();
      // The service has it and keeps its answer back; the dialog is closed and opened again.
      await until('the publish to reach the service', async () =>
        posts().length === postsBefore + 1 ? true : undefined,
      );
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('[role="dialog"]'));
      await clickButton('Publish');
      await fill();
      await publishInDialog();
      await waitFor('This patch is already being published to');
      for (const scheme of ['light', 'dark'] as const) {
        await switchTheme(page, 'default', scheme);
        for (const scale of ['1', EXTRA_LARGE_SCALE]) {
          await setFontScale(page, scale);
          await settled(page);
          expect(await seriousAxeFindings(page, { within: dialog })).toEqual([]);
          // Shot as the user sees it, by the button just pressed.
          await page.evaluate(() =>
            document
              .querySelector('[role="dialog"] [role="alert"]')
              ?.scrollIntoView({ block: 'center' }),
          );
          const size = scale === '1' ? 'normal' : 'xl';
          await page.screenshot({
            path: join(screenshotDir, `network-publish-under-way-${scheme}-${size}.png`),
          });
        }
      }
      await setFontScale(page, '1');
      await switchTheme(page, 'default', 'light');
      release();
      // The dialog opened again shows how the first publish ended.
      await waitFor('Your patch is live');
      expect(posts()).toHaveLength(postsBefore + 1);
      expect(service.published.length).toBe(before + 1);
      await clickButton('Done');
      await clickButton('Sign out');
    } finally {
      release();
      service.items = service.items.filter((i) => i.id !== 'again');
    }
  });
});
