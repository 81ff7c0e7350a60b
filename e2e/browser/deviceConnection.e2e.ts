// The device connection in the built UI against the emulated EP-40 injected into the page:
// badge, storage meter, unplug and replug, background sync, and the device information
// view with a firmware page served from loopback.
import { createServer, type Server } from 'node:http';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { build as esbuild } from 'esbuild';
import type { Page } from 'puppeteer-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { collectPageErrors, startBrowser, type BrowserSession } from '../support/browser';
import { until } from '../support/pageActions';
import { repoRoot, screenshotDir, uiDist } from '../support/paths';
import { serveBuiltUi, type StaticServer } from '../support/staticServer';

const uiRoot = resolve(repoRoot, 'ui');
const fixtures = resolve(uiRoot, 'device', 'firmware', 'fixtures');

function builtUiHasDeviceConnection(root: string): boolean {
  const assets = join(root, 'assets');
  if (!existsSync(assets)) return false;
  return readdirSync(assets)
    .filter((f) => f.endsWith('.js'))
    .some((f) => readFileSync(join(assets, f), 'utf8').includes('device-info.identity'));
}

// The shell's entry plus the device registration, built like the UI itself.
async function buildUiWithDeviceRegistration(): Promise<string> {
  const outDir = resolve(repoRoot, 'build-devconn', 'ui-dist');
  const { build } = await import('vite');
  await build({
    root: uiRoot,
    configFile: resolve(uiRoot, 'vite.config.ts'),
    logLevel: 'warn',
    build: {
      outDir,
      emptyOutDir: true,
      manifest: true,
      rollupOptions: {
        input: {
          app: resolve(repoRoot, 'e2e', 'browser', 'deviceApp.entry.ts'),
        },
      },
    },
  });
  const manifest = JSON.parse(
    readFileSync(join(outDir, '.vite', 'manifest.json'), 'utf8'),
  ) as Record<string, { file: string; isEntry?: boolean; css?: string[] }>;
  const entry = Object.values(manifest).find((m) => m.isEntry)!;
  const html = readFileSync(resolve(uiRoot, 'index.html'), 'utf8')
    .replace(
      /<script type="module" src="[^"]*"><\/script>/,
      `<script type="module" src="/${entry.file}"></script>`,
    )
    .replace(
      '</head>',
      `${(entry.css ?? []).map((c) => `<link rel="stylesheet" href="/${c}">`).join('')}</head>`,
    );
  writeFileSync(join(outDir, 'index.html'), html);
  return outDir;
}

let session: BrowserSession;
let ui: StaticServer;
let firmwareServer: Server;
let firmwareUrl = '';
let emulatorScript = '';
const firmwareHits: string[] = [];

beforeAll(async () => {
  const root = builtUiHasDeviceConnection(uiDist) ? uiDist : await buildUiWithDeviceRegistration();
  ui = await serveBuiltUi(root);
  session = await startBrowser();
  const bundle = await esbuild({
    entryPoints: [resolve(uiRoot, 'testing', 'device-emulator', 'browserEntry.ts')],
    bundle: true,
    format: 'iife',
    write: false,
    target: 'chrome102',
  });
  emulatorScript = bundle.outputFiles[0].text;
  firmwareServer = createServer((req, res) => {
    const headers = {
      'content-type': 'text/html',
      'access-control-allow-origin': '*',
      'access-control-allow-headers': '*',
    };
    if (req.method === 'OPTIONS') return void res.writeHead(204, headers).end();
    firmwareHits.push(req.url ?? '');
    const file = join(fixtures, `${(req.url ?? '').split('/').pop()}.html`);
    if (!existsSync(file)) return void res.writeHead(404, headers).end();
    res.writeHead(200, headers).end(readFileSync(file));
  });
  await new Promise<void>((r) => firmwareServer.listen(0, '127.0.0.1', () => r()));
  const address = firmwareServer.address();
  firmwareUrl = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}`;
  mkdirSync(screenshotDir, { recursive: true });
}, 180_000);

afterAll(async () => {
  await session?.close();
  await ui?.close();
  await new Promise<void>((r) => (firmwareServer ? firmwareServer.close(() => r()) : r()));
});

async function openWithEmulator(page: Page) {
  await page.evaluateOnNewDocument(
    `${emulatorScript};
     localStorage.setItem('tamblewick_firmware_site', ${JSON.stringify(firmwareUrl)});
     TamblewickDeviceEmulator.installDeviceEmulator(window, { model: 'EP-40', serial: 'E2E-EP40', latencyMs: 1, capacityBytes: 40000 });`,
  );
  await page.goto(`${ui.url}/#/device-info`, { waitUntil: 'networkidle0' });
}

const text = (page: Page, selector: string) =>
  page.$eval(selector, (el) => (el.textContent ?? '').trim()).catch(() => '');

async function waitForText(
  page: Page,
  selector: string,
  expected: string | RegExp,
  timeout = 60_000,
) {
  let last = '';
  const matches = async () => {
    last = await text(page, selector);
    return typeof expected === 'string' ? last === expected : expected.test(last);
  };
  await until(`${selector} to show ${String(expected)}`, matches, timeout, 100).catch(() => {
    throw new Error(`${selector}: expected ${String(expected)}, last saw "${last}"`);
  });
  return last;
}

// The file-download requests the emulated device has answered so far.
const downloadsSoFar = (page: Page) =>
  page.evaluate(() => {
    const emu = (
      window as never as {
        __tamblewickDeviceEmulator: {
          emulator: {
            requests: Array<{ command: number; sub?: number; phase?: number }>;
          };
        };
      }
    ).__tamblewickDeviceEmulator.emulator;
    return emu.requests.filter((r) => r.command === 5 && r.sub === 3 && r.phase === 0).length;
  });

