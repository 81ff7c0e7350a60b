// The shell's own services in the browser build: the first-run welcome dialog and the
// welcome tour, an update offered by a loopback update service, the Settings pages with
// the licence list, and the support export.
//
// The browser build reads service addresses from localStorage keys
// "tamblewick_endpoint_override:<name>" (never inside the desktop program); these tests
// point the update service at a server of their own on 127.0.0.1.
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { strFromU8, unzipSync } from 'fflate';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { until } from '../support/pageActions';

const OUT = join(__dirname, '..', 'out');
let session: BrowserSession;
let updates: Server;
let updatesOrigin = '';
const installer = Buffer.from('a tiny installer');
const installerSha = createHash('sha256').update(installer).digest('hex');

beforeAll(async () => {
  mkdirSync(OUT, { recursive: true });
  session = await startBrowser();
  updates = createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.setHeader('Access-Control-Allow-Headers', '*');
    if (req.method === 'OPTIONS') return void res.writeHead(204).end();
    if (req.url?.startsWith('/files/')) return void res.writeHead(200).end(installer);
    if (req.url?.startsWith('/api/updates/tamblewick')) {
      const d = {
        url: `${updatesOrigin}/files/setup.AppImage`,
        size: installer.length,
        sha256: installerSha,
      };
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(
        JSON.stringify({
          updateAvailable: true,
          latestVersion: '1.7.0',
          currentVersion: '1.6.0',
          severity: 'recommended',
          message: 'Faster uploads and a calmer splash screen.',
          downloads: { linux: { x64: d }, win32: { x64: d }, darwin: { arm64: d } },
        }),
      );
      return;
    }
    res.writeHead(404).end();
  });
  await new Promise<void>((r) => updates.listen(0, '127.0.0.1', r));
  updatesOrigin = `http://127.0.0.1:${(updates.address() as AddressInfo).port}`;
});
afterAll(async () => {
  await session?.close();
  await new Promise<void>((r) => updates?.close(() => r()));
});

// A fresh page whose stored state is exactly `storage`, behaving like a person's browser
// (start-up dialogs and tours on) unless `automation` is kept.
async function freshPage(storage: Record<string, string>, path = '/device-info', human = true) {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await page.goto(`${session.server.url}/#/device-info?skipModals=true`, {
    waitUntil: 'networkidle0',
  });
  await page.evaluate((s) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v);
  }, storage);
  if (human) {
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(Navigator.prototype, 'webdriver', { get: () => false });
    });
  }
  await page.goto(`${session.server.url}/#${path}`, { waitUntil: 'networkidle0' });
  await page.reload({ waitUntil: 'networkidle0' });
  return { page, errors };
}

const clickButton = (page: Page, text: string) =>
  page.evaluate((t) => {
    const b = Array.from(document.querySelectorAll('button, label')).find(
      (x) => x.textContent?.trim() === t,
    );
    if (!b) throw new Error(`no button ${t}`);
    (b as HTMLElement).click();
  }, text);

const bodyText = (page: Page) => page.evaluate(() => document.body.innerText);

