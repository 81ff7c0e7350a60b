// Links that leave the program in the real web view: a real screen's external link, a link with
// a target, `window.open` and a middle click each reach the system's browser (a stand-in
// xdg-open first on the path, which writes down what it was handed) and load nothing in the
// program. The page never gets a second view, and a window for anything but a web page or mail
// address (the program's own pages, a file) is refused.
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { createServer, type Server, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  acceptWelcome,
  invokeInPage,
  launchDesktop,
  type DesktopSession,
} from '../support/desktop';
import { until } from '../support/pageActions';

describe('links that open a window of their own, in the real program', () => {
  let app: DesktopSession;
  const tools = mkdtempSync(join(tmpdir(), 'tw-new-windows-'));
  const browserLog = join(tools, 'browser.log');
  const handed = () => (existsSync(browserLog) ? readFileSync(browserLog, 'utf8').split('\n') : []);
  // A web server on loopback that no request may reach: the program loads nothing itself.
  let requests = 0;
  let server: Server;
  let web = '';
  const pages = () => app.browser.targets().filter((t) => t.type() === 'page').length;

  beforeAll(async () => {
    writeFileSync(join(tools, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${browserLog}'\n`, {
      mode: 0o755,
    });
    server = createServer((socket: Socket) => {
      requests++;
      socket.destroy();
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    web = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
    app = await launchDesktop({ env: { PATH: `${tools}:${process.env.PATH ?? ''}` } });
    await app.page.setViewport({ width: 1280, height: 900 });
    await app.page.waitForSelector('[data-testid="content"]', { timeout: 60_000 });
    await acceptWelcome(app);
  }, 180_000);

  afterAll(async () => {
    await app?.stop();
    await new Promise<void>((resolve) => (server ? server.close(() => resolve()) : resolve()));
    rmSync(tools, { recursive: true, force: true });
  });

  it("hands a real screen's external link to the system browser and stays on its page", async () => {
    await app.page.evaluate(() => (window.location.hash = '#/settings'));
    await app.page.waitForSelector('[data-testid="settings-view"]', { timeout: 30_000 });
    const about = await app.page.waitForSelector('xpath/.//button[@role="tab"][.="About"]');
    await about!.click();
    const licences = await app.page.waitForSelector(
      'xpath/.//button[normalize-space(.)="Open Source Licences"]',
      { timeout: 30_000 },
    );
    await licences!.click();
    const row = await app.page.waitForSelector('[data-testid="licence-rows"] button', {
      timeout: 30_000,
    });
    await row!.click();
    // The package's repository link, clicked with the mouse as a user would.
    const link = await app.page.waitForSelector(
      'xpath/.//*[@data-testid="licence-rows"]//button[starts-with(normalize-space(.), "http")]',
      { timeout: 30_000 },
    );
    const address = (await link!.evaluate((el) => el.textContent ?? '')).trim();
    await link!.click();
    await until('the browser to be handed the repository', () => handed().includes(address));
    expect(app.page.url()).toMatch(/^twapp:\/\/localhost\/.*#\/settings$/);
    expect(pages()).toBe(1);
    await app.page.click('.mantine-Modal-content button[aria-label="Close"]');
    await app.page.waitForFunction(() => !document.querySelector('[data-testid="licence-rows"]'));
  });

  it('sends a link with a target, window.open and a middle click to the browser, loading nothing', async () => {
    await app.page.evaluate(() => (window.location.hash = '#/device-info'));
    await app.page.waitForFunction(() => window.location.hash === '#/device-info');
    const before = app.page.url();
    // A link as the toolkit's anchors draw one (a new window by default), on the real page.
    const placeLink = (href: string) =>
      app.page.evaluate((h) => {
        document.getElementById('tw-outside')?.remove();
        const a = document.createElement('a');
        a.id = 'tw-outside';
        a.href = h;
        a.target = '_blank';
        a.rel = 'noopener noreferrer';
        a.textContent = 'Outside';
        a.style.cssText = 'position:fixed;top:8px;left:8px;z-index:100000;padding:8px;';
        document.body.appendChild(a);
      }, href);
    await placeLink(`${web}/clicked`);
    await app.page.click('#tw-outside');
    await until('the clicked link', () => handed().includes(`${web}/clicked`));

    await placeLink(`${web}/middle`);
    await app.page.click('#tw-outside', { button: 'middle' });
    await until('the middle-clicked link', () => handed().includes(`${web}/middle`));

    // As the page's own opener does outside the program.
    await app.page.evaluate((u) => {
      window.open(u, '_blank', 'noopener,noreferrer');
    }, `${web}/opened`);
    await until('the opened address', () => handed().includes(`${web}/opened`));
    await app.page.evaluate(() => {
      window.open('mailto:help@example.org', '_blank', 'noopener');
    });
    await until('the mail address', () => handed().includes('mailto:help@example.org'));

    // Nothing reached the web server, no second view exists, the window shows what it did.
    expect(requests).toBe(0);
    expect(pages()).toBe(1);
    expect(app.page.url()).toBe(before);
  });

  it('refuses a window for the program’s own pages and for anything but a web page', async () => {
    const before = app.page.url();
    const earlier = handed().filter(Boolean).length;
    // A middle click on a real navigation link of the program's own.
    const nav = await app.page.waitForSelector('[data-testid="nav-file-manager"]', {
      timeout: 30_000,
    });
    await nav!.click({ button: 'middle' });
    await app.page.evaluate(() => {
      for (const url of ['/index.html#/insights', 'file:///etc/passwd', 'about:blank'])
        window.open(url, '_blank', 'noopener');
    });
    // Decided in the order asked: once this last one reached the browser, the earlier ones
    // were all answered.
    const marker = `${web}/after-the-refused`;
    await app.page.evaluate((u) => void window.open(u, '_blank', 'noopener'), marker);
    await until('the marker', () => handed().includes(marker));
    expect(handed().filter(Boolean).slice(earlier)).toEqual([marker]);
    expect(requests).toBe(0);
    expect(pages()).toBe(1);
    expect(app.page.url()).toBe(before);
  });

  // Last: the test's own tool lets go of the program here. A window the page keeps a hold of
  // (no "noopener") would stop the page while the test's tool waits to look into it; the
  // program itself goes on, and the page says so through its bridge.
  it('lets a page that keeps a hold of the window it asked for go on, with nothing loaded', async () => {
    const appData = await invokeInPage<string>(app.page, 'plugin:path|resolve_directory', {
      directory: 'appData',
    });
    const done = join(appData, 'after-the-windows.txt');
    const earlier = handed().filter(Boolean).length;
    await app.page.evaluate(
      (u: string, path: string) => {
        setTimeout(() => {
          const held = window.open(u);
          const blank = window.open();
          const host = (
            window as unknown as {
              __TAMBLEWICK_HOST__: { invoke(n: string, a: object): Promise<unknown> };
            }
          ).__TAMBLEWICK_HOST__;
          // A window the program never made is closed by the time the page looks again.
          setTimeout(() => {
            void host.invoke('plugin:fs|write_text_file', {
              path,
              data: JSON.stringify({ held: held?.closed ?? true, blank: blank?.closed ?? true }),
            });
          }, 500);
        }, 500);
      },
      `${web}/held`,
      done,
    );
    await app.browser.disconnect();
    await until('the page to go on after its windows', () => existsSync(done));
    expect(JSON.parse(readFileSync(done, 'utf8'))).toEqual({ held: true, blank: true });
    expect(handed().filter(Boolean).slice(earlier)).toEqual([`${web}/held`]);
    expect(requests).toBe(0);
  });
});