const syncState = (page: Page) =>
  page.evaluate(() => {
    const api = (
      window as never as {
        __tamblewickDeviceConnection?: {
          state: {
            cacheSync: { state: string };
            cacheStats: { cachedSlots: number[] } | null;
          };
        };
      }
    ).__tamblewickDeviceConnection;
    return {
      state: api?.state.cacheSync.state ?? 'none',
      slots: api?.state.cacheStats?.cachedSlots ?? null,
    };
  });

async function waitForSync(page: Page, timeout = 60_000) {
  const complete = async () => {
    const s = await syncState(page);
    return s.state === 'complete' && s.slots ? s : null;
  };
  return until('the sync', complete, timeout, 200).catch(async () => {
    throw new Error(`sync did not complete: ${JSON.stringify(await syncState(page))}`);
  });
}

it('connects the emulated EP-40, syncs its sounds, survives an unplug and shows the firmware update', async () => {
  const page = await session.newPage();
  const errors = collectPageErrors(page);
  await openWithEmulator(page);

  // badge and storage meter
  await waitForText(page, '[data-testid="connection-status"]', 'Connected');
  await page.hover('[data-testid="connection-status"]');
  await page.waitForFunction(() =>
    (document.body.textContent ?? '').includes('Connected to EP-40'),
  );
  await waitForText(page, '[data-testid="storage-meter-count"]', '4 / 999');
  // four short tones on a 40,000-byte device
  const percent = Number.parseInt(
    await waitForText(page, '[data-testid="storage-meter-percent"]', /^\d+%$/),
    10,
  );
  expect(percent).toBeGreaterThan(30);
  expect(percent).toBeLessThan(60);
  const filled = await page.$eval('[data-testid="storage-meter-bar"] [role="progressbar"]', (el) =>
    Number(el.getAttribute('aria-valuenow')),
  );
  expect(Math.round(filled)).toBe(percent);

  // device information view with the firmware check against the loopback page
  await waitForText(page, '[data-testid="device-info-identity"] h2', 'EP-40');
  await page.waitForFunction(
    () => (document.body.textContent ?? '').includes('Update available → v2.0'),
    { timeout: 60_000 },
  );
  expect(firmwareHits).toEqual(['/downloads/ep-40']);
  await page.waitForFunction(() => (document.body.textContent ?? '').includes('Firmware v1.0.3'));
  await page.screenshot({
    path: join(screenshotDir, 'device-info-connected.png'),
  });

  // the background sync caches every slot
  const first = await waitForSync(page);
  expect(first.slots).toEqual([1, 2, 3, 950]);
  expect(await downloadsSoFar(page)).toBe(4);

  // a request cut by the device vanishing ends in the lost-connection text
  await page.evaluate(() => {
    const w = window as never as {
      __tamblewickDeviceEmulator: {
        emulator: { addFault(rule: unknown): void };
      };
      __tamblewickDeviceConnection: {
        listFiles(node: number): Promise<unknown>;
      };
    };
    w.__tamblewickDeviceEmulator.emulator.addFault({
      when: { command: 5, sub: 4 },
      action: { kind: 'disconnect' },
    });
    void w.__tamblewickDeviceConnection.listFiles(0).catch(() => undefined);
  });
  await waitForText(page, '[data-testid="connection-status"]', 'Disconnected');
  await waitForText(
    page,
    '[data-testid="device-connection-error"]',
    'Device communication lost. Please power cycle your device and reconnect.',
  );
  expect(await page.$('[data-testid="storage-meter"]')).toBeNull();
  await page.screenshot({ path: join(screenshotDir, 'device-info-lost.png') });

  // one sound changes while unplugged; replugging reconnects and fetches only that one
  await page.evaluate(() => {
    const emu = (
      window as never as {
        __tamblewickDeviceEmulator: {
          emulator: {
            fs: {
              sound(slot: number): { data: Uint8Array };
              putSound(slot: number, pcm: Uint8Array, meta: object): void;
            };
          };
        };
      }
    ).__tamblewickDeviceEmulator.emulator;
    const pcm = emu.fs.sound(2).data.slice();
    pcm.reverse();
    emu.fs.putSound(2, pcm, { name: 'snare reversed' });
  });
  const before = await downloadsSoFar(page);
  await page.evaluate(() =>
    (
      window as never as {
        __tamblewickDeviceEmulator: { device: { replug(): void } };
      }
    ).__tamblewickDeviceEmulator.device.replug(),
  );
  await waitForText(page, '[data-testid="connection-status"]', 'Connected');
  expect(await page.$('[data-testid="device-connection-error"]')).toBeNull();
  const second = await waitForSync(page);
  expect(second.slots).toEqual([1, 2, 3, 950]);
  expect((await downloadsSoFar(page)) - before).toBe(1);

  // the plain unplug: disconnected, no error text
  await page.evaluate(() =>
    (
      window as never as {
        __tamblewickDeviceEmulator: { device: { unplug(): void } };
      }
    ).__tamblewickDeviceEmulator.device.unplug(),
  );
  await waitForText(page, '[data-testid="connection-status"]', 'Disconnected');
  await page.waitForFunction(() =>
    (document.body.textContent ?? '').includes('No device connected'),
  );
  expect(await page.$('[data-testid="device-connection-error"]')).toBeNull();

  expect(
    errors.filter(
      (e) =>
        !e.includes('[DeviceConnectionContext]') &&
        !e.includes('[SampleCacheSync]') &&
        !e.includes('Failed to load resource'),
    ),
  ).toEqual([]);
}, 240_000);