describe('first run', { timeout: 180_000 }, () => {
  it('asks for the terms and the backup, then runs the welcome tour to its end', async () => {
    const { page, errors } = await freshPage({});
    await page.waitForFunction(() => document.body.innerText.includes('Welcome to Tamblewick'), {
      timeout: 60_000,
    });
    const cont = 'button[aria-label="Continue with Tamblewick"]';
    await new Promise((r) => setTimeout(r, 600)); // let the dialog finish fading in
    await page.screenshot({ path: join(OUT, 'welcome-dialog.png') });
    expect(await page.$eval(cont, (b) => (b as HTMLButtonElement).disabled)).toBe(true);

    const tick = (label: string) =>
      page.evaluate((l) => {
        const box = Array.from(document.querySelectorAll('label')).find((x) =>
          x.textContent?.startsWith(l),
        );
        (box?.control as HTMLInputElement | undefined)?.click();
      }, label);
    await tick('I have read and agree');
    expect(await page.$eval(cont, (b) => (b as HTMLButtonElement).disabled)).toBe(true);
    await tick('I understand this is unofficial software');
    expect(await page.$eval(cont, (b) => (b as HTMLButtonElement).disabled)).toBe(false);
    await page.click(cont);
    await page.waitForFunction(() => !document.body.innerText.includes('Welcome to Tamblewick'));

    const stored = await page.evaluate(() => ({
      terms: JSON.parse(localStorage.getItem('tamblewick_terms_accepted') ?? 'null'),
      telemetry: JSON.parse(localStorage.getItem('tamblewick_telemetry') ?? 'null'),
    }));
    expect(stored.terms.accepted).toBe(true);
    expect(stored.telemetry.enabled).toBe(false);
    expect(typeof stored.telemetry.consentAskedAt).toBe('string');

    // The welcome tour follows once the start-up dialogs have settled.
    const titles: string[] = [];
    // Without documentation or video addresses in this build, the step about them is left out.
    for (let i = 0; i < 3; i++) {
      // Each step is a new popover title; on a busy machine the start-up dialogs and the
      // popover's animation can take a while.
      await page.waitForFunction(
        (previous) => {
          const title = document.querySelector('.driver-popover-title')?.textContent;
          return title !== undefined && title !== null && title !== previous;
        },
        { timeout: 45_000 },
        titles.at(-1) ?? null,
      );
      await new Promise((r) => setTimeout(r, 700));
      titles.push(await page.$eval('.driver-popover-title', (e) => e.textContent ?? ''));
      if (i === 2) await page.screenshot({ path: join(OUT, 'welcome-tour-guide-step.png') });
      await page.click('.driver-popover-next-btn');
    }
    expect(titles).toEqual(['Device Status', 'Your Tools', 'The Guide Panel']);
    await page.waitForFunction(() => !document.querySelector('.driver-popover'));
    expect(await page.evaluate(() => localStorage.getItem('tour_seen:welcome'))).toBe('true');
    expect(errors).toEqual([]);
    await page.close();
  });
});

describe('update offer', { timeout: 90_000 }, () => {
  it('opens the dialog for a recommended update and downloads a verified installer', async () => {
    const { page, errors } = await freshPage({
      'tamblewick_endpoint_override:downloadOrigin': updatesOrigin,
      tamblewick_terms_accepted: JSON.stringify({
        accepted: true,
        acceptedAt: '2026-12-01T00:00:00.000Z',
      }),
      'tour_seen:welcome': 'true',
      'tour_seen:device-info': 'true',
      tamblewick_whats_new_seen: '1.6.0',
    });
    await page.waitForFunction(() => document.body.innerText.includes('Update Available'), {
      timeout: 60_000,
    });
    let text = await bodyText(page);
    expect(text).toContain('Version 1.7.0');
    expect(text).toMatch(/recommended/i);
    expect(text).toContain('Faster uploads and a calmer splash screen.');
    expect(text).toContain('Currently installed: 1.6.0');
    await page.screenshot({ path: join(OUT, 'update-dialog.png') });
    await clickButton(page, 'Download Update');
    await page.waitForFunction(
      () => document.body.innerText.includes('Download complete and verified!'),
      { timeout: 60_000 },
    );
    text = await bodyText(page);
    expect(text).toMatch(
      /Saved to Downloads folder as Tamblewick-1\.7\.0\.\S+\. Run it from there to\s+update Tamblewick\./,
    );
    // The program shows the folder; the user runs the installer.
    expect(text).toContain('Show in Downloads');
    expect(text).not.toContain('Open Installer');
    await page.screenshot({ path: join(OUT, 'update-downloaded.png') });

    // Closing it records the dismissal for this version.
    await clickButton(page, 'Close');
    expect(errors).toEqual([]);
    await page.close();
  });
});

