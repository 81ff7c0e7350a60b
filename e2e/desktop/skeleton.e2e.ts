import { spawnSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  desktopEnv,
  invokeInPage,
  launchDesktop,
  makeHome,
  type DesktopSession,
} from '../support/desktop';
import { desktopBinary } from '../support/paths';

describe('the desktop program', () => {
  let app: DesktopSession;
  beforeAll(async () => {
    app = await launchDesktop();
    await app.page.waitForFunction(() => document.getElementById('root')?.childElementCount, {
      timeout: 30_000,
    });
  });
  afterAll(async () => {
    await app?.stop();
  });

  it('serves the page from the embedded asset table', async () => {
    expect(app.page.url()).toMatch(/^twapp:\/\/localhost\//);
    const stylesheets = await app.page.evaluate(() => document.styleSheets.length);
    expect(stylesheets).toBeGreaterThan(0);
  });

  it('answers the configured version through the native dispatcher', async () => {
    await expect(invokeInPage(app.page, 'plugin:app|version')).resolves.toBe('1.6.0');
  });

  it('refuses an unknown command with the host text', async () => {
    await expect(invokeInPage(app.page, 'nope')).rejects.toThrow('Command nope not found');
  });

  it('enforces the content security policy on inline scripts', async () => {
    // An inline script runs as it is added, or is refused then with a violation report.
    const outcome = await app.page.evaluate(async () => {
      const w = window as unknown as { __inlineRan?: boolean };
      w.__inlineRan = false;
      const refused = new Promise<string>((resolve) =>
        document.addEventListener(
          'securitypolicyviolation',
          (e) => resolve(`${e.effectiveDirective} ${e.disposition}`),
          { once: true },
        ),
      );
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true;';
      document.head.appendChild(script);
      if (w.__inlineRan) return { ran: true, refused: null };
      return { ran: w.__inlineRan, refused: await refused };
    });
    expect(outcome).toEqual({ ran: false, refused: 'script-src-elem enforce' });
    const policy = await app.page.evaluate(
      () =>
        document
          .querySelector('meta[http-equiv="Content-Security-Policy"]')
          ?.getAttribute('content') ?? '',
    );
    expect(policy).toContain('script-src');
    expect(policy).toMatch(/'sha256-[A-Za-z0-9+/=]+'/);
  });
});

it('exits with code 101 and the fixed line when building the configuration panics', () => {
  const home = makeHome();
  const result = spawnSync(desktopBinary, [], {
    env: desktopEnv(home, { TAMBLEWICK_FORCE_CONTEXT_PANIC: '1', QT_QPA_PLATFORM: 'offscreen' }),
    encoding: 'utf8',
    timeout: 30_000,
  });
  expect(result.status).toBe(101);
  expect(result.stderr).toContain('The generated context panicked during creation');
});
