// A first start as a new user meets it, in a fresh profile with no device: nothing ever
// claims a connection, and every link or button on the welcome, About and Help screens
// opens something or is not there.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { settled } from '../support/axe';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { EXTRA_LARGE_SCALE, cutOffButtonLabels } from '../support/largeText';
import { until } from '../support/pageActions';
import { BROWSER_TOOL_PAGES } from '../support/toolPages';

const OUT = join(__dirname, '..', 'out');

// Records, for the whole run, every moment the page says "Connected" (a word on its
// own: "Disconnected" and "no device connected" are fine), and every window it opens.
const WATCH = `(() => {
  window.__connectedSeen = [];
  window.__opened = [];
  window.open = (url) => { window.__opened.push(String(url)); return null; };
  const check = () => {
    const text = document.body ? document.body.textContent || '' : '';
    const m = /(^|[^A-Za-z])Connected([^A-Za-z]|$)/.exec(text);
    if (m) window.__connectedSeen.push(text.slice(Math.max(0, m.index - 60), m.index + 60));
  };
  new MutationObserver(check).observe(document, { subtree: true, childList: true, characterData: true });
})();`;

// The shell's own pages around every tool page of the browser build.
const ROUTES = [
  '/device-info',
  ...BROWSER_TOOL_PAGES,
  '/settings',
  '/settings?tab=help',
  '/settings?tab=about',
  '/device-info',
];

let session: BrowserSession;

beforeAll(async () => {
  session = await startBrowser();
  mkdirSync(OUT, { recursive: true });
});
afterAll(async () => {
  await session?.close();
});

// A page that behaves like a person's browser (start-up dialogs and tours on).
async function humanPage(): Promise<{ page: Page; errors: string[] }> {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await page.evaluateOnNewDocument(() => {
    Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false });
  });
  await page.evaluateOnNewDocument(WATCH);
  return { page, errors };
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

// The page's content is there and has finished fading in.
async function shown(page: Page) {
  await page.waitForSelector('[data-testid="content"]');
  await settled(page);
}

/**
 * Opens `route` and waits until its page is at rest: its own content drawn (a new page, or the
 * asked tab of the same one) and past its fade-in, and the connection status no longer trying.
 */
async function visit(page: Page, route: string) {
  const [path, tab = null] = route.split('?tab=');
  await page.evaluate(
    (p, r) => {
      // the page on show is marked as left when another one replaces it
      if (!window.location.hash.startsWith(`#${p}`))
        document.querySelector('.tm-page-fade')?.setAttribute('data-left', '');
      window.location.hash = `#${r}`;
    },
    path,
    route,
  );
  const unrest = (p: string, t: string | null) => {
    if (!window.location.hash.startsWith(`#${p}`)) return `at ${window.location.hash}`;
    const shown = document.querySelector('[data-testid="content"] .tm-page-fade');
    if (!shown || shown.hasAttribute('data-left') || !shown.textContent?.trim())
      return 'the page not drawn';
    const chosen = document.querySelector('[role="tab"][aria-selected="true"]')?.textContent;
    if (t && !chosen?.toLowerCase().startsWith(t)) return `the tab ${chosen}`;
    // the badge, or its icon where the header is narrow
    const status = document.querySelector('[data-testid="connection-status"]');
    const said = status?.querySelector('[aria-label]')?.getAttribute('aria-label');
    const state = said ?? status?.textContent;
    // nothing being tried (whatever it says then is for the watch to judge)
    return state && state !== 'Connecting...' ? '' : `the connection ${state}`;
  };
  const check = `(${unrest.toString()})(${JSON.stringify(path)}, ${JSON.stringify(tab)})`;
  await page.waitForFunction(`${check} === ''`, { timeout: 30_000 }).catch(async (error: Error) => {
    const why = await page.evaluate(check);
    throw new Error(`${route} never came to rest (${why}): ${error.message}`);
  });
  await settled(page);
}

async function acceptWelcome(page: Page) {
  const cont = 'button[aria-label="Continue with Tamblewick"]';
  await page.waitForSelector(cont, { timeout: 60_000 });
  await settled(page);
  await page.screenshot({ path: join(OUT, 'first-run-welcome-dialog.png') });
  await page.evaluate(() => {
    for (const start of ['I have read and agree', 'I understand this is unofficial']) {
      const label = Array.from(document.querySelectorAll('label')).find((l) =>
        l.textContent?.startsWith(start),
      );
      (label?.control as HTMLInputElement | undefined)?.click();
    }
  });
  await page.click(cont);
}

// What a click can open: a dialog, a notification, a menu, a new address or window, a
// chosen tab.
const openState = (page: Page) =>
  page.evaluate(() =>
    JSON.stringify({
      dialogs: document.querySelectorAll('[role="dialog"]').length,
      notes: document.querySelectorAll('.mantine-Notification-root').length,
      menus: document.querySelectorAll('[role="menu"]').length,
      hash: window.location.hash,
      opened: (window as unknown as { __opened: string[] }).__opened.length,
      tab: document.querySelector('[role="tab"][aria-selected="true"]')?.textContent,
      expanded: document.querySelectorAll('[aria-expanded="true"]').length,
      busy: document.querySelectorAll('[data-loading]').length,
    }),
  );

