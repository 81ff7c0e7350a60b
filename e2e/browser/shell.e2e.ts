import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { until } from '../support/pageActions';
import { BROWSER_TOOL_PAGES } from '../support/toolPages';

const OUT = join(__dirname, '..', 'out');

// Each route with a text its page shows: built tools their own, the rest a placeholder.
const ROUTES = [
  ['/device-info', 'Device Info', 'No device connected'],
  ['/sample-editor', 'Sample Editor', 'Add Samples'],
  ['/batch-processor', 'Batch Processor', 'Drop audio files here'],
  ['/auto-sampler', 'Auto-Sampler', '1. Input Setup'],
  ['/file-manager', 'File Manager', 'No Device Connected'],
  ['/sample-packs', 'Sample Packs', 'Auto-preview'],
  ['/project-viewer', 'Project Viewer', 'No Device Connected'],
  [
    '/project-library',
    'Project Library',
    'No projects yet. Import a project file, or pull one from your device.',
  ],
  [
    '/project-sets',
    'Project Sets',
    'No sets yet. Create one to group projects into a gig-ready device load.',
  ],
  ['/insights', 'Insights', 'Nothing here yet. Import a project to start seeing your stats.'],
  ['/backup-restore', 'Backup & Restore', 'No Device Connected'],
  ['/settings', 'Settings', 'Preferences'],
] as const;

let session: BrowserSession;
let page: Page;
let errors: string[];

