// The sharing service's sign-in in the real program, against the loopback stand-in on the
// development origin: Sign in goes through the host's opener to a test browser (an
// "xdg-open" on the PATH) that fetches the sign-in address and starts the program again
// with the link it got back; the running copy finishes the sign-in. The token lives in
// gnome-keyring on a private session bus, never in a file, and a restart stays signed in;
// without a Secret Service the sign-in lasts the run and nothing is written. A stored token
// the service has revoked signs out with the reason, and a search the service never answers
// is stopped through the host's HTTP client, which drops a request the page stops (before
// its headers came and while its body arrives). The service's covers show on the cards and
// in the item modal; a cover from anywhere else is never asked for.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { StandInService } from '../../ui/packs-network/network/testing/standInService';
import { acceptWelcome, launchDesktop, makeHome, type DesktopSession } from '../support/desktop';
import { bundleForPage } from '../support/bundle';
import { until } from '../support/pageActions';
import { type OtherOrigin, startOtherOrigin } from '../support/otherOrigin';
import { desktopBinary, screenshotDir } from '../support/paths';
import {
  SHARING_ORIGIN,
  SHARING_PORT,
  seedAppData,
  startTestKeyring,
  writeTestBrowser,
  type TestKeyring,
} from '../support/sharingDesktop';

const APP = 'studio.velloran.tamblewick';
const service = new StandInService();
let keyring: TestKeyring;
let browserBin = '';
const made: string[] = [];
const freshHome = () => {
  const home = makeHome();
  made.push(home.root);
  return home;
};

function secretToolLookup(): string {
  try {
    return execFileSync('secret-tool', ['lookup', 'server', APP, 'user', 'app_token'], {
      env: { ...process.env, ...keyring.env, DBUS_SESSION_BUS_ADDRESS: keyring.address },
      encoding: 'utf8',
    });
  } catch {
    return '';
  }
}

// Every file under the program's data, config and log folders that holds one of the secrets.
function filesHolding(app: DesktopSession, secrets: string[]): string[] {
  const found: string[] = [];
  const walk = (dir: string) => {
    let names: string[] = [];
    try {
      names = readdirSync(dir);
    } catch {
      return;
    }
    for (const name of names) {
      const path = join(dir, name);
      const info = statSync(path);
      if (info.isDirectory()) walk(path);
      else if (info.isFile() && info.size < 64 * 1024 * 1024) {
        const text = readFileSync(path, 'latin1');
        if (secrets.some((s) => text.includes(s))) found.push(path);
      }
    }
  };
  for (const dir of [app.home.data, app.home.config, app.home.cache]) walk(dir);
  return found;
}

async function launch(home: ReturnType<typeof makeHome>, bus: string, fresh: boolean) {
  const app = await launchDesktop({
    home,
    env: {
      PATH: `${browserBin}:${process.env.PATH}`,
      TW_TEST_PROGRAM: desktopBinary,
      TAMBLEWICK_SHARING_ORIGIN: SHARING_ORIGIN,
      DBUS_SESSION_BUS_ADDRESS: bus,
    },
  });
  if (fresh) await acceptWelcome(app);
  await app.page.waitForSelector('[data-testid="nav-velloran-network"]', { timeout: 30_000 });
  await app.page.evaluate(() => (window.location.hash = '#/velloran-network'));
  await app.page.waitForFunction(() =>
    document.body.textContent?.includes('Community patches, presets and samples'),
  );
  return app;
}

const pageText = (app: DesktopSession) => app.page.evaluate(() => document.body.textContent ?? '');
const untilText = (app: DesktopSession, text: string) =>
  app.page
    .waitForFunction(
      (t: string) => document.body.textContent?.includes(t),
      { timeout: 30_000 },
      text,
    )
    .catch(async (error: unknown) => {
      await app.page.screenshot({ path: join(screenshotDir, 'network-desktop-failed.png') });
      throw new Error(`"${text}" never showed: ${String(error)}\n${app.output().slice(-3000)}`);
    });