describe('a first run without a device', { timeout: 240_000 }, () => {
  it('never shows a connection through start-up, the welcome flow and every page', async () => {
    const { page } = await humanPage();
    await page.goto(`${session.server.url}/#/`, { waitUntil: 'domcontentloaded' });
    await page.evaluate(() => localStorage.clear());
    await page.reload({ waitUntil: 'domcontentloaded' });
    await pause(500);
    await page.screenshot({ path: join(OUT, 'first-run-launch.png') });
    await acceptWelcome(page);
    // The welcome tour follows: step through it to its end.
    for (let i = 0; i < 6; i++) {
      const next = await page
        .waitForSelector('.driver-popover-next-btn', { timeout: 8_000 })
        .catch(() => null);
      if (!next) break;
      await pause(600);
      await page.evaluate(() =>
        (document.querySelector('.driver-popover-next-btn') as HTMLElement | null)?.click(),
      );
    }
    for (const route of ROUTES) {
      await visit(page, route);
      if (route === '/device-info')
        await page.screenshot({ path: join(OUT, 'first-run-device-info.png') });
      await page.keyboard.press('Escape'); // end any tour a page offers
    }
    const seen = await page.evaluate(
      () => (window as unknown as { __connectedSeen: string[] }).__connectedSeen,
    );
    expect(seen).toEqual([]);
    await page.close();
  });

  it('opens something with every link and button on the welcome, About and Help screens', async () => {
    const { page, errors } = await humanPage();
    await page.goto(`${session.server.url}/#/device-info`, { waitUntil: 'networkidle0' });
    await page.evaluate(() => localStorage.clear()); // a fresh profile again
    await page.reload({ waitUntil: 'networkidle0' });
    await page.waitForSelector('button[aria-label="Continue with Tamblewick"]', {
      timeout: 60_000,
    });
    await settled(page);
    // Welcome: every legal link shows its document.
    const legal = await page.$$eval('.mantine-Modal-body button.mantine-Anchor-root', (els) =>
      els.map((e) => e.textContent ?? ''),
    );
    expect(legal.length).toBeGreaterThanOrEqual(5);
    for (const label of legal) {
      await page.evaluate((l) => {
        const a = Array.from(
          document.querySelectorAll('.mantine-Modal-body button.mantine-Anchor-root'),
        ).find((e) => e.textContent === l);
        (a as HTMLElement).click();
      }, label);
      await page.waitForSelector('[data-testid="legal-document"]', { timeout: 30_000 });
      await page.click('[data-testid="legal-document"] button');
      await page.waitForFunction(() => !document.querySelector('[data-testid="legal-document"]'));
    }
    await acceptWelcome(page);
    await pause(1500);
    await page.keyboard.press('Escape');

    // The chosen tab is where the click would go, so it opens nothing by design; each tab
    // is clicked from the other tab's screen instead.
    const controls =
      '[data-testid="content"] :is(button, a):not([role="tab"][aria-selected="true"])';
    const dead: string[] = [];
    for (const tab of ['about', 'help']) {
      const url = `${session.server.url}/#/settings?tab=${tab}`;
      await page.goto(url, { waitUntil: 'networkidle0' });
      await shown(page);
      const count = await page.$$eval(
        controls,
        (els) => els.filter((e) => (e as HTMLElement).offsetParent !== null).length,
      );
      for (let i = 0; i < count; i++) {
        await page.goto(url, { waitUntil: 'networkidle0' });
        await page.reload({ waitUntil: 'networkidle0' });
        await shown(page);
        const before = await openState(page);
        const label = await page.evaluate(
          (n, selector) => {
            const shown = Array.from(document.querySelectorAll(selector)).filter(
              (e) => (e as HTMLElement).offsetParent !== null,
            );
            const el = shown[n] as HTMLElement | undefined;
            if (!el) return null;
            el.click();
            return (el.getAttribute('aria-label') || el.textContent || '').trim();
          },
          i,
          controls,
        );
        if (label === null) continue;
        // What a click opens can take a while on a busy machine: wait for it to show.
        const opened = await until(
          'a change',
          async () => (await openState(page)) !== before,
          15_000,
        )
          .then(() => true)
          .catch(() => false);
        if (!opened) dead.push(`${tab}: ${label}`);
      }
    }
    expect(dead).toEqual([]);
    expect(errors.filter((e) => !e.includes('Failed to open link'))).toEqual([]);
    await page.close();
  });
});

