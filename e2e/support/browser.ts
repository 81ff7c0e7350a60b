import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer, { type Browser, type Page } from 'puppeteer-core';
import { afterAll, beforeAll } from 'vitest';
import { chromiumPath } from './paths';
import { serveBuiltUi, type StaticServer } from './staticServer';

const EMPTY_MIDI_SYSTEM = `(() => {
  const access = {
    inputs: new Map(), outputs: new Map(), sysexEnabled: true, onstatechange: null,
    addEventListener() {}, removeEventListener() {}, dispatchEvent() { return true; },
  };
  Object.defineProperty(navigator, 'requestMIDIAccess', {
    configurable: true, value: () => Promise.resolve(access),
  });
})();`;

export interface BrowserSession {
  browser: Browser;
  server: StaticServer;
  newPage(): Promise<Page>;
  close(): Promise<void>;
}

// Headless Debian Chromium against the built UI served on loopback; the UI runs with
// its fake host there. Console errors and page errors are collected per page. `extraArgs`
// are further Chromium switches for one file's browser.
export async function startBrowser(extraArgs: readonly string[] = []): Promise<BrowserSession> {
  const server = await serveBuiltUi();
  const profile = mkdtempSync(join(tmpdir(), 'tw-e2e-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-quic',
      `--user-data-dir=${profile}`,
      ...extraArgs,
    ],
  });
  return {
    browser,
    server,
    async newPage() {
      const page = await browser.newPage();
      await page.setViewport({ width: 1280, height: 800 });
      // This machine has no MIDI system, which Chromium reports as a failure; pages see
      // a MIDI system with no ports instead, as on a computer with nothing plugged in.
      // Tests that need a device install the emulator over it.
      await page.evaluateOnNewDocument(EMPTY_MIDI_SYSTEM);
      return page;
    },
    async close() {
      await browser.close();
      await server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Collects what would otherwise go unnoticed: uncaught page errors and console errors.
export function collectPageErrors(page: Page): string[] {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(`pageerror: ${String(error)}`));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()}`);
  });
  return errors;
}

/** One browser for a test file: started before its tests, closed after them. */
export function browserForFile(): () => BrowserSession {
  let session: BrowserSession | undefined;
  beforeAll(async () => {
    session = await startBrowser();
  }, 60_000);
  afterAll(async () => {
    await session?.close();
  });
  return () => {
    if (!session) throw new Error('the browser has not started');
    return session;
  };
}