const clickButton = (app: DesktopSession, label: string) =>
  app.page.evaluate((l: string) => {
    const button = [...document.querySelectorAll('button')].find(
      (b) => b.textContent?.trim() === l,
    );
    if (!button) throw new Error(`no button ${l}`);
    button.click();
  }, label);

beforeAll(async () => {
  await service.start(SHARING_PORT);
  service.items = [{ id: 'k1', slug: 'dusty-keys', title: 'Dusty keys', deviceName: 'ep-40' }];
  keyring = await startTestKeyring();
  browserBin = writeTestBrowser();
  made.push(keyring.root, browserBin);
}, 60_000);

afterAll(async () => {
  keyring?.stop();
  await service.stop();
  for (const dir of made) rmSync(dir, { recursive: true, force: true });
});

describe('sharing sign-in in the desktop program', { timeout: 180_000 }, () => {
  it('moves an old token into the keyring, signs out and in again, and stays signed in', async () => {
    const home = freshHome();
    const old = service.issueToken();
    seedAppData(home.data, {
      'preferences.dat': { beta_tester_mode: true },
      'velloran.dat': { app_token: old, other: 1 },
    });
    let app = await launch(home, keyring.address, true);
    const secrets: string[] = [old.token];
    try {
      await untilText(app, '@standin_user');
      expect(JSON.parse(secretToolLookup()).token).toBe(old.token);
      const kept = JSON.parse(readFileSync(join(home.data, APP, 'velloran.dat'), 'utf8'));
      expect(kept).toEqual({ other: 1 });

      await clickButton(app, 'Sign out');
      await untilText(app, 'Sign in');
      expect(secretToolLookup()).toBe('');
      // The page shows the signed-out state at once and revokes the old token after it.
      await until('the old token to be revoked', async () => !service.isLive(old.token), 60_000);

      const exchanges = service.requests('/api/v1/auth/app/token').length;
      await clickButton(app, 'Sign in');
      await untilText(app, '@standin_user');
      await app.page.screenshot({ path: join(screenshotDir, 'network-desktop-signed-in.png') });
      const exchange = service.requests('/api/v1/auth/app/token')[exchanges];
      const { code, codeVerifier } = JSON.parse(new TextDecoder().decode(exchange.body));
      const token = JSON.parse(secretToolLookup()).token as string;
      expect(service.isLive(token)).toBe(true);
      secrets.push(token, code, codeVerifier);
      expect(filesHolding(app, secrets)).toEqual([]);
    } finally {
      await app.stop();
    }

    app = await launch(home, keyring.address, false);
    try {
      await untilText(app, '@standin_user');
      expect(filesHolding(app, secrets)).toEqual([]);
    } finally {
      await app.stop();
    }
  });

  it('without a Secret Service keeps the sign-in for the run only', async () => {
    const home = freshHome();
    seedAppData(home.data, { 'preferences.dat': { beta_tester_mode: true } });
    const app = await launch(home, 'unix:path=/nonexistent/bus', true);
    try {
      const exchanges = service.requests('/api/v1/auth/app/token').length;
      await clickButton(app, 'Sign in');
      await untilText(app, '@standin_user');
      const exchange = service.requests('/api/v1/auth/app/token')[exchanges];
      const { code, codeVerifier } = JSON.parse(new TextDecoder().decode(exchange.body));
      const issued = service.log.filter((r) => r.path === '/api/v1/me').at(-1)!;
      const token = issued.headers.authorization.replace('Bearer ', '');
      expect(filesHolding(app, [token, code, codeVerifier])).toEqual([]);
      expect(await pageText(app)).not.toContain('Could not');
      const log = readFileSync(join(home.data, APP, 'logs', 'session.log'), 'utf8');
      expect(log).toContain('[velloran] could not persist token: credential store unavailable');
    } finally {
      await app.stop();
    }
  });

  it('says why a revoked stored token signed out, and stops a search that never answers', async () => {
    const home = freshHome();
    seedAppData(home.data, { 'preferences.dat': { beta_tester_mode: true } });
    // A run that signs in and keeps its token in the keyring.
    const first = await launch(home, keyring.address, true);
    try {
      if (!(await pageText(first)).includes('@standin_user')) {
        await clickButton(first, 'Sign in');
        await untilText(first, '@standin_user');
      }
    } finally {
      await first.stop();
    }
    // Between the runs the service revokes it.
    const stored = JSON.parse(secretToolLookup()).token as string;
    await fetch(`${SHARING_ORIGIN}/api/v1/auth/app/revoke`, {
      method: 'POST',
      headers: { authorization: `Bearer ${stored}` },
    });
    expect(service.isLive(stored)).toBe(false);
    const app = await launch(home, keyring.address, false);
    try {
      // The first run's welcome may not have reached the disk before it stopped.
      if ((await pageText(app)).includes('Welcome to Tamblewick')) await acceptWelcome(app);
      await untilText(app, 'no longer accepts your sign-in, so you were signed out.');
      expect(secretToolLookup()).toBe('');
      await untilText(app, 'Dusty keys');
      service.script('/api/v1/search', { holdAll: true });
      const closed = service.closedHeld;
      await app.page.type('input[placeholder="Search patches, presets, samples…"]', 'dusty');
      await untilText(app, 'Waiting for localhost:4321…');
      await app.page.screenshot({ path: join(screenshotDir, 'network-desktop-waiting.png') });
      await clickButton(app, 'Cancel');
      await untilText(app, 'Stopped before the sharing service answered.');
      await clickButton(app, 'Retry');
      await app.page.waitForFunction(
        () =>
          document.querySelectorAll('[data-testid="network-card"]').length === 1 &&
          !document.body.textContent?.includes('Stopped before'),
        { timeout: 30_000 },
      );
      // Cancel dropped the held request in the host as well.
      await service.whenHeldClosed(closed + 1);
    } finally {
      await app.stop();
    }
  });
});