describe('screens at their limits', { timeout: 120_000 }, () => {
  // A fresh start at Extra Large text in the narrowest window the program allows.
  async function extraLargePage(): Promise<Page> {
    const page = await session.newPage();
    await page.setViewport({ width: 1200, height: 700 });
    await page.goto(`${session.server.url}/#/device-info`, { waitUntil: 'networkidle0' });
    await page.evaluate((scale) => {
      localStorage.clear();
      localStorage.setItem('tamblewick_font_scale', scale);
    }, EXTRA_LARGE_SCALE);
    return page;
  }

  // Extra Large text in the narrowest window the program allows: labels wrap, none is
  // cut off, on every page.
  it('keeps every button label whole at Extra Large text', async () => {
    const page = await extraLargePage();
    const cutOff: Record<string, string[]> = {};
    // Every page once (its tabs share its buttons' layout), and the page for a wrong address.
    for (const route of [...new Set(ROUTES.filter((r) => !r.includes('?'))), '/no-such-page']) {
      await page.goto(`${session.server.url}/#${route}`, { waitUntil: 'networkidle0' });
      await page.reload({ waitUntil: 'networkidle0' });
      await shown(page);
      const cut = await cutOffButtonLabels(page);
      const name = route === '/no-such-page' ? 'not-found-xl' : `xl${route.replace('/', '-')}`;
      await page.evaluate(() =>
        document.querySelector('[data-tour="device-info.quick-actions"]')?.scrollIntoView(),
      );
      await page.screenshot({ path: join(OUT, `first-run-${name}.png`) });
      if (cut.length > 0) cutOff[route] = cut;
    }
    expect(cutOff).toEqual({});
    await page.close();
  }, 600_000);

  // The auto-sampler tells a machine with no audio input so in a notice: at Extra Large text
  // it must still show whole, its title included, in the tray above the page (a notice never
  // lies over the page: the tray takes its room from it); the whole advice is on the page.
  it('shows a long notice whole at Extra Large text, above the page', async () => {
    const page = await extraLargePage();
    await page.goto(`${session.server.url}/#/auto-sampler`, { waitUntil: 'networkidle0' });
    await page.reload({ waitUntil: 'networkidle0' });
    const notice = '.mantine-Notification-root';
    await page.waitForFunction(
      (sel) =>
        [...document.querySelectorAll(sel)].some((n) =>
          n.textContent?.includes('No Audio Input Found'),
        ),
      { timeout: 30_000 },
      notice,
    );
    // Past its opening transition.
    await pause(1_000);
    await settled(page);
    const shown = await page.$$eval(notice, (els) =>
      els
        .filter((n) => n.textContent?.includes('No Audio Input Found'))
        .map((n) => {
          const title = n.querySelector('.mantine-Notification-title')!.getBoundingClientRect();
          const box = n.getBoundingClientRect();
          const tray = n.closest('[data-testid="notice-tray"]');
          const trayBox = tray?.getBoundingClientRect();
          const page = document.querySelector('[data-testid="content"] .tm-page-fade');
          return {
            whole: n.scrollHeight <= n.clientHeight + 1,
            titleInView: title.top >= box.top && title.bottom <= window.innerHeight,
            insideWindow: box.top >= 0 && box.right <= window.innerWidth,
            inTray: !!trayBox && trayBox.height <= window.innerHeight / 4 + 1,
            abovePage:
              !!trayBox && !!page && page.getBoundingClientRect().top >= trayBox.bottom - 1,
          };
        }),
    );
    await page.screenshot({ path: join(OUT, 'first-run-xl-long-notice.png') });
    expect(shown).toEqual([
      { whole: true, titleInView: true, insideWindow: true, inTray: true, abovePage: true },
    ]);
    const content = await page.$eval(
      '[data-testid="content"] .tm-page-fade',
      (c) => c.textContent ?? '',
    );
    expect(content).toContain('No Audio Input Found');
    expect(content).toContain('Plug in a microphone or audio interface, then click');
    await page.close();
  });

  it.each([
    ['default', 'dark', '/device-info'],
    ['neon-rack', 'dark', '/settings?tab=about'],
    ['default', 'light', '/no-such-page'],
  ])('shows the %s theme in %s mode on %s', async (theme, scheme, route) => {
    const page = await session.newPage();
    await page.goto(`${session.server.url}/#/device-info`, { waitUntil: 'networkidle0' });
    await page.evaluate(
      (t, s) => {
        localStorage.clear();
        localStorage.setItem('tamblewick_theme', t);
        localStorage.setItem('mantine-color-scheme-value', s);
      },
      theme,
      scheme,
    );
    await page.goto(`${session.server.url}/#${route}`, { waitUntil: 'networkidle0' });
    await page.reload({ waitUntil: 'networkidle0' });
    await shown(page);
    expect(
      await page.evaluate(() => document.documentElement.getAttribute('data-mantine-color-scheme')),
    ).toBe(scheme);
    await page.screenshot({
      path: join(OUT, `first-run-${theme}-${scheme}-${route.replace(/\W+/g, '-')}.png`),
    });
    await page.close();
  });
});