describe('settings', { timeout: 90_000 }, () => {
  it('renders every tab and the licence list', async () => {
    const { page, errors } = await freshPage({}, '/settings', false);
    await page.waitForSelector('[data-testid="settings-view"]');
    let text = await bodyText(page);
    for (const heading of [
      'Appearance',
      'Audio & Input',
      'Storage',
      'Privacy & Updates',
      'Insights',
      'Guided Tours',
    ]) {
      expect(text).toContain(heading);
    }
    // Only tours of built pages are offered.
    expect(text).toContain('Device Info tour');
    expect(text).toContain('Backup & Restore tour');
    expect(text).toContain('Project Viewer tour');
    expect(text).toContain('Batch Processor tour');
    await page.screenshot({ path: join(OUT, 'settings-preferences.png'), fullPage: true });

    await clickButton(page, 'Help & Support');
    await page.waitForFunction(() => document.body.innerText.includes('Export Diagnostic Logs'));
    await page.screenshot({ path: join(OUT, 'settings-help.png'), fullPage: true });

    await page.goto(`${session.server.url}/#/settings?tab=about`, { waitUntil: 'networkidle0' });
    await page.waitForFunction(() => document.body.innerText.includes('System Information'));
    text = await bodyText(page);
    // This build thanks nobody: no empty credit group is shown
    expect(text).not.toMatch(/superfans|beta testers/i);
    expect(text).toContain('Legal');
    await page.screenshot({ path: join(OUT, 'settings-about.png'), fullPage: true });

    await clickButton(page, 'Open Source Licences');
    await page.waitForSelector('[data-testid="licence-rows"] button');
    const rows = () =>
      page.$$eval('[data-testid="licence-rows"] button[aria-expanded]', (b) => b.length);
    const all = await rows();
    expect(all).toBeGreaterThan(50);
    text = await bodyText(page);
    expect(text).toMatch(/All \(\d+\)/);
    expect(text).toContain('Engine (8)');
    await clickButton(page, 'Engine (8)');
    expect(await rows()).toBe(8);
    await page.screenshot({ path: join(OUT, 'licences-engine.png') });
    await clickButton(page, 'All (' + all + ')');
    await page.type('input[aria-label="Search packages or licence"]', 'react-dom');
    await page.waitForFunction(
      () =>
        document.querySelectorAll('[data-testid="licence-rows"] button[aria-expanded]').length < 10,
    );
    await page.click('[data-testid="licence-rows"] button[aria-expanded]');
    await page.waitForFunction(() =>
      document.body.innerText.includes('Permission is hereby granted'),
    );
    await page.screenshot({ path: join(OUT, 'licences-expanded.png') });
    expect(errors).toEqual([]);
    await page.close();
  });

  it("exports a support ZIP with the summary and this session's log", async () => {
    const downloads = mkdtempSync(join(tmpdir(), 'tw-support-'));
    try {
      const { page, errors } = await freshPage({}, '/settings?tab=help', false);
      const cdp = await page.createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await page.waitForSelector('button[aria-label="Export diagnostic logs"]');
      await page.click('button[aria-label="Export diagnostic logs"]');
      const name = await until(
        'the support ZIP',
        async () => readdirSync(downloads).find((f) => f.endsWith('.zip')),
        60_000,
      );
      expect(name).toMatch(/^tamblewick-support-\d{4}-\d{2}-\d{2}\.zip$/);
      const files = unzipSync(new Uint8Array(readFileSync(join(downloads, name!))));
      expect(Object.keys(files).sort()).toEqual(['current-session.log', 'support-info.txt']);
      const info = strFromU8(files['support-info.txt']);
      expect(info).toContain('=== Tamblewick Support Log ===');
      expect(info).toContain('Device: Not connected');
      expect(info).toContain('Telemetry: Disabled');
      expect(strFromU8(files['current-session.log'])).toMatch(
        /^=== Current Session \(\d+ entries, duration: /,
      );
      expect(errors).toEqual([]);
      await page.close();
    } finally {
      rmSync(downloads, { recursive: true, force: true });
    }
  });
});