describe('covers in the desktop program', { timeout: 180_000 }, () => {
  // Another origin, to see whether the page ever asks it for a cover.
  let elsewhere: OtherOrigin;
  beforeAll(async () => {
    elsewhere = await startOtherOrigin();
  });
  afterAll(() => elsewhere.close());

  /** The natural size of the first image in `scope` once it has loaded, or why it did not. */
  const loadedImage = (app: DesktopSession, scope: string) =>
    app.page
      .waitForFunction(
        (s: string) => {
          const image = document.querySelector<HTMLImageElement>(`${s} img`);
          return image?.complete && image.naturalWidth > 0
            ? { width: image.naturalWidth, height: image.naturalHeight, src: image.src }
            : null;
        },
        { timeout: 30_000 },
        scope,
      )
      .then((handle) => handle.jsonValue())
      .catch(async (error: unknown) => {
        await app.page.screenshot({ path: join(screenshotDir, 'network-desktop-cover.png') });
        throw new Error(`no cover loaded in ${scope}: ${String(error)}`);
      });

  it("shows the service's covers and never asks another origin for one", async () => {
    const kept = service.items;
    service.items = [
      {
        id: 'k1',
        slug: 'dusty-keys',
        title: 'Dusty keys',
        deviceName: 'ep-40',
        coverUrl: `${SHARING_ORIGIN}/api/v1/items/k1/cover`,
      },
      {
        id: 'e1',
        slug: 'far-away',
        title: 'Far away',
        deviceName: 'ep-40',
        coverUrl: `${elsewhere.origin}/cover.svg`,
      },
    ];
    const home = freshHome();
    seedAppData(home.data, { 'preferences.dat': { beta_tester_mode: true } });
    const app = await launch(home, 'unix:path=/nonexistent/bus', true);
    try {
      await untilText(app, 'Far away');
      // The stand-in draws every cover 240 by 120.
      const card = await loadedImage(app, '[data-testid="network-card"]');
      expect(card).toEqual({
        width: 240,
        height: 120,
        src: `${SHARING_ORIGIN}/api/v1/items/k1/cover`,
      });
      await app.page.screenshot({ path: join(screenshotDir, 'network-desktop-covers.png') });

      await app.page.click('[aria-label="Open Dusty keys"]');
      const own = await loadedImage(app, '[role="dialog"]');
      expect(own).toEqual({
        width: 240,
        height: 120,
        src: `${SHARING_ORIGIN}/api/v1/items/k1/cover`,
      });
      await app.page.keyboard.press('Escape');
      await app.page.waitForFunction(() => !document.querySelector('[role="dialog"]'));

      await app.page.click('[aria-label="Open Far away"]');
      await untilText(app, 'The cover is not shown: its address is not on localhost:4321.');
      const images = await app.page.$$eval('[role="dialog"] img', (list) => list.length);
      expect(images).toBe(0);
      expect(elsewhere.asked()).toBe(0);
    } finally {
      service.items = kept;
      await app.stop();
    }
  });
});