const hashPath = () => page.evaluate(() => window.location.hash.replace(/^#/, ''));
const contentText = () =>
  page.$eval('[data-testid="content"]', (el) => (el as HTMLElement).innerText);
// Pages load their code when first opened and read their stores after that: what a page
// shows is waited for, not read the moment its frame is there.
const contentShows = (text: string) =>
  page.waitForFunction(
    (t) =>
      (document.querySelector('[data-testid="content"]') as HTMLElement | null)?.innerText.includes(
        t,
      ),
    { timeout: 60_000 },
    text,
  );

async function open(path: string) {
  await page.goto(`${session.server.url}/#${path}`, {
    waitUntil: 'networkidle0',
  });
  await page.waitForSelector('[data-testid="content"]');
}

beforeAll(async () => {
  session = await startBrowser();
  page = await session.newPage();
  errors = collectPageErrors(page);
  mkdirSync(OUT, { recursive: true });
});
afterAll(async () => {
  await session?.close();
});

describe('shell routes', { timeout: 60_000 }, () => {
  it("lists every tool page the browser build offers, in the routes' order", () => {
    const paths: readonly string[] = ROUTES.map(([path]) => path);
    expect(paths.filter((path) => BROWSER_TOOL_PAGES.includes(path))).toEqual(BROWSER_TOOL_PAGES);
  });

  it.each(ROUTES)('renders %s inside the layout', async (path, _name, shown) => {
    await open(path);
    expect(await hashPath()).toBe(path);
    await contentShows(shown);
    expect(await contentText()).toContain(shown);
    expect(await page.$(`[data-testid="nav-${path.slice(1)}"]`)).not.toBeNull();
    expect(errors).toEqual([]);
  });

  it('redirects "/" and hidden routes to Device Info without a history entry, and answers unknown paths with a not-found page', async () => {
    await open('/');
    expect(await hashPath()).toBe('/device-info');

    await open('/settings');
    await page.evaluate(() => (window.location.hash = '#/velloran-network'));
    await page.waitForFunction(() => window.location.hash === '#/device-info');
    await page.goBack();
    await page.waitForFunction(() => window.location.hash === '#/settings');

    // Outside the desktop program there is no stem service: the page is withdrawn.
    await open('/stem-splitter');
    expect(await hashPath()).toBe('/device-info');
    expect(await page.$('[data-testid="nav-stem-splitter"]')).toBeNull();
    expect(await page.$('[data-testid="nav-velloran-network"]')).toBeNull();

    await open('/no-such-page');
    await contentShows('Page not found');
    expect(await contentText()).toContain('Page not found');
    expect(await contentText()).toContain('There is no page at /no-such-page');
    expect(await page.$('[data-testid="nav-settings"]')).not.toBeNull();
    expect(errors).toEqual([]);
  });
});

describe('navigation', { timeout: 60_000 }, () => {
  it('follows navigation entries with the mouse', async () => {
    await open('/device-info');
    await page.click('[data-testid="nav-project-library"]');
    await page.waitForFunction(() => window.location.hash === '#/project-library');
    await contentShows('Pull from Device');
    expect(await contentText()).toContain('Pull from Device');
    await page.click('[data-testid="nav-file-manager"]');
    await page.waitForFunction(() => window.location.hash === '#/file-manager');
  });

  it('moves with the hotkeys, skipping beta-only targets', async () => {
    await open('/device-info');
    const press = async (key: string) => {
      await page.keyboard.down('Control');
      await page.keyboard.press(key as never);
      await page.keyboard.up('Control');
    };
    await press('9');
    await page.waitForFunction(() => window.location.hash === '#/settings');
    await press('2');
    await page.waitForFunction(() => window.location.hash === '#/sample-editor');
    // Every route change from here on, in order: a hotkey that moved would show up
    // before the next one's.
    await page.evaluate(() => {
      const w = window as never as { __routes: string[] };
      w.__routes = [];
      const record = () => w.__routes.push(window.location.hash);
      for (const name of ['pushState', 'replaceState'] as const) {
        const original = history[name].bind(history);
        history[name] = (...args: Parameters<History['pushState']>) => {
          original(...args);
          record();
        };
      }
      window.addEventListener('hashchange', record);
    });
    await press('6');
    expect(await hashPath()).toBe('/sample-editor');
    await press('1');
    await page.waitForFunction(() => window.location.hash === '#/device-info');
    expect(await page.evaluate(() => (window as never as { __routes: string[] }).__routes)).toEqual(
      ['#/device-info'],
    );
    await press(',');
    await page.waitForFunction(() => window.location.hash === '#/settings');
  });

  it('toggles the colour scheme with ctrl+J and the header button', async () => {
    await open('/device-info');
    const scheme = () =>
      page.evaluate(() => document.documentElement.getAttribute('data-mantine-color-scheme'));
    const before = await scheme();
    await page.keyboard.down('Control');
    await page.keyboard.press('j');
    await page.keyboard.up('Control');
    await page.waitForFunction(
      (b) => document.documentElement.getAttribute('data-mantine-color-scheme') !== b,
      {},
      before,
    );
    await page.click('#toggle-theme');
    await page.waitForFunction(
      (b) => document.documentElement.getAttribute('data-mantine-color-scheme') === b,
      {},
      before,
    );
    expect(await scheme()).toBe(before);
  });

  it('opens the keyboard shortcuts with "?" and filters them', async () => {
    await open('/device-info');
    await page.keyboard.press('F1');
    await page.waitForFunction(() => document.body.innerText.includes('Keyboard Shortcuts'));
    await page.type('input[aria-label="Search keyboard shortcuts"]', 'redo');
    await page.waitForFunction(() => document.body.innerText.includes('1 shortcut found'));
    await page.keyboard.press('Escape');
  });

  it('opens the keyboard shortcuts from a button in the guide, which the header "?" shows', async () => {
    await open('/device-info');
    const button = () =>
      page.$$eval('aside button', (bs) =>
        bs.some((b) => (b.textContent ?? '').trim() === 'Keyboard shortcuts'),
      );
    if (!(await button())) await page.click('#toggle-help');
    await until('the guide with its shortcuts button', button);
    await page.$$eval('aside button', (bs) =>
      (
        bs.find((b) => (b.textContent ?? '').trim() === 'Keyboard shortcuts') as HTMLElement
      ).click(),
    );
    await page.waitForSelector('input[aria-label="Search keyboard shortcuts"]');
    expect(await page.$eval('.mantine-Modal-title', (t) => t.textContent)).toBe(
      'Keyboard Shortcuts',
    );
    await page.keyboard.press('Escape');
    await page.waitForFunction(
      () => !document.querySelector('input[aria-label="Search keyboard shortcuts"]'),
    );
  });

  it('keeps the shortcuts button under the pointer that hovers it, so a click on its lower half opens it', async () => {
    await open('/device-info');
    const box = () =>
      page.$$eval('aside button', (bs) => {
        const b = bs.find((e) => (e.textContent ?? '').trim() === 'Keyboard shortcuts');
        const r = b?.getBoundingClientRect();
        return r ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;
      });
    if (!(await box())) await page.click('#toggle-help');
    const before = await until('the shortcuts button', box);
    await page.mouse.move(before.x + before.width / 2, before.y + before.height * 0.8);
    await page.waitForFunction(() =>
      (
        document.querySelector('[data-testid="help-panel"]') as HTMLElement | null
      )?.innerText.includes('grouped by tool'),
    );
    expect(await box()).toEqual(before);
    await page.mouse.down();
    await page.mouse.up();
    await page.waitForSelector('input[aria-label="Search keyboard shortcuts"]');
    await page.keyboard.press('Escape');
    await page.waitForFunction(
      () => !document.querySelector('input[aria-label="Search keyboard shortcuts"]'),
    );
  });

  it('keeps hover help in the guide sidebar', async () => {
    await open('/device-info');
    await page.hover('[data-testid="nav-insights"]');
    await page.waitForFunction(() =>
      (
        document.querySelector('[data-testid="help-panel"]') as HTMLElement | null
      )?.innerText.includes('all computed locally'),
    );
  });
});

describe('themes', { timeout: 60_000 }, () => {
  it.each([
    ['default', 'dark'],
    ['tape-hiss', 'light'],
    ['phosphor', 'dark'],
  ])('lays out with the %s theme', async (id, scheme) => {
    await page.evaluate(
      (themeId, s) => {
        localStorage.setItem('tamblewick_theme', themeId);
        localStorage.setItem('mantine-color-scheme-value', s);
      },
      id,
      scheme,
    );
    await open('/settings');
    await page.reload({ waitUntil: 'networkidle0' });
    await page.waitForSelector('[data-testid="content"]');
    await page.hover('[data-testid="nav-sample-editor"]');
    const state = await page.evaluate(() => ({
      bodyClass: document.body.className,
      scheme: document.documentElement.getAttribute('data-mantine-color-scheme'),
      primary: getComputedStyle(document.documentElement).getPropertyValue('--tm-primary').trim(),
    }));
    expect(state.scheme).toBe(scheme);
    expect(state.bodyClass.includes(`theme-${id}`)).toBe(id !== 'default');
    expect(state.primary).not.toBe('');
    await page.screenshot({
      path: join(OUT, `shell-${id}.png`) as `${string}.png`,
    });
    expect(errors).toEqual([]);
  });

  it('switches live when another window changes the theme', async () => {
    await page.evaluate(() => localStorage.setItem('tamblewick_theme', 'default'));
    await open('/device-info');
    await page.reload({ waitUntil: 'networkidle0' });
    await page.waitForSelector('[data-testid="content"]');
    await page.evaluate(() => {
      localStorage.setItem('tamblewick_theme', 'vapor');
      window.dispatchEvent(
        new StorageEvent('storage', {
          key: 'tamblewick_theme',
          newValue: 'vapor',
        }),
      );
    });
    await page.waitForFunction(() => document.body.classList.contains('theme-vapor'));
    const toggle = await page.$eval('#toggle-theme', (el) => ({
      disabled: (el as HTMLButtonElement).disabled,
      label: el.getAttribute('aria-label'),
    }));
    expect(toggle).toEqual({ disabled: true, label: 'Vapor is dark-only' });
  });
});

// The first-start window (1200 x 700) with the largest text: the navigation list is taller
// than the sidebar, so the sidebar must show that it scrolls and scroll to its last entries.
describe('sidebar at the first-start window size', { timeout: 60_000 }, () => {
  it('scrolls to Insights and Settings with Extra Large text', async () => {
    const tab = await session.newPage();
    const tabErrors = collectPageErrors(tab);
    await tab.setViewport({ width: 1200, height: 700 });
    await tab.evaluateOnNewDocument(() => localStorage.setItem('tamblewick_font_scale', '1.5'));
    await tab.goto(`${session.server.url}/#/device-info`, { waitUntil: 'networkidle0' });
    await tab.waitForSelector('[data-testid="nav-settings"]');

    const viewport = '[data-testid="nav-scroll"] .mantine-ScrollArea-viewport';
    // How far each entry lies inside the visible part of the list (1 = wholly visible).
    const shown = (id: string) =>
      tab.evaluate(
        (v, testId) => {
          const box = document.querySelector(v)!.getBoundingClientRect();
          const item = document.querySelector(`[data-testid="${testId}"]`)!.getBoundingClientRect();
          const visible = Math.min(item.bottom, box.bottom) - Math.max(item.top, box.top);
          return Math.max(0, visible) / item.height;
        },
        viewport,
        id,
      );
    const overflow = await tab.$eval(viewport, (el) => ({
      scrollHeight: el.scrollHeight,
      clientHeight: el.clientHeight,
    }));
    expect(overflow.scrollHeight).toBeGreaterThan(overflow.clientHeight);
    expect(await shown('nav-settings')).toBeLessThan(1);

    // The vertical scroll bar is drawn, with a thumb shorter than its track.
    const bar = await tab.evaluate(() => {
      const track = document.querySelector<HTMLElement>(
        '[data-testid="nav-scroll"] .mantine-ScrollArea-scrollbar[data-orientation="vertical"]',
      );
      const thumb = track?.querySelector<HTMLElement>('.mantine-ScrollArea-thumb');
      if (!track || !thumb) return null;
      const style = getComputedStyle(track);
      const trackBox = track.getBoundingClientRect();
      const thumbBox = thumb.getBoundingClientRect();
      return {
        drawn:
          style.display !== 'none' && style.visibility !== 'hidden' && Number(style.opacity) > 0,
        width: trackBox.width,
        thumbShorter: thumbBox.height > 0 && thumbBox.height < trackBox.height,
      };
    });
    expect(bar).toMatchObject({ drawn: true, thumbShorter: true });
    expect(bar!.width).toBeGreaterThan(0);

    // The mouse wheel over the sidebar brings the last entries into view.
    const box = (await (await tab.$(viewport))!.boundingBox())!;
    await tab.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let turn = 0; turn < 20 && (await shown('nav-settings')) < 1; turn++) {
      await tab.mouse.wheel({ deltaY: 120 });
      await new Promise((r) => setTimeout(r, 50));
    }
    expect(await shown('nav-insights')).toBe(1);
    expect(await shown('nav-settings')).toBe(1);
    await tab.click('[data-testid="nav-insights"]');
    await tab.waitForFunction(() => window.location.hash === '#/insights');
    await tab.click('[data-testid="nav-settings"]');
    await tab.waitForFunction(() => window.location.hash === '#/settings');
    await tab.screenshot({ path: join(OUT, 'shell-sidebar-1200x700-xl.png') as `${string}.png` });
    expect(tabErrors).toEqual([]);
    await tab.close();
  });
});