describe("the host's HTTP client under the page's wrapper", { timeout: 180_000 }, () => {
  type Probe = Window & {
    TamblewickHostHttp: typeof import('../../ui/host/http');
    held: { stop: AbortController; outcome: Promise<string>; read?: Promise<string> };
  };

  it('drops a request the page stops, before its headers and while its body comes', async () => {
    const home = freshHome();
    seedAppData(home.data, { 'preferences.dat': { beta_tester_mode: true } });
    const app = await launch(home, 'unix:path=/nonexistent/bus', true);
    // The page's own wrapper over the real bridge, as the product's bundle holds it.
    await app.page.evaluate(
      bundleForPage('ui/host/http.ts', ['--global-name=TamblewickHostHttp', '--log-level=error']),
    );
    // The host would give a request up after a day without a byte: a close is the stop's.
    const start = (path: string) =>
      app.page.evaluate((url: string) => {
        const w = window as unknown as Probe;
        const stop = new AbortController();
        const request = w.TamblewickHostHttp.hostFetch({
          url,
          connectTimeout: 86_400_000,
          signal: stop.signal,
        });
        const said = (error: Error) => `${error.name}: ${error.message}`;
        w.held = {
          stop,
          outcome: request.then((r) => `answered ${r.status}`, said),
        };
        void request.then((r) => (w.held.read = r.readPiece().then(() => 'read', said)), said);
      }, `${SHARING_ORIGIN}${path}`);
    const closedAt = (path: string) => service.closedHeldPaths.filter((p) => p === path).length;
    try {
      // Nothing comes, not even the headers.
      service.script('/api/v1/search', { holdAll: true });
      let asked = service.requests('/api/v1/search').length;
      let closed = closedAt('/api/v1/search');
      await start('/api/v1/search?q=held');
      await app.page.evaluate(() => (window as unknown as Probe).held.stop.abort());
      expect(await app.page.evaluate(() => (window as unknown as Probe).held.outcome)).toMatch(
        /^AbortError: /,
      );
      await service.whenHeldClosed(closed + 1, '/api/v1/search');

      // The headers come, then the body stops.
      service.script('/api/v1/search', {
        holdBody: true,
        headers: { 'content-type': 'application/json' },
      });
      asked = service.requests('/api/v1/search').length;
      closed = closedAt('/api/v1/search');
      await start('/api/v1/search?q=trickle');
      expect(await app.page.evaluate(() => (window as unknown as Probe).held.outcome)).toBe(
        'answered 200',
      );
      await app.page.waitForFunction(() => (window as unknown as Probe).held.read !== undefined);
      await app.page.evaluate(() => (window as unknown as Probe).held.stop.abort());
      expect(await app.page.evaluate(() => (window as unknown as Probe).held.read)).toMatch(
        /^AbortError: /,
      );
      await service.whenHeldClosed(closed + 1, '/api/v1/search');
      expect(service.requests('/api/v1/search').length).toBe(asked + 1);
    } finally {
      await app.stop();
    }
  });
});
